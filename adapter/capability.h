// CapabilityRecord: what the selected adapter can do, written by the tray monitor when an adapter
// is (re)selected and read by the adapter layer, the site survey and the network dialogs.
#pragma once

#include <cstdint>

namespace adapter {

struct CapabilityRecord {
  uint32_t kind = 0;            // product index of the selected adapter
  uint32_t wpaSupported = 0;    // 0 / 1
  uint32_t reserved1 = 0;       // left zero
  uint32_t reserved2 = 0;       // left zero
  uint32_t bestEncryption = 0;  // OID_802_11_ENCRYPTION_STATUS value: 6 AES, 4 TKIP, 0 WEP, 3 none
};

CapabilityRecord GetCapabilityRecord();
void SetCapabilityRecord(const CapabilityRecord& record);
void ClearCapabilityRecord();

}  // namespace adapter
