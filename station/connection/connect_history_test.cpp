// The connect history: the association information read back into a reason, the person's choice
// told once, and a bounded memory of failures.
#include "station/connection/connect_history.h"

#include <gtest/gtest.h>

#include <vector>

#include "common/bytes.h"

namespace station {
namespace {

// NDIS_802_11_ASSOCIATION_INFORMATION's fixed part with the response flags and status given.
std::vector<uint8_t> Info(uint16_t responseFields, uint16_t status, size_t size = 40) {
  std::vector<uint8_t> out(size, 0);
  if (size >= 30) {
    common::StoreU16(out.data() + 24, responseFields);
    common::StoreU16(out.data() + 28, status);
  }
  return out;
}

TEST(ConnectHistory, TheAssociationInformationGivesTheReason) {
  struct Case {
    const char* what;
    std::vector<uint8_t> info;
    ConnectFailure expected;
  };
  const Case cases[] = {
      {"nothing to report", {}, {FailureKind::NotInRange}},
      {"shorter than the fixed part", Info(3, 17, 39), {FailureKind::NotInRange}},
      {"not answered", Info(0, 17), {FailureKind::NoAnswer}},
      {"challenge failure", Info(3, 15), {FailureKind::WrongKey, 15}},
      {"authentication out of sequence", Info(2, 14), {FailureKind::WrongKey, 14}},
      {"too many stations", Info(3, 17), {FailureKind::AssociationRefused, 17}},
      {"status not given", Info(1, 17), {FailureKind::NoAnswer}},
      {"accepted, link gone since", Info(7, 0), {FailureKind::NotInRange}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FailureFromAssociationInformation(c.info), c.expected) << c.what;
  }
}

TEST(ConnectHistory, AChosenNetworksFailureIsToldOnceAndAJoinEndsTheChoice) {
  ConnectHistory h;
  h.NoteChoice("HomeNet", false);
  h.RecordFailure("CafeOpen", false, {FailureKind::NotInRange});  // not the chosen one
  EXPECT_FALSE(h.TakeChoiceFailure());
  h.RecordFailure("HomeNet", true, {FailureKind::NotInRange});  // the ad hoc namesake
  EXPECT_FALSE(h.TakeChoiceFailure());
  h.RecordFailure("HomeNet", false, {FailureKind::WrongKey, 15});
  auto told = h.TakeChoiceFailure();
  ASSERT_TRUE(told);
  EXPECT_EQ(told->first, "HomeNet");
  EXPECT_EQ(CouldNotJoinText(told->first, told->second),
            "Could not join HomeNet: wrong network key");
  EXPECT_FALSE(h.TakeChoiceFailure());
  EXPECT_EQ(h.LastFailure("HomeNet", false), (ConnectFailure{FailureKind::WrongKey, 15}));

  // A join that waits for its authentication keeps the choice until the service decides.
  h.NoteChoice("LabWPA", false);
  h.RecordJoin("LabWPA", false, JoinReason::ChosenByPerson, true);
  EXPECT_TRUE(h.IsChoice("LabWPA", false));
  EXPECT_EQ(h.WhyJoined("LabWPA"), JoinReason::ChosenByPerson);
  h.RecordAuthenticationFailure("LabWPA", {FailureKind::WrongPassPhrase});
  EXPECT_EQ(h.WhyJoined("LabWPA"), std::nullopt);
  told = h.TakeChoiceFailure();
  ASSERT_TRUE(told);
  EXPECT_EQ(CouldNotJoinText(told->first, told->second),
            "Could not join LabWPA: wrong pass phrase");

  h.NoteChoice("LabWPA", false);
  h.RecordJoin("LabWPA", false, JoinReason::ChosenByPerson, true);
  h.AuthenticationSucceeded();
  EXPECT_FALSE(h.IsChoice("LabWPA", false));
  EXPECT_EQ(h.LastFailure("LabWPA", false), std::nullopt);  // the join forgot it
}

TEST(ConnectHistory, TheServersWordsAreShownAndTheMemoryIsBounded) {
  EXPECT_EQ(FailureText({FailureKind::Dot1xRejected, 0, "wrong password"}),
            "802.1X authentication rejected: wrong password");
  // A reason that looks like a format is shown as it is.
  EXPECT_EQ(FailureText({FailureKind::Dot1xRejected, 0, "%s%d"}),
            "802.1X authentication rejected: %s%d");
  EXPECT_EQ(FailureText({FailureKind::AssociationRefused, 17}), "association refused (status 17)");

  ConnectHistory h;
  for (size_t i = 0; i <= ConnectHistory::kMaxNetworks; ++i) {
    h.RecordFailure("Net" + std::to_string(i), false, {FailureKind::NotInRange});
  }
  EXPECT_EQ(h.LastFailure("Net0", false), std::nullopt);  // the oldest went
  EXPECT_TRUE(h.LastFailure("Net1", false));
  EXPECT_TRUE(h.LastFailure("Net" + std::to_string(ConnectHistory::kMaxNetworks), false));
}

}  // namespace
}  // namespace station
