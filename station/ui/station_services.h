// What the station's dialogs need of linkwell's main frame (CMainFrame implements it): the
// connection manager's configuration, a connect pass, the current adapter, whether the operating
// system's wireless service manages the adapter, what the tray monitor saw of the link, where
// profiles are saved, and the window system (message boxes with their icons, timers, the wait
// cursor, URLs).
#pragma once

#include <memory>
#include <string>

#include "adapter/zadapter.h"
#include "platform/window_system.h"
#include "station/connection/configuration.h"
#include "station/connection/connect_history.h"
#include "station/ui/signal_history.h"

namespace station::ui {

// The status page's update timer. The dialogs' timers run on the main window (timers by id);
// the main frame hands every id that is not its own to the dialogs.
inline constexpr uint32_t kStatusTimer = 205;
inline constexpr uint32_t kStatusPeriodMs = 4000;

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
  // True while the tray monitor reports the adapter connected (its last poll tick saw the link).
  virtual bool MonitorReportsConnection() = 0;
  // The signal history the tray monitor keeps (UI thread only).
  virtual SignalHistory& History() = 0;
  // The driver key the configuration is saved under (Configuration::Save); empty without one.
  virtual std::string ProfileKeyPath() = 0;
  virtual platform::WindowSystem& Window() = 0;
  // What the connect passes learned (why tries failed, why a network was joined); nullptr when
  // nobody keeps it.
  virtual ConnectHistory* Connects() { return nullptr; }
};

}  // namespace station::ui
