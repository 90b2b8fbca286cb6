// SignalHistory: the last ten minutes of the link's signal level and rate, kept in memory for the
// status page's graph. The tray monitor records the signal it already reads on every poll tick
// (or that there was no link); the status page records the link speed it reads on its own
// updates. Nothing here asks the driver. UI thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <vector>

namespace station::ui {

struct SignalSample {
  uint64_t atMs = 0;                  // platform clock
  std::optional<int32_t> rssi;        // dBm; nullopt: no link (or the signal was not read)
  std::optional<uint32_t> linkSpeed;  // 100 bit/s units, when read at this moment
  bool operator==(const SignalSample&) const = default;
};

class SignalHistory {
 public:
  static constexpr uint64_t kSpanMs = 10 * 60 * 1000;
  // At most this many samples are kept (one per second over the span and a margin for a shorter
  // poll period); older ones go first.
  static constexpr size_t kCapacity = 1200;

  // A poll tick: the signal in dBm while connected, nullopt without a link.
  void RecordSignal(uint64_t nowMs, std::optional<int32_t> rssi);
  // The status page read the link speed (100 bit/s units). It joins the sample taken in the same
  // second when there is one, else it is a sample of its own carrying the last signal.
  void RecordLinkSpeed(uint64_t nowMs, uint32_t speed);
  // The samples of the last kSpanMs before `nowMs`, oldest first.
  std::vector<SignalSample> Samples(uint64_t nowMs) const;
  void Clear() { samples_.clear(); }

 private:
  void Trim(uint64_t nowMs);

  std::deque<SignalSample> samples_;
};

}  // namespace station::ui
