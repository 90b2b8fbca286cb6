// What the station's dialogs need of linkwell's main frame (CMainFrame implements it): the
// connection manager's configuration, a connect pass, the current adapter, whether the operating
// system's wireless service manages the adapter, where profiles are saved, and the window system
// (message boxes with their icons, the wait cursor, URLs).
#pragma once

#include <memory>
#include <string>

#include "adapter/zadapter.h"
#include "platform/window_system.h"
#include "station/connection/configuration.h"

namespace station::ui {

class StationServices {
 public:
  virtual ~StationServices() = default;
  // The connection manager's configuration. Read or change it only under a ProfileListGuard.
  virtual Configuration& Config() = 0;
  // Starts a connect pass on the connection manager's worker (returns at once).
  virtual void StartConnectPass() = 0;
  // A copy of the current adapter reference taken under the adapter lock (at most 3000 ms);
  // nullptr when there is no adapter or the lock was not had.
  virtual std::unique_ptr<adapter::ZAdapterRef> CopyCurrentAdapter() = 0;
  // True while the operating system's wireless service manages the adapter.
  virtual bool IsWindowsManagingAdapter() = 0;
  // The driver key the configuration is saved under (Configuration::Save); empty without one.
  virtual std::string ProfileKeyPath() = 0;
  virtual platform::WindowSystem& Window() = 0;
};

}  // namespace station::ui
