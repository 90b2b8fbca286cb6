/*
 * Takes a process-wide mutex, then an exclusive flock on the lock file. Destruction closes the
 * file, which drops the flock, and then releases the mutex.
 */
#include "platform/folder_lock.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace platform {
namespace {

std::mutex& FolderMutex() {
  // The mutex is heap-allocated and never freed, so it outlives static destructors. The prepare
  // handler locks it, so fork waits until no FolderLock is held, and both sides unlock it
  // afterwards.
  static std::mutex* mutex = [] {
    auto* m = new std::mutex();
    pthread_atfork([] { FolderMutex().lock(); }, [] { FolderMutex().unlock(); },
                   [] { FolderMutex().unlock(); });
    return m;
  }();
  return *mutex;
}

}  // namespace

FolderLock::FolderLock(const std::filesystem::path& lockFile, bool createFolder)
    : guard_(FolderMutex()) {
  std::error_code ec;
  if (createFolder) std::filesystem::create_directories(lockFile.parent_path(), ec);
  fd_ = ::open(lockFile.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd_ < 0) return;
  int rc;
  do {
    rc = ::flock(fd_, LOCK_EX);
  } while (rc != 0 && errno == EINTR);
  // On failure Held() is false, but the mutex stays held until destruction.
  if (rc != 0) {
    ::close(fd_);
    fd_ = -1;
  }
}

FolderLock::~FolderLock() {
  if (fd_ >= 0) ::close(fd_);
}

}  // namespace platform
