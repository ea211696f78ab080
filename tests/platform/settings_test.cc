/*
 * Checks which source of a settings value wins: built-in default, configuration file, environment
 * variable or Set(), in rising order. The fixture points QUORL_CONFIG into a temporary folder and
 * clears two overriding variables. Each test then calls Reload(), directly or through
 * WriteConfig(), before it reads a value.
 */
#include "quorl/platform/settings.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "support/temp_dir.h"

namespace quorl {
namespace {

// Points the settings at a configuration file of the test's own and puts
// the environment back afterwards.
class SettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Save("QUORL_CONFIG", saved_config_);
    Save("QUORL_HTTP_TIMEOUT_MS", saved_timeout_);
    Save("QUORL_LOGIN_ACCEPTANCE_WORD", saved_word_);
    ::unsetenv("QUORL_HTTP_TIMEOUT_MS");
    ::unsetenv("QUORL_LOGIN_ACCEPTANCE_WORD");
    ::setenv("QUORL_CONFIG", dir_.File("quorl.conf").c_str(), 1);
  }
  void TearDown() override {
    Restore("QUORL_CONFIG", saved_config_);
    Restore("QUORL_HTTP_TIMEOUT_MS", saved_timeout_);
    Restore("QUORL_LOGIN_ACCEPTANCE_WORD", saved_word_);
    // Comes after the environment is restored, so that later tests do not see values from this
    // fixture's file.
    settings::Reload();
  }
  void WriteConfig(const std::string& text) {
    // The temporary stream closes at the end of this statement, so the file is complete before
    // Reload().
    std::ofstream(dir_.File("quorl.conf")) << text;
    settings::Reload();
  }

 private:
  struct Saved {
    bool present = false;
    std::string value;
  };
  static void Save(const char* name, Saved& saved) {
    const char* v = std::getenv(name);
    // Keeps an unset variable apart from an empty one, so Restore() can remove it again.
    saved.present = v != nullptr;
    saved.value = v ? v : "";
  }
  static void Restore(const char* name, const Saved& saved) {
    if (saved.present) {
      ::setenv(name, saved.value.c_str(), 1);
    } else {
      ::unsetenv(name);
    }
  }
  TempDir dir_;
  Saved saved_config_, saved_timeout_, saved_word_;
};

TEST_F(SettingsTest, DefaultsWithoutAFile) {
  settings::Reload();
  EXPECT_EQ(settings::AcceptanceWord(), "Validated");
  EXPECT_EQ(settings::CourseAccessKey(), "");
  EXPECT_EQ(settings::CourseSecondKey(), "");
  EXPECT_EQ(settings::HttpConnectTimeoutMs(), 10000);
  EXPECT_EQ(settings::HttpTimeoutMs(), 60000);
}

TEST_F(SettingsTest, FileThenEnvironmentThenSetValuesWin) {
  // Spaces around key and value are trimmed, and the line without "=" is skipped.
  WriteConfig("# comment\n login.acceptance_word = Approved \nhttp.timeout_ms=1500\nbroken line\n");
  EXPECT_EQ(settings::AcceptanceWord(), "Approved");
  EXPECT_EQ(settings::HttpTimeoutMs(), 1500);
  ::setenv("QUORL_HTTP_TIMEOUT_MS", "2500", 1);
  // The variable counts at once, without a Reload().
  EXPECT_EQ(settings::HttpTimeoutMs(), 2500);
  settings::Set("http.timeout_ms", "3500");
  EXPECT_EQ(settings::HttpTimeoutMs(), 3500);
  settings::Reload();  // forgets Set values
  EXPECT_EQ(settings::HttpTimeoutMs(), 2500);
}

TEST_F(SettingsTest, TimeoutThatIsNoNumberFallsBackToItsDefault) {
  // -5 is a number, but a negative timeout is refused as well.
  WriteConfig("http.timeout_ms = soon\nhttp.connect_timeout_ms = -5\n");
  EXPECT_EQ(settings::HttpTimeoutMs(), 60000);
  EXPECT_EQ(settings::HttpConnectTimeoutMs(), 10000);
}

}  // namespace
}  // namespace quorl
