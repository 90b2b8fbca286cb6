// ZNdisAdapter: the generic NDIS behaviour of the operations.
#include "adapter/adapter_list.h"
#include "adapter/oids.h"
#include "adapter/zadapter.h"
#include "platform/clock.h"
#include "platform/trace.h"

namespace adapter {

// Returns false at once while ListRefreshFlag() is set. With doScan it asks the driver to scan
// and, when waitMs is above 0, sleeps so the scan can finish before the list is read. A failed
// scan skips the query and leaves bssidList_ as it was.
bool ZNdisAdapter::SiteSurvey(bool doScan, uint32_t waitMs) {
  if (ListRefreshFlag()) return false;
  if (doScan) {
    if (!SetOid(OID_802_11_BSSID_LIST_SCAN, nullptr, 0)) {
      platform::Trace("OID_802_11_BSSID_LIST_SCAN fail\n");
      return false;
    }
    if (waitMs > 0) platform::Sleep(waitMs);
  }
  // Zeroing first means any bytes the driver does not write read as zero, so no entries from an
  // earlier survey are left behind.
  bssidList_.fill(0);
  if (!QueryOid(OID_802_11_BSSID_LIST, bssidList_.data(), kBssidListSize)) {
    platform::Trace("OID_802_11_BSSID_LIST failed!\n");
    return false;
  }
  return true;
}

bool ZNdisAdapter::SetSsid(const Ssid& ssid) {
  uint8_t buf[Ssid::kSize];
  ssid.Encode(buf);
  if (!SetOid(OID_802_11_SSID, buf, sizeof(buf))) {
    platform::Trace("OID_802_11_SSID failed!\n");
    return false;
  }
  return true;
}

bool ZNdisAdapter::Disconnect() {
  if (!SetOid(OID_802_11_DISASSOCIATE, nullptr, 0)) {
    platform::Trace("OID_802_11_DISASSOCIATE failed!\n");
    return false;
  }
  return true;
}

// The current configuration is read back first so that only DSConfig changes and the other fields
// keep the driver's values. index is 0-based: index 5 gives channel 6, which is (6 x 5 + 2407) x
// 1000 = 2437000 kHz.
bool ZNdisAdapter::SetChannelConfiguration(uint32_t index) {
  Configuration config;
  if (!QueryConfiguration(&config)) return false;
  config.dsConfig = ChannelToDsConfig(static_cast<int>(index) + 1);
  uint8_t buf[Configuration::kSize];
  config.Encode(buf);
  if (!SetOid(OID_802_11_CONFIGURATION, buf, sizeof(buf))) {
    platform::Trace("OID_802_11_CONFIGURATION failed!\n");
    return false;
  }
  return true;
}

bool ZNdisAdapter::SetChannel(uint32_t index) {
  // Because of &&, the disassociation is sent only after the configuration was accepted; a failed
  // set leaves the association untouched.
  return SetChannelConfiguration(index) && Disconnect();
}

bool ZNdisAdapter::QueryFragmentationThreshold(uint32_t* value) {
  return QueryU32(OID_802_11_FRAGMENTATION_THRESHOLD, value);
}

bool ZNdisAdapter::SetFragmentationThreshold(uint32_t value) {
  return SetU32(OID_802_11_FRAGMENTATION_THRESHOLD, value);
}

bool ZNdisAdapter::QueryRtsThreshold(uint32_t* value) {
  return QueryU32(OID_802_11_RTS_THRESHOLD, value);
}

bool ZNdisAdapter::SetRtsThreshold(uint32_t value) {
  return SetU32(OID_802_11_RTS_THRESHOLD, value);
}

bool ZNdisAdapter::QueryPowerMode(uint32_t* mode) {
  return QueryU32(OID_802_11_POWER_MODE, mode);
}

bool ZNdisAdapter::SetPowerMode(uint32_t mode) {
  return SetU32(OID_802_11_POWER_MODE, mode);
}

// Auto is always marked. If the query fails, only Auto stays marked.
void ZNdisAdapter::QueryAvailableRates(AvailableRates* rates) {
  rates->fill(false);
  (*rates)[kRateAuto] = true;
  uint8_t supported[8] = {};
  if (!QueryOid(OID_802_11_SUPPORTED_RATES, supported, sizeof(supported))) {
    platform::Trace("OID_802_11_SUPPORTED_RATES failed!\n");
    return;
  }
  // Only the 802.11b rates are looked for; the basic-rate bit does not matter.
  for (uint8_t r : supported) {
    for (int i : kDsssRates) {
      // Masking bit 7 lets a basic rate such as 0x82 match the same rate without the flag.
      if ((r & ~kBasicRate) == kRateUnits[static_cast<size_t>(i)]) {
        (*rates)[static_cast<size_t>(i)] = true;
      }
    }
  }
}

}  // namespace adapter
