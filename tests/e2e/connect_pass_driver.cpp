// A small driver for the scenario tests: finds the first supported adapter, loads its preferred
// networks from its driver key, asks the connect worker for one pass and waits (up to 15 s) for
// the authentication service to decide. Prints "joined SSID" or "not joined", then
// "status N" (the service's status byte, or "status none").
#include <chrono>
#include <cstdio>
#include <thread>

#include "adapter/adapter_list.h"
#include "adapter/current_adapter.h"
#include "adapter/platform_code.h"
#include "sim/client.h"
#include "station/auth/auth_link.h"
#include "station/auth/auth_store.h"
#include "station/connection/configuration.h"
#include "station/connection/connect_worker.h"

int main() {
  sim::UseSimulatorDaemon();
  adapter::ResetPlatformCode();
  station::auth::LoadAuthProfiles();
  adapter::AdapterList list = adapter::EnumerateSupportedAdapters();
  if (list.Empty()) {
    std::puts("no adapter");
    return 1;
  }
  adapter::SetCurrentAdapter(std::make_unique<adapter::ZAdapterRef>(*list[0].ref));
  station::Configuration config;
  if (!config.Load(list[0].ref->Adapter().DriverKeyPath())) {
    std::puts("no profiles");
    return 1;
  }
  int result = 0;
  {
    station::ConnectWorker worker(config);
    worker.RequestPass();
    if (!worker.WaitForPasses(1, 30000)) {
      std::puts("pass did not end");
      return 1;
    }
    // The worker is suspended, so nothing else holds the lock; a time-out is reported.
    auto guard = station::ProfileListGuard::Try(station::kProfileLockMs);
    if (!guard) {
      std::puts("profile list busy");
      result = 1;
    } else if (config.Current()) {
      std::printf("joined %s\n", config.Current()->SsidText().c_str());
    } else {
      std::puts("not joined");
      result = 1;
    }
  }
  uint8_t status = 0;
  bool read = false;
  for (int i = 0; i < 150 && station::auth::AuthInProgress().load(); ++i) {
    read = station::auth::ReadAuthStatus(&status) == station::auth::AuthStatusRead::Ok;
    if (read && status != 0) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  if (read) {
    std::printf("status %u\n", status);
  } else {
    std::puts("status none");
  }
  adapter::SetCurrentAdapter(nullptr);
  return result;
}
