#include "platform/kernel_objects.h"

#include "platform/folder_lock.h"

#include <fcntl.h>
#include <linux/futex.h>
#include <pthread.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <span>
#include <system_error>
#include <utility>

#include "common/bytes.h"
#include "platform/machine.h"

namespace platform {

// The shared state of an event, in its object file. `seq` is the futex word: it changes on every
// Set and Pulse so that sleepers wake; the other fields are guarded by `lock`.
struct EventShared {
  uint32_t magic;
  uint32_t manual;
  uint32_t state;
  uint32_t seq;
  uint32_t waiters;
  uint32_t pulses;  // pulses so far; a waiter that saw an older count was present at a pulse
  uint32_t tokens;  // auto-reset pulses not yet taken by a waiter present at them
  uint32_t reserved;
  pthread_mutex_t lock;  // robust: a process killed inside it does not block the others
};

struct MutexShared {
  uint32_t magic;
  uint32_t waiters;       // takers inside a waiting Lock (atomic; a killed one stays counted)
  pthread_mutex_t mutex;  // robust, recursive, process-shared
};

namespace {

constexpr uint32_t kEventMagic = 0x54455654;  // "TVET"
constexpr uint32_t kMutexMagic = 0x54584D54;  // "TMXT"
constexpr size_t kMaxEscapedName = 120;
// FNV-1a, 64 bits.
constexpr uint64_t kFnvOffsetBasis = 0xcbf29ce484222325ull;
constexpr uint64_t kFnvPrime = 0x100000001b3ull;

std::filesystem::path ObjectsDir() {
  return RunDirectory() / "objects";
}

std::string ObjectPath(std::string_view name, const char* kind) {
  return (ObjectsDir() / (KernelObjectFileName(name) + "." + kind)).string();
}

void CloseFd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

bool Flock(int fd, int op) {
  int rc;
  do {
    rc = ::flock(fd, op);
  } while (rc != 0 && errno == EINTR);
  return rc == 0;
}

// The lock that serialises create, open and removal of the objects of one machine root, so
// that nobody takes a file for stale while another process is between creating and locking it.
std::filesystem::path ObjectsLockFile() {
  return ObjectsDir() / ".lock";
}

// With the folder lock held: opens the live object file at `path` and takes a shared lock on it.
// A file nobody holds is stale (its holders closed or died): it is removed and NotFound returned.
KernelResult OpenLive(const std::string& path, int flags, int* fd) {
  *fd = ::open(path.c_str(), flags | O_CLOEXEC | O_NOFOLLOW);
  if (*fd < 0) return errno == ENOENT ? KernelResult::NotFound : KernelResult::SystemError;
  if (Flock(*fd, LOCK_EX | LOCK_NB)) {
    ::unlink(path.c_str());
    CloseFd(*fd);
    return KernelResult::NotFound;
  }
  if (errno != EWOULDBLOCK || !Flock(*fd, LOCK_SH)) {
    CloseFd(*fd);
    return KernelResult::SystemError;
  }
  return KernelResult::Ok;
}

// With the folder lock held and no live object at `path`: makes a new object file of `size`
// zero bytes, held with a shared lock.
KernelResult CreateNew(const std::string& path, size_t size, int* fd) {
  *fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (*fd < 0) return KernelResult::SystemError;
  if (!Flock(*fd, LOCK_SH) || ::ftruncate(*fd, static_cast<off_t>(size)) != 0) {
    ::unlink(path.c_str());
    CloseFd(*fd);
    return KernelResult::SystemError;
  }
  return KernelResult::Ok;
}

// Opens the live object or, when there is none, creates it. *created tells which.
KernelResult OpenOrCreate(const std::string& path, size_t size, int* fd, bool* created) {
  KernelResult r = OpenLive(path, O_RDWR, fd);
  *created = false;
  if (r != KernelResult::NotFound) return r;
  *created = true;
  return CreateNew(path, size, fd);
}

// Called after a holder let go: removes the file when nobody holds it any more, so the folder
// does not fill up with dead objects.
void RemoveIfUnheld(const std::string& path) {
  if (path.empty()) return;
  FolderLock lock(ObjectsLockFile());
  if (!lock.Held()) return;
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return;
  if (Flock(fd, LOCK_EX | LOCK_NB)) ::unlink(path.c_str());
  CloseFd(fd);
}

size_t FileSize(int fd) {
  struct stat st {};
  return ::fstat(fd, &st) == 0 ? static_cast<size_t>(st.st_size) : 0;
}

void* MapShared(int fd, size_t bytes, int prot) {
  void* p = ::mmap(nullptr, bytes, prot, MAP_SHARED, fd, 0);
  return p == MAP_FAILED ? nullptr : p;
}

bool LockRobust(pthread_mutex_t* m) {
  int rc = ::pthread_mutex_lock(m);
  if (rc == EOWNERDEAD) {
    // The fields it guards are single words; a holder that died left them usable.
    ::pthread_mutex_consistent(m);
    return true;
  }
  return rc == 0;
}

bool InitSharedMutex(pthread_mutex_t* m, int type) {
  pthread_mutexattr_t attr;
  if (::pthread_mutexattr_init(&attr) != 0) return false;
  bool ok = ::pthread_mutexattr_setpshared(&attr, PTHREAD_PROCESS_SHARED) == 0 &&
            ::pthread_mutexattr_setrobust(&attr, PTHREAD_MUTEX_ROBUST) == 0 &&
            ::pthread_mutexattr_settype(&attr, type) == 0 && ::pthread_mutex_init(m, &attr) == 0;
  ::pthread_mutexattr_destroy(&attr);
  return ok;
}

timespec MonotonicNow() {
  timespec ts{};
  ::clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts;
}

timespec MonotonicAfter(uint32_t ms) {
  timespec ts = MonotonicNow();
  ts.tv_sec += static_cast<time_t>(ms / 1000);
  ts.tv_nsec += static_cast<long>(ms % 1000) * 1'000'000;
  if (ts.tv_nsec >= 1'000'000'000) {
    ts.tv_sec += 1;
    ts.tv_nsec -= 1'000'000'000;
  }
  return ts;
}

int64_t MonotonicMs() {
  timespec ts = MonotonicNow();
  return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1'000'000;
}

// FUTEX_WAIT without FUTEX_PRIVATE_FLAG: the word lives in a shared file mapping.
void FutexWait(uint32_t* word, uint32_t expected, int64_t timeoutMs) {
  timespec rel{};
  timespec* relp = nullptr;
  if (timeoutMs >= 0) {
    rel.tv_sec = static_cast<time_t>(timeoutMs / 1000);
    rel.tv_nsec = static_cast<long>(timeoutMs % 1000) * 1'000'000;
    relp = &rel;
  }
  ::syscall(SYS_futex, word, FUTEX_WAIT, expected, relp, nullptr, 0);
}

void FutexWakeAll(uint32_t* word) {
  ::syscall(SYS_futex, word, FUTEX_WAKE, INT_MAX, nullptr, nullptr, 0);
}

uint32_t LoadSeq(uint32_t* word) {
  return __atomic_load_n(word, __ATOMIC_SEQ_CST);
}

void BumpSeq(uint32_t* word) {
  __atomic_add_fetch(word, 1, __ATOMIC_SEQ_CST);
}

// Maps and checks the shared struct of an event or mutex file; nullptr when it is not one.
template <typename T>
T* MapStruct(int fd, uint32_t magic, bool fresh) {
  if (!fresh && FileSize(fd) < sizeof(T)) return nullptr;
  auto* p = static_cast<T*>(MapShared(fd, sizeof(T), PROT_READ | PROT_WRITE));
  if (p && !fresh && p->magic != magic) {
    ::munmap(p, sizeof(T));
    return nullptr;
  }
  return p;
}

// The file name endings of the kinds, each its own namespace.
constexpr const char* kMappingKind = "map";
constexpr const char* kEventKind = "event";
constexpr const char* kMutexKind = "mutex";

}  // namespace

// One create or open of a named object. It holds the folder lock from the first step to its end,
// so nobody finds a new object before its shared state is set up, and it owns the object's
// descriptor until a handle takes it: one it still owns at its end is closed, and a file it made
// is removed.
class ObjectCall {
 public:
  ObjectCall(std::string_view name, const char* kind) : path_(ObjectPath(name, kind)) {}
  ~ObjectCall() {
    if (fd_ < 0) return;
    if (created_) ::unlink(path_.c_str());  // the folder lock is held: no RemoveIfUnheld here
    CloseFd(fd_);
  }
  ObjectCall(const ObjectCall&) = delete;
  ObjectCall& operator=(const ObjectCall&) = delete;

  // Opens the live object or, when there is none, makes it with `size` zero bytes.
  KernelResult Create(size_t size) {
    lock_.emplace(ObjectsLockFile(), /*createFolder=*/true);
    if (!lock_->Held()) return KernelResult::SystemError;
    return OpenOrCreate(path_, size, &fd_, &created_);
  }
  // Opens the live object; NotFound when there is none.
  KernelResult Open(int flags) {
    lock_.emplace(ObjectsLockFile());
    if (!lock_->Held()) return KernelResult::NotFound;  // no folder: nothing was ever created
    return OpenLive(path_, flags, &fd_);
  }

  int Fd() const { return fd_; }
  bool Created() const { return created_; }
  // What Create answers once a handle holds the object.
  KernelResult CreateResult() const {
    return created_ ? KernelResult::Ok : KernelResult::AlreadyExists;
  }
  // Gives the descriptor and the path to a handle.
  void HandOver(int* fd, std::string* path) {
    *fd = std::exchange(fd_, -1);
    *path = std::move(path_);
  }

 private:
  std::string path_;
  std::optional<FolderLock> lock_;  // destroyed after the clean-up in ~ObjectCall
  int fd_ = -1;
  bool created_ = false;
};

namespace {

// Maps the shared state of the call's event or mutex. A new object's is set up by `init`, and its
// magic written only then; an existing object must carry the magic. nullptr on failure.
template <typename T>
T* MapState(const ObjectCall& call, uint32_t magic, const std::function<bool(T&)>& init = {}) {
  T* p = MapStruct<T>(call.Fd(), magic, call.Created());
  if (!p || !call.Created()) return p;
  if (init && init(*p)) {
    p->magic = magic;
    return p;
  }
  ::munmap(p, sizeof(T));
  return nullptr;
}

}  // namespace

const char* KernelResultText(KernelResult r) {
  switch (r) {
    case KernelResult::Ok:
      return "ok";
    case KernelResult::AlreadyExists:
      return "already exists";
    case KernelResult::NotFound:
      return "not found";
    case KernelResult::InvalidArgument:
      return "invalid argument";
    case KernelResult::SystemError:
      return "system error";
  }
  return "?";
}

std::string KernelObjectFileName(std::string_view name) {
  std::string out;
  for (const uint8_t c : common::AsBytes(name)) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
        c == '-') {
      out += static_cast<char>(c);
    } else {
      out += '%' + common::HexEncode(std::span(&c, 1), /*upper=*/true);
    }
  }
  if (out.size() <= kMaxEscapedName) return out;
  // FNV-1a of the whole name keeps long names apart within NAME_MAX.
  uint64_t h = kFnvOffsetBasis;
  for (const uint8_t c : common::AsBytes(name)) h = (h ^ c) * kFnvPrime;
  std::array<uint8_t, sizeof h> hash{};
  common::StoreU64Be(hash.data(), h);
  const std::string suffix = "~" + common::HexEncode(hash);
  return out.substr(0, kMaxEscapedName - suffix.size()) + suffix;
}

// ---- MappedView ----

MappedView::MappedView(MappedView&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)),
      size_(std::exchange(other.size_, 0)),
      writable_(other.writable_),
      path_(std::move(other.path_)) {}

MappedView& MappedView::operator=(MappedView&& other) noexcept {
  if (this != &other) {
    Unmap();
    data_ = std::exchange(other.data_, nullptr);
    size_ = std::exchange(other.size_, 0);
    writable_ = other.writable_;
    path_ = std::move(other.path_);
  }
  return *this;
}

void MappedView::Unmap() {
  if (!data_) return;
  ::munmap(data_, size_);
  data_ = nullptr;
  size_ = 0;
  RemoveIfUnheld(path_);
  path_.clear();
}

// ---- FileMapping ----

FileMapping::FileMapping(FileMapping&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      size_(std::exchange(other.size_, 0)),
      access_(other.access_),
      path_(std::move(other.path_)) {}

FileMapping& FileMapping::operator=(FileMapping&& other) noexcept {
  if (this != &other) {
    Close();
    fd_ = std::exchange(other.fd_, -1);
    size_ = std::exchange(other.size_, 0);
    access_ = other.access_;
    path_ = std::move(other.path_);
  }
  return *this;
}

KernelResult FileMapping::Create(std::string_view name, size_t size, FileMapping* out) {
  out->Close();
  if (name.empty() || size == 0) return KernelResult::InvalidArgument;
  ObjectCall call(name, kMappingKind);
  if (KernelResult r = call.Create(size); r != KernelResult::Ok) return r;
  out->Adopt(call, MappingAccess::Write);
  return call.CreateResult();
}

KernelResult FileMapping::Open(std::string_view name, MappingAccess access, FileMapping* out) {
  out->Close();
  if (name.empty()) return KernelResult::InvalidArgument;
  ObjectCall call(name, kMappingKind);
  const int flags = access == MappingAccess::Write ? O_RDWR : O_RDONLY;
  if (KernelResult r = call.Open(flags); r != KernelResult::Ok) return r;
  out->Adopt(call, access);
  return KernelResult::Ok;
}

void FileMapping::Adopt(ObjectCall& call, MappingAccess access) {
  call.HandOver(&fd_, &path_);
  size_ = FileSize(fd_);
  access_ = access;
}

MappedView FileMapping::Map(size_t bytes) const {
  MappedView view;
  if (fd_ < 0) return view;
  if (bytes == 0) bytes = size_;
  if (bytes == 0 || bytes > size_) return view;
  bool writable = access_ == MappingAccess::Write;
  void* p = MapShared(fd_, bytes, writable ? PROT_READ | PROT_WRITE : PROT_READ);
  if (!p) return view;
  view.data_ = static_cast<uint8_t*>(p);
  view.size_ = bytes;
  view.writable_ = writable;
  view.path_ = path_;
  return view;
}

void FileMapping::Close() {
  if (fd_ < 0) return;
  CloseFd(fd_);
  size_ = 0;
  RemoveIfUnheld(path_);
  path_.clear();
}

// ---- NamedEvent ----

NamedEvent::NamedEvent(NamedEvent&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      shared_(std::exchange(other.shared_, nullptr)),
      path_(std::move(other.path_)) {}

NamedEvent& NamedEvent::operator=(NamedEvent&& other) noexcept {
  if (this != &other) {
    Close();
    fd_ = std::exchange(other.fd_, -1);
    shared_ = std::exchange(other.shared_, nullptr);
    path_ = std::move(other.path_);
  }
  return *this;
}

KernelResult NamedEvent::Create(std::string_view name, bool manualReset, bool initialState,
                                NamedEvent* out) {
  out->Close();
  if (name.empty()) return KernelResult::InvalidArgument;
  ObjectCall call(name, kEventKind);
  if (KernelResult r = call.Create(sizeof(EventShared)); r != KernelResult::Ok) return r;
  EventShared* e = MapState<EventShared>(call, kEventMagic, [&](EventShared& fresh) {
    fresh.manual = manualReset ? 1 : 0;
    fresh.state = initialState ? 1 : 0;
    return InitSharedMutex(&fresh.lock, PTHREAD_MUTEX_NORMAL);
  });
  if (!e) return KernelResult::SystemError;
  out->Adopt(call, e);
  return call.CreateResult();
}

KernelResult NamedEvent::Open(std::string_view name, NamedEvent* out) {
  out->Close();
  if (name.empty()) return KernelResult::InvalidArgument;
  ObjectCall call(name, kEventKind);
  if (KernelResult r = call.Open(O_RDWR); r != KernelResult::Ok) return r;
  EventShared* e = MapState<EventShared>(call, kEventMagic);
  if (!e) return KernelResult::SystemError;
  out->Adopt(call, e);
  return KernelResult::Ok;
}

void NamedEvent::Adopt(ObjectCall& call, EventShared* shared) {
  call.HandOver(&fd_, &path_);
  shared_ = shared;
}

bool NamedEvent::Set() {
  if (!shared_ || !LockRobust(&shared_->lock)) return false;
  shared_->state = 1;
  BumpSeq(&shared_->seq);
  ::pthread_mutex_unlock(&shared_->lock);
  FutexWakeAll(&shared_->seq);
  return true;
}

bool NamedEvent::Reset() {
  if (!shared_ || !LockRobust(&shared_->lock)) return false;
  shared_->state = 0;
  ::pthread_mutex_unlock(&shared_->lock);
  return true;
}

bool NamedEvent::Pulse() {
  if (!shared_ || !LockRobust(&shared_->lock)) return false;
  EventShared& e = *shared_;
  ++e.pulses;
  if (!e.manual) e.tokens = std::min(e.tokens + 1, e.waiters);
  e.state = 0;
  BumpSeq(&e.seq);
  ::pthread_mutex_unlock(&e.lock);
  FutexWakeAll(&e.seq);
  return true;
}

WaitResult NamedEvent::Wait(uint32_t ms) {
  if (!shared_ || !LockRobust(&shared_->lock)) return WaitResult::Failed;
  EventShared& e = *shared_;
  // With the lock held: whether this waiter is released now (taking the state or a pulse).
  auto released = [&e](uint32_t& seenPulses) {
    if (e.state) {
      if (!e.manual) e.state = 0;
      return true;
    }
    if (e.pulses == seenPulses) return false;
    if (e.manual) return true;
    if (e.tokens > 0) {
      --e.tokens;
      return true;
    }
    seenPulses = e.pulses;  // another waiter took that pulse
    return false;
  };
  uint32_t seenPulses = e.pulses;
  if (released(seenPulses)) {
    ::pthread_mutex_unlock(&e.lock);
    return WaitResult::Signaled;
  }
  if (ms == 0) {
    ::pthread_mutex_unlock(&e.lock);
    return WaitResult::Timeout;
  }
  const int64_t deadline = ms == kInfinite ? -1 : MonotonicMs() + ms;
  ++e.waiters;
  WaitResult result = WaitResult::Timeout;
  for (;;) {
    const uint32_t seq = LoadSeq(&e.seq);
    ::pthread_mutex_unlock(&e.lock);
    bool timedOut = false;
    if (deadline < 0) {
      FutexWait(&e.seq, seq, -1);
    } else if (int64_t left = deadline - MonotonicMs(); left > 0) {
      FutexWait(&e.seq, seq, left);
    } else {
      timedOut = true;
    }
    if (!LockRobust(&e.lock)) return WaitResult::Failed;
    if (released(seenPulses)) {
      result = WaitResult::Signaled;
      break;
    }
    if (timedOut) break;
  }
  --e.waiters;
  e.tokens = std::min(e.tokens, e.waiters);
  ::pthread_mutex_unlock(&e.lock);
  return result;
}

bool NamedEvent::IsSet() const {
  return shared_ && __atomic_load_n(&shared_->state, __ATOMIC_SEQ_CST) != 0;
}

unsigned NamedEvent::Waiters() const {
  return shared_ ? __atomic_load_n(&shared_->waiters, __ATOMIC_SEQ_CST) : 0;
}

void NamedEvent::Close() {
  if (!shared_) return;
  ::munmap(shared_, sizeof(EventShared));
  shared_ = nullptr;
  CloseFd(fd_);
  RemoveIfUnheld(path_);
  path_.clear();
}

// ---- NamedMutex ----

NamedMutex::NamedMutex(NamedMutex&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      shared_(std::exchange(other.shared_, nullptr)),
      held_(other.held_.exchange(0)),
      path_(std::move(other.path_)) {}

NamedMutex& NamedMutex::operator=(NamedMutex&& other) noexcept {
  if (this != &other) {
    Close();
    fd_ = std::exchange(other.fd_, -1);
    shared_ = std::exchange(other.shared_, nullptr);
    held_ = other.held_.exchange(0);
    path_ = std::move(other.path_);
  }
  return *this;
}

KernelResult NamedMutex::Create(std::string_view name, bool initialOwner, NamedMutex* out) {
  out->Close();
  if (name.empty()) return KernelResult::InvalidArgument;
  ObjectCall call(name, kMutexKind);
  if (KernelResult r = call.Create(sizeof(MutexShared)); r != KernelResult::Ok) return r;
  MutexShared* m = MapState<MutexShared>(call, kMutexMagic, [](MutexShared& fresh) {
    return InitSharedMutex(&fresh.mutex, PTHREAD_MUTEX_RECURSIVE);
  });
  if (!m) return KernelResult::SystemError;
  const bool created = call.Created();
  out->Adopt(call, m);
  if (created && initialOwner) out->Lock(0);  // still under the folder lock: nobody can take it
  return call.CreateResult();
}

KernelResult NamedMutex::Open(std::string_view name, NamedMutex* out) {
  out->Close();
  if (name.empty()) return KernelResult::InvalidArgument;
  ObjectCall call(name, kMutexKind);
  if (KernelResult r = call.Open(O_RDWR); r != KernelResult::Ok) return r;
  MutexShared* m = MapState<MutexShared>(call, kMutexMagic);
  if (!m) return KernelResult::SystemError;
  out->Adopt(call, m);
  return KernelResult::Ok;
}

void NamedMutex::Adopt(ObjectCall& call, MutexShared* shared) {
  call.HandOver(&fd_, &path_);
  shared_ = shared;
}

WaitResult NamedMutex::Lock(uint32_t ms) {
  if (!shared_) return WaitResult::Failed;
  pthread_mutex_t* m = &shared_->mutex;
  int rc;
  if (ms == 0) {
    rc = ::pthread_mutex_trylock(m);
  } else {
    __atomic_add_fetch(&shared_->waiters, 1, __ATOMIC_SEQ_CST);
    if (ms == kInfinite) {
      rc = ::pthread_mutex_lock(m);
    } else {
      const timespec until = MonotonicAfter(ms);
      rc = ::pthread_mutex_clocklock(m, CLOCK_MONOTONIC, &until);
    }
    __atomic_sub_fetch(&shared_->waiters, 1, __ATOMIC_SEQ_CST);
  }
  switch (rc) {
    case 0:
      ++held_;
      return WaitResult::Signaled;
    case EOWNERDEAD:
      ::pthread_mutex_consistent(m);
      ++held_;
      return WaitResult::Abandoned;
    case EBUSY:
    case ETIMEDOUT:
      return WaitResult::Timeout;
    default:
      return WaitResult::Failed;
  }
}

unsigned NamedMutex::Waiters() const {
  return shared_ ? __atomic_load_n(&shared_->waiters, __ATOMIC_SEQ_CST) : 0;
}

bool NamedMutex::Unlock() {
  if (!shared_ || ::pthread_mutex_unlock(&shared_->mutex) != 0) return false;
  unsigned h = held_.load();
  while (h > 0 && !held_.compare_exchange_weak(h, h - 1)) {
  }
  return true;
}

void NamedMutex::Close() {
  if (!shared_) return;
  while (held_ > 0 && ::pthread_mutex_unlock(&shared_->mutex) == 0) --held_;
  // Still held by another thread: its robust-list entry points into the mapping, which must stay
  // (and with it the object) until that thread exits.
  if (held_ == 0) ::munmap(shared_, sizeof(MutexShared));
  shared_ = nullptr;
  held_ = 0;
  CloseFd(fd_);
  RemoveIfUnheld(path_);
  path_.clear();
}

}  // namespace platform
