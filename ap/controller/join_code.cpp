/*
 * Builds the Wi-Fi QR join code and its window texts from an SSID, a WEP flag and a key text.
 * ReadJoinCode reads these three from the profile and passes them to MakeJoinCode. The key is kept
 * in SecretString fields, and each plain temporary that held it is wiped after it is copied.
 */
#include "ap/controller/join_code.h"

#include "adapter/ndis.h"
#include "ap/config/ap_config.h"

namespace ap::controller {

JoinCode MakeJoinCode(std::string_view ssid, bool wep, std::string_view key,
                      const TextLookup& text) {
  const common::WifiSecurity security =
      wep ? common::WifiSecurity::Wep : common::WifiSecurity::Open;
  JoinCode code;
  // Without a code, text stays empty and symbol stays nullopt, so the hint below falls back to the
  // no-code text.
  if (!ssid.empty() && (!wep || !key.empty())) {
    // The temporary that holds the key is wiped once copied.
    std::string full = common::WifiQrText(ssid, security, key);
    code.text = common::SecretString(full);
    common::Wipe(&full);
    // With WEP the shown text carries kHiddenKey; an open network's text carries no key.
    code.shownText = common::WifiQrText(ssid, security, wep ? kHiddenKey : "");
    code.symbol = common::EncodeQr(code.text.view());
  }
  code.title = FillText(text(kQrTitleKey, kQrTitleText), {ssid});
  code.networkLine = FillText(text(kQrNetworkKey, kQrNetworkText), {ssid});
  std::string keyLine =
      wep ? FillText(text(kQrKeyKey, kQrKeyText), {key}) : text(kQrOpenKey, kQrOpenText);
  code.keyLine = common::SecretString(keyLine);
  common::Wipe(&keyLine);
  // The hint depends only on whether EncodeQr produced a symbol.
  code.hint = code.symbol ? text(kQrHintKey, kQrHintText) : text(kQrNoCodeKey, kQrNoCodeText);
  code.closeText = text(kQrCloseKey, kQrCloseText);
  return code;
}

std::optional<JoinCode> ReadJoinCode(const ApConfig& config, const TextLookup& text) {
  std::string ssid;
  if (!config.GetSSID(&ssid)) return std::nullopt;
  // GetEncryption leaves the sentinel for a stored text other than "0" or "1".
  constexpr uint32_t kUnknown = 0xFFFFFFFF;
  // Any stored text other than "0" or "1" makes ReadJoinCode return nullopt.
  uint32_t status = kUnknown;
  if (!config.GetEncryption(&status) ||
      (status != adapter::kEncWepEnabled && status != adapter::kEncDisabled)) {
    return std::nullopt;
  }
  const bool wep = status == adapter::kEncWepEnabled;
  common::SecretString key;
  const std::optional<int> slot = config.StoredTransmitKey();
  // With WEP off, or with no stored transmit slot, the key stays empty, and MakeJoinCode then
  // makes no code for WEP.
  if (wep && slot) config.GetWepKey(*slot, &key);
  return MakeJoinCode(ssid, wep, key.view(), text);
}

}  // namespace ap::controller
