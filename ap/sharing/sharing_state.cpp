/*
 * Keeps the sharing texts and the held bridge adapter behind one mutex, with every accessor taking
 * it. HoldBridge, ReleaseBridge and Reset all go through CloseLocked, so a bridge that is replaced
 * or dropped has its driver handle closed before its record is cleared. Sharing() hands out one
 * function-local instance for the whole process.
 */
#include "ap/sharing/sharing_state.h"

#include "adapter/driver_library.h"
#include "ap/config/boards.h"

namespace ap {

std::string SharingState::BridgeDescription() const {
  std::lock_guard lock(mutex_);
  // With no description stored, the constant default is returned.
  return bridgeDescription_.value_or(kBridgeDescription);
}

void SharingState::SetBridgeDescription(const std::string& description) {
  std::lock_guard lock(mutex_);
  bridgeDescription_ = description;
}

std::string SharingState::SharingConfirmTitle() const {
  std::lock_guard lock(mutex_);
  return confirmTitle_;
}

std::string SharingState::ConnectionsFolderName() const {
  std::lock_guard lock(mutex_);
  return folderName_;
}

void SharingState::SetOsTexts(const std::string& confirmTitle, const std::string& folderName) {
  std::lock_guard lock(mutex_);
  confirmTitle_ = confirmTitle;
  folderName_ = folderName;
}

std::optional<BridgeAdapterInfo> SharingState::Bridge() const {
  std::lock_guard lock(mutex_);
  return bridge_;
}

void SharingState::HoldBridge(const BridgeAdapterInfo& info, uint64_t handle) {
  std::lock_guard lock(mutex_);
  CloseLocked();
  bridge_ = info;
  bridgeHandle_ = handle;
}

void SharingState::ReleaseBridge() {
  std::lock_guard lock(mutex_);
  CloseLocked();
}

void SharingState::Reset() {
  std::lock_guard lock(mutex_);
  CloseLocked();
  bridgeDescription_.reset();
  confirmTitle_.clear();
  folderName_.clear();
}

// The caller must already hold mutex_; each caller in this file takes it first.
void SharingState::CloseLocked() {
  // Only a handle the library gave out is closed, once.
  if (bridge_ && bridgeHandle_ != 0 && bridgeHandle_ != adapter::kInvalidDriverHandle) {
    adapter::D64A55().Close(bridgeHandle_);
  }
  bridge_.reset();
  // Zeroing the handle makes a second ReleaseBridge or Reset close nothing.
  bridgeHandle_ = 0;
}

SharingState& Sharing() {
  static SharingState state;
  return state;
}

}  // namespace ap
