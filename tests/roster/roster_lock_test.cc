// The lock of a local roster under load: processes that queue on each other,
// holders that die, and rosters that someone else made read-only.
#include "roster/roster_lock.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "platform/file_system.h"
#include "platform/files.h"
#include "platform/xml.h"
#include "quorl/frame/error.h"
#include "quorl/platform/clock.h"
#include "quorl/platform/settings.h"
#include "quorl/roster/students.h"
#include "support/callback_clock.h"
#include "support/error_assert.h"
#include "support/fault_file_system.h"
#include "support/memory_file_system.h"
#include "support/roster_ids.h"
#include "support/temp_dir.h"

namespace quorl {
namespace {

using Outcome = roster::RosterFileLock::Outcome;

// A roster of n students SID00001 ... with user names user1 ... and the counter at n.
std::string RosterOf(int n) {
  std::string s = "<?xml version=\"1.0\"?>\n<students autoStudentID=\"" + std::to_string(n) + "\">\n";
  for (int i = 1; i <= n; ++i) {
    char id[16];
    std::snprintf(id, sizeof id, "SID%05d", i);
    s += std::string("<student><id>") + id +
         "</id><name><first>Pat</first><last>Doe</last></name><username>user" + std::to_string(i) +
         "</username></student>\n";
  }
  return s + "</students>\n";
}

std::string Read(const std::string& path) { return platform::ReadFile(path).value_or("<missing>"); }

double Total(const std::vector<double>& waits) {
  double sum = 0;
  for (double w : waits) sum += w;
  return sum;
}

// The waits of the three tries against a read-only roster (the lock file's
// polling steps are far shorter).
int TriesWaited(const std::vector<double>& waits) {
  int n = 0;
  // Tells the two kinds of waiting apart by length: 0.25 seconds or more is a try against a roster
  // that someone else made read-only, anything shorter is a polling step in the queue.
  for (double w : waits) n += w >= 0.25 ? 1 : 0;
  return n;
}

// Runs `body` in a child process with the real clock; its result is the
// exit status (2 when it raised).
pid_t Spawn(const std::function<int()>& body) {
  pid_t pid = ::fork();
  if (pid != 0) return pid;
  // The child must never return from here, or it would go on running the parent's tests. Both a
  // normal result and an exception therefore end in _exit, which also skips the destructors of
  // objects copied from the parent.
  int code = 2;
  try {
    // The fork copies the fixture's manual clock, which only records sleeps. Children that queue
    // on each other need waits that really pass.
    SetClock(nullptr);
    code = body();
  } catch (...) {
  }
  ::_exit(code);
}

int Reap(pid_t pid) {
  // Returns the raw status of waitpid, not the exit code, so that callers can also tell which
  // signal ended the child; -1 means that the child could not be reaped.
  int status = 0;
  if (::waitpid(pid, &status, 0) != pid) return -1;
  return status;
}

// The exit code has a meaning only for a process that exited by itself, so WIFEXITED is tested
// first.
bool ExitedWith(int status, int code) { return WIFEXITED(status) && WEXITSTATUS(status) == code; }

// Lines written to a pipe by children (each shorter than PIPE_BUF, so whole).
class Reports {
 public:
  Reports() {
    if (::pipe(fds_) != 0) fds_[0] = fds_[1] = -1;
  }
  ~Reports() {
    if (fds_[0] >= 0) ::close(fds_[0]);
    if (fds_[1] >= 0) ::close(fds_[1]);
  }
  // In a child.
  void Send(const std::string& line) const {
    std::string text = line + "\n";
    (void)!::write(fds_[1], text.data(), text.size());
  }
  // In the parent, once every writer has finished.
  std::vector<std::string> Take() {
    ::close(fds_[1]);
    // Reading ends only when no process holds the write end any more. The parent's own copy has to
    // be closed first, or the loop below would block forever, and so it would with a child still
    // running.
    fds_[1] = -1;
    std::string all;
    char buf[4096];
    ssize_t n;
    while ((n = ::read(fds_[0], buf, sizeof buf)) > 0) all.append(buf, static_cast<size_t>(n));
    std::vector<std::string> lines;
    std::size_t at = 0;
    // Each newline ends one report, so "r0_0\nr0_1\n" gives two lines. Text after the last newline
    // would be dropped.
    for (std::size_t nl; (nl = all.find('\n', at)) != std::string::npos; at = nl + 1)
      lines.push_back(all.substr(at, nl - at));
    ::close(fds_[0]);
    if (::pipe(fds_) != 0) fds_[0] = fds_[1] = -1;  // ready for the next round
    return lines;
  }

 private:
  int fds_[2];
};

// Releases every child at once: each blocks reading until the write end closes.
class StartGate {
 public:
  StartGate() {
    if (::pipe(fds_) != 0) fds_[0] = fds_[1] = -1;
  }
  // Opening here too means that a test which returns early leaves no child blocked at the gate.
  ~StartGate() { Open(); }
  // A child inherits a copy of the write end and has to close it before reading, or the read would
  // never see the end of the pipe. The same holds for its siblings' copies: the gate opens for one
  // child only when all those forked with it have come to Wait or have ended.
  void Wait() const {  // in a child
    ::close(fds_[1]);
    char c;
    (void)!::read(fds_[0], &c, 1);
  }
  // Sets each descriptor to -1 after closing it, so the destructor can call this again without
  // closing a number that now belongs to something else.
  void Open() {
    for (int& fd : fds_) {
      if (fd >= 0) ::close(fd);
      fd = -1;
    }
  }

 private:
  int fds_[2];
};

// The operations that change a stored roster one student at a time.
struct Change {
  const char* name;
  // Gets the path of a stored roster. When the roster stays locked, the first three operations
  // return false but Save raises an error, so the tests treat it separately by its name.
  std::function<bool(Students&, const std::string&)> run;
};
const Change kChanges[] = {
    {"AddStudent",
     [](Students& s, const std::string& p) {
       return s.AddStudent(p, NewStudent("", "new"), Variant::Null());
     }},
    {"ReplaceStudent",
     [](Students& s, const std::string& p) {
       return s.ReplaceStudent(p, NewStudent("SID00001", "user1", "Lee"), Variant::Null());
     }},
    {"DeleteStudent",
     [](Students& s, const std::string& p) {
       return s.DeleteStudent(p, NewStudent("SID00002", "user2"), Variant::Null());
     }},
    {"Save",
     [](Students& s, const std::string& p) {
       s.Items()->Add(NewStudent("S9", "nine"));
       return s.Save(p, Variant::Null());
     }},
};

class RosterLockTest : public ::testing::Test {
 protected:
  // The manual clock records each sleep instead of spending it, so a queue of 30 seconds can be
  // checked at once and to the exact total.
  void SetUp() override {
    clock_ = std::make_shared<ManualClock>();
    SetClock(clock_);
    roster_ = dir_.File("roster.xml");
  }
  void TearDown() override {
    // Clock, random source and settings belong to the whole process and would otherwise carry over
    // into the next test.
    SetClock(nullptr);
    SetRandom(nullptr);
    settings::Set("roster.lock_timeout_ms", "");  // back to the default
  }

  // A child takes the roster and dies holding it.
  pid_t DieHoldingTheRoster() {
    // The child is reaped before this returns. Until then its pid would still exist as a zombie,
    // and the recorded holder could pass for a live process.
    pid_t pid = Spawn([&] {
      roster::RosterFileLock lock(roster_);
      // Returning 1 goes through the destructor of the lock and fails the check on the exit status
      // below; only the _exit that follows leaves the roster locked.
      if (lock.TryTake(nullptr) != Outcome::kTaken) return 1;
      ::_exit(0);  // no destructor runs: the attribute stays set
    });
    EXPECT_TRUE(ExitedWith(Reap(pid), 0));
    return pid;
  }

  TempDir dir_;
  std::string roster_;
  std::shared_ptr<ManualClock> clock_;
};

TEST_F(RosterLockTest, AHolderMakesTheOthersQueueUntilTheTimeoutWithoutTouchingTheRoster) {
  const std::string stored = RosterOf(3);
  for (const char* timeout : {"", "500"}) {
    settings::Set("roster.lock_timeout_ms", timeout);
    const double expected = *timeout ? 0.5 : 30.0;
    for (const auto& change : kChanges) {
      SCOPED_TRACE(std::string(change.name) + " timeout " + (*timeout ? timeout : "default"));
      platform::WriteFileAtomic(roster_, stored);
      roster::RosterFileLock holder(roster_);
      ASSERT_EQ(holder.TryTake(nullptr), Outcome::kTaken);
      clock_ = std::make_shared<ManualClock>();
      SetClock(clock_);
      Students students;
      if (std::string(change.name) == "Save") {
        EXPECT_QUORL_ERROR(change.run(students, roster_), errc::kPermissionDenied, "", "");
      } else {
        EXPECT_FALSE(change.run(students, roster_));
      }
      const std::vector<double> waits = clock_->Sleeps();
      EXPECT_NEAR(Total(waits), expected, 1e-9);
      EXPECT_EQ(TriesWaited(waits), 0);            // queued, not the three tries
      EXPECT_TRUE(platform::IsReadOnly(roster_));  // still the holder's
      holder.Release();
      EXPECT_FALSE(platform::IsReadOnly(roster_));
      EXPECT_EQ(Read(roster_), stored);
    }
  }
}

TEST_F(RosterLockTest, AQueuedChangeGoesOnAsSoonAsTheHolderIsDone) {
  for (const auto& change : kChanges) {
    SCOPED_TRACE(change.name);
    platform::WriteFileAtomic(roster_, RosterOf(3));
    roster::RosterFileLock holder(roster_);
    ASSERT_EQ(holder.TryTake(nullptr), Outcome::kTaken);
    // The callback gets the number of the sleep, counted from 1. The holder lets go during the
    // fifth, so the change has to get in right after it, with five sleeps recorded and no sixth.
    auto clock = std::make_shared<CallbackClock>([&](int n) {
      if (n == 5) holder.Release();
    });
    SetClock(clock);
    Students students;
    EXPECT_TRUE(change.run(students, roster_));
    EXPECT_EQ(clock->Sleeps().size(), 5u);
    EXPECT_EQ(TriesWaited(clock->Sleeps()), 0);
    EXPECT_FALSE(platform::IsReadOnly(roster_));
    // After a change that went through, neither the attribute nor the record of a holder may
    // remain, or the next change would find a lock that nobody has.
    EXPECT_FALSE(roster::RosterFileLock::RecordedHolder(roster_));
  }
}

TEST_F(RosterLockTest, ALockLeftByADeadHolderIsClearedByTheNextChange) {
  for (const auto& change : kChanges) {
    SCOPED_TRACE(change.name);
    platform::WriteFileAtomic(roster_, RosterOf(3));
    pid_t dead = DieHoldingTheRoster();
    ASSERT_TRUE(platform::IsReadOnly(roster_));
    auto holder = roster::RosterFileLock::RecordedHolder(roster_);
    ASSERT_TRUE(holder);
    // The record names the dead child and carries a change time of the file. The pid shows that
    // the holder is gone, and the time ties the record to this state of the roster.
    EXPECT_EQ(holder->pid, static_cast<long>(dead));
    EXPECT_TRUE(holder->ctime_ns);

    clock_ = std::make_shared<ManualClock>();
    SetClock(clock_);
    Students students;
    EXPECT_TRUE(change.run(students, roster_));
    EXPECT_TRUE(clock_->Sleeps().empty());  // no wait at all
    EXPECT_FALSE(platform::IsReadOnly(roster_));
    EXPECT_FALSE(roster::RosterFileLock::RecordedHolder(roster_));
    Students stored;
    EXPECT_TRUE(stored.Load(roster_, Variant::Null()));
  }
}

TEST_F(RosterLockTest, ARosterMadeReadOnlyBySomeoneElseGetsThreeTriesAndStaysUntouched) {
  struct Setup {
    const char* name;
    std::function<void()> lock;
  };
  const Setup setups[] = {
      {"by hand", [&] { platform::SetReadOnly(roster_, true); }},
      // An adder died holding it; then another program rewrote the roster
      // and locked it: the record no longer describes the file.
      {"after a dead holder, by another program",
       [&] {
         // The dead holder's record stays behind while the file is unlocked, rewritten with the
         // same content and locked again. A dead pid alone is thus no reason to clear the
         // attribute: the record also has to match the file as it is now.
         DieHoldingTheRoster();
         platform::SetReadOnly(roster_, false);
         platform::WriteFileAtomic(roster_, Read(roster_));
         platform::SetReadOnly(roster_, true);
       }},
  };
  const std::string stored = RosterOf(3);
  for (const auto& setup : setups) {
    for (const auto& change : kChanges) {
      SCOPED_TRACE(std::string(setup.name) + ", " + change.name);
      // The round before leaves the roster read-only, so it is made writable before the new
      // content goes in. In the first round there is no file yet.
      if (platform::FileExists(roster_)) platform::SetReadOnly(roster_, false);
      platform::WriteFileAtomic(roster_, stored);
      setup.lock();
      clock_ = std::make_shared<ManualClock>();
      SetClock(clock_);
      Students students;
      if (std::string(change.name) == "Save") {
        // A save takes no tries: the read-only file refuses it.
        EXPECT_QUORL_ERROR(change.run(students, roster_), errc::kPermissionDenied, "", "");
        EXPECT_TRUE(clock_->Sleeps().empty());
      } else {
        EXPECT_FALSE(change.run(students, roster_));
        const std::vector<double> waits = clock_->Sleeps();
        // One wait for each of the three tries, each from 0.25 up to but not including 3 seconds.
        // Polling steps would be shorter and more numerous.
        ASSERT_EQ(waits.size(), 3u);
        for (double w : waits) {
          EXPECT_GE(w, 0.25);
          EXPECT_LT(w, 3.0);
        }
      }
      EXPECT_TRUE(platform::IsReadOnly(roster_));
      EXPECT_EQ(Read(roster_), stored);
    }
  }
  platform::SetReadOnly(roster_, false);
}

// ---------------------------------------------------------------------------
// Faults of the file system at each step of a change.

// The names of the save temporaries in a folder (ListFiles leaves them out).
std::vector<std::string> SaveTemporaries(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    if (platform::IsSaveTemporaryName(entry.path().filename().string()))
      names.push_back(entry.path().filename().string());
  return names;
}

TEST_F(RosterLockTest, AFaultAtAnyStepLeavesTheRosterAsItWasUnlockedAndTheErrorNamesTheFile) {
  using Op = FaultFileSystem::Op;
  struct Case {
    const char* name;
    FaultFileSystem::Fault fault;
    // What a change meets: the error's number and the end of its
    // description after the file's path, or 0 when the change is false.
    int32_t number;
    const char* file;  // "roster.xml" or its lock file
    const char* reason;
    bool save_meets_it;  // a Save writes no record and sets no attribute
  };
  const Case cases[] = {
      {"the lock file cannot be opened",
       {Op::kOpenLockFile, EACCES, ".lock"},
       errc::kPathFileAccess,
       "roster.xml.lock",
       "Permission denied",
       true},
      {"the lock fails",
       {Op::kLock, ENOLCK, ".lock"},
       errc::kPathFileAccess,
       "roster.xml.lock",
       "No locks available",
       true},
      {"the holder's record cannot be written",
       {Op::kLockWrite, ENOSPC, ".lock"},
       errc::kPathFileAccess,
       "roster.xml.lock",
       "No space left on device",
       false},
      {"the read-only attribute cannot be set",
       {Op::kSetMode, EPERM, "roster.xml"},
       errc::kPathFileAccess,
       "roster.xml",
       "Operation not permitted",
       false},
      {"the disk fills up in the middle of the write",
       {Op::kAppend, ENOSPC},
       errc::kPathFileAccess,
       "roster.xml",
       "No space left on device",
       true},
      {"the written roster cannot be flushed",
       {Op::kSync, EIO},
       errc::kPathFileAccess,
       "roster.xml",
       "Input/output error",
       true},
      {"the rename over the roster fails",
       {Op::kRename, EIO, "roster.xml"},
       errc::kPathFileAccess,
       "roster.xml",
       "Input/output error",
       true},
      // Someone outside this library holds the lock file for ever: the wait
      // runs out (a Save is refused, the others are false).
      {"the lock is never free", {Op::kLock, EWOULDBLOCK, ".lock", 0, true}, 0, "", "", true},
  };
  const std::string stored = RosterOf(3);
  for (const auto& c : cases) {
    for (const auto& change : kChanges) {
      const bool save = std::string(change.name) == "Save";
      if (save && !c.save_meets_it) continue;
      SCOPED_TRACE(std::string(c.name) + ", " + change.name);
      platform::WriteFileAtomic(roster_, stored);
      auto faults = std::make_shared<FaultFileSystem>();
      faults->Arm(c.fault);
      {
        platform::ScopedFileSystem installed(faults);
        Students students;
        if (c.number != 0) {
          try {
            change.run(students, roster_);
            ADD_FAILURE() << "expected an error";
          } catch (const Error& e) {
            EXPECT_EQ(e.Number(), c.number);
            const std::string names = dir_.File(c.file) + ": " + c.reason;
            EXPECT_NE(e.Description().find(names), std::string::npos) << e.Description();
          }
        } else if (save) {
          EXPECT_QUORL_ERROR(change.run(students, roster_), errc::kPermissionDenied, "", "");
        } else {
          EXPECT_FALSE(change.run(students, roster_));
        }
      }
      EXPECT_GE(faults->Fired(), 1);
      EXPECT_EQ(Read(roster_), stored);
      EXPECT_FALSE(platform::IsReadOnly(roster_));
      EXPECT_FALSE(roster::RosterFileLock::RecordedHolder(roster_));
      EXPECT_EQ(SaveTemporaries(dir_.path()), std::vector<std::string>{});
      // Nothing is left held: the same change goes straight in once the
      // fault has passed.
      clock_ = std::make_shared<ManualClock>();
      SetClock(clock_);
      Students again;
      EXPECT_TRUE(change.run(again, roster_));
      EXPECT_TRUE(clock_->Sleeps().empty());
      EXPECT_NE(Read(roster_), stored);
    }
  }
}

TEST_F(RosterLockTest, EveryChangeAndItsLockRunWhollyOnTheFileSystemInForce) {
  auto memory = std::make_shared<MemoryFileSystem>();
  platform::ScopedFileSystem installed(memory);
  // A path on the disk that must stay absent: nothing reaches the disk.
  const std::string folder = dir_.File("in-memory");
  const std::string roster = folder + "/roster.xml";
  platform::CreateFolders(folder);
  platform::WriteFileAtomic(roster, RosterOf(3));
  for (const auto& change : kChanges) {
    SCOPED_TRACE(change.name);
    {
      // A holder in memory makes the change queue until the wait runs out.
      roster::RosterFileLock holder(roster);
      ASSERT_EQ(holder.TryTake(nullptr), Outcome::kTaken);
      EXPECT_TRUE(platform::IsReadOnly(roster));
      clock_ = std::make_shared<ManualClock>();
      SetClock(clock_);
      Students students;
      if (std::string(change.name) == "Save") {
        EXPECT_QUORL_ERROR(change.run(students, roster), errc::kPermissionDenied, "", "");
      } else {
        EXPECT_FALSE(change.run(students, roster));
      }
      EXPECT_NEAR(Total(clock_->Sleeps()), 30.0, 1e-9);
    }
    Students students;
    EXPECT_TRUE(change.run(students, roster));
    EXPECT_FALSE(platform::IsReadOnly(roster));
    EXPECT_FALSE(roster::RosterFileLock::RecordedHolder(roster));
  }
  // The last change saved a roster of S9 alone.
  Students stored;
  ASSERT_TRUE(stored.Load(roster, Variant::Null()));
  EXPECT_EQ(stored.Items()->Count(), 1);
  EXPECT_TRUE(stored.MatchUserName("nine"));
  EXPECT_EQ(memory->Paths(), (std::vector<std::string>{roster, roster + ".lock"}));
  EXPECT_FALSE(std::filesystem::exists(folder));
}

// ---------------------------------------------------------------------------
// Many processes.

TEST_F(RosterLockTest, AddersKilledAtRandomPointsNeverLeaveTheRosterLockedOrTorn) {
  platform::WriteFileAtomic(roster_, RosterOf(800));
  // How long one add takes here, to spread the kills over a few adds.
  auto t0 = std::chrono::steady_clock::now();
  {
    Students s;
    ASSERT_TRUE(s.AddStudent(roster_, NewStudent("", "first"), Variant::Null()));
  }
  const auto add_us =
      std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - t0);

  std::mt19937 random(20261218);
  // At least a microsecond: a zero timer would never fire.
  std::uniform_int_distribution<long> delay(1, 3 * add_us.count() + 1000);
  Reports reports;
  std::set<std::string> acknowledged{"first"};
  int killed_holding = 0;
  constexpr int kKills = 20;
  for (int round = 0; round < kKills; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    const long kill_after = delay(random);
    pid_t child = Spawn([&] {
      // The timer's signal ends the process wherever it is, as a kill does.
      ::signal(SIGALRM, SIG_DFL);
      itimerval timer{};
      timer.it_value.tv_sec = kill_after / 1000000;
      timer.it_value.tv_usec = kill_after % 1000000;
      ::setitimer(ITIMER_REAL, &timer, nullptr);
      for (int k = 0;; ++k) {
        std::string name = "r" + std::to_string(round) + "_" + std::to_string(k);
        Students s;
        if (!s.AddStudent(roster_, NewStudent("", name), Variant::Null())) return 1;
        reports.Send(name);
      }
    });
    const int status = Reap(child);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGALRM) << "status " << status;
    for (const auto& name : reports.Take()) acknowledged.insert(name);

    if (platform::IsReadOnly(roster_)) {
      ++killed_holding;
      auto holder = roster::RosterFileLock::RecordedHolder(roster_);
      EXPECT_TRUE(holder && holder->pid == static_cast<long>(child));
    }
    // Never torn: the roster loads and holds every add that was acknowledged.
    Students stored;
    ASSERT_TRUE(stored.Load(roster_, Variant::Null()));
    for (const auto& name : acknowledged) EXPECT_TRUE(stored.MatchUserName(name)) << name;
    // Never left locked: the next add goes straight in.
    clock_ = std::make_shared<ManualClock>();
    SetClock(clock_);
    const std::string check = "check" + std::to_string(round);
    Students next;
    ASSERT_TRUE(next.AddStudent(roster_, NewStudent("", check), Variant::Null()));
    EXPECT_TRUE(clock_->Sleeps().empty());
    EXPECT_FALSE(platform::IsReadOnly(roster_));
    acknowledged.insert(check);
  }
  std::printf("kills while holding the roster: %d of %d\n", killed_holding, kKills);

  Students stored;
  ASSERT_TRUE(stored.Load(roster_, Variant::Null()));
  std::set<std::string> ids;
  for (const auto& s : *stored.Items()) ids.insert(s->StudentID());
  EXPECT_EQ(ids.size(), static_cast<size_t>(stored.Items()->Count()));
  for (const auto& name : acknowledged) EXPECT_TRUE(stored.MatchUserName(name)) << name;
}

TEST_F(RosterLockTest, ThirtyProcessesAddingOneStudentEachAllGetIn) {
  constexpr int kSeeded = 2000;
  constexpr int kAdders = 30;
  platform::WriteFileAtomic(roster_, RosterOf(kSeeded));
  StartGate gate;
  std::vector<pid_t> children;
  for (int p = 0; p < kAdders; ++p) {
    // p is captured by value because the loop variable changes for the next child; everything else
    // is shared by reference and copied by the fork.
    children.push_back(Spawn([&, p] {
      gate.Wait();
      Students s;
      return s.AddStudent(roster_, NewStudent("", "class" + std::to_string(p)), Variant::Null()) ? 0 : 1;
    }));
  }
  gate.Open();
  // Every child is reaped before the roster is loaded, so the counts below see the final state.
  // Each add has the default 30 seconds to get through the queue.
  for (pid_t pid : children) {
    int status = Reap(pid);
    EXPECT_TRUE(ExitedWith(status, 0)) << "status " << status;  // 1: the add returned false
  }

  Students stored;
  ASSERT_TRUE(stored.Load(roster_, Variant::Null()));
  EXPECT_EQ(stored.Items()->Count(), kSeeded + kAdders);
  std::set<std::string> ids;
  for (const auto& s : *stored.Items()) ids.insert(s->StudentID());
  EXPECT_EQ(ids.size(), static_cast<size_t>(kSeeded + kAdders));
  for (int p = 0; p < kAdders; ++p) EXPECT_TRUE(stored.MatchUserName("class" + std::to_string(p))) << p;
  // The set is sorted as text, so its last entry is the highest id: 2000 seeded plus 30 added
  // gives SID02030. With 2030 distinct ids this shows that no number was skipped.
  EXPECT_EQ(*ids.rbegin(), "SID02030");
  EXPECT_FALSE(platform::IsReadOnly(roster_));
}

TEST_F(RosterLockTest, AddersBesideAReplacerAndADeleterLoseNoAcknowledgedAdd) {
  constexpr int kSeeded = 600;
  constexpr int kAdders = 4;
  constexpr int kEach = 8;
  constexpr int kChanged = 12;  // replaced and deleted students each
  platform::WriteFileAtomic(roster_, RosterOf(kSeeded));
  StartGate gate;
  Reports reports;
  std::vector<pid_t> children;
  for (int p = 0; p < kAdders; ++p) {
    children.push_back(Spawn([&, p] {
      gate.Wait();
      for (int k = 0; k < kEach; ++k) {
        std::string name = "a" + std::to_string(p) + "_" + std::to_string(k);
        Students s;
        if (!s.AddStudent(roster_, NewStudent("", name), Variant::Null())) return 1;
        reports.Send(name);
      }
      return 0;
    }));
  }
  auto id_of = [](int n) {
    char id[16];
    std::snprintf(id, sizeof id, "SID%05d", n);
    return std::string(id);
  };
  children.push_back(Spawn([&] {  // replaces SID00001 ... SID00012
    gate.Wait();
    for (int n = 1; n <= kChanged; ++n) {
      Students s;
      if (!s.ReplaceStudent(roster_, NewStudent(id_of(n), "user" + std::to_string(n), "Replaced"),
                            Variant::Null()))
        return 1;
    }
    return 0;
  }));
  children.push_back(Spawn([&] {  // deletes SID00501 ... SID00512
    gate.Wait();
    for (int n = 501; n < 501 + kChanged; ++n) {
      Students s;
      if (!s.DeleteStudent(roster_, NewStudent(id_of(n), "user" + std::to_string(n)), Variant::Null()))
        return 1;
    }
    return 0;
  }));
  gate.Open();
  for (pid_t pid : children) {
    int status = Reap(pid);
    EXPECT_TRUE(ExitedWith(status, 0)) << "status " << status;
  }
  const std::vector<std::string> added = reports.Take();
  EXPECT_EQ(added.size(), static_cast<size_t>(kAdders * kEach));

  Students stored;
  ASSERT_TRUE(stored.Load(roster_, Variant::Null()));
  for (const auto& name : added) EXPECT_TRUE(stored.MatchUserName(name)) << name;
  for (int n = 1; n <= kChanged; ++n) EXPECT_EQ(stored.Items()->Item(id_of(n))->LastName(), "Replaced");
  for (int n = 501; n < 501 + kChanged; ++n) EXPECT_FALSE(stored.Exists(Variant(id_of(n))));
  EXPECT_EQ(stored.Items()->Count(), kSeeded + kAdders * kEach - kChanged);
  EXPECT_FALSE(platform::IsReadOnly(roster_));
}

}  // namespace
}  // namespace quorl
