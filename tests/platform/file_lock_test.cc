/*
 * Checks a lock kept on a file: exclusive holding, timed waiting, links at the lock's name and the
 * record its holder writes, plus the values that identify a process. Waiting goes through the
 * clock set with SetClock, so tests measure or steer it without real delays.
 */
#include "platform/file_lock.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <memory>
#include <numeric>
#include <optional>
#include <string>

#include "platform/files.h"
#include "platform/process.h"
#include "quorl/frame/error.h"
#include "quorl/platform/clock.h"
#include "support/callback_clock.h"
#include "support/error_assert.h"
#include "support/temp_dir.h"

namespace quorl {
namespace {

using platform::FileLock;

FileLock::Options Timed(double seconds) {
  FileLock::Options options;
  options.timeout_seconds = seconds;
  return options;
}

class FileLockTest : public ::testing::Test {
 protected:
  // The clock outlives a test unless dropped, and one of them calls back into that test's local
  // variables.
  void TearDown() override { SetClock(nullptr); }
  std::string LockPath() const { return dir_.File("doc.lock"); }

  TempDir dir_;
};

TEST_F(FileLockTest, ATimedWaitPollsThroughTheClockAndGivesUpAtItsEnd) {
  auto clock = std::make_shared<ManualClock>();
  SetClock(clock);
  FileLock holder(LockPath());
  ASSERT_TRUE(holder.Held());
  // Two locks on one path exclude each other even within a single process.
  FileLock waiter(LockPath(), Timed(0.05));
  EXPECT_FALSE(waiter.Held());
  const std::vector<double> sleeps = clock->Sleeps();
  ASSERT_FALSE(sleeps.empty());
  EXPECT_DOUBLE_EQ(sleeps.front(), 0.001);
  for (double s : sleeps) EXPECT_LE(s, 0.008);
  // The last sleep is shortened so that the total matches the timeout.
  EXPECT_NEAR(std::accumulate(sleeps.begin(), sleeps.end(), 0.0), 0.05, 1e-9);
  // No wait at all: one try.
  FileLock once(LockPath(), Timed(0));
  EXPECT_FALSE(once.Held());
}

TEST_F(FileLockTest, ATimedWaitTakesTheLockOnceItsHolderLetsGo) {
  auto holder = std::make_unique<FileLock>(LockPath());
  // The holder lets go during the third sleep, so the next try succeeds and no fourth sleep
  // happens.
  auto clock = std::make_shared<CallbackClock>([&](int n) {
    if (n == 3) holder.reset();
  });
  SetClock(clock);
  FileLock waiter(LockPath(), Timed(10));
  EXPECT_TRUE(waiter.Held());
  EXPECT_EQ(clock->Sleeps().size(), 3u);
}

TEST_F(FileLockTest, ALinkAtTheNameIsRefusedWhenAsked) {
  // The link's target does not exist, so its presence afterwards tells whether the link was
  // followed.
  ASSERT_EQ(::symlink(dir_.File("elsewhere").c_str(), LockPath().c_str()), 0);
  FileLock::Options options;
  options.refuse_links = true;
  EXPECT_QUORL_ERROR(FileLock(LockPath(), options), errc::kPathFileAccess, "",
                     "Path/File access error: " + LockPath() + ": Too many levels of symbolic links");
  EXPECT_FALSE(platform::FileExists(dir_.File("elsewhere")));
  FileLock followed(LockPath());  // the default follows it
  EXPECT_TRUE(followed.Held());
  EXPECT_TRUE(platform::FileExists(dir_.File("elsewhere")));
}

TEST_F(FileLockTest, TheHolderKeepsARecordInTheLockFile) {
  FileLock lock(LockPath());
  lock.WriteContent("a longer record");
  // A shorter record must leave no tail of the longer one.
  lock.WriteContent("short");
  EXPECT_EQ(lock.ReadContent(100), "short");
  EXPECT_EQ(lock.ReadContent(3), "sho");
  EXPECT_EQ(platform::ReadFile(LockPath()), "short");
  lock.ClearContent();
  EXPECT_EQ(lock.ReadContent(100), "");
}

TEST(ProcessTest, TheProcessIsNamedByItsIdBootAndStart) {
  EXPECT_EQ(platform::ProcessId(), static_cast<long>(::getpid()));
  EXPECT_EQ(platform::BootId().size(), 36u);  // a UUID
  EXPECT_GT(platform::ProcessStartTime(), 0u);
}

}  // namespace
}  // namespace quorl
