/*
 * Stands in front of another file system and makes chosen calls fail. An intercepted operation
 * first asks Check; a nonzero answer is reported as the failure, otherwise the call goes on to
 * base_. Temporary files and lock files are wrapped as well and consult the same list of faults
 * through a reference, so the FaultFileSystem must outlive them. The list and the counter are
 * guarded by mu_, which is held for the decision but not during the real operation.
 */
#include "support/fault_file_system.h"

#include <utility>

namespace platform = quorl::platform;

namespace {

class FaultWritableFile : public platform::WritableFile {
 public:
  FaultWritableFile(std::unique_ptr<platform::WritableFile> base, FaultFileSystem& faults)
      : base_(std::move(base)), faults_(faults) {}
  const std::string& Path() const override { return base_->Path(); }
  int Append(std::string_view data) override {
    // A failing append still writes the first half, as an interrupted write might: of 9 bytes, 4
    // reach the file before the error is returned.
    if (int err = faults_.Check(FaultFileSystem::Op::kAppend, Path()); err != 0) {
      (void)base_->Append(data.substr(0, data.size() / 2));
      return err;
    }
    return base_->Append(data);
  }
  int SetMode(unsigned mode) override { return base_->SetMode(mode); }
  int Sync() override {
    if (int err = faults_.Check(FaultFileSystem::Op::kSync, Path()); err != 0) return err;
    return base_->Sync();
  }
  int Close() override {
    // The real file is closed before the fault is looked up, so an injected failure leaves no open
    // handle behind. The injected error takes precedence over the real result.
    const int closed = base_->Close();
    if (int err = faults_.Check(FaultFileSystem::Op::kClose, Path()); err != 0) return err;
    return closed;
  }

 private:
  std::unique_ptr<platform::WritableFile> base_;
  FaultFileSystem& faults_;
};

class FaultLockFile : public platform::LockFile {
 public:
  // Keeps the path for itself, because the faults for Lock and Write are matched against it.
  FaultLockFile(std::unique_ptr<platform::LockFile> base, std::string path, FaultFileSystem& faults)
      : base_(std::move(base)), path_(std::move(path)), faults_(faults) {}
  int Lock(bool wait) override {
    if (int err = faults_.Check(FaultFileSystem::Op::kLock, path_); err != 0) return err;
    return base_->Lock(wait);
  }
  bool StillNamed() override { return base_->StillNamed(); }
  std::string Read(std::size_t max_bytes) override { return base_->Read(max_bytes); }
  int Write(const std::string& text) override {
    if (int err = faults_.Check(FaultFileSystem::Op::kLockWrite, path_); err != 0) return err;
    return base_->Write(text);
  }
  // Has no fault point: it returns nothing, so there would be no way to report one.
  void Clear() noexcept override { base_->Clear(); }

 private:
  std::unique_ptr<platform::LockFile> base_;
  std::string path_;
  FaultFileSystem& faults_;
};

}  // namespace

void FaultFileSystem::Arm(Fault fault) {
  std::lock_guard<std::mutex> lock(mu_);
  armed_.push_back(Armed{std::move(fault)});
}

// Forgets the faults but not how many have fired; Fired keeps its total.
void FaultFileSystem::Disarm() {
  std::lock_guard<std::mutex> lock(mu_);
  armed_.clear();
}

int FaultFileSystem::Fired() const {
  std::lock_guard<std::mutex> lock(mu_);
  return fired_;
}

// Returns the error of the first armed fault that applies, or 0. With skip = 2 the first two
// matching calls pass and the third fails; after that the fault is spent, unless always is set,
// when every later match fails too.
int FaultFileSystem::Check(Op op, const std::string& path, const std::string& other) {
  std::lock_guard<std::mutex> lock(mu_);
  for (Armed& a : armed_) {
    if (a.fault.op != op || a.spent) continue;
    const std::string& part = a.fault.path_part;
    // An empty part matches any path. The second path is used by Rename, so a fault can name
    // either end of the move.
    if (!part.empty() && path.find(part) == std::string::npos && other.find(part) == std::string::npos)
      continue;
    // A call that one fault lets pass is still offered to the faults armed after it, while a call
    // that fails here is not counted by them.
    if (a.seen++ < a.fault.skip) continue;
    if (!a.fault.always) a.spent = true;
    ++fired_;
    return a.fault.err;
  }
  return 0;
}

int FaultFileSystem::ReadFile(const std::string& path, bool plain_only, platform::ReadTarget& into,
                              std::size_t& size) {
  if (int err = Check(Op::kRead, path); err != 0) {
    // Keeps the caller from using a size left over from an earlier read.
    size = 0;
    return err;
  }
  return base_->ReadFile(path, plain_only, into, size);
}

int FaultFileSystem::Status(const std::string& path, bool follow_links, platform::FileStatus& status) {
  if (int err = Check(Op::kStatus, path); err != 0) return err;
  return base_->Status(path, follow_links, status);
}

int FaultFileSystem::ReadLink(const std::string& path, std::string& target) {
  return base_->ReadLink(path, target);
}

std::vector<std::string> FaultFileSystem::ListFolder(const std::string& folder) {
  // The result has no room for an error, so the fault's number is dropped and the folder just
  // looks empty.
  if (Check(Op::kListFolder, folder) != 0) return {};
  return base_->ListFolder(folder);
}

int FaultFileSystem::SetMode(const std::string& path, unsigned mode) {
  if (int err = Check(Op::kSetMode, path); err != 0) return err;
  return base_->SetMode(path, mode);
}

int FaultFileSystem::CreateFolders(const std::string& folder) {
  if (int err = Check(Op::kCreateFolders, folder); err != 0) return err;
  return base_->CreateFolders(folder);
}

int FaultFileSystem::Remove(const std::string& path) {
  if (int err = Check(Op::kRemove, path); err != 0) return err;
  return base_->Remove(path);
}

int FaultFileSystem::Rename(const std::string& from, const std::string& to) {
  if (int err = Check(Op::kRename, from, to); err != 0) return err;
  return base_->Rename(from, to);
}

int FaultFileSystem::SyncFolder(const std::string& folder) {
  if (int err = Check(Op::kSyncFolder, folder); err != 0) return err;
  return base_->SyncFolder(folder);
}

unsigned FaultFileSystem::CreationMask() { return base_->CreationMask(); }

std::unique_ptr<platform::WritableFile> FaultFileSystem::NewTemporaryFile(const std::string& folder,
                                                                          int& err) {
  // The assignment also sets err to 0 when no fault applies, before the real call receives it.
  if ((err = Check(Op::kNewTemporaryFile, folder)) != 0) return nullptr;
  std::unique_ptr<platform::WritableFile> file = base_->NewTemporaryFile(folder, err);
  if (!file) return nullptr;
  return std::make_unique<FaultWritableFile>(std::move(file), *this);
}

int FaultFileSystem::RemoveAbandonedSaves(const std::string& folder) noexcept {
  return base_->RemoveAbandonedSaves(folder);
}

std::unique_ptr<platform::LockFile> FaultFileSystem::OpenLockFile(const std::string& path, bool refuse_links,
                                                                  unsigned permissions, int& err) {
  if ((err = Check(Op::kOpenLockFile, path)) != 0) return nullptr;
  std::unique_ptr<platform::LockFile> file = base_->OpenLockFile(path, refuse_links, permissions, err);
  // A real failure passes through as null, with err as the base call left it; only an opened file
  // is wrapped.
  if (!file) return nullptr;
  return std::make_unique<FaultLockFile>(std::move(file), path, *this);
}
