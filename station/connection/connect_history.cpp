/*
 * Turns an association-information buffer into a ConnectFailure, keeps a mutex-guarded history of
 * connection attempts, and renders failures and join reasons as text. ConnectHistory holds the
 * last failure per network (SSID plus mode), bounded by kMaxNetworks with the oldest evicted; the
 * attempts of the current pass, reset by BeginPass; the joined network and why it was joined; and
 * the network a person chose, whose failure is held until TakeChoiceFailure hands it out once.
 * Every public method takes mutex_, and StoreLocked expects it held.
 */
#include "station/connection/connect_history.h"

#include <algorithm>

#include "common/bytes.h"
#include "common/language_file.h"
#include "common/text.h"

namespace station {
namespace {

// NDIS_802_11_ASSOCIATION_INFORMATION: the response's fixed fields start at byte 24 with the
// flags saying which of them are given.
constexpr size_t kResponseFlagsAt = 24;
constexpr size_t kResponseStatusAt = 28;
constexpr size_t kFixedSize = 40;
constexpr uint16_t kResponseStatusCodeGiven = 0x0002;

}  // namespace

// Buffers shorter than the fixed part return the default failure. Without the status-code flag the
// network counts as not answering, e.g. flags 0 gives NoAnswer whatever the status; the
// challenge-failure and out-of-sequence codes mean a wrong key, and any other nonzero code is a
// refusal that keeps its number.
ConnectFailure FailureFromAssociationInformation(std::span<const uint8_t> info) {
  ConnectFailure f;
  if (info.size() < kFixedSize) return f;  // nothing to report: nobody of that name was found
  common::ByteReader r(info);
  uint16_t flags = 0, status = 0;
  if (!r.Seek(kResponseFlagsAt) || !r.U16(&flags) || !r.Seek(kResponseStatusAt) ||
      !r.U16(&status)) {
    return f;
  }
  if (!(flags & kResponseStatusCodeGiven)) {
    f.kind = FailureKind::NoAnswer;
  } else if (status == kStatusChallengeFailure || status == kStatusOutOfSequence) {
    f.kind = FailureKind::WrongKey;
    f.statusCode = status;
  } else if (status != 0) {
    f.kind = FailureKind::AssociationRefused;
    f.statusCode = status;
  }
  // Status 0: accepted, and the link went again before it was seen: out of range again.
  return f;
}

void ConnectHistory::BeginPass() {
  std::lock_guard lock(mutex_);
  pass_.clear();
}

// Re-storing a network refreshes its order. When the map grows past kMaxNetworks, the entry with
// the smallest order is found by a linear scan and erased; a failure of the chosen network is also
// kept for TakeChoiceFailure.
void ConnectHistory::StoreLocked(const Key& key, const ConnectFailure& failure) {
  failures_[key] = Entry{failure, ++order_};
  if (failures_.size() > kMaxNetworks) {
    auto oldest = std::min_element(
        failures_.begin(), failures_.end(),
        [](const auto& a, const auto& b) { return a.second.order < b.second.order; });
    failures_.erase(oldest);
  }
  if (choice_ && *choice_ == key) choiceFailure_ = failure;
}

void ConnectHistory::RecordFailure(const std::string& ssid, bool adhoc,
                                   const ConnectFailure& failure) {
  std::lock_guard lock(mutex_);
  pass_.push_back(Attempt{ssid, adhoc, failure});
  StoreLocked({ssid, adhoc}, failure);
}

// Keyed as infrastructure and not added to the pass; if it names the joined network, that network
// no longer counts as joined, so WhyJoined stops answering for it.
void ConnectHistory::RecordAuthenticationFailure(const std::string& ssid,
                                                 const ConnectFailure& failure) {
  std::lock_guard lock(mutex_);
  // Only infrastructure networks go through the service.
  StoreLocked({ssid, false}, failure);
  if (joined_ && *joined_ == Key{ssid, false}) joined_.reset();
}

// A join wipes the network's stored failure. While authentication is pending the choice is kept,
// so a later authentication failure can still be reported against it, or AuthenticationSucceeded
// clears it.
void ConnectHistory::RecordJoin(const std::string& ssid, bool adhoc, JoinReason why,
                                bool authPending) {
  std::lock_guard lock(mutex_);
  const Key key{ssid, adhoc};
  pass_.push_back(Attempt{ssid, adhoc, std::nullopt});
  failures_.erase(key);
  joined_ = key;
  why_ = why;
  if (choice_ && *choice_ == key && !authPending) {
    choice_.reset();
    choiceFailure_.reset();
  }
}

void ConnectHistory::AuthenticationSucceeded() {
  std::lock_guard lock(mutex_);
  if (choice_ && joined_ && *choice_ == *joined_) {
    choice_.reset();
    choiceFailure_.reset();
  }
}

void ConnectHistory::ClearJoin() {
  std::lock_guard lock(mutex_);
  joined_.reset();
}

std::optional<ConnectFailure> ConnectHistory::LastFailure(const std::string& ssid,
                                                          bool adhoc) const {
  std::lock_guard lock(mutex_);
  auto it = failures_.find({ssid, adhoc});
  if (it == failures_.end()) return std::nullopt;
  return it->second.failure;
}

// Only the SSID is compared, so either mode of the joined network answers.
std::optional<JoinReason> ConnectHistory::WhyJoined(const std::string& ssid) const {
  std::lock_guard lock(mutex_);
  if (!joined_ || joined_->first != ssid) return std::nullopt;
  return why_;
}

// Returns a copy, so the caller reads it without the lock.
std::vector<ConnectHistory::Attempt> ConnectHistory::LastPass() const {
  std::lock_guard lock(mutex_);
  return pass_;
}

void ConnectHistory::NoteChoice(const std::string& ssid, bool adhoc) {
  std::lock_guard lock(mutex_);
  choice_ = Key{ssid, adhoc};
  choiceFailure_.reset();
}

bool ConnectHistory::IsChoice(const std::string& ssid, bool adhoc) const {
  std::lock_guard lock(mutex_);
  return choice_ && *choice_ == Key{ssid, adhoc};
}

// One-shot: the choice and its failure are cleared on the way out, so each failure is reported
// once and later failures of that network no longer count as the choice's.
std::optional<std::pair<std::string, ConnectFailure>> ConnectHistory::TakeChoiceFailure() {
  std::lock_guard lock(mutex_);
  if (!choice_ || !choiceFailure_) return std::nullopt;
  auto told = std::make_pair(choice_->first, *choiceFailure_);
  choice_.reset();
  choiceFailure_.reset();
  return told;
}

// Each message is a key with an English default, both given to common::Text; the return after the
// switch covers values outside the listed kinds.
std::string FailureText(const ConnectFailure& f) {
  using common::Text;
  switch (f.kind) {
    case FailureKind::NotInRange:
      return Text("FAIL_NOT_IN_RANGE", "not in range");
    case FailureKind::NoAnswer:
      return Text("FAIL_NO_ANSWER", "the network did not answer");
    case FailureKind::AssociationRefused:
      return common::FillText(Text("FAIL_REFUSED", "association refused (status %d)"),
                              {std::to_string(f.statusCode)});
    case FailureKind::WrongKey:
      return Text("FAIL_WRONG_KEY", "wrong network key");
    case FailureKind::WrongPassPhrase:
      return Text("FAIL_WRONG_PASSPHRASE", "wrong pass phrase");
    case FailureKind::Dot1xRejected:
      if (f.serverReason.empty()) return Text("FAIL_DOT1X", "802.1X authentication rejected");
      return common::FillText(Text("FAIL_DOT1X_WHY", "802.1X authentication rejected: %s"),
                              {f.serverReason});
    case FailureKind::CertificateNotTrusted:
      return Text("FAIL_CERTIFICATE", "server certificate not trusted");
    case FailureKind::AuthenticationFailed:
      return Text("FAIL_AUTHENTICATION", "authentication failed");
    case FailureKind::ServiceUnavailable:
      return Text("FAIL_SERVICE", "the authentication service is not running");
    case FailureKind::AdapterBusy:
      return Text("FAIL_BUSY", "the adapter is busy");
    case FailureKind::AdapterGone:
      return Text("FAIL_GONE", "the adapter is gone");
  }
  return Text("FAIL_AUTHENTICATION", "authentication failed");
}

std::string CouldNotJoinText(const std::string& ssid, const ConnectFailure& failure) {
  return common::FillText(common::Text("FAIL_BALLOON", "Could not join %s: %s"),
                          {ssid, FailureText(failure)});
}

std::string JoinReasonText(JoinReason why) {
  using common::Text;
  switch (why) {
    case JoinReason::ChosenByPerson:
      return Text("WHY_CHOSEN", "chosen by you");
    case JoinReason::FirstPreferredInRange:
      return Text("WHY_FIRST_PREFERRED", "first preferred network in range");
    case JoinReason::PreferredAfterFailures:
      return Text("WHY_PREFERRED_AFTER", "first preferred network that could be joined");
    case JoinReason::OnlyOpenInRange:
      return Text("WHY_ONLY_OPEN", "only open network in range");
    case JoinReason::OpenInRange:
      return Text("WHY_OPEN", "first open network in range");
  }
  // Unlisted reasons give an empty string.
  return {};
}

}  // namespace station
