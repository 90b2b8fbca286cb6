// The boards hubwell supports, by product index 0 to 5, and the walk over the numbered network
// cards that finds them and the machine's other network adapters.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace ap {

struct ApBoard {
  const char* hardwareId;         // full hardware id
  const char* model;              // "NX5101" ...
  const char* description;        // as the driver reports it; the key of the search
  const char* apDriverFile;       // the access-point build
  const char* stationDriverFile;  // the station build
  const char* serviceFile;        // the file the board's driver service loads
};

inline constexpr int kBoardCount = 6;
// Board 5 (the newer chip) runs one driver in both roles and switches by OID.
inline constexpr int kOidSwitchedBoard = 5;

// The row of a product index, or nullptr outside 0..5.
const ApBoard* BoardRow(int product);
// The prefix a board's device node's first hardware id starts with: 0 to 2 share
// "PCI\VEN_1F3A&DEV_0A11"; any index outside 0..5 gives "PCI\VEN_1F3A&DEV_0A12".
const char* HardwareIdPrefix(int product);

// The description of the network bridge's adapter, never counted among the other adapters.
inline constexpr const char* kBridgeDescription = "MAC Bridge Miniport";
// Card numbers 0 to 150 are tried.
inline constexpr int kLastCardNumber = 150;

// One numbered network card.
struct AdapterRecord {
  std::string cardNumber;   // "%4.4d"
  std::string description;  // the display description
  std::string deviceName;   // "\Device\" + service name
  bool valid = false;
  int product = 0;
};

// Cards whose description equals one of the six boards' and whose device the driver library
// opens (the handle is closed at once), in card-number order. Invalid records are skipped.
std::vector<AdapterRecord> FindBoards();
// Cards whose description matches none of the boards and is not `bridgeDescription`, and whose
// device opens; product index 0.
std::vector<AdapterRecord> FindOtherAdapters(
    std::string_view bridgeDescription = kBridgeDescription);

}  // namespace ap
