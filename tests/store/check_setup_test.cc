/*
 * Checks the report that CheckSetup().Run gives for the registry entries of Player and Setup:
 * empty when nothing is wrong, otherwise one message per failing entry, each ended by a carriage
 * return. The tests store entries with Put in a registry folder of their own, then run the check.
 * A folder entry must exist on disk; a URL entry is tried with a POST to LoginKey.asp below it.
 */
#include "quorl/store/check_setup.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "quorl/platform/settings.h"
#include "quorl/store/registry.h"
#include "server/object_server.h"
#include "support/loopback_server.h"
#include "support/registry_dir.h"

namespace quorl {
namespace {

class CheckSetupTest : public LoopbackServerTest {
 protected:
  void SetUp() override {
    LoopbackServerTest::SetUp();
    // Set before any Put, so that the entries land in the test's folder.
    settings::Set("registry.dir", dir().File("registry"));
  }
  void TearDown() override {
    settings::Reload();
    LoopbackServerTest::TearDown();
  }
  void Put(const std::string& entry, const std::string& value) {
    SaveSetting("Player", "Setup", entry, value);
  }
  // A URL on 127.0.0.1 where nothing listens: the port of a server that was stopped.
  static std::string DeadUrl() {
    TempDir d;
    server::ObjectServer s(d.path());
    s.Start();
    std::string url = s.BaseUrl();
    s.Stop();
    return url;
  }
};

TEST_F(CheckSetupTest, NoEntriesGiveAnEmptyReport) {
  // An entry with an empty value is skipped, not reported as a missing folder.
  Put("XMLDir", "");
  EXPECT_EQ(CheckSetup().Run("Player", "Setup"), "");
}

TEST_F(CheckSetupTest, ExistingFolderAndRespondingServerPass) {
  Put("XMLDir", dir().path().string());
  Put("QuestionPoolDir", dir().path().string() + "/");
  Put("TestResultsDir", server().BaseUrl() + "app");
  server().ScriptReply("not found", 404);  // any answer counts as responding
  Put("StudentIdDir", server().BaseUrl());
  EXPECT_EQ(CheckSetup().Run("Player", "Setup"), "");
  auto requests = server().Requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].method, "POST");
  EXPECT_EQ(requests[0].target, "/app/LoginKey.asp");
  EXPECT_EQ(requests[1].target, "/LoginKey.asp");
}

TEST_F(CheckSetupTest, FailingEntriesReportInEntryOrder) {
  const std::string dead = DeadUrl();
  // Stored in the reverse of the expected order, so the report can't simply follow the order of
  // writing.
  Put("StudentIdDir", dead + "ids");
  Put("XMLDir", "C:\\missing");
  EXPECT_EQ(CheckSetup().Run("Player", "Setup"),
            "Directory specified for registry entry 'XMLDir' does not exist ('C:\\missing/').\r"
            "URL specified for registry entry 'StudentIdDir' : ('" +
                dead + "ids') is not responding .\r");
}

}  // namespace
}  // namespace quorl
