/*
 * Turns an AdminSnapshot into the text for joining the network, then into a PNG. SiteQrText checks
 * the SSID, the WEP state and the slot of the key in use, and passes the chosen security kind to
 * common::WifiQrText. SiteQrPng encodes that text as a QR symbol, wipes the text, and then draws
 * the symbol.
 */
#include "ap/web/site_qr.h"

#include "adapter/ndis.h"
#include "common/secret.h"
#include "common/wifi_qr.h"

namespace ap::web {

std::optional<std::string> SiteQrText(const AdminSnapshot& snapshot) {
  if (!snapshot.ssid || snapshot.ssid->empty() || !snapshot.wepStatus) return std::nullopt;
  switch (*snapshot.wepStatus) {
    case adapter::kEncWepEnabled: {
      // The slot must lie inside wepKeys before the subscript below is used, so a negative or
      // too-large keyInUse gives nullopt instead of an out-of-range read.
      if (!snapshot.keyInUse || *snapshot.keyInUse < 0 ||
          *snapshot.keyInUse >= static_cast<int>(snapshot.wepKeys.size())) {
        return std::nullopt;
      }
      const auto& key = snapshot.wepKeys[static_cast<size_t>(*snapshot.keyInUse)];
      if (!key || key->empty()) return std::nullopt;
      return common::WifiQrText(*snapshot.ssid, common::WifiSecurity::Wep, key->view());
    }
    case adapter::kEncDisabled:
      return common::WifiQrText(*snapshot.ssid, common::WifiSecurity::Open, {});
    default:
      return std::nullopt;
  }
}

std::optional<std::vector<uint8_t>> SiteQrPng(const AdminSnapshot& snapshot) {
  std::optional<std::string> text = SiteQrText(snapshot);
  if (!text) return std::nullopt;
  std::optional<common::QrSymbol> symbol = common::EncodeQr(*text);
  // This runs before the symbol check, so the text is cleared whether or not encoding succeeded.
  common::Wipe(&*text);  // it holds the key
  if (!symbol) return std::nullopt;
  return common::QrPng(*symbol);
}

}  // namespace ap::web
