// Process-wide state of connection sharing and the bridge: the bridge description, the two texts
// read from operating-system resources, and the bridge adapter found last. One object, so tests
// can start afresh.
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

namespace ap {

// The bridge adapter as the lookup found it. Its driver handle stays open while it is held.
struct BridgeAdapterInfo {
  std::string cardNumber;   // "%4.4d"
  std::string deviceName;   // "\Device\" + service name, as the driver library opened it
  std::string instanceId;   // the driver key's "NetCfgInstanceId" ("" when it has none)
  std::string description;  // the driver key's "DriverDesc"
};

class SharingState {
 public:
  SharingState() = default;
  // A bridge still held at exit is left to the process's end: the driver library installed then
  // may already be gone.
  ~SharingState() = default;
  SharingState(const SharingState&) = delete;
  SharingState& operator=(const SharingState&) = delete;

  // The bridge adapter's description: kBridgeDescription until a lookup reads the bridge's own.
  std::string BridgeDescription() const;
  void SetBridgeDescription(const std::string& description);

  // The title of the operating system's sharing confirmation dialog and the display name of the
  // network-connections folder; empty until read.
  std::string SharingConfirmTitle() const;
  std::string ConnectionsFolderName() const;
  void SetOsTexts(const std::string& confirmTitle, const std::string& folderName);

  // The held bridge adapter, if any.
  std::optional<BridgeAdapterInfo> Bridge() const;
  // Holds `info` with its open driver `handle`; a bridge held before is closed first.
  void HoldBridge(const BridgeAdapterInfo& info, uint64_t handle);
  // Closes the held bridge's driver handle and forgets it (the controller's stop sequence).
  void ReleaseBridge();

  // Back to the state of a freshly started process (the bridge is released).
  void Reset();

 private:
  void CloseLocked();

  mutable std::mutex mutex_;
  std::optional<std::string> bridgeDescription_;  // none until a lookup read one
  std::string confirmTitle_;
  std::string folderName_;
  std::optional<BridgeAdapterInfo> bridge_;
  uint64_t bridgeHandle_ = 0;
};

SharingState& Sharing();

}  // namespace ap
