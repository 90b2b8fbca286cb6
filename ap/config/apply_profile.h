// APC_SetOidFromReg: pushes the active profile, as copied into the driver key, to the running
// access-point driver, one value at a time in a fixed order, sending a set only where the
// driver's state differs. The SSID goes last: the driver starts its cell when the SSID is set,
// with the settings sent before it.
#pragma once

#include <cstdint>
#include <string>

#include "ap/config/device_channel.h"

namespace ap {

// The full form runs for every setter; the start form, at the end of a load, leaves out the
// preamble, RTS and fragmentation steps and compares the SSID without case.
enum class ApplyForm { Full, Start };

// Key mask bits: bit 7 sends all four WEP keys, bits 0 to 3 keys 1 to 4.
inline constexpr uint8_t kAllKeys = 0x80;

// Each value is read into a 128-byte buffer; a value that cannot be read skips its step.
inline constexpr uint32_t kApplyValueSize = 128;

// The SSID used when the profile's SSID is empty: this and the MAC address's last byte as two
// upper-case hex digits.
inline constexpr const char* kEmptySsidPrefix = "TARSEL SoftAP-";

// *force: sends the SSID even when the driver already holds it; cleared once the SSID went out.
// True when the driver key opened, the SSID could be read (for an empty one, the MAC address
// too) and every request sent succeeded.
bool APC_SetOidFromReg(const std::string& driverKeyPath, const DeviceChannel& channel,
                       uint8_t keyMask, ApplyForm form, bool* force);

// The channel a DSConfig frequency (kHz) stands for: 14 for 2484000, 1 + (f - 2412000) / 5000
// from 2412000 up to (not including) 2484000, else 1.
int ChannelOfDsConfig(uint32_t dsConfig);
// DSConfig of channel 1..14.
uint32_t DsConfigOfChannel(int channel);

}  // namespace ap
