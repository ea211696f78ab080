// The object server over HTTPS: a certificate signed by a throwaway CA that
// the `openssl` command makes here, a libcurl client that verifies it.
#include <curl/curl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/http_client.h"
#include "quorl/frame/error.h"
#include "quorl/platform/settings.h"
#include "quorl/roster/students.h"
#include "quorl/store/security.h"
#include "server/accounts.h"
#include "server/object_server.h"
#include "support/raw_http.h"
#include "support/temp_dir.h"
#include "support/test_certificates.h"

namespace {

namespace fs = std::filesystem;
using quorl::server::ObjectServer;
using quorl::server::ServerOptions;

size_t Collect(char* data, size_t size, size_t n, void* out) {
  static_cast<std::string*>(out)->append(data, size * n);
  return size * n;
}

struct CurlReply {
  CURLcode code = CURLE_OK;
  long status = 0;
  std::string body;
};

// One POST through libcurl, verifying the server against `ca_file` (the
// system's store when empty).
CurlReply Post(const std::string& url, const std::string& body, const std::string& ca_file) {
  CurlReply reply;
  CURL* curl = curl_easy_init();
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_TIMEOUT, 10L);
  curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.data());
  curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE, static_cast<long>(body.size()));
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, Collect);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &reply.body);
  if (!ca_file.empty()) curl_easy_setopt(curl, CURLOPT_CAINFO, ca_file.c_str());
  reply.code = curl_easy_perform(curl);
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &reply.status);
  curl_easy_cleanup(curl);
  return reply;
}

class HttpsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string d = dir_.path().string();
    MakeCertificates(d);
    if (HasFatalFailure()) return;
    ca_ = d + "/ca.pem";
    ServerOptions options;
    options.tls_cert_file = d + "/server.pem";
    options.tls_key_file = d + "/server.key";
    server_ = std::make_unique<ObjectServer>(dir_.path() / "root", options);
    server_->Start();
  }
  void TearDown() override {
    if (server_) server_->Stop();
  }

  TempDir dir_;
  std::string ca_;
  std::unique_ptr<ObjectServer> server_;
};

TEST_F(HttpsTest, ServesThePagesOverVerifiedTls) {
  const std::string base = server_->BaseUrl();
  ASSERT_EQ(base.rfind("https://127.0.0.1:", 0), 0u) << base;
  CurlReply saved = Post(base + "SaveLorvixObject.asp?ObjName=Exam&FileName=a.xml", "<a/>", ca_);
  ASSERT_EQ(saved.code, CURLE_OK) << curl_easy_strerror(saved.code);
  EXPECT_EQ(saved.status, 200);
  CurlReply loaded = Post(base + "LoadLorvixObject.asp?ObjName=Exam&FileName=a.xml", "", ca_);
  EXPECT_EQ(loaded.status, 200);
  EXPECT_EQ(loaded.body, "<a/>");
  // A refusal over TLS carries its text too.
  CurlReply missing = Post(base + "Nowhere.asp", "", ca_);
  EXPECT_EQ(missing.status, 404);
  EXPECT_NE(missing.body, "");
}

TEST_F(HttpsTest, AClientThatDoesNotTrustTheCaAndPlainHttpGetNothing) {
  CurlReply untrusted = Post(server_->BaseUrl() + "LoadLorvixObject.asp?FileName=a.xml", "", "");
  EXPECT_NE(untrusted.code, CURLE_OK);
  EXPECT_EQ(untrusted.status, 0);
  // Plain HTTP on the TLS port is no request: no reply, the connection closed.
  RawHttp plain(server_->Port());
  plain.Send("GET /LoadLorvixObject.asp?FileName=a.xml HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
  EXPECT_EQ(plain.Read().status, 0);
  EXPECT_FALSE(fs::exists(server_->Root() / "a.xml"));
}

TEST_F(HttpsTest, AMissingCertificateOrKeyStopsTheStartWithItsName) {
  ServerOptions options;
  options.tls_cert_file = (dir_.path() / "none.pem").string();
  options.tls_key_file = (dir_.path() / "server.key").string();
  ObjectServer server(dir_.path() / "other", options);
  try {
    server.Start();
    FAIL() << "started without its certificate";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find("none.pem"), std::string::npos) << e.what();
  }
}

// The library itself over https: a login with an account whose password
// travels only inside TLS, documents loaded and saved, the server checked
// against the site's CA (setting http.ca_file), and refused with a clear
// error when the client does not trust it.
class LibraryOverHttpsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string d = dir_.path().string();
    MakeCertificates(d);
    if (HasFatalFailure()) return;
    quorl::server::Accounts accounts = quorl::server::Accounts::Parse("", "accounts");
    accounts.Add("ms.lee", quorl::server::Role::kStaff, "staff-pw");
    accounts.Save(d + "/accounts");
    std::ofstream(d + "/password") << "staff-pw\n";
    chmod((d + "/password").c_str(), 0600);
    ServerOptions options;
    options.tls_cert_file = d + "/server.pem";
    options.tls_key_file = d + "/server.key";
    options.accounts_file = d + "/accounts";
    options.log = quorl::server::LogMode::kQuiet;
    server_ = std::make_unique<ObjectServer>(dir_.path() / "root", options);
    server_->Start();
    quorl::settings::Set("object_server.user", "ms.lee");
    quorl::settings::Set("object_server.password_file", d + "/password");
  }
  void TearDown() override {
    quorl::settings::Reload();
    quorl::SetCurrentValidationString("");
  }

  TempDir dir_;
  std::unique_ptr<ObjectServer> server_;
};

TEST_F(LibraryOverHttpsTest, LogsInSavesAndLoadsAgainstTheSitesCa) {
  quorl::settings::Set("http.ca_file", (dir_.path() / "ca.pem").string());
  quorl::Security security;
  ASSERT_TRUE(security.Login(server_->BaseUrl()));
  quorl::Students roster;
  ASSERT_TRUE(roster.Save(server_->BaseUrl() + "roster.xml", quorl::Variant::Null()));
  quorl::Students loaded;
  EXPECT_TRUE(loaded.Load(server_->BaseUrl() + "roster.xml", quorl::Variant::Null()));
  EXPECT_TRUE(fs::exists(dir_.path() / "root" / "roster.xml"));
}

TEST_F(LibraryOverHttpsTest, AnUntrustedCertificateIsRefusedWithAClearError) {
  quorl::Security security;
  // The system's store does not hold the test CA.
  try {
    security.Login(server_->BaseUrl());
    FAIL() << "logged in to a server it cannot verify";
  } catch (const quorl::Error& e) {
    EXPECT_EQ(e.Number(), quorl::errc::kHttpRequestFailed);
    EXPECT_NE(e.Description().find(server_->BaseUrl() + "LoginKey.asp"), std::string::npos)
        << e.Description();
    EXPECT_NE(e.Description().find("certificate"), std::string::npos) << e.Description();
    EXPECT_EQ(e.Description().find("staff-pw"), std::string::npos);
  }
  // Another CA's file is no better.
  TempDir other;
  MakeCertificates(other.path().string());
  quorl::settings::Set("http.ca_file", (other.path() / "ca.pem").string());
  EXPECT_THROW(security.Login(server_->BaseUrl()), quorl::Error);
  // Only turning verification off by the setting lets it through.
  quorl::settings::Set("http.verify_tls", "false");
  EXPECT_TRUE(security.Login(server_->BaseUrl()));
}

}  // namespace
