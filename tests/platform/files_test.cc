#include "platform/files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "support/error_assert.h"
#include "support/temp_dir.h"

namespace quorl::platform {
namespace {

namespace fs = std::filesystem;

std::string Read(const std::string& path) { return ReadFile(path).value_or("<missing>"); }

// Every name in the folder, temporary files included (ListFiles hides them).
std::vector<std::string> AllNames(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

int CountTemporaries(const fs::path& folder) {
  int n = 0;
  for (const auto& name : AllNames(folder)) n += IsSaveTemporaryName(name) ? 1 : 0;
  return n;
}

mode_t ModeOf(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

TEST(FilesTest, SaveThroughLinksReplacesWhatTheyLeadToAndKeepsThem) {
  TempDir dir;
  fs::create_directory(dir.path() / "docs");
  const std::string real = dir.File("docs/real.xml");
  WriteFileAtomic(real, "<old/>");
  fs::create_symlink("docs/real.xml", dir.path() / "relative.xml");  // relative to the link's folder
  fs::create_symlink(dir.path() / "relative.xml", dir.path() / "chain.xml");
  fs::create_symlink("docs/new.xml", dir.path() / "dangling.xml");

  WriteFileAtomic(dir.File("chain.xml"), "<new/>");
  EXPECT_EQ(Read(real), "<new/>");
  EXPECT_TRUE(fs::is_symlink(dir.path() / "chain.xml"));
  EXPECT_TRUE(fs::is_symlink(dir.path() / "relative.xml"));

  // A link to a file not yet there creates the file and stays a link.
  WriteFileAtomic(dir.File("dangling.xml"), "<made/>");
  EXPECT_TRUE(fs::is_symlink(dir.path() / "dangling.xml"));
  EXPECT_EQ(Read(dir.File("docs/new.xml")), "<made/>");

  // The temporary file goes beside the file replaced, not beside the link.
  EXPECT_EQ(AllNames(dir.path() / "docs"), (std::vector<std::string>{"new.xml", "real.xml"}));

  // A read-only file behind a link is refused and stays as it was.
  SetReadOnly(real, true);
  EXPECT_QUORL_ERROR(WriteFileAtomic(dir.File("relative.xml"), "<refused/>"), errc::kPermissionDenied, "",
                     "");
  EXPECT_EQ(Read(real), "<new/>");

  // A link to itself cannot be followed: error 75, nothing written.
  fs::create_symlink("loop.xml", dir.path() / "loop.xml");
  EXPECT_QUORL_ERROR(WriteFileAtomic(dir.File("loop.xml"), "<x/>"), errc::kPathFileAccess, "", "");
  EXPECT_EQ(CountTemporaries(dir.path()), 0);
}

TEST(FilesTest, ReplacingTheLinkItselfLeavesWhatItLedToAlone) {
  TempDir dir;
  const std::string outside = dir.File("outside.xml");
  WriteFileAtomic(outside, "<outside/>");
  fs::create_symlink(outside, dir.path() / "link.xml");
  EXPECT_FALSE(ReplaceFile(dir.File("link.xml"), "<in/>", LinkRule::kReplace).has_value());
  EXPECT_FALSE(fs::is_symlink(dir.path() / "link.xml"));
  EXPECT_EQ(Read(dir.File("link.xml")), "<in/>");
  EXPECT_EQ(Read(outside), "<outside/>");
}

TEST(FilesTest, ReadPlainFileReadsOnlyAPlainFileNamedItself) {
  TempDir dir;
  std::string big(100000, 'x');
  WriteFileAtomic(dir.File("plain.xml"), big);
  WriteFileAtomic(dir.File("empty.xml"), "");
  fs::create_symlink(dir.File("plain.xml"), dir.path() / "link.xml");
  fs::create_directory(dir.path() / "folder");
  ASSERT_EQ(::mkfifo(dir.File("fifo").c_str(), 0600), 0);  // must not block

  EXPECT_EQ(ReadPlainFile(dir.File("plain.xml")), big);
  EXPECT_EQ(ReadPlainFile(dir.File("empty.xml")), "");
  for (const char* name : {"link.xml", "folder", "fifo", "missing.xml"}) {
    EXPECT_FALSE(ReadPlainFile(dir.File(name)).has_value()) << name;
  }
}

TEST(FilesTest, SaveKeepsTheModeOfTheFileItReplacesAndGivesNewFilesTheCreationMask) {
  TempDir dir;
  const mode_t old_mask = ::umask(027);
  WriteFileAtomic(dir.File("new.xml"), "<a/>");
  ::umask(old_mask);
  EXPECT_EQ(ModeOf(dir.File("new.xml")), 0640u);

  ASSERT_EQ(::chmod(dir.File("new.xml").c_str(), 0604), 0);
  WriteFileAtomic(dir.File("new.xml"), "<b/>");
  EXPECT_EQ(ModeOf(dir.File("new.xml")), 0604u);
  EXPECT_EQ(Read(dir.File("new.xml")), "<b/>");
}

TEST(FilesTest, TemporaryNamesAreRecognisedExactly) {
  EXPECT_TRUE(IsSaveTemporaryName(".quorl-save-123-0123456789abcdef.tmp"));
  for (const char* name : {"quorl-save-123-0123456789abcdef.tmp", ".quorl-save--0123456789abcdef.tmp",
                           ".quorl-save-12a-0123456789abcdef.tmp", ".quorl-save-123-0123456789ABCDEF.tmp",
                           ".quorl-save-123-0123456789abcde.tmp", ".quorl-save-123-0123456789abcdef.xml",
                           ".quorl-save-123-0123456789abcdef.tmp.xml", "exam_qvxm.xml", ""})
    EXPECT_FALSE(IsSaveTemporaryName(name)) << name;
}

// A writer that holds its temporary file open and locked, as a save does
// while it writes.
struct HeldTemporary {
  explicit HeldTemporary(const std::string& path)
      : fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600)) {
    if (fd >= 0) ::flock(fd, LOCK_EX);
  }
  ~HeldTemporary() {
    if (fd >= 0) ::close(fd);
  }
  int fd;
};

TEST(FilesTest, SaveRemovesTemporaryFilesOnlyWhenTheirWriterIsGone) {
  TempDir dir;
  const std::string abandoned = dir.File(".quorl-save-1-00000000000000aa.tmp");
  const std::string live_here = dir.File(".quorl-save-2-00000000000000bb.tmp");
  const std::string live_child = dir.File(".quorl-save-3-00000000000000cc.tmp");
  WriteFileAtomic(abandoned, "");  // written and closed: nobody holds it
  ASSERT_TRUE(fs::exists(abandoned));
  HeldTemporary held(live_here);
  ASSERT_GE(held.fd, 0);

  // Another process writing: it locks its file, says so, and waits.
  int ready[2], finish[2];
  ASSERT_EQ(::pipe(ready), 0);
  ASSERT_EQ(::pipe(finish), 0);
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::close(ready[0]);
    ::close(finish[1]);
    HeldTemporary mine(live_child);
    char c = mine.fd >= 0 ? 'y' : 'n';
    if (::write(ready[1], &c, 1) != 1) ::_exit(2);
    ::read(finish[0], &c, 1);  // returns when the parent closes its end
    ::_exit(0);
  }
  ::close(ready[1]);
  ::close(finish[0]);
  char c = 0;
  ASSERT_EQ(::read(ready[0], &c, 1), 1);
  ASSERT_EQ(c, 'y');

  // The list of documents never shows a temporary file.
  WriteFileAtomic(dir.File("doc.xml"), "<a/>");
  EXPECT_EQ(ListFiles(dir.path().string()), std::vector<std::string>{"doc.xml"});
  EXPECT_FALSE(fs::exists(abandoned));
  EXPECT_TRUE(fs::exists(live_here));
  EXPECT_TRUE(fs::exists(live_child));

  ::close(finish[1]);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ::close(ready[0]);
  WriteFileAtomic(dir.File("doc.xml"), "<b/>");
  EXPECT_FALSE(fs::exists(live_child));  // its process has ended
  EXPECT_TRUE(fs::exists(live_here));    // this process still holds it
  EXPECT_EQ(Read(dir.File("doc.xml")), "<b/>");
}

TEST(FilesTest, SavesKilledAtRandomPointsLeaveNothingBehindTheNextSave) {
  TempDir dir;
  const std::string path = dir.File("big.xml");
  // Two whole documents of a few megabytes: a save in progress takes long
  // enough to be killed in the middle of its write, flush or rename.
  const std::string first = "<a>" + std::string(3 << 20, 'a') + "</a>";
  const std::string second = "<b>" + std::string(3 << 20, 'b') + "</b>";
  WriteFileAtomic(path, first);

  std::mt19937 random(12345);
  int leftovers = 0;
  for (int round = 0; round < 25; ++round) {
    int started[2];
    ASSERT_EQ(::pipe(started), 0);
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ::close(started[0]);
      for (int k = 0;; ++k) {
        char c = 's';
        if (::write(started[1], &c, 1) != 1) ::_exit(2);
        ReplaceFile(path, k % 2 == 0 ? second : first);
      }
    }
    ::close(started[1]);
    // Let the child begin a random number of saves, then a random number of
    // yields into the next one, and kill it there.
    const int saves = 1 + static_cast<int>(random() % 3);
    char c;
    for (int k = 0; k < saves; ++k) ASSERT_EQ(::read(started[0], &c, 1), 1);
    for (int k = static_cast<int>(random() % 3000); k > 0; --k) sched_yield();
    ::kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ::close(started[0]);
    leftovers += CountTemporaries(dir.path());
    // Whatever the moment, the document is one of the two whole texts.
    const std::string now = Read(path);
    ASSERT_TRUE(now == first || now == second) << "round " << round << ": " << now.size() << " bytes";
  }
  EXPECT_GT(leftovers, 0);  // the kills did land inside saves

  WriteFileAtomic(dir.File("other.xml"), "<later/>");
  EXPECT_EQ(CountTemporaries(dir.path()), 0);
  EXPECT_EQ(AllNames(dir.path()), (std::vector<std::string>{"big.xml", "other.xml"}));
}

}  // namespace
}  // namespace quorl::platform
