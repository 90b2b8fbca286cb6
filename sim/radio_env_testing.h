// Test support: radio environments at and past the limits of what wlansimd accepts.
#pragma once

#include <string>

#include "sim/radio_env.h"

namespace sim::testing {

// `count` wpa2 networks whose EAP identities are `quotes` '"' characters each: escaping doubles
// them in the environment's JSON and doubles them again in the `env` reply, so per byte accepted
// these weigh the most on the wire.
inline RadioEnvironment QuoteHeavy(size_t count, size_t quotes) {
  RadioEnvironment env;
  for (size_t i = 0; i < count; ++i) {
    Network n;
    n.ssid = "Net" + std::to_string(i);
    n.bssid = Mac{0x02, 0x33, 0, 0, static_cast<uint8_t>(i >> 8), static_cast<uint8_t>(i)};
    n.security = Security::Wpa2;
    n.cipher = Cipher::Ccmp;
    n.eap = {"peap", std::string(quotes, '"'), "pw", "", ""};
    env.networks.push_back(n);
  }
  return env;
}

// The heaviest environment within the limits: the most networks, as many quotes as still fit.
inline RadioEnvironment LargestEnvironment() {
  const size_t base = QuoteHeavy(kMaxNetworks, 0).ToJson().size();
  return QuoteHeavy(kMaxNetworks, (kMaxEnvironmentJson - base) / (2 * kMaxNetworks));
}

}  // namespace sim::testing
