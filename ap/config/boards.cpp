/*
 * Holds the six-row table of supported boards, indexed by product number, and finds the numbered
 * network cards that are present. Walk tries every card number from 0 to kLastCardNumber, reads
 * each card's registry info and asks a pick function for a product index. It keeps a card only
 * when that index is non-negative and the card's device opens through the driver library.
 * FindBoards picks cards whose description the adapter product table knows, and FindOtherAdapters
 * picks every other card except the bridge, with product 0. BoardRow and HardwareIdPrefix take the
 * same product index.
 */
#include "ap/config/boards.h"

#include "adapter/driver_library.h"
#include "adapter/supported_products.h"
#include "adapter/zadapter.h"

namespace ap {
namespace {

// The product lookup's index is used directly as a row index into kBoards, so both tables must
// have the same count.
static_assert(kBoardCount == adapter::kProductCount);

constexpr ApBoard kBoards[kBoardCount] = {
    {"PCI\\VEN_1F3A&DEV_0A11&SUBSYS_510117D9", "NX5101", "802.11g MiniPCI Wireless Network Adapter",
     "nq5kap.sys", "nq5ksta.sys", "qv50.sys"},
    {"PCI\\VEN_1F3A&DEV_0A11&SUBSYS_510217D9", "NX5102", "802.11g PCI Wireless Network Adapter",
     "nq5kap.sys", "nq5ksta.sys", "qv50.sys"},
    {"PCI\\VEN_1F3A&DEV_0A11&SUBSYS_510317D9", "NX5103", "802.11g CardBus Wireless Network Adapter",
     "nq5kap.sys", "nq5ksta.sys", "qv50.sys"},
    {"USB\\VID_0F2C&PID_5201", "NX5201", "Wireless 11g USB 2.0 Stick", "nq71ap.sys", "nq71sta.sys",
     "qv50usb.sys"},
    {"USB\\VID_0F2C&PID_5205", "NX5205", "Wireless 11g MiniUSB 2.0 Adapter", "nq71ap.sys",
     "nq71sta.sys", "qv50usb.sys"},
    {"PCI\\VEN_1F3A&DEV_0A21&SUBSYS_C10117D9", "NX5101B", "802.11g MiniPCI Wireless Adapter",
     "qv70.sys", "qv70.sys", "qv70.sys"},
};

// The boards' descriptions are the station program's: one lookup for both.
int BoardOfDescription(std::string_view description) {
  // A description the product table does not know gives -1, which Walk treats as "skip this card".
  return adapter::FindProductByDescription(description).value_or(-1);
}

bool DeviceOpens(const std::string& deviceName) {
  adapter::DriverLibrary& lib = adapter::D64A55();
  const uint64_t handle = lib.Open(deviceName);
  // The library's invalid-handle constant and zero both count as failure, and only a real handle
  // is closed.
  if (handle == adapter::kInvalidDriverHandle || handle == 0) return false;
  lib.Close(handle);
  return true;
}

// Walks the card numbers; `pick` gives the product index of a record to keep, or -1.
template <typename Pick>
std::vector<AdapterRecord> Walk(Pick pick) {
  std::vector<AdapterRecord> out;
  // The bound is inclusive, so 151 card numbers are tried, 0 through 150.
  for (int n = 0; n <= kLastCardNumber; ++n) {
    adapter::ZAdapterRegistryInfo info(n);
    if (!info.Valid()) continue;
    const int product = pick(info.DisplayDescription());
    // The pick is checked first, so the device is opened only for cards that would be kept.
    if (product < 0 || !DeviceOpens(info.DeviceName())) continue;
    out.push_back({info.NumberText(), info.DisplayDescription(), info.DeviceName(), true, product});
  }
  return out;
}

}  // namespace

const ApBoard* BoardRow(int product) {
  // Example: -1 or 6 gives nullptr instead of reading past the table.
  if (product < 0 || product >= kBoardCount) return nullptr;
  return &kBoards[product];
}

const char* HardwareIdPrefix(int product) {
  switch (product) {
    case 0:
    case 1:
    case 2:
      return "PCI\\VEN_1F3A&DEV_0A11";
    case 3:
      return "USB\\VID_0F2C&PID_5201";
    case 4:
      return "USB\\VID_0F2C&PID_5205";
    case 5:
      return "PCI\\VEN_1F3A&DEV_0A21";
    default:
      // Unlike BoardRow, an out-of-range index such as -1 or 6 still returns a string here, the
      // DEV_0A12 prefix.
      return "PCI\\VEN_1F3A&DEV_0A12";
  }
}

std::vector<AdapterRecord> FindBoards() {
  return Walk([](const std::string& description) { return BoardOfDescription(description); });
}

std::vector<AdapterRecord> FindOtherAdapters(std::string_view bridgeDescription) {
  return Walk([&](const std::string& description) {
    // Example: a board description looks up to 0..5, which is not < 0, so the card is skipped with
    // -1. An unknown non-bridge card is kept as 0, and the bridge description gives -1.
    return BoardOfDescription(description) < 0 && description != bridgeDescription ? 0 : -1;
  });
}

}  // namespace ap
