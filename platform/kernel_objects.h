// Named kernel objects shared between processes of one user on one machine root: file mappings,
// events and mutexes (the Win32 objects of the same names).
//
// Each object is a file <machine root>/run/objects/<escaped name>.<kind>; the name scope is
// therefore the machine root, and two machine roots never see each other's objects. Names are
// case-sensitive as on Windows; each kind has its own namespace (an event and a mapping may share
// a name). Every handle holds a shared flock on its object's file (a mapped view holds it too,
// as a view keeps its section alive on Windows). An object lives while some handle or view
// holds it: when the last one closes, or its process exits or is killed, the object is gone and
// Open* fails; a leftover file without a holder is removed by the next create or open of the
// name. Creating, opening and removing are serialised by a lock file in the same folder.
//
// Cross-process waits (events, mutexes) are in real milliseconds on CLOCK_MONOTONIC, never on the
// platform clock (clock.h): the other side is a real process. kInfinite waits for ever.
//
// Handles are move-only and close on destruction. A handle may be used from several threads of
// its process at once, but not closed while another thread uses it. Descriptors are close-on-exec;
// a forked child inherits the handles (and holds the objects) like an inheriting child on Windows.
// Nothing here throws; failures are results.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "platform/clock.h"

namespace platform {

enum class KernelResult {
  Ok,
  AlreadyExists,    // Create* found a live object of that name and opened it (ERROR_ALREADY_EXISTS)
  NotFound,         // Open* found no live object of that name (ERROR_FILE_NOT_FOUND)
  InvalidArgument,  // empty name, zero size, closed handle
  SystemError,      // the file system or a system call failed
};

const char* KernelResultText(KernelResult r);

enum class MappingAccess { Read, Write };  // FILE_MAP_READ, FILE_MAP_WRITE (which may read too)

enum class WaitResult {
  Signaled,   // WAIT_OBJECT_0
  Abandoned,  // WAIT_ABANDONED: the mutex's owner died holding it; the caller now owns it
  Timeout,    // WAIT_TIMEOUT
  Failed,     // WAIT_FAILED: closed handle or a system failure
};

// The file name (no folder) that stands for a kernel object or window name: letters, digits,
// '_' and '-' are kept, every other byte becomes %XX; names whose escaped form is longer than
// 120 characters keep a prefix and end in a hash of the whole name. Never starts with '.'.
std::string KernelObjectFileName(std::string_view name);

class ObjectCall;  // one create or open (kernel_objects.cpp)

// A mapped view of a file mapping. Move-only; unmaps on destruction. The bytes stay valid while
// the view is mapped, even after its FileMapping handle is closed.
class MappedView {
 public:
  MappedView() = default;
  ~MappedView() { Unmap(); }
  MappedView(MappedView&& other) noexcept;
  MappedView& operator=(MappedView&& other) noexcept;
  MappedView(const MappedView&) = delete;
  MappedView& operator=(const MappedView&) = delete;

  bool IsMapped() const { return data_ != nullptr; }
  size_t Size() const { return size_; }
  std::span<const uint8_t> Bytes() const { return {data_, size_}; }
  // Empty for a view of a mapping opened with read access (writing it would fault).
  std::span<uint8_t> WritableBytes() {
    return writable_ ? std::span<uint8_t>(data_, size_) : std::span<uint8_t>();
  }
  void Unmap();

 private:
  friend class FileMapping;
  uint8_t* data_ = nullptr;
  size_t size_ = 0;
  bool writable_ = false;
  std::string path_;  // the object's file, checked for removal after unmapping
};

// A named file mapping (CreateFileMapping on the paging file). Its bytes start as zeros.
class FileMapping {
 public:
  FileMapping() = default;
  ~FileMapping() { Close(); }
  FileMapping(FileMapping&& other) noexcept;
  FileMapping& operator=(FileMapping&& other) noexcept;
  FileMapping(const FileMapping&) = delete;
  FileMapping& operator=(const FileMapping&) = delete;

  // Creates a mapping of `size` bytes (size > 0) with write access. When a live mapping of that
  // name exists, opens it instead (its own size stands) and returns AlreadyExists; *out is open
  // on Ok and AlreadyExists and closed on any other result.
  static KernelResult Create(std::string_view name, size_t size, FileMapping* out);
  // Opens an existing mapping; NotFound when none is alive. *out is open only on Ok.
  static KernelResult Open(std::string_view name, MappingAccess access, FileMapping* out);

  bool IsOpen() const { return fd_ >= 0; }
  size_t Size() const { return size_; }  // bytes of the object
  MappingAccess Access() const { return access_; }
  // Maps the first `bytes` bytes (0: the whole object). An unmapped view when the handle is
  // closed, bytes > Size(), or mmap fails.
  MappedView Map(size_t bytes) const;
  void Close();

 private:
  void Adopt(ObjectCall& call, MappingAccess access);

  int fd_ = -1;
  size_t size_ = 0;
  MappingAccess access_ = MappingAccess::Read;
  std::string path_;
};

struct EventShared;
struct MutexShared;

// A named event: manual-reset (stays set until Reset) or auto-reset (a wait that sees it set
// resets it, so one waiter is released per Set).
class NamedEvent {
 public:
  NamedEvent() = default;
  ~NamedEvent() { Close(); }
  NamedEvent(NamedEvent&& other) noexcept;
  NamedEvent& operator=(NamedEvent&& other) noexcept;
  NamedEvent(const NamedEvent&) = delete;
  NamedEvent& operator=(const NamedEvent&) = delete;

  // Creates the event in the given state. When a live event of that name exists, opens it
  // (manualReset and initialState are ignored) and returns AlreadyExists.
  static KernelResult Create(std::string_view name, bool manualReset, bool initialState,
                             NamedEvent* out);
  // Opens an existing event (full access); NotFound when nobody created it or all holders left.
  static KernelResult Open(std::string_view name, NamedEvent* out);

  bool IsOpen() const { return shared_ != nullptr; }
  // False only on a closed handle.
  bool Set();
  bool Reset();
  // Releases the waiters present now (an auto-reset event: one of them) and leaves the event
  // reset; with nobody waiting the pulse is lost (PulseEvent).
  bool Pulse();
  // Waits up to `ms` real milliseconds (0: just test; kInfinite: for ever). Signaled or Timeout;
  // Failed on a closed handle.
  WaitResult Wait(uint32_t ms);
  bool IsSet() const;
  // Waiters inside Wait now in any process (a hint; tests use it to know a waiter is blocked).
  unsigned Waiters() const;
  void Close();

 private:
  void Adopt(ObjectCall& call, EventShared* shared);

  int fd_ = -1;
  EventShared* shared_ = nullptr;
  std::string path_;
};

// A named mutex with the Win32 rules: owned by a thread, which may take it again (counted);
// a thread that dies owning it leaves it abandoned, and the next taker gets WaitResult::Abandoned
// and owns it.
class NamedMutex {
 public:
  NamedMutex() = default;
  ~NamedMutex() { Close(); }
  NamedMutex(NamedMutex&& other) noexcept;
  NamedMutex& operator=(NamedMutex&& other) noexcept;
  NamedMutex(const NamedMutex&) = delete;
  NamedMutex& operator=(const NamedMutex&) = delete;

  // Creates the mutex, owned by the calling thread when initialOwner. When a live mutex of that
  // name exists, opens it without taking it and returns AlreadyExists (the single-instance test).
  static KernelResult Create(std::string_view name, bool initialOwner, NamedMutex* out);
  static KernelResult Open(std::string_view name, NamedMutex* out);

  bool IsOpen() const { return shared_ != nullptr; }
  // Takes the mutex within `ms` real milliseconds (0: try; kInfinite: for ever).
  WaitResult Lock(uint32_t ms = kInfinite);
  // Releases one level of ownership; false when the calling thread does not own it.
  bool Unlock();
  // Takers inside a Lock that waits (ms > 0) now, in any process (a hint; tests use it to know a
  // taker is blocked).
  unsigned Waiters() const;
  // Releases what the calling thread still holds through this handle, then closes. When another
  // thread of this process holds it through this handle, the object stays held (and mapped)
  // until that thread exits, as an owned Win32 mutex outlives its handles.
  void Close();

 private:
  void Adopt(ObjectCall& call, MutexShared* shared);

  int fd_ = -1;
  MutexShared* shared_ = nullptr;
  std::atomic<unsigned> held_{0};  // lock levels taken through this handle, not yet released
  std::string path_;
};

// ---- The Win32-shaped calls the station and access-point code use ----

// CreateFileMapping(INVALID_HANDLE_VALUE, ..., PAGE_READWRITE, 0, size, name).
inline KernelResult CreateFileMapping(std::string_view name, size_t size, FileMapping* out) {
  return FileMapping::Create(name, size, out);
}
// OpenFileMapping(FILE_MAP_READ or FILE_MAP_WRITE, FALSE, name).
inline KernelResult OpenFileMapping(MappingAccess access, std::string_view name, FileMapping* out) {
  return FileMapping::Open(name, access, out);
}
// MapViewOfFile(mapping, access, 0, 0, bytes); check IsMapped().
inline MappedView MapViewOfFile(const FileMapping& mapping, size_t bytes) {
  return mapping.Map(bytes);
}
inline void UnmapViewOfFile(MappedView& view) {
  view.Unmap();
}
inline KernelResult CreateEvent(bool manualReset, bool initialState, std::string_view name,
                                NamedEvent* out) {
  return NamedEvent::Create(name, manualReset, initialState, out);
}
// OpenEvent(EVENT_MODIFY_STATE | SYNCHRONIZE, FALSE, name).
inline KernelResult OpenEvent(std::string_view name, NamedEvent* out) {
  return NamedEvent::Open(name, out);
}
inline bool SetEvent(NamedEvent& e) {
  return e.Set();
}
inline bool ResetEvent(NamedEvent& e) {
  return e.Reset();
}
inline bool PulseEvent(NamedEvent& e) {
  return e.Pulse();
}
inline WaitResult WaitForSingleObject(NamedEvent& e, uint32_t ms) {
  return e.Wait(ms);
}
inline KernelResult CreateMutex(bool initialOwner, std::string_view name, NamedMutex* out) {
  return NamedMutex::Create(name, initialOwner, out);
}
inline KernelResult OpenMutex(std::string_view name, NamedMutex* out) {
  return NamedMutex::Open(name, out);
}
inline WaitResult WaitForSingleObject(NamedMutex& m, uint32_t ms) {
  return m.Lock(ms);
}
inline bool ReleaseMutex(NamedMutex& m) {
  return m.Unlock();
}
inline void CloseHandle(FileMapping& h) {
  h.Close();
}
inline void CloseHandle(NamedEvent& h) {
  h.Close();
}
inline void CloseHandle(NamedMutex& h) {
  h.Close();
}

}  // namespace platform
