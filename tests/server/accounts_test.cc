// The accounts file: hashes made and checked by the system's crypt, the
// file's lines kept, malformed lines refused with their number, the file
// written at 0600, and the `quorl account` commands that manage it.
#include "server/accounts.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>

#include "support/temp_dir.h"
#include "tools/tool_runner.h"

namespace {

using quorl::server::Accounts;
using quorl::server::Role;

// Binary mode keeps the bytes as they are. A file that cannot be opened reads as an empty string,
// so check that it exists before relying on text being absent from it.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

unsigned ModeOf(const std::string& path) {
  struct stat st {};
  ::stat(path.c_str(), &st);
  // The mask drops the file type and keeps the permission and special bits. If stat fails, the
  // zeroed struct gives 0, which cannot pass for 0600.
  return st.st_mode & 07777;
}

TEST(AccountsTest, HashesAreSaltedYescryptAndCheckOnlyTheirPassword) {
  std::string a = quorl::server::HashPassword("correct horse");
  std::string b = quorl::server::HashPassword("correct horse");
  // `$y$` is the prefix by which crypt marks a yescrypt hash.
  EXPECT_EQ(a.rfind("$y$", 0), 0u) << a;
  EXPECT_NE(a, b);  // a fresh salt each time
  EXPECT_TRUE(quorl::server::VerifyPassword("correct horse", a));
  EXPECT_FALSE(quorl::server::VerifyPassword("correct horsE", a));
  // Neither `*` nor an empty string is a hash that crypt could produce, so no password may match
  // them; an empty hash must not mean that no password is needed.
  EXPECT_FALSE(quorl::server::VerifyPassword("correct horse", "*"));
  EXPECT_FALSE(quorl::server::VerifyPassword("correct horse", ""));
  EXPECT_THROW(quorl::server::HashPassword(""), std::runtime_error);
}

TEST(AccountsTest, CheckGivesTheRoleOfAGoodPasswordOnly) {
  Accounts accounts = Accounts::Parse("# staff of the school\n\n", "accounts");
  accounts.Add("ms.lee", Role::kStaff, "s3cret");
  EXPECT_EQ(accounts.Check("ms.lee", "s3cret"), Role::kStaff);
  EXPECT_EQ(accounts.Check("ms.lee", "wrong"), std::nullopt);
  EXPECT_EQ(accounts.Check("nobody", "s3cret"), std::nullopt);
  // Account names are compared with their case.
  EXPECT_EQ(accounts.Check("MS.LEE", "s3cret"), std::nullopt);
  // Comments and blank lines stay; the password itself is nowhere.
  std::string text = accounts.Text();
  // The comparison stops at the hash prefix because the salt, and with it the rest of the line,
  // differs on every run.
  EXPECT_EQ(text.rfind("# staff of the school\n\nms.lee:staff:$y$", 0), 0u) << text;
  EXPECT_EQ(text.find("s3cret"), std::string::npos);
  // Parsing the text and writing it again gives the same bytes, so loading and saving leaves
  // hand-written comments alone.
  EXPECT_EQ(Accounts::Parse(text, "again").Text(), text);
}

TEST(AccountsTest, MalformedLinesAreRefusedWithTheirNumber) {
  // Lines count from 1, and the good first line before `broken` shows that the number is that of
  // the bad line. The last case ends its first line with `\r\n`, which is accepted, and reports
  // the second `a`, not the first.
  struct Case {
    const char* text;
    const char* message;
  } cases[] = {
      {"a:player:$y$x\nbroken\n", "accounts, line 2: not an account line (name:role:hash)"},
      {"a:teacher:$y$x\n", "accounts, line 1: unknown role \"teacher\" (player, staff or admin)"},
      {"a:player:\n", "accounts, line 1: the account has no password hash"},
      {":player:$y$x\n", "accounts, line 1: an account name cannot be empty"},
      {"a b:player:$y$x\n", "accounts, line 1: an account name cannot hold a space or a control character"},
      {"a:player:$y$x\r\na:admin:$y$z\n", "accounts, line 2: account \"a\" appears twice"},
  };
  for (const Case& c : cases) {
    try {
      Accounts::Parse(c.text, "accounts");
      // Reached only when Parse did not throw, so a line accepted by mistake fails the test
      // instead of passing silently.
      ADD_FAILURE() << "accepted: " << c.text;
    } catch (const std::runtime_error& e) {
      EXPECT_STREQ(e.what(), c.message);
    }
  }
}

TEST(AccountsTest, ChangesRefuseUnknownAndDuplicateAccounts) {
  // Parse asks only that a hash be present, so the dummy `$y$x` is enough for tests that check no
  // password.
  Accounts accounts = Accounts::Parse("a:player:$y$x\n", "accounts");
  EXPECT_THROW(accounts.Add("a", Role::kAdmin, "pw"), std::invalid_argument);
  // The colon separates the fields of a line, so a name holding one would be read back as name and
  // role.
  EXPECT_THROW(accounts.Add("a:b", Role::kAdmin, "pw"), std::invalid_argument);
  EXPECT_THROW(accounts.SetRole("b", Role::kAdmin), std::invalid_argument);
  EXPECT_THROW(accounts.Remove("b"), std::invalid_argument);
  accounts.SetRole("a", Role::kAdmin);
  EXPECT_EQ(accounts.Find("a")->role, Role::kAdmin);
  accounts.Remove("a");
  EXPECT_EQ(accounts.Find("a"), nullptr);
}

TEST(AccountsTest, TheFileIsWrittenPrivateAndAReadableOneIsNamed) {
  TempDir dir;
  const std::string file = dir.File("accounts");
  // The file is created first and then opened up with chmod, so the test begins at 0644 whatever
  // the umask is.
  std::ofstream(file) << "";
  ::chmod(file.c_str(), 0644);
  EXPECT_EQ(quorl::server::AccountsFileModeProblem(file),
            file + " has mode 0644: others may read or change the accounts (chmod 600 " + file + ")");
  Accounts accounts = Accounts::Load(file);
  accounts.Add("p1", Role::kPlayer, "pw");
  // Save has to tighten a file that already exists with wider rights, not just create new ones at
  // 0600.
  accounts.Save(file);
  EXPECT_EQ(ModeOf(file), 0600u);
  EXPECT_EQ(quorl::server::AccountsFileModeProblem(file), "");
  EXPECT_EQ(Accounts::Load(file).Check("p1", "pw"), Role::kPlayer);
}

TEST(AccountCommandsTest, ManageTheFileWithPasswordsFromStandardInput) {
  TempDir home, dir;
  ToolRunner tool(home.path().string());
  const std::string file = dir.File("accounts");

  // The accounts file does not exist yet: the first add creates it, already private. The password
  // holds a space, which must not split it.
  ToolResult add =
      tool.Run({"account", "add", file, "ms.lee", "--role", "staff", "--password-stdin"}, "pw one\n");
  ASSERT_EQ(add.status, 0) << add.err;
  EXPECT_EQ(add.out, "added ms.lee (staff)\n");
  EXPECT_EQ(ModeOf(file), 0600u);
  EXPECT_EQ(ReadFile(file).find("pw one"), std::string::npos);

  ToolResult again = tool.Run({"account", "add", file, "ms.lee", "--password-stdin"}, "x\n");
  EXPECT_EQ(again.status, 1);
  EXPECT_NE(again.err.find("account \"ms.lee\" exists already"), std::string::npos) << again.err;

  // Without --password-stdin the password is asked on a terminal only.
  ToolResult no_terminal = tool.Run({"account", "add", file, "kid", "--role", "player"}, "pw\n");
  EXPECT_NE(no_terminal.status, 0);
  EXPECT_NE(no_terminal.err.find("use --password-stdin"), std::string::npos) << no_terminal.err;

  ASSERT_EQ(tool.Run({"account", "passwd", file, "ms.lee", "--password-stdin"}, "pw two\n").status, 0);
  // Changing the password keeps the role given at the start. The check uses `pw two` without the
  // line end, so the command strips the newline from its input.
  EXPECT_EQ(Accounts::Load(file).Check("ms.lee", "pw two"), Role::kStaff);

  ToolResult list = tool.Run({"account", "list", file});
  EXPECT_EQ(list.status, 0);
  EXPECT_NE(list.out.find("ms.lee"), std::string::npos);
  EXPECT_EQ(list.out.find("$y$"), std::string::npos) << list.out;

  // The server refuses an accounts file others may read, and plain HTTP
  // beyond loopback unless told.
  ::chmod(file.c_str(), 0644);
  // Run returns only when the tool ends, so this also shows that the server stops before it starts
  // serving.
  ToolResult readable = tool.Run({"serve", dir.path().string(), "--accounts", file});
  EXPECT_EQ(readable.status, 1);
  EXPECT_NE(readable.err.find("has mode 0644: others may read or change the accounts"), std::string::npos)
      << readable.err;
  ::chmod(file.c_str(), 0600);
  ToolResult open_http = tool.Run({"serve", dir.path().string(), "--accounts", file, "--bind", "0.0.0.0"});
  // Status 2 sets a refused combination of options apart from the 1 given for a problem with the
  // file or an account.
  EXPECT_EQ(open_http.status, 2);
  EXPECT_NE(open_http.err.find("--insecure-http"), std::string::npos) << open_http.err;

  EXPECT_EQ(tool.Run({"account", "delete", file, "ms.lee"}).status, 0);
  // The account is gone after the first delete, so the second must report failure instead of
  // quietly succeeding.
  EXPECT_EQ(tool.Run({"account", "delete", file, "ms.lee"}).status, 1);
  // Removing the last account leaves a file that still loads, with no accounts in it.
  EXPECT_TRUE(Accounts::Load(file).All().empty());
}

}  // namespace
