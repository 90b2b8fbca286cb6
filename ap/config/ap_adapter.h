// ApAdapter: the holder of one board's ApConfig, and the process-wide current holder guarded by
// one unnamed mutex. Users (the controller's timer and stop sequence, the web pages and forms)
// take the mutex for at most 3000 ms, copy the current holder, let the mutex go and work on the
// copy; a copy builds its own ApConfig, which reads the registry afresh.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "ap/config/ap_config.h"

namespace ap {

inline constexpr uint32_t kHolderWaitMs = 3000;

class ApAdapter {
 public:
  // Product index 0 builds its ApConfig with the current board's index instead when that is 3
  // or 5.
  ApAdapter(int product, std::string cardNumber);
  // Builds a new ApConfig from the same product index and card number.
  ApAdapter(const ApAdapter& other);
  ApAdapter& operator=(const ApAdapter&) = delete;

  int Product() const { return product_; }
  const std::string& CardNumber() const { return cardNumber_; }
  ApConfig& Config() { return *config_; }
  const ApConfig& Config() const { return *config_; }

 private:
  int product_;
  std::string cardNumber_;
  std::unique_ptr<ApConfig> config_;
};

// The holder mutex, taken for at most `waitMs` on the platform clock (the owning thread may take
// it again). Held() tells whether it was taken.
class HolderLock {
 public:
  explicit HolderLock(uint32_t waitMs = kHolderWaitMs);
  ~HolderLock();
  HolderLock(const HolderLock&) = delete;
  HolderLock& operator=(const HolderLock&) = delete;
  bool Held() const { return held_; }

 private:
  bool held_;
};

// Replaces the current holder (nullptr clears it) under the mutex. False, changing nothing, when
// the mutex could not be taken in 3000 ms.
bool SetCurrentHolder(std::unique_ptr<ApAdapter> holder);
bool ClearCurrentHolder();
// A copy of the current holder, made under the mutex; nullptr when there is none or the mutex
// could not be taken in 3000 ms.
std::unique_ptr<ApAdapter> CopyCurrentHolder();
// Whether a current holder exists (taken under the mutex; false on a time-out).
bool HasCurrentHolder();
// Runs `use` with the current holder itself, read-only, while the mutex is held (taken for at
// most `waitMs`): for readers that must not build a copy, whose ApConfig would set the country
// region, rewrite registry values and stop services. False, without calling `use`, when there
// is no holder or the mutex could not be taken. `use` must not replace the holder.
bool WithCurrentHolder(const std::function<void(const ApAdapter&)>& use,
                       uint32_t waitMs = kHolderWaitMs);

}  // namespace ap
