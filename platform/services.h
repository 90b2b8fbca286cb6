// The service control manager, as far as the programs use it: the operating system's wireless
// configuration service "WZCSVC" (exists, state, start type, stop, start).
//
// A service is a registry key HKEY_LOCAL_MACHINE "System\CurrentControlSet\Services\<name>", as
// on Windows, so every process of a machine root sees the same service. Its values:
//   "Start"        REG_DWORD  start type (ServiceStartType numbers)
//   "Type"         REG_DWORD  0x20, a service sharing its process
//   "DisplayName"  REG_SZ
//   "State"        REG_DWORD  our own: the current state (ServiceState numbers); Windows keeps
//                             this in the manager's memory, here it must survive processes
// A missing "State" reads as stopped, a missing "Start" as manual. Nothing runs behind a
// service: stop and start only change the stored state, at once (pending states appear only
// when somebody stores them, e.g. a test). Calls that change the state are serialised between
// processes by a lock file in the machine root's run folder. Nothing here throws.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

inline constexpr const char* kServicesPath = "System\\CurrentControlSet\\Services";
inline constexpr const char* kWirelessServiceName = "WZCSVC";

// SERVICE_STOPPED .. SERVICE_RUNNING.
enum class ServiceState : uint32_t { Stopped = 1, StartPending = 2, StopPending = 3, Running = 4 };
// SERVICE_BOOT_START .. SERVICE_DISABLED.
enum class ServiceStartType : uint32_t {
  Boot = 0,
  System = 1,
  Automatic = 2,
  Manual = 3,
  Disabled = 4,
};

enum class ServiceResult {
  Ok,
  DoesNotExist,         // no such service (ERROR_SERVICE_DOES_NOT_EXIST)
  NotActive,            // stop of a stopped service (ERROR_SERVICE_NOT_ACTIVE)
  AlreadyRunning,       // start of a running or start-pending one (ERROR_SERVICE_ALREADY_RUNNING)
  Disabled,             // start of a disabled one (ERROR_SERVICE_DISABLED)
  CannotAcceptControl,  // stop while pending, start while stop-pending
  InvalidArgument,      // empty name, unknown start type
  StoreError,           // the registry store failed
};

const char* ServiceResultText(ServiceResult r);        // "the service is disabled", ...
const char* ServiceStateName(ServiceState s);          // "stopped", "start-pending", ...
const char* ServiceStartTypeName(ServiceStartType t);  // "boot", ..., "automatic", "disabled"

// "System\CurrentControlSet\Services\<name>".
std::string ServiceKeyPath(std::string_view name);

// OpenService succeeds: the service key exists.
bool ServiceExists(std::string_view name);
// QueryServiceStatus: the current state. An unknown stored number reads as Stopped.
ServiceResult QueryServiceState(std::string_view name, ServiceState* state);
// The same, nullopt when the state cannot be known (no such service, store failure).
std::optional<ServiceState> QueryServiceState(std::string_view name);
// QueryServiceConfig: the start type. An unknown stored number reads as Manual.
ServiceResult QueryServiceStartType(std::string_view name, ServiceStartType* type);
// ChangeServiceConfig with a new start type only; the state stays.
ServiceResult ChangeServiceStartType(std::string_view name, ServiceStartType type);
// ControlService(SERVICE_CONTROL_STOP): a running service becomes stopped. False otherwise, with
// the cause in *why (optional), as GetLastError would tell.
bool StopService(std::string_view name, ServiceResult* why = nullptr);
// StartService: a stopped service that is not disabled becomes running. False otherwise, with
// the cause in *why (optional).
bool StartService(std::string_view name, ServiceResult* why = nullptr);

// CreateService: installs a service with its start type and state. DoesNotExist is never
// returned; an existing service is left as it is (Ok).
ServiceResult CreateService(std::string_view name, std::string_view displayName,
                            ServiceStartType startType, ServiceState state);
// The machine's default wireless configuration service: "WZCSVC", automatic start, running.
// Installs it when missing (machine set-up); leaves an existing one alone. True when it exists
// afterwards.
bool EnsureWirelessService();

}  // namespace platform
