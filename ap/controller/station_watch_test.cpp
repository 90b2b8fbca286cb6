// The join and leave balloons' diff and texts, tick by tick.
#include "ap/controller/station_watch.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace ap::controller {
namespace {

using List = std::vector<WatchedStation>;
using Tick = std::optional<List>;

// Ignores the key and returns the built-in English text, so expected balloons match the header's
// defaults.
std::string English(const std::string&, const std::string& def) {
  return def;
}

// kA and kAWithAddress share a MAC and differ only in address. This checks that the address never
// affects identity and is carried forward.
const WatchedStation kA{"02:5A:00:00:00:0A", ""};
const WatchedStation kAWithAddress{"02:5A:00:00:00:0A", "192.168.0.101"};
const WatchedStation kB{"02:5A:00:00:00:0B", "192.168.0.102"};
const WatchedStation kC{"02:5A:00:00:00:0C", ""};
const WatchedStation kD{"02:5A:00:00:00:0D", "10.0.0.4"};

TEST(StationWatchTest, OneBalloonPerTick) {
  struct Case {
    const char* what;
    std::vector<Tick> ticks;
    std::vector<std::string> balloons;  // one per tick
  };
  // For "joins and leaves in one tick", {kC, kD, kB} after {kA, kB} gives C and D joined and A
  // left, so "2 joined, 1 left". Then {kA} gives A joined and C, D, B left, so "1 joined, 3 left".
  const Case cases[] = {
      {"the first tick only takes the list", {List{kA, kB}}, {""}},
      {"the first tick of an empty cell", {List{}, List{}}, {"", ""}},
      {"a join without an address", {List{}, List{kA}}, {"", "02:5A:00:00:00:0A joined"}},
      {"a join with its address",
       {List{kB}, List{kB, kAWithAddress}},
       {"", "02:5A:00:00:00:0A (192.168.0.101) joined"}},
      {"a leave names the address last seen",
       {List{kA, kB}, List{kA}},
       {"", "02:5A:00:00:00:0B (192.168.0.102) left"}},
      {"several join at once", {List{}, List{kA, kB, kC}}, {"", "3 stations joined"}},
      {"several leave at once", {List{kA, kB, kC}, List{kB}}, {"", "2 stations left"}},
      {"a join and a leave in one tick", {List{kA}, List{kB}}, {"", "Stations: 1 joined, 1 left"}},
      {"joins and leaves in one tick",
       {List{kA, kB}, List{kC, kD, kB}, List{kA}},
       {"", "Stations: 2 joined, 1 left", "Stations: 1 joined, 3 left"}},
      {"unchanged, in another order", {List{kA, kB, kC}, List{kC, kA, kB}}, {"", ""}},
      {"MACs compared without case", {List{kA}, List{{"02:5a:00:00:00:0a", ""}}}, {"", ""}},
      {"a MAC listed twice counts once",
       {List{}, List{kC, kC}, List{}},
       {"", "02:5A:00:00:00:0C joined", "02:5A:00:00:00:0C left"}},
      {"an address learnt after the join shows when it leaves",
       {List{}, List{kA}, List{kAWithAddress}, List{}},
       {"", "02:5A:00:00:00:0A joined", "", "02:5A:00:00:00:0A (192.168.0.101) left"}},
      {"an address the table forgot is kept",
       {List{kAWithAddress}, List{kA}, List{}},
       {"", "", "02:5A:00:00:00:0A (192.168.0.101) left"}},
      {"no list: the next one is only taken",
       {List{kA}, std::nullopt, List{kA, kB, kC}, List{kA, kB}},
       {"", "", "", "02:5A:00:00:00:0C left"}},
  };
  // Each case starts from a fresh StationWatch, so every first balloon is empty.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A case with mismatched tick and balloon counts stops here rather than indexing past
    // balloons.
    ASSERT_EQ(c.ticks.size(), c.balloons.size());
    StationWatch watch;
    for (size_t i = 0; i < c.ticks.size(); ++i) {
      EXPECT_EQ(watch.Tick(c.ticks[i], English), c.balloons[i]) << "tick " << i;
    }
  }
}

// After Reset, {kB} is stored silently. The empty list that follows reports kB leaving with its
// stored address.
TEST(StationWatchTest, ResetTakesTheNextListSilently) {
  StationWatch watch;
  EXPECT_EQ(watch.Tick(List{kA}, English), "");
  watch.Reset();
  EXPECT_EQ(watch.Tick(List{kB}, English), "");
  EXPECT_EQ(watch.Tick(List{}, English), "02:5A:00:00:00:0B (192.168.0.102) left");
}

// A cell that has just started holds nobody: whoever is there at the first tick joined.
TEST(StationWatchTest, AfterTheCellStartsTheFirstListIsNews) {
  // CellStarted stores an empty list, so the very first tick is diffed and kA counts as joined.
  StationWatch watch;
  watch.CellStarted();
  EXPECT_EQ(watch.Tick(List{kA}, English), "02:5A:00:00:00:0A joined");
  watch.Reset();  // the board went and came back: its list is taken afresh
  EXPECT_EQ(watch.Tick(List{kA, kB}, English), "");
}

TEST(StationWatchTest, DiffKeepsTheOrderOfEachList) {
  // kA and kAWithAddress in the new list both match kA in the old one, leaving kB as the only join
  // and kD as the only leave.
  EXPECT_EQ(DiffStations({kD, kA, kC}, {kC, kB, kA, kAWithAddress}), (StationChanges{{kB}, {kD}}));
  EXPECT_EQ(DiffStations({kA, kB}, {kD, kC}), (StationChanges{{kD, kC}, {kA, kB}}));
  EXPECT_EQ(DiffStations({}, {}), StationChanges{});
}

TEST(StationWatchTest, TextsComeFromTheLanguageFile) {
  // Every key is translated, showing that each of the five texts is looked up rather than taken
  // from the defaults.
  const std::map<std::string, std::string> german = {
      {kJoinedKey, "%s hat sich verbunden"},
      {kLeftKey, "%s hat sich getrennt"},
      {kSomeJoinedKey, "%d Stationen verbunden"},
      {kSomeLeftKey, "%d Stationen getrennt"},
      {kChangesKey, "Stationen: %d verbunden, %d getrennt"},
  };
  auto lookup = [&](const std::string& key, const std::string& def) {
    const auto it = german.find(key);
    return it == german.end() ? def : it->second;
  };
  struct Case {
    StationChanges changes;
    std::string balloon;
  };
  const Case cases[] = {
      {{{kB}, {}}, "02:5A:00:00:00:0B (192.168.0.102) hat sich verbunden"},
      {{{}, {kA}}, "02:5A:00:00:00:0A hat sich getrennt"},
      {{{kA, kB}, {}}, "2 Stationen verbunden"},
      {{{}, {kA, kB, kC}}, "3 Stationen getrennt"},
      {{{kA}, {kB, kC}}, "Stationen: 1 verbunden, 2 getrennt"},
      {{}, ""},
  };
  // The last case, a default StationChanges, must give an empty balloon even with a lookup that
  // has texts.
  for (const Case& c : cases) EXPECT_EQ(StationBalloon(c.changes, lookup), c.balloon);
}

TEST(StationWatchTest, ALanguageFileTextIsNeverAFormat) {
  // Only %s and %d take values, in order. Other sequences, a lone trailing %, and placeholders
  // beyond the supplied values are copied unchanged.
  const struct {
    std::string format;
    std::string filled;
  } cases[] = {
      {"%s joined", "A joined"},
      {"%n%x%s%%s %p", "%n%xA%%s %p"},          // only %s and %d take a value
      {"%s and %s and %d", "A and %s and %d"},  // placeholders beyond the values stay
      {"trailing %", "trailing %"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(FillText(c.format, {"A"}), c.filled) << c.format;
  // A value holding a placeholder is not filled again.
  EXPECT_EQ(FillText("%s, %d", {"%d", "7"}), "%d, 7");
}

}  // namespace
}  // namespace ap::controller
