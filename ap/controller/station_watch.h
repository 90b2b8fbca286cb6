// Who joined and who left the soft access point between two presence ticks, and the one balloon
// that says so. Pure: the controller hands it the driver's list each tick.
//
//   one change        "02:5A:00:00:00:01 (192.168.0.101) joined"   (the address when known)
//                     "02:5A:00:00:00:01 left"
//   several changes   "3 stations joined", "2 stations left", "Stations: 1 joined, 2 left"
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "ap/controller/text_lookup.h"

namespace ap::controller {

// Language-file keys of the balloons, with their English texts.
inline constexpr const char* kJoinedKey = "AP_STA_JOINED";
inline constexpr const char* kJoinedText = "%s joined";
inline constexpr const char* kLeftKey = "AP_STA_LEFT";
inline constexpr const char* kLeftText = "%s left";
inline constexpr const char* kSomeJoinedKey = "AP_STA_JOINED_SOME";
inline constexpr const char* kSomeJoinedText = "%d stations joined";
inline constexpr const char* kSomeLeftKey = "AP_STA_LEFT_SOME";
inline constexpr const char* kSomeLeftText = "%d stations left";
inline constexpr const char* kChangesKey = "AP_STA_CHANGES";
inline constexpr const char* kChangesText = "Stations: %d joined, %d left";

struct WatchedStation {
  std::string mac;      // "AA:BB:CC:DD:EE:FF"
  std::string address;  // dotted IPv4; empty when unknown
  bool operator==(const WatchedStation&) const = default;
};

struct StationChanges {
  std::vector<WatchedStation> joined;  // in the order of the new list
  std::vector<WatchedStation> left;    // in the order of the old list, as last seen
  bool operator==(const StationChanges&) const = default;
};

// Stations of `now` whose MAC (compared without case) is not in `before` joined; those of
// `before` not in `now` left. A MAC listed twice counts once.
StationChanges DiffStations(const std::vector<WatchedStation>& before,
                            const std::vector<WatchedStation>& now);

// "<MAC>", or "<MAC> (<address>)" when the address is known.
std::string StationName(const WatchedStation& station);

// The balloon for one tick's changes; empty when nothing changed.
std::string StationBalloon(const StationChanges& changes, const TextLookup& text);

// The list of the last tick, and the balloon of each new one.
class StationWatch {
 public:
  // `now`: the driver's list this tick, nullopt when the driver gave none (the board gone or not
  // running the access point). Returns the balloon text, empty for none. The first list after
  // construction, Reset or a tick without a list is only taken, since it may hold stations that
  // were there all along.
  std::string Tick(const std::optional<std::vector<WatchedStation>>& now, const TextLookup& text);
  // The access point's cell has just started: nobody is associated yet, so every station seen
  // from now on joined.
  void CellStarted() { previous_.emplace(); }
  // Forgets the last list (the board was dropped or rebuilt).
  void Reset() { previous_.reset(); }

 private:
  std::optional<std::vector<WatchedStation>> previous_;
};

}  // namespace ap::controller
