/*
 * Keeps a time-ordered deque of samples. RecordSignal appends; RecordLinkSpeed either fills in the
 * last sample or appends its own. Each append trims by count and by age, and Samples filters again
 * against the time it is asked for.
 */
#include "station/ui/signal_history.h"

namespace station::ui {

namespace {
// Samples closer than this are one moment of the graph.
constexpr uint64_t kSameMomentMs = 1000;
}  // namespace

void SignalHistory::Trim(uint64_t nowMs) {
  while (!samples_.empty() &&
         (samples_.size() > kCapacity || samples_.front().atMs + kSpanMs < nowMs)) {
    samples_.pop_front();
  }
}

void SignalHistory::RecordSignal(uint64_t nowMs, std::optional<int32_t> rssi) {
  samples_.push_back({nowMs, rssi, std::nullopt});
  Trim(nowMs);
}

void SignalHistory::RecordLinkSpeed(uint64_t nowMs, uint32_t speed) {
  // Joins only a sample without a speed taken up to 999 ms earlier: a tick at 1000 and a speed at
  // 1300 merge, while a speed at 5000 becomes its own sample carrying the tick's RSSI. The atMs <=
  // nowMs test keeps the unsigned subtraction from wrapping.
  if (!samples_.empty() && !samples_.back().linkSpeed && samples_.back().atMs <= nowMs &&
      nowMs - samples_.back().atMs < kSameMomentMs) {
    samples_.back().linkSpeed = speed;
    return;
  }
  const std::optional<int32_t> last = samples_.empty() ? std::nullopt : samples_.back().rssi;
  samples_.push_back({nowMs, last, speed});
  Trim(nowMs);
}

std::vector<SignalSample> SignalHistory::Samples(uint64_t nowMs) const {
  std::vector<SignalSample> out;
  out.reserve(samples_.size());
  for (const SignalSample& s : samples_) {
    if (s.atMs + kSpanMs >= nowMs && s.atMs <= nowMs) out.push_back(s);
  }
  return out;
}

}  // namespace station::ui
