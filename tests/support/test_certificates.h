// MakeCertificates: a throwaway CA and a certificate for 127.0.0.1 that it
// signs, made by the `openssl` command, for tests that serve HTTPS.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

// Writes ca.pem, ca.key, server.pem and server.key into the folder `d`.
// Fails the test (fatally) with the install command when openssl is missing.
inline void MakeCertificates(const std::string& d) {
  const std::string openssl = "openssl";
  const std::string quiet = " >/dev/null 2>&1";
  ASSERT_EQ(std::system((openssl + " version" + quiet).c_str()), 0)
      << "the openssl command is missing: apt-get install openssl";
  const std::string commands[] = {
      openssl +
          " req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2 -subj /CN=QuorlTestCA"
          " -keyout " +
          d + "/ca.key -out " + d + "/ca.pem",
      openssl +
          " req -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -subj /CN=127.0.0.1"
          " -keyout " +
          d + "/server.key -out " + d + "/server.csr",
      "printf 'subjectAltName=IP:127.0.0.1\\n' > " + d + "/san.ext",
      openssl + " x509 -req -in " + d + "/server.csr -CA " + d + "/ca.pem -CAkey " + d + "/ca.key" +
          " -CAcreateserial -days 2 -extfile " + d + "/san.ext -out " + d + "/server.pem",
  };
  for (const std::string& command : commands) ASSERT_EQ(std::system((command + quiet).c_str()), 0) << command;
}
