/*
 * Keeps each service as a registry key under the local machine root and builds the service
 * manager's queries and controls on that key's DWORD values. Reads go through ReadDword, which
 * maps registry outcomes to a ServiceResult and replaces missing or unknown numbers with a
 * fallback. WriteState writes the state. Stop, Start, start-type changes and creation each hold a
 * ServiceLock across their whole read-then-write sequence, so the state they check is the state
 * they overwrite. StopService and StartService turn the internal result into a boolean plus an
 * optional cause through Report.
 */
#include "platform/services.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <optional>
#include <span>

#include "platform/machine.h"
#include "platform/registry.h"

namespace platform {
namespace {

// Written as the "Type" value by CreateService only; nothing in this file reads it back.
constexpr uint32_t kShareProcessType = 0x20;  // SERVICE_WIN32_SHARE_PROCESS

// The service key's values.
constexpr const char* kStateValue = "State";
constexpr const char* kStartValue = "Start";
constexpr const char* kTypeValue = "Type";
constexpr const char* kDisplayNameValue = "DisplayName";

// Holds the machine's service lock, so a state read and the write that depends on it are not
// interleaved with another process's. Without the lock file the calls still work, unserialised.
class ServiceLock {
 public:
  // Opens or creates the lock file with owner-only permissions; O_CLOEXEC keeps the descriptor out
  // of programs this process executes. If the open fails, the object stays unlocked and the caller
  // goes on without serialisation.
  ServiceLock() {
    fd_ = ::open((RunDirectory() / "services.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd_ < 0) return;
    // Retries only when a signal interrupts the wait; any other flock error leaves the descriptor
    // open but unlocked.
    while (::flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
    }
  }
  // Closing the descriptor releases the flock, so the lock lasts exactly as long as the object's
  // scope.
  ~ServiceLock() {
    if (fd_ >= 0) ::close(fd_);
  }
  // Not copyable, so two objects never close the same descriptor.
  ServiceLock(const ServiceLock&) = delete;
  ServiceLock& operator=(const ServiceLock&) = delete;

 private:
  int fd_ = -1;
};

// Accepts 1 to 4 inclusive: a stored 0 or 9 is rejected and the reader falls back to Stopped.
bool ValidState(uint32_t v) {
  return v >= static_cast<uint32_t>(ServiceState::Stopped) &&
         v <= static_cast<uint32_t>(ServiceState::Running);
}

bool ValidStartType(uint32_t v) {
  // The type is unsigned, so there is no lower bound to check: 0 to 4 pass, and 77 fails.
  return v <= static_cast<uint32_t>(ServiceStartType::Disabled);
}

// Reads one DWORD of an existing service; `fallback` when the value is missing or invalid.
ServiceResult ReadDword(std::string_view name, const char* valueName, bool (*valid)(uint32_t),
                        uint32_t fallback, uint32_t* out) {
  // An empty name is rejected before the registry is touched, so QueryServiceState("") answers
  // InvalidArgument rather than DoesNotExist.
  if (name.empty()) return ServiceResult::InvalidArgument;
  RegKey key;
  RegResult r = RegOpenKey(RegRoot::LocalMachine, ServiceKeyPath(name), &key);
  if (r == RegResult::NotFound) return ServiceResult::DoesNotExist;
  if (r != RegResult::Ok) return ServiceResult::StoreError;
  // size goes in as the buffer's capacity; on Ok it is taken as the stored length, so RegDwordOf
  // sees only the bytes actually read.
  std::array<uint8_t, kRegDwordSize> bytes{};
  uint32_t type = 0, size = kRegDwordSize;
  // A longer value does not fit the buffer (MoreData) and reads as the fallback.
  r = RegQueryValue(key, valueName, &type, bytes.data(), &size);
  // As on open, a vanished key means the service is gone; only StoreError counts as a real
  // failure.
  if (r == RegResult::KeyDeleted) return ServiceResult::DoesNotExist;
  if (r == RegResult::StoreError) return ServiceResult::StoreError;
  // Only an Ok read is decoded. NotFound, MoreData and an empty RegDwordOf result all end in the
  // fallback.
  const std::optional<uint32_t> value =
      r == RegResult::Ok ? RegDwordOf(type, std::span(bytes).first(size)) : std::nullopt;
  // Missing, of another type or size, or a number the manager does not know.
  *out = value && valid(*value) ? *value : fallback;
  // Ok even when the fallback was used, so callers cannot tell a stored value from a default.
  return ServiceResult::Ok;
}

// Has no empty-name check of its own; Stop and Start reach it only after a state read that rejects
// empty names. It opens the key rather than creating it, so a service deleted meanwhile is not
// recreated.
ServiceResult WriteState(std::string_view name, ServiceState state) {
  RegKey key;
  RegResult r = RegOpenKey(RegRoot::LocalMachine, ServiceKeyPath(name), &key);
  if (r == RegResult::NotFound) return ServiceResult::DoesNotExist;
  if (r != RegResult::Ok) return ServiceResult::StoreError;
  const auto bytes = RegDwordBytes(static_cast<uint32_t>(state));
  r = RegSetValue(key, kStateValue, REG_DWORD, bytes.data(), kRegDwordSize);
  if (r == RegResult::KeyDeleted) return ServiceResult::DoesNotExist;
  return r == RegResult::Ok ? ServiceResult::Ok : ServiceResult::StoreError;
}

}  // namespace

const char* ServiceResultText(ServiceResult r) {
  switch (r) {
    case ServiceResult::Ok:
      return "ok";
    case ServiceResult::DoesNotExist:
      return "the service does not exist";
    case ServiceResult::NotActive:
      return "the service is not running";
    case ServiceResult::AlreadyRunning:
      return "the service is already running";
    case ServiceResult::Disabled:
      return "the service is disabled";
    case ServiceResult::CannotAcceptControl:
      return "the service cannot accept the control now";
    case ServiceResult::InvalidArgument:
      return "invalid argument";
    case ServiceResult::StoreError:
      return "the registry store failed";
  }
  // Reached only for a value outside the enumerators, such as an out-of-range integer cast to
  // ServiceResult.
  return "?";
}

const char* ServiceStateName(ServiceState s) {
  switch (s) {
    case ServiceState::Stopped:
      return "stopped";
    case ServiceState::StartPending:
      return "start-pending";
    case ServiceState::StopPending:
      return "stop-pending";
    case ServiceState::Running:
      return "running";
  }
  return "?";
}

const char* ServiceStartTypeName(ServiceStartType t) {
  switch (t) {
    case ServiceStartType::Boot:
      return "boot";
    case ServiceStartType::System:
      return "system";
    case ServiceStartType::Automatic:
      return "automatic";
    case ServiceStartType::Manual:
      return "manual";
    case ServiceStartType::Disabled:
      return "disabled";
  }
  return "?";
}

std::string ServiceKeyPath(std::string_view name) {
  // The name is appended unchecked; for example, "WZCSVC" gives
  // System\CurrentControlSet\Services\WZCSVC.
  return std::string(kServicesPath) + "\\" + std::string(name);
}

bool ServiceExists(std::string_view name) {
  if (name.empty()) return false;
  RegKey key;
  // Any open failure, not only NotFound, reads as "does not exist".
  return RegOpenKey(RegRoot::LocalMachine, ServiceKeyPath(name), &key) == RegResult::Ok;
}

ServiceResult QueryServiceState(std::string_view name, ServiceState* state) {
  uint32_t v = 0;
  ServiceResult r =
      ReadDword(name, kStateValue, ValidState, static_cast<uint32_t>(ServiceState::Stopped), &v);
  // *state is written only on Ok, so the caller's previous value survives an error.
  if (r == ServiceResult::Ok) *state = static_cast<ServiceState>(v);
  return r;
}

std::optional<ServiceState> QueryServiceState(std::string_view name) {
  ServiceState state;
  if (QueryServiceState(name, &state) != ServiceResult::Ok) return std::nullopt;
  return state;
}

ServiceResult QueryServiceStartType(std::string_view name, ServiceStartType* type) {
  uint32_t v = 0;
  // Falls back to Manual, so a stored 77 reads as Manual and does not block a start.
  ServiceResult r = ReadDword(name, kStartValue, ValidStartType,
                              static_cast<uint32_t>(ServiceStartType::Manual), &v);
  if (r == ServiceResult::Ok) *type = static_cast<ServiceStartType>(v);
  return r;
}

ServiceResult ChangeServiceStartType(std::string_view name, ServiceStartType type) {
  // The cast check rejects, for example, static_cast<ServiceStartType>(9). Validation happens
  // before the lock is taken.
  if (name.empty() || !ValidStartType(static_cast<uint32_t>(type))) {
    return ServiceResult::InvalidArgument;
  }
  ServiceLock lock;
  // Needed because RegPutDword writes into a key it does not find (CreateService relies on that).
  // Without this check, a start-type change would install a half-made service.
  if (!ServiceExists(name)) return ServiceResult::DoesNotExist;
  return RegPutDword(RegRoot::LocalMachine, ServiceKeyPath(name), kStartValue,
                     static_cast<uint32_t>(type))
             ? ServiceResult::Ok
             : ServiceResult::StoreError;
}

namespace {

ServiceResult Stop(std::string_view name) {
  ServiceLock lock;
  ServiceState state;
  // Read failures (InvalidArgument, DoesNotExist, StoreError) pass through unchanged. Only Running
  // leads to a write.
  if (ServiceResult r = QueryServiceState(name, &state); r != ServiceResult::Ok) return r;
  switch (state) {
    case ServiceState::Stopped:
      return ServiceResult::NotActive;
    case ServiceState::StartPending:
    case ServiceState::StopPending:
      return ServiceResult::CannotAcceptControl;
    case ServiceState::Running:
      break;
  }
  return WriteState(name, ServiceState::Stopped);
}

ServiceResult Start(std::string_view name) {
  ServiceLock lock;
  ServiceState state;
  ServiceStartType type;
  if (ServiceResult r = QueryServiceState(name, &state); r != ServiceResult::Ok) return r;
  // Both values are read before deciding, so a failure reading either one returns before any state
  // check.
  if (ServiceResult r = QueryServiceStartType(name, &type); r != ServiceResult::Ok) return r;
  switch (state) {
    case ServiceState::Running:
    case ServiceState::StartPending:
      return ServiceResult::AlreadyRunning;
    case ServiceState::StopPending:
      return ServiceResult::CannotAcceptControl;
    case ServiceState::Stopped:
      break;
  }
  // Checked after the state, so a running disabled service answers AlreadyRunning rather than
  // Disabled.
  if (type == ServiceStartType::Disabled) return ServiceResult::Disabled;
  return WriteState(name, ServiceState::Running);
}

bool Report(ServiceResult r, ServiceResult* why) {
  // why is optional; the boolean alone carries success.
  if (why) *why = r;
  return r == ServiceResult::Ok;
}

}  // namespace

bool StopService(std::string_view name, ServiceResult* why) {
  return Report(Stop(name), why);
}

bool StartService(std::string_view name, ServiceResult* why) {
  return Report(Start(name), why);
}

ServiceResult CreateService(std::string_view name, std::string_view displayName,
                            ServiceStartType startType, ServiceState state) {
  // All three inputs are checked before locking; an out-of-range state or start type gives
  // InvalidArgument.
  if (name.empty() || !ValidStartType(static_cast<uint32_t>(startType)) ||
      !ValidState(static_cast<uint32_t>(state))) {
    return ServiceResult::InvalidArgument;
  }
  ServiceLock lock;
  // An existing key, even a partial one, counts as installed and is left untouched.
  if (ServiceExists(name)) return ServiceResult::Ok;
  const std::string path = ServiceKeyPath(name);
  // The state last: a service whose creation broke off reads as stopped.
  bool ok =
      RegPutDword(RegRoot::LocalMachine, path, kTypeValue, kShareProcessType) &&
      RegPutDword(RegRoot::LocalMachine, path, kStartValue, static_cast<uint32_t>(startType)) &&
      RegPutString(RegRoot::LocalMachine, path, kDisplayNameValue, displayName) &&
      RegPutDword(RegRoot::LocalMachine, path, kStateValue, static_cast<uint32_t>(state));
  return ok ? ServiceResult::Ok : ServiceResult::StoreError;
}

bool EnsureWirelessService() {
  // CreateService's result is ignored; success is judged only by whether the key exists
  // afterwards.
  CreateService(kWirelessServiceName, "Wireless Zero Configuration", ServiceStartType::Automatic,
                ServiceState::Running);
  return ServiceExists(kWirelessServiceName);
}

}  // namespace platform
