/*
 * Holds the process-wide current ApAdapter in a unique_ptr guarded by a timed mutex, both
 * allocated once and never freed. Each accessor takes HolderLock for a bounded wait and gives up
 * with false or nullptr when the mutex is not taken. Copies are built under the lock and handed
 * out, so their ApConfig work runs without the mutex; WithCurrentHolder instead lends the holder
 * itself only while the callback runs.
 */
#include "ap/config/ap_adapter.h"

#include "ap/config/process_state.h"
#include "platform/sync.h"

namespace ap {
namespace {

platform::TimedMutex& HolderMutex() {
  static platform::TimedMutex* mutex = new platform::TimedMutex();  // lives until exit
  return *mutex;
}

// Guarded by HolderMutex().
std::unique_ptr<ApAdapter>& Current() {
  static std::unique_ptr<ApAdapter>* holder = new std::unique_ptr<ApAdapter>();
  return *holder;
}

int ConfigProduct(int product) {
  const int board = State().BoardIndex();
  // Board index 3 gives product 3 and 5 gives 5; any other board index, or a nonzero product,
  // leaves the product as passed.
  return product == 0 && (board == 3 || board == 5) ? board : product;
}

}  // namespace

ApAdapter::ApAdapter(int product, std::string cardNumber)
    : product_(product),
      cardNumber_(std::move(cardNumber)),
      config_(std::make_unique<ApConfig>(ConfigProduct(product_), cardNumber_)) {}

ApAdapter::ApAdapter(const ApAdapter& other) : ApAdapter(other.product_, other.cardNumber_) {}

HolderLock::HolderLock(uint32_t waitMs) : held_(HolderMutex().TryLockFor(waitMs)) {}

HolderLock::~HolderLock() {
  if (held_) HolderMutex().Unlock();
}

bool SetCurrentHolder(std::unique_ptr<ApAdapter> holder) {
  HolderLock lock;
  if (!lock.Held()) return false;
  // The old holder, if any, is destroyed here while the mutex is still held.
  Current() = std::move(holder);
  return true;
}

bool ClearCurrentHolder() {
  return SetCurrentHolder(nullptr);
}

std::unique_ptr<ApAdapter> CopyCurrentHolder() {
  HolderLock lock;
  if (!lock.Held() || !Current()) return nullptr;
  // The copy constructor builds a fresh ApConfig, so this copy runs the full construction under
  // the lock.
  return std::make_unique<ApAdapter>(*Current());
}

bool HasCurrentHolder() {
  HolderLock lock;
  return lock.Held() && Current() != nullptr;
}

bool WithCurrentHolder(const std::function<void(const ApAdapter&)>& use, uint32_t waitMs) {
  HolderLock lock(waitMs);
  if (!lock.Held() || !Current()) return false;
  const ApAdapter& holder = *Current();
  use(holder);
  return true;
}

}  // namespace ap
