// The key rules the station's dialogs share: WEP keys typed as 5 or 13 characters or 10 or 26
// hexadecimal digits into a 56-byte key slot, WPA pass phrases of 8 to 63 characters or 64
// hexadecimal digits, the adapter's cipher capability, and the codes the association dialog
// maps its list selections to.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "station/connection/wireless_profile.h"

namespace station::ui {

// Authentication codes of the association dialog's list (15: before the first mapping).
inline constexpr int kAuthCodeOpen = 10;
inline constexpr int kAuthCodeShared = 11;
inline constexpr int kAuthCodeWpa = 12;
inline constexpr int kAuthCodeWpaPsk = 13;
inline constexpr int kAuthCodeWpaNone = 14;
inline constexpr int kAuthCodeUnmapped = 15;
inline constexpr int kAuthCodeWpa2 = 16;
// Encryption codes (24: before the first mapping).
inline constexpr int kEncCodeDisabled = 20;
inline constexpr int kEncCodeWep = 21;
inline constexpr int kEncCodeTkip = 22;
inline constexpr int kEncCodeAes = 23;
inline constexpr int kEncCodeUnmapped = 24;

// Texts shown when a key is refused, with their language keys.
inline constexpr const char* kWepMessageKey = "WEP_PASSWORD_WRONG";
inline constexpr const char* kWepMessage =
    "The network password needs to be 40bits or 104bits depending on your network "
    "configuration. This can be entered as 5 or 13 ascii characters or 10 or 26 hexadecimal "
    "characters.";
inline constexpr const char* kWpaMessageKey = "WPA_PASSWORD_WRONG";
inline constexpr const char* kWpaMessage =
    "The network password needs to be 128bits or 256bits depending on your network "
    "configuration. This can be entered as 8 to 63 ascii characters or 64 hexadecimal "
    "characters.";

// Printable ASCII (0x20..0x7E) only: keys and pass phrases are typed as the messages say.
bool PrintableAscii(std::string_view text);

// The WEP key rule: 5 or 13 printable characters (ASCII), or 10 or 26 hexadecimal digits. On
// success *slot is cleared and filled (ASCII flag, key length, key bytes, typed length, typed
// text NUL-terminated); on failure *slot is unchanged.
bool FillWepKeySlot(std::string_view typed, WepKeySlot* slot);

// The WPA pass-phrase rule into `profile` (station::ApplyPskEntry with printable ASCII
// required): 8..63 printable characters hashed with the profile's SSID, or 64 hexadecimal digits
// decoded. On failure the profile is unchanged.
bool FillPassphrase(std::string_view typed, WirelessProfile* profile);

// The adapter's probed best cipher (CapabilityRecord::bestEncryption) allows TKIP: 4, 5, 6 or 7;
// AES: 6 or 7.
bool SupportsTkip(uint32_t bestEncryption);
bool SupportsAes(uint32_t bestEncryption);

// The typed text of a WEP key slot (up to its NUL, at most its typed length), as a view into the
// slot, so no copy of the key is made.
std::string_view SlotText(const WepKeySlot& slot);

}  // namespace station::ui
