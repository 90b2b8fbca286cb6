// Process-wide state of the access-point side, kept in one object so tests can start afresh.
#pragma once

#include <mutex>
#include <string>

namespace ap {

class ProcessState {
 public:
  // True until the first switch to the access-point driver in this process. While true, a new
  // ApConfig loads nothing (the station driver still runs).
  bool NotYetSwitched() const;
  void SetNotYetSwitched(bool on);

  // The NetCfgInstanceId of the board located last, and its device path "\\.\" + that id
  // (empty while none was located).
  std::string DevicePath() const;
  std::string AdapterGuid() const;
  void SetAdapterGuid(const std::string& guid);

  // The current board's full hardware id and product index (-1 when none), remembered by the
  // controller when it creates the holder.
  std::string BoardHardwareId() const;
  int BoardIndex() const;
  void SetBoard(const std::string& hardwareId, int index);

  // Set once the controller has begun stopping: the profile's "APMode" is written as "FALSE".
  bool Stopping() const;
  void SetStopping(bool on);

  // Set while the controller builds a temporary holder for one of the other adapters: such a
  // holder's ApConfig neither loads nor applies the profile.
  bool TemporaryHolder() const;
  void SetTemporaryHolder(bool on);

  // Back to the state of a freshly started process.
  void Reset();

 private:
  mutable std::mutex mutex_;
  bool notYetSwitched_ = true;
  std::string adapterGuid_;
  std::string boardHardwareId_;
  int boardIndex_ = -1;
  bool stopping_ = false;
  bool temporaryHolder_ = false;
};

ProcessState& State();

}  // namespace ap
