// Joining the soft access point from a phone: the access-point profile as a Wi-Fi QR code, and
// the texts of the window that shows it ("Wi-Fi QR code..." in the tray menu).
//
//   WEP on    WIFI:T:WEP;S:<SSID>;P:<transmit key's text as entered>;;
//   WEP off   WIFI:T:nopass;S:<SSID>;;
// No code (the window says so) for an empty SSID or WEP on without a key text: the same cases
// in which the administration site's /qr.png has no picture.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "ap/controller/text_lookup.h"
#include "common/secret.h"
#include "common/wifi_qr.h"

namespace ap {
class ApConfig;
}

namespace ap::controller {

// Language-file keys of the window, with their English texts.
inline constexpr const char* kQrTitleKey = "AP_QR_TITLE";
inline constexpr const char* kQrTitleText = "Join %s";
inline constexpr const char* kQrNetworkKey = "AP_QR_NETWORK";
inline constexpr const char* kQrNetworkText = "Network: %s";
inline constexpr const char* kQrKeyKey = "AP_QR_KEY";
inline constexpr const char* kQrKeyText = "Key: %s";
inline constexpr const char* kQrOpenKey = "AP_QR_OPEN";
inline constexpr const char* kQrOpenText = "Open network: no key needed";
inline constexpr const char* kQrHintKey = "AP_QR_HINT";
inline constexpr const char* kQrHintText =
    "Point a phone's camera at the code to join this network.";
inline constexpr const char* kQrNoCodeKey = "AP_QR_NO_CODE";
inline constexpr const char* kQrNoCodeText = "This network's settings do not fit a QR code.";
inline constexpr const char* kQrCloseKey = "AP_QR_CLOSE";
inline constexpr const char* kQrCloseText = "Close";

// What stands in the key's place wherever the text is shown to be read or logged.
inline constexpr const char* kHiddenKey = "***";

struct JoinCode {
  common::SecretString text;  // the WIFI: text the symbol holds (with the key); empty: no code
  std::string shownText;      // the same text with the key as "***": for lines and traces
  std::optional<common::QrSymbol> symbol;  // nullopt when there is no code or it fits no symbol
  // The window's texts.
  std::string title;             // "Join TARSEL"
  std::string networkLine;       // "Network: TARSEL"
  common::SecretString keyLine;  // "Key: abcde", or the open network's line
  std::string hint;              // what to do with it, or why there is no code
  std::string closeText;
};

// The code of a network `ssid`, WEP with `key` (the text as entered) or open; without a
// code (empty text, no symbol, the no-code hint) when `ssid` is empty or WEP has no key.
JoinCode MakeJoinCode(std::string_view ssid, bool wep, std::string_view key,
                      const TextLookup& text);

// The access-point profile's code: its SSID, and with WEP on the transmit key's text (none when
// the transmit slot or its text cannot be read). nullopt when the SSID or the WEP state cannot
// be read or the state is neither on nor off. Reads only (getters of the profile key).
std::optional<JoinCode> ReadJoinCode(const ApConfig& config, const TextLookup& text);

// The window that shows the code, as the controller asks for it. hubwell shows a Qt window, or
// prints one line with the key hidden when there is no desktop.
class QrPrompt {
 public:
  virtual ~QrPrompt() = default;
  virtual void Show(const JoinCode& code) = 0;
};

}  // namespace ap::controller
