// The value of an "Authorization" header with HTTP Basic credentials.
#pragma once

#include <openssl/evp.h>

#include <string>

inline std::string Basic(const std::string& user, const std::string& password) {
  std::string plain = user + ":" + password;
  // Base64 gives four characters for each started group of three bytes, and EVP_EncodeBlock adds a
  // final NUL: "a:b" needs 5, cut to 4 below.
  std::string out(4 * ((plain.size() + 2) / 3) + 1, '\0');
  int n =
      EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                      reinterpret_cast<const unsigned char*>(plain.data()), static_cast<int>(plain.size()));
  out.resize(static_cast<std::size_t>(n));
  return "Basic " + out;
}
