// ConnectHistory: what the connect passes learned, for the person at the tray. For every network
// tried, why the last try did not end connected (taken from what the driver and the
// authentication service report, never guessed), and for the network joined, why the pass chose
// it. It also remembers the network the person chose to join (available-networks dialog,
// Connect) until that try ends, so its failure can be told once. Safe from any thread.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace station {

enum class FailureKind : uint8_t {
  NotInRange = 1,         // no network of that name answered the driver
  NoAnswer,               // an association request went unanswered
  AssociationRefused,     // the network refused the association (statusCode)
  WrongKey,               // WEP: the network refused our key (shared-key challenge failed)
  WrongPassPhrase,        // WPA: the 4-way handshake failed
  Dot1xRejected,          // the authentication server said no (serverReason when it gave one)
  CertificateNotTrusted,  // the server's certificate did not chain to the trusted authority
  AuthenticationFailed,   // the authentication service failed without saying why
  ServiceUnavailable,     // the authentication service could not be reached
  AdapterBusy,            // a driver request failed
  AdapterGone,            // the adapter went away
};

struct ConnectFailure {
  FailureKind kind = FailureKind::NotInRange;
  uint16_t statusCode = 0;   // 802.11 status of a refused association
  std::string serverReason;  // the authentication server's words, when it gave any
  bool operator==(const ConnectFailure&) const = default;
};

enum class JoinReason : uint8_t {
  ChosenByPerson = 1,      // chosen in the available-networks dialog
  FirstPreferredInRange,   // the first preferred network that was in range
  PreferredAfterFailures,  // preferred; networks before it were in range but not joined
  OnlyOpenInRange,         // temporary networks allowed, and this open one the only one
  OpenInRange,             // temporary networks allowed, the first of several open ones
};

// 802.11 status codes that mean the network refused the key: challenge failure (15) and an
// authentication frame out of sequence (14), which a wrong key can also cause.
inline constexpr uint16_t kStatusChallengeFailure = 15;
inline constexpr uint16_t kStatusOutOfSequence = 14;

// What NDIS_802_11_ASSOCIATION_INFORMATION says of the last association request, for a try whose
// link did not come up: refused with a status, not answered, or (accepted, the link since gone,
// or nothing to report: `info` empty) not in range. Bounded by `info`; data too short for the
// fixed part reads as nothing to report.
ConnectFailure FailureFromAssociationInformation(std::span<const uint8_t> info);

class ConnectHistory {
 public:
  // Networks remembered at most; the one recorded longest ago goes first.
  static constexpr size_t kMaxNetworks = 64;

  struct Attempt {
    std::string ssid;
    bool adhoc = false;
    std::optional<ConnectFailure> failure;  // nothing: joined
  };

  // A pass begins: its attempts replace the last pass's.
  void BeginPass();
  // A try of (ssid, adhoc) ended without a link.
  void RecordFailure(const std::string& ssid, bool adhoc, const ConnectFailure& failure);
  // A later failure of the network joined last (its authentication), told by the service.
  void RecordAuthenticationFailure(const std::string& ssid, const ConnectFailure& failure);
  // The pass joined (ssid, adhoc) for `why`. Its last failure is forgotten. With `authPending`
  // the person's choice stays until the authentication ends (AuthenticationSucceeded or a
  // failure); otherwise a choice of this network is done with.
  void RecordJoin(const std::string& ssid, bool adhoc, JoinReason why, bool authPending);
  void AuthenticationSucceeded();
  // The link went or was dropped: no network is joined.
  void ClearJoin();

  std::optional<ConnectFailure> LastFailure(const std::string& ssid, bool adhoc) const;
  // Why the joined network was chosen, when `ssid` is the one joined.
  std::optional<JoinReason> WhyJoined(const std::string& ssid) const;
  std::vector<Attempt> LastPass() const;

  // The person chose (ssid, adhoc) to join.
  void NoteChoice(const std::string& ssid, bool adhoc);
  bool IsChoice(const std::string& ssid, bool adhoc) const;
  // The failure of the chosen network that was not told yet; taking it ends the choice.
  std::optional<std::pair<std::string, ConnectFailure>> TakeChoiceFailure();

 private:
  using Key = std::pair<std::string, bool>;
  struct Entry {
    ConnectFailure failure;
    uint64_t order = 0;
  };
  void StoreLocked(const Key& key, const ConnectFailure& failure);

  mutable std::mutex mutex_;
  std::map<Key, Entry> failures_;
  uint64_t order_ = 0;
  std::vector<Attempt> pass_;
  std::optional<Key> joined_;
  JoinReason why_ = JoinReason::FirstPreferredInRange;
  std::optional<Key> choice_;
  std::optional<ConnectFailure> choiceFailure_;
};

// Texts through the language file (English defaults).
std::string FailureText(const ConnectFailure& failure);
// "Could not join HomeNet: wrong pass phrase"
std::string CouldNotJoinText(const std::string& ssid, const ConnectFailure& failure);
std::string JoinReasonText(JoinReason why);

}  // namespace station
