/*
 * Implements the process-wide state. Every getter and setter takes the one mutex, so each value is
 * read or written whole across threads. Separate calls still do not form one atomic step together.
 */
#include "ap/config/process_state.h"

namespace ap {

bool ProcessState::NotYetSwitched() const {
  std::lock_guard lock(mutex_);
  return notYetSwitched_;
}
void ProcessState::SetNotYetSwitched(bool on) {
  std::lock_guard lock(mutex_);
  notYetSwitched_ = on;
}

std::string ProcessState::DevicePath() const {
  std::lock_guard lock(mutex_);
  // The path is derived on each call rather than stored, so it always follows the GUID: "{X}"
  // gives \\.\{X}, and an empty GUID gives an empty path.
  return adapterGuid_.empty() ? std::string() : "\\\\.\\" + adapterGuid_;
}
std::string ProcessState::AdapterGuid() const {
  std::lock_guard lock(mutex_);
  return adapterGuid_;
}
void ProcessState::SetAdapterGuid(const std::string& guid) {
  std::lock_guard lock(mutex_);
  adapterGuid_ = guid;
}

std::string ProcessState::BoardHardwareId() const {
  std::lock_guard lock(mutex_);
  return boardHardwareId_;
}
int ProcessState::BoardIndex() const {
  std::lock_guard lock(mutex_);
  return boardIndex_;
}
void ProcessState::SetBoard(const std::string& hardwareId, int index) {
  std::lock_guard lock(mutex_);
  boardHardwareId_ = hardwareId;
  boardIndex_ = index;
}

bool ProcessState::Stopping() const {
  std::lock_guard lock(mutex_);
  return stopping_;
}
void ProcessState::SetStopping(bool on) {
  std::lock_guard lock(mutex_);
  stopping_ = on;
}

bool ProcessState::TemporaryHolder() const {
  std::lock_guard lock(mutex_);
  return temporaryHolder_;
}
void ProcessState::SetTemporaryHolder(bool on) {
  std::lock_guard lock(mutex_);
  temporaryHolder_ = on;
}

// Restores the same values as the member initializers; the driver-switch tests call it for a clean
// start in each loop pass.
void ProcessState::Reset() {
  std::lock_guard lock(mutex_);
  notYetSwitched_ = true;
  adapterGuid_.clear();
  boardHardwareId_.clear();
  boardIndex_ = -1;
  stopping_ = false;
  temporaryHolder_ = false;
}

ProcessState& State() {
  // The object is allocated once and never deleted, so it stays usable while static objects are
  // destroyed at exit. The function-local static is initialized only once, even if the first calls
  // come from several threads at once.
  static ProcessState* state = new ProcessState();  // lives until exit
  return *state;
}

}  // namespace ap
