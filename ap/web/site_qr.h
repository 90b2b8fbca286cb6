// The administration site's QR code for joining the access point (/qr.png): the common "WIFI:"
// text of the running network, from the profile's values in an AdminSnapshot, drawn as a PNG.
// An open network gives "WIFI:T:nopass;S:<ssid>;;", one with WEP on gives
// "WIFI:T:WEP;S:<ssid>;P:<key in use>;;" with the key's text as it was entered.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ap/web/admin_snapshot.h"

namespace ap::web {

// The text; nullopt without a network name, with a WEP state other than on or off, or with WEP
// on and no key text in use.
std::optional<std::string> SiteQrText(const AdminSnapshot& snapshot);

// The PNG of that text; nullopt when there is no text or it fits no QR symbol.
std::optional<std::vector<uint8_t>> SiteQrPng(const AdminSnapshot& snapshot);

}  // namespace ap::web
