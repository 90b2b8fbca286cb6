/*
 * Holds the fixed table of supported boards, indexed by product number. It gives bounds-checked
 * access to a row and a lookup by the exact description the driver reports.
 */
#include "adapter/supported_products.h"

namespace adapter {
namespace {

constexpr SupportedProduct kProducts[kProductCount] = {
    {"802.11g MiniPCI Wireless Network Adapter", "qv50.sys", "qv509x.sys",
     "VEN_1F3A&DEV_0A11&SUBSYS_510117D9", "MQ41N"},
    {"802.11g PCI Wireless Network Adapter", "qv50.sys", "qv509x.sys",
     "VEN_1F3A&DEV_0A11&SUBSYS_510217D9", "PQ41N"},
    {"802.11g CardBus Wireless Network Adapter", "qv50.sys", "qv509x.sys",
     "VEN_1F3A&DEV_0A11&SUBSYS_510317D9", "CQ41N"},
    {"Wireless 11g USB 2.0 Stick", "qv50usb.sys", "qv5u98.sys", "USB\\VID_0F2C&PID_5201", "NX5201"},
    {"Wireless 11g MiniUSB 2.0 Adapter", "qv50usb.sys", "qv5u98.sys", "USB\\VID_0F2C&PID_5205",
     "NX5205"},
    {"802.11g MiniPCI Wireless Adapter", "qv70.sys", "qv709x.sys",
     "VEN_1F3A&DEV_0A21&SUBSYS_C10117D9", "NX5101B"},
};

}  // namespace

const SupportedProduct* SupportedProducts(int product) {
  if (product < 0 || product >= kProductCount) return nullptr;
  return &kProducts[product];
}

std::optional<int> FindProductByDescription(std::string_view description, int from) {
  // A negative start counts as 0, and passing the index after a match continues the search. No
  // match, or a start past 5, gives nullopt.
  for (int i = from < 0 ? 0 : from; i < kProductCount; ++i) {
    if (description == kProducts[i].description) return i;
  }
  return std::nullopt;
}

}  // namespace adapter
