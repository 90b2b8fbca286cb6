// An exclusive lock on a folder of shared objects, held across processes (flock on a lock file)
// and across the threads of this process. fork() waits until no thread holds any folder lock, so
// a child never inherits one held.
#pragma once

#include <filesystem>
#include <mutex>

namespace platform {

class FolderLock {
 public:
  // Locks `lockFile` (created when missing); with createFolder, its folder is made first.
  explicit FolderLock(const std::filesystem::path& lockFile, bool createFolder = false);
  ~FolderLock();
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;
  bool Held() const { return fd_ >= 0; }

 private:
  std::unique_lock<std::mutex> guard_;
  int fd_ = -1;
};

}  // namespace platform
