/*
 * Compares the driver's station list at each presence tick with the previous one, matching MACs
 * without case, and turns joins and leaves into a single balloon text. DiffStations runs Missing
 * in both directions. StationBalloon picks a text by the two counts and fills it through FillText.
 * StationWatch::Tick holds the previous list, diffs only when one exists, and carries known
 * addresses forward before storing the new list. A tick without a list clears the stored one, so
 * the next list is only stored.
 */
#include "ap/controller/station_watch.h"

#include <algorithm>
#include <utility>

#include "common/text.h"

namespace ap::controller {
namespace {

// Linear scan using EqualNoCase, so "02:5a…" and "02:5A…" count as one MAC.
bool Listed(const std::vector<WatchedStation>& list, const std::string& mac) {
  return std::any_of(list.begin(), list.end(),
                     [&](const WatchedStation& s) { return common::EqualNoCase(s.mac, mac); });
}

// The stations of `from` missing in `other`, each MAC once.
std::vector<WatchedStation> Missing(const std::vector<WatchedStation>& from,
                                    const std::vector<WatchedStation>& other) {
  std::vector<WatchedStation> out;
  for (const WatchedStation& s : from) {
    // Checking out as well as other drops repeats. For example, {kC, kC} against an empty list
    // yields one kC.
    if (!Listed(other, s.mac) && !Listed(out, s.mac)) out.push_back(s);
  }
  return out;
}

}  // namespace

StationChanges DiffStations(const std::vector<WatchedStation>& before,
                            const std::vector<WatchedStation>& now) {
  // Joined entries come from now and left entries from before, so a station that left is named
  // with the address last stored for it.
  return {Missing(now, before), Missing(before, now)};
}

std::string StationName(const WatchedStation& station) {
  return station.address.empty() ? station.mac : station.mac + " (" + station.address + ")";
}

std::string StationBalloon(const StationChanges& changes, const TextLookup& text) {
  const size_t joined = changes.joined.size();
  const size_t left = changes.left.size();
  // One join alone or one leave alone names the station. Anything else uses counts, so one join
  // plus one leave gives "Stations: 1 joined, 1 left".
  if (joined + left == 0) return "";
  if (joined == 1 && left == 0) {
    return FillText(text(kJoinedKey, kJoinedText), {StationName(changes.joined.front())});
  }
  if (joined == 0 && left == 1) {
    return FillText(text(kLeftKey, kLeftText), {StationName(changes.left.front())});
  }
  const std::string j = std::to_string(joined);
  const std::string l = std::to_string(left);
  if (left == 0) return FillText(text(kSomeJoinedKey, kSomeJoinedText), {j});
  if (joined == 0) return FillText(text(kSomeLeftKey, kSomeLeftText), {l});
  return FillText(text(kChangesKey, kChangesText), {j, l});
}

std::string StationWatch::Tick(const std::optional<std::vector<WatchedStation>>& now,
                               const TextLookup& text) {
  // A missing list forgets the previous one, so the next list is stored without a balloon.
  if (!now) {
    previous_.reset();
    return "";
  }
  std::string balloon;
  // The balloon is computed before addresses are carried, using previous_, which already holds the
  // addresses carried on earlier ticks.
  if (previous_) balloon = StationBalloon(DiffStations(*previous_, *now), text);
  // An address learnt after the join shows when the station leaves; one the neighbour table
  // forgot meanwhile is kept.
  std::vector<WatchedStation> kept = *now;
  if (previous_) {
    for (WatchedStation& s : kept) {
      if (!s.address.empty()) continue;
      for (const WatchedStation& p : *previous_) {
        if (common::EqualNoCase(p.mac, s.mac)) s.address = p.address;
      }
    }
  }
  previous_ = std::move(kept);
  return balloon;
}

}  // namespace ap::controller
