// The folder store's kept versions: a load of a file that has settled keeps
// its version beside the file's stamp and gives it again while the stamp
// holds; every change of the bytes, however it is made (in place with the
// same size and the modification time put back, a new file renamed over it
// with the old times, a save of the server's), gives the new bytes' version,
// so an If-Match naming the old one is refused. Through real HTTP on
// 127.0.0.1, with the store's clock run ahead so that files written now
// count as settled.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>

#include "platform/files.h"
#include "platform/http_client.h"
#include "server/folder_storage.h"
#include "server/object_server.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using quorl::platform::HttpPost;
using quorl::server::FolderStorage;
using quorl::server::ObjectStorage;

constexpr std::int64_t kNs = 1'000'000'000;

std::int64_t RealNow() {
  timespec t{};
  clock_gettime(CLOCK_REALTIME, &t);
  return static_cast<std::int64_t>(t.tv_sec) * kNs + t.tv_nsec;
}

void Write(const fs::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

// Sets the file's access and modification times (its change time becomes now).
void SetTimes(const fs::path& path, const struct stat& from) {
  const timespec times[2] = {from.st_atim, from.st_mtim};
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

struct stat StatOf(const fs::path& path) {
  struct stat st {};
  EXPECT_EQ(::stat(path.c_str(), &st), 0);
  return st;
}

// Returns once the system's file times have moved past `path`'s change time
// (a tick of the clock the kernel stamps files with, a few milliseconds): a
// change made after it is one made after the file settled, as the store's
// clock, run ahead, takes it to be. No sleep: a probe file is touched until
// its change time is later.
void PassChangeTimeOf(const fs::path& path, const fs::path& probe) {
  const struct stat st = StatOf(path);
  Write(probe, "");
  for (int i = 0; i < 10'000'000; ++i) {
    ASSERT_EQ(utimensat(AT_FDCWD, probe.c_str(), nullptr, 0), 0);
    const struct stat now = StatOf(probe);
    if (now.st_ctim.tv_sec > st.st_ctim.tv_sec ||
        (now.st_ctim.tv_sec == st.st_ctim.tv_sec && now.st_ctim.tv_nsec > st.st_ctim.tv_nsec))
      return;
  }
  FAIL() << "the file times did not move";
}

class FolderVersionsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    storage_ = std::make_shared<FolderStorage>(dir_.path() / "root", [this] { return RealNow() + ahead_; });
    server_ = std::make_unique<quorl::server::ObjectServer>(storage_, quorl::server::ServerOptions{});
    server_->Start();
  }
  void TearDown() override { server_->Stop(); }

  fs::path File(const std::string& name) const { return dir_.path() / "root" / name; }
  std::string LoadUrl(const std::string& name) const {
    return server_->BaseUrl() + "LoadLorvixObject.asp?ObjName=Exam&FileName=" + name;
  }
  std::string SaveUrl(const std::string& name) const {
    return server_->BaseUrl() + "SaveLorvixObject.asp?ObjName=Exam&FileName=" + name;
  }

  TempDir dir_;
  std::atomic<std::int64_t> ahead_{0};
  std::shared_ptr<FolderStorage> storage_;
  std::unique_ptr<quorl::server::ObjectServer> server_;
};

TEST_F(FolderVersionsTest, OnlyAFileThatHasSettledKeepsItsVersion) {
  Write(File("a_qvxm.xml"), "<exam><title>A</title></exam>");
  const std::string tag = HttpPost(LoadUrl("a_qvxm.xml")).Header("ETag");
  EXPECT_EQ(tag, "\"" + ObjectStorage::DigestVersion("<exam><title>A</title></exam>") + "\"");
  EXPECT_EQ(storage_->KeptVersions(), 0u);  // changed just now: digested on every load
  ahead_ = (FolderStorage::kSettledSeconds + 1) * kNs;
  EXPECT_EQ(HttpPost(LoadUrl("a_qvxm.xml")).Header("ETag"), tag);
  EXPECT_EQ(storage_->KeptVersions(), 1u);
  EXPECT_EQ(HttpPost(LoadUrl("a_qvxm.xml")).Header("ETag"), tag);
}

TEST_F(FolderVersionsTest, EveryChangeOfAKeptFileGivesTheNewVersionAndRefusesTheOld) {
  ahead_ = (FolderStorage::kSettledSeconds + 1) * kNs;
  struct Case {
    const char* how;
    std::function<void(const fs::path&, const std::string& text)> change;
  };
  const Case cases[] = {
      {"rewritten in place, the modification time put back",
       [&](const fs::path& path, const std::string& text) {
         const struct stat old = StatOf(path);
         Write(path, text);
         SetTimes(path, old);
       }},
      {"replaced by a new file renamed over it with the old times",
       [&](const fs::path& path, const std::string& text) {
         const struct stat old = StatOf(path);
         const fs::path next = path.string() + ".next";
         Write(next, text);
         SetTimes(next, old);
         fs::rename(next, path);
       }},
      {"saved through the server",
       [&](const fs::path& path, const std::string& text) {
         ASSERT_EQ(HttpPost(SaveUrl(path.filename().string()), text).status, 200);
       }},
  };
  int n = 0;
  // A file kept with its text, and one too large for that (its version only).
  for (const std::size_t pad : {std::size_t{0}, FolderStorage::kMaxKeptText}) {
    const std::string filler(pad, 'x');
    const std::string before = "<exam><title>Before" + filler + "</title></exam>";
    const std::string after = "<exam><title>Change" + filler + "</title></exam>";  // the same size
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.how) + (pad ? ", a large file" : ", a small file"));
      const std::string name = "c" + std::to_string(n++) + "_qvxm.xml";
      Write(File(name), before);
      const std::string old_tag = HttpPost(LoadUrl(name)).Header("ETag");
      const quorl::platform::HttpReply again = HttpPost(LoadUrl(name));
      ASSERT_EQ(again.Header("ETag"), old_tag);
      ASSERT_EQ(again.text, before);
      ASSERT_GE(storage_->KeptVersions(), 1u);
      PassChangeTimeOf(File(name), dir_.path() / "probe");
      c.change(File(name), after);
      const quorl::platform::HttpReply loaded = HttpPost(LoadUrl(name));
      EXPECT_EQ(loaded.text, after);
      EXPECT_EQ(loaded.Header("ETag"), "\"" + ObjectStorage::DigestVersion(after) + "\"");
      // A save that read the old bytes does not overwrite the change.
      EXPECT_EQ(HttpPost(SaveUrl(name), "<exam><title>Stale</title></exam>", {{"If-Match", old_tag}}).status,
                412);
      EXPECT_EQ(quorl::platform::ReadFile(File(name).string()).value_or(""), after);
    }
  }
}

}  // namespace
