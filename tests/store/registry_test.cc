#include "quorl/store/registry.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "platform/file_lock.h"
#include "platform/files.h"
#include "quorl/frame/class_table.h"
#include "store/registry_store.h"
#include "support/registry_dir.h"

namespace quorl {
namespace {

using RegistryTest = RegistryDirTest;

TEST_F(RegistryTest, RootConstantsAreThePredefinedHandles) {
  Registry r;
  // The cast compares the handle as a 32-bit pattern, since 0x80000000 does not fit a signed
  // 32-bit integer.
  EXPECT_EQ(static_cast<uint32_t>(r.HKEY_CLASSES_ROOT()), 0x80000000u);
  EXPECT_EQ(static_cast<uint32_t>(r.HKEY_CURRENT_USER()), 0x80000001u);
  EXPECT_EQ(static_cast<uint32_t>(r.HKEY_LOCAL_MACHINE()), 0x80000002u);
  EXPECT_EQ(static_cast<uint32_t>(r.HKEY_USERS()), 0x80000003u);
  EXPECT_EQ(static_cast<uint32_t>(r.HKEY_PERFORMANCE_DATA()), 0x80000004u);
  // Root names are accepted in short and long form and in any letter case; an unknown name gives
  // an empty result.
  EXPECT_EQ(RegistryRootByName("hklm"), r.HKEY_LOCAL_MACHINE());
  EXPECT_EQ(RegistryRootByName("HKEY_Current_User"), r.HKEY_CURRENT_USER());
  EXPECT_FALSE(RegistryRootByName("HKEY_NOWHERE"));
}

TEST_F(RegistryTest, WriteValueThenReadValueWithOtherLetterCase) {
  Registry r;
  r.Key = r.HKEY_LOCAL_MACHINE();
  r.SubKey = "Software\\Tessaline\\Lorvix\\Morva";
  r.Value = "resultsDir";
  r.Data = "/srv/results";
  r.WriteValue();

  Registry other;
  other.Key = other.HKEY_LOCAL_MACHINE();
  // Differs from the written key in letter case and by a trailing backslash, and must still find
  // the same value.
  other.SubKey = "SOFTWARE\\tessaline\\LORVIX\\morva\\";
  other.Value = "RESULTSDIR";
  other.ReadValue();
  EXPECT_EQ(other.Data, "/srv/results");

  // Another root holds nothing of it.
  EXPECT_EQ(r.fGetstring(r.HKEY_CURRENT_USER(), r.SubKey, r.Value), "");
  // Rewriting under another spelling replaces the one value.
  r.fSaveString(r.HKEY_LOCAL_MACHINE(), "software\\TESSALINE\\lorvix\\Morva", "ResultsDir", "/b");
  EXPECT_EQ(r.fGetstring(r.HKEY_LOCAL_MACHINE(), r.SubKey, r.Value), "/b");
}

TEST_F(RegistryTest, NumberValueReadsAsEmptyText) {
  store::WriteRegistryValue(store::kLocalMachine, "Software\\Q", "count",
                            {store::RegistryType::Number, "", 42});
  Registry r;
  r.Key = r.HKEY_LOCAL_MACHINE();
  r.SubKey = "Software\\Q";
  r.Value = "count";
  r.Data = "stale";
  r.ReadValue();
  EXPECT_EQ(r.Data, "");
  auto v = store::ReadRegistryValue(store::kLocalMachine, "software\\q", "COUNT");
  ASSERT_TRUE(v);
  EXPECT_EQ(v->type, store::RegistryType::Number);
  EXPECT_EQ(v->number, 42u);
}

TEST_F(RegistryTest, TextReadsUpToItsFirstNulOrWhole) {
  Registry r;
  r.fSaveString(r.HKEY_CURRENT_USER(), "K", "whole", "no terminator");
  // The explicit length of 12 (6 + 1 + 5) keeps the part after the NUL; without it the string
  // would end at "before" and the test would prove nothing.
  r.fSaveString(r.HKEY_CURRENT_USER(), "K", "cut", std::string("before\0after", 12));
  r.fSaveString(r.HKEY_CURRENT_USER(), "K", "lines", "tab\there\nnext\\line\r");
  EXPECT_EQ(r.fGetstring(r.HKEY_CURRENT_USER(), "K", "whole"), "no terminator");
  EXPECT_EQ(r.fGetstring(r.HKEY_CURRENT_USER(), "K", "cut"), "before");
  EXPECT_EQ(r.fGetstring(r.HKEY_CURRENT_USER(), "K", "lines"), "tab\there\nnext\\line\r");
}

TEST_F(RegistryTest, DeleteValueAndMissingValuesDoNothing) {
  Registry r;
  r.fSaveString(r.HKEY_USERS(), "A\\B", "x", "1");
  r.fSaveString(r.HKEY_USERS(), "A\\B", "y", "2");
  r.fDeleteValue(r.HKEY_USERS(), "a\\b", "X");
  EXPECT_EQ(r.fGetstring(r.HKEY_USERS(), "A\\B", "x"), "");
  EXPECT_EQ(r.fGetstring(r.HKEY_USERS(), "A\\B", "y"), "2");
  r.fDeleteValue(r.HKEY_USERS(), "A\\B", "missing");
  r.fDeleteValue(r.HKEY_USERS(), "No\\Such\\Key", "y");
  // 12345 is no predefined root, so this delete and the save below do nothing, and the value under
  // HKEY_USERS keeps its "2".
  r.fDeleteValue(12345, "A\\B", "y");
  r.fSaveString(12345, "A\\B", "y", "ignored");
  EXPECT_EQ(r.fGetstring(12345, "A\\B", "y"), "");
  EXPECT_EQ(r.fGetstring(r.HKEY_USERS(), "A\\B", "y"), "2");
}

// A line that is no entry is skipped and reported; the root's other values
// still read, and a write keeps the bad line as it was.
TEST_F(RegistryTest, ABadLineIsSkippedReportedAndKept) {
  const std::string path = registry_dir().File("registry") + "/HKEY_LOCAL_MACHINE.reg";
  platform::CreateFolders(registry_dir().File("registry"));
  struct Bad {
    std::string line;
    const char* reason;
  };
  const Bad bad[] = {
      {"not an entry", "it has fewer than four tab-separated fields"},
      {"K\tv\tsz\tbad \\q escape", "it holds an unknown escape"},
      {"K\tn\tdword\tmany", "its dword is not a 32-bit number"},
      {"K\tb\tbinary\t00", "its type \"binary\" is neither sz nor dword"},
  };
  std::string text = "# comment\r\nSoftware\\\\Quorl\tresultsDir\tsz\t/srv/results\r\n";
  for (const Bad& b : bad) text += b.line + "\r\n";
  text += "Software\\\\Quorl\tafter\tsz\tlast";  // no line end at all
  platform::WriteFileAtomic(path, text);

  Registry r;
  // CR before the line end is not part of the value.
  EXPECT_EQ(r.fGetstring(r.HKEY_LOCAL_MACHINE(), "Software\\Quorl", "resultsDir"), "/srv/results");
  EXPECT_EQ(r.fGetstring(r.HKEY_LOCAL_MACHINE(), "Software\\Quorl", "after"), "last");
  std::vector<store::RegistryProblem> problems = store::RegistryProblems(store::kLocalMachine);
  ASSERT_EQ(problems.size(), std::size(bad));
  for (std::size_t i = 0; i < problems.size(); ++i) {
    EXPECT_EQ(problems[i].path, path);
    EXPECT_EQ(problems[i].line, i + 3);
    EXPECT_EQ(problems[i].reason, bad[i].reason);
  }
  EXPECT_EQ(store::RegistryProblems().size(), std::size(bad));
  EXPECT_TRUE(store::RegistryProblems(store::kCurrentUser).empty());

  r.fSaveString(r.HKEY_LOCAL_MACHINE(), "K", "w", "new");
  EXPECT_EQ(r.fGetstring(r.HKEY_LOCAL_MACHINE(), "K", "w"), "new");
  EXPECT_EQ(r.fGetstring(r.HKEY_LOCAL_MACHINE(), "Software\\Quorl", "resultsDir"), "/srv/results");
  const std::string rewritten = *platform::ReadFile(path);
  for (const Bad& b : bad) EXPECT_NE(rewritten.find(b.line + "\n"), std::string::npos) << rewritten;
  EXPECT_EQ(rewritten.find('\r'), std::string::npos);
  EXPECT_EQ(store::RegistryProblems(store::kLocalMachine).size(), std::size(bad));
}

TEST_F(RegistryTest, WritersInTwoProcessesKeepEveryValue) {
  constexpr int kEach = 40;
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    Registry r;
    for (int i = 0; i < kEach; ++i)
      r.fSaveString(r.HKEY_CURRENT_USER(), "Race", "child" + std::to_string(i), "c");
    _exit(0);
  }
  Registry r;
  for (int i = 0; i < kEach; ++i)
    r.fSaveString(r.HKEY_CURRENT_USER(), "Race", "parent" + std::to_string(i), "p");
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  for (int i = 0; i < kEach; ++i) {
    EXPECT_EQ(r.fGetstring(r.HKEY_CURRENT_USER(), "Race", "child" + std::to_string(i)), "c") << i;
    EXPECT_EQ(r.fGetstring(r.HKEY_CURRENT_USER(), "Race", "parent" + std::to_string(i)), "p") << i;
  }
}

TEST_F(RegistryTest, SettingsLiveUnderTheCurrentUserRoot) {
  EXPECT_EQ(GetSetting("Player", "Paths", "XMLDir", "fallback"), "fallback");
  SaveSetting("Player", "Paths", "XMLDir", "/data/xml");
  EXPECT_EQ(GetSetting("player", "PATHS", "xmldir"), "/data/xml");
  Registry r;
  // Application and section become the last two parts of the key below "Software\Application
  // Settings", so settings can be read through Registry as well.
  EXPECT_EQ(r.fGetstring(r.HKEY_CURRENT_USER(), "Software\\Application Settings\\Player\\Paths", "XMLDir"),
            "/data/xml");
  EXPECT_TRUE(DeleteSetting("Player", "Paths", "XMLDir"));
  // The value is already gone, and the false result tells that apart from a real deletion.
  EXPECT_FALSE(DeleteSetting("Player", "Paths", "XMLDir"));
  EXPECT_EQ(GetSetting("Player", "Paths", "XMLDir"), "");
}

TEST_F(RegistryTest, CreatedByProgId) { EXPECT_TRUE(CreateObjectAs<Registry>("QuorlLorvix.Registry")); }

}  // namespace
}  // namespace quorl
