// ConnectWorker: the one thread that joins networks. A pass walks the profile list in order and
// programs the driver with the first profile that ends associated. The thread starts on the
// first request, sleeps (suspended) after every pass, and is woken by later requests; a request
// that arrives while a pass runs is absorbed by that pass.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "adapter/ndis.h"
#include "station/connection/configuration.h"
#include "station/connection/connect_history.h"

namespace adapter {
class ZAdapter;
}

namespace station {

// The NDIS encryption status a profile's cipher code (kCipher*) asks for: none -> disabled,
// WEP-40 and WEP-104 -> WEP, TKIP -> TKIP, WRAP and CCMP -> AES, anything else not supported.
uint32_t EncryptionStatusForCipher(uint32_t cipher);

class ConnectWorker {
 public:
  // `history` (optional, outliving the worker) learns why each try ended and why a network was
  // joined.
  explicit ConnectWorker(Configuration& config, ConnectHistory* history = nullptr);
  // Ends the thread: sets the stop flag, wakes it and waits for it.
  ~ConnectWorker();
  ConnectWorker(const ConnectWorker&) = delete;
  ConnectWorker& operator=(const ConnectWorker&) = delete;

  // Starts the worker or wakes it. Always true.
  bool RequestPass();
  // One pass on `adapter` (the worker's private adapter copy). True when a profile ended
  // associated; the current profile is then its live profile.
  bool RunPass(adapter::ZAdapter& adapter);

  // Drop the link of a profile before trying it again (set by the dialogs).
  std::atomic<uint32_t> forceReconnect{0};

  enum class State { NotStarted, Running, Suspended };
  State GetState() const;
  uint64_t PassesDone() const { return passes_.load(); }
  // Tests: waits (real time, at most `ms`) until the worker has suspended after `passes` passes.
  bool WaitForPasses(uint64_t passes, uint32_t ms) const;

 private:
  // What the walk learns about one candidate under the profile-list lock.
  struct Candidate {
    bool live = false;  // the list still holds its network; it is the current profile now
    uint32_t netToAcc = kNetToAccAny;
    uint32_t autoCon = 0;
  };
  enum class RateSetup { Pending, Done };

  void Loop();
  // Makes the live profile of `p`'s network current and reads the policies, under the lock;
  // nothing when the lock times out.
  std::optional<Candidate> Resolve(const WirelessProfile& p);
  // One candidate, driver step by driver step: nothing when it ended associated, else why not.
  std::optional<ConnectFailure> TryProfile(adapter::ZAdapter& adapter, const WirelessProfile& p,
                                           const Candidate& c);
  bool SetMode(adapter::ZAdapter& adapter, bool adhoc);
  // Why the pass chose `joined`; `preferredFailedInRange`: a preferred network tried before it
  // was there but could not be joined.
  JoinReason JoinReasonFor(const WirelessProfile& joined,
                           const std::vector<WirelessProfile>& working,
                           bool preferredFailedInRange) const;
  // Makes the live profile of `network`'s network (or none) current; skipped when the lock
  // times out.
  void SetCurrentLocked(const WirelessProfile* network);

  Configuration& config_;
  ConnectHistory* history_;
  mutable std::mutex mutex_;
  mutable std::condition_variable cv_;
  State state_ = State::NotStarted;
  bool stop_ = false;
  std::thread thread_;
  std::atomic<uint64_t> passes_{0};

  // Rate sets for the first ad hoc network of the run.
  RateSetup rateSetup_ = RateSetup::Pending;
  adapter::DesiredRates desired_{};
  adapter::TxRateSets txRates_;
};

}  // namespace station
