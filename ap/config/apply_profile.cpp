#include "ap/config/apply_profile.h"

#include <array>
#include <optional>
#include <utility>

#include "adapter/ndis.h"
#include "adapter/oids.h"
#include "ap/config/profile_registry.h"
#include "ap/config/wep_keys.h"
#include "common/bytes.h"
#include "common/secret.h"
#include "common/text.h"

namespace ap {
namespace {

constexpr uint32_t kChannel14DsConfig = 2484000;
constexpr uint32_t kChannel1DsConfig = 2412000;
constexpr uint32_t kChannelStep = 5000;

// One apply: the open driver key, the channel and what went wrong so far.
class Apply {
 public:
  Apply(const platform::RegKey& key, const DeviceChannel& channel) : key_(key), channel_(channel) {}

  std::optional<std::string> Text(const char* name) const {
    // Read in place (one return, no moved-from copy): the WEP keys pass through here.
    std::optional<std::string> text(std::in_place);
    if (ReadText(key_, name, kApplyValueSize, &*text) != ReadResult::Ok) text.reset();
    return text;
  }
  std::optional<long long> Number(const char* name) const {
    auto text = Text(name);
    long long v = 0;
    if (!text || !ParseDecimal(*text, &v)) return std::nullopt;
    return v;
  }
  // Queries a 32-bit value and sets `wanted` when the driver holds something else (or cannot
  // say). True when a set went out.
  bool SetU32IfDifferent(uint32_t queryOid, uint32_t setOid, uint32_t wanted) {
    uint32_t current = 0;
    if (channel_.QueryU32(queryOid, &current) && current == wanted) return false;
    Note(channel_.SetU32(setOid, wanted));
    return true;
  }
  void Note(bool ok) { ok_ = ok_ && ok; }
  bool Ok() const { return ok_; }
  const DeviceChannel& Channel() const { return channel_; }

 private:
  const platform::RegKey& key_;
  const DeviceChannel& channel_;
  bool ok_ = true;
};

void ApplyPreamble(Apply& a) {
  auto v = a.Number("PreambleType");
  if (!v || *v < 0 || *v > 2) return;
  a.SetU32IfDifferent(adapter::QV_OID_802_11_QUERY_PREAMBLE, adapter::QV_OID_802_11_SET_PREAMBLE,
                      static_cast<uint32_t>(*v));
}

void ApplyThreshold(Apply& a, const char* name, uint32_t oid) {
  auto v = a.Number(name);
  if (!v || *v < 0) return;
  a.SetU32IfDifferent(oid, oid, static_cast<uint32_t>(*v));
}

void ApplyAuthentication(Apply& a, bool* changed) {
  auto v = a.Number("AuthenType");
  // 2 and 8 are passed through to the driver as they are found.
  if (!v || (*v != 0 && *v != 1 && *v != 2 && *v != 8)) return;
  const uint32_t oid = adapter::OID_802_11_AUTHENTICATION_MODE;
  if (a.SetU32IfDifferent(oid, oid, static_cast<uint32_t>(*v))) *changed = true;
}

// The WEP status the profile asks for; nothing when "Encryption" cannot be read.
std::optional<uint32_t> ApplyEncryption(Apply& a, bool* changed) {
  auto text = a.Text("Encryption");
  if (!text) return std::nullopt;
  const uint32_t status = *text == "1" ? adapter::kEncWepEnabled : adapter::kEncDisabled;
  const uint32_t oid = adapter::OID_802_11_WEP_STATUS;
  if (a.SetU32IfDifferent(oid, oid, status)) *changed = true;
  return status;
}

void ApplyKeys(Apply& a, uint8_t keyMask) {
  // The transmit key's number, 1 to 4; anything else names key 1.
  auto use = a.Number("WEPKeyUse");
  const long long transmit = use && *use >= 1 && *use <= kWepSlots ? *use : 1;
  for (int n = 1; n <= kWepSlots; ++n) {
    if (!(keyMask & kAllKeys) && !(keyMask & (1u << (n - 1)))) continue;
    const std::string name = "WEPKey" + std::to_string(n);
    auto text = a.Text(name.c_str());
    if (!text) continue;
    uint32_t keyIndex = static_cast<uint32_t>(n - 1);
    if (n == transmit) keyIndex |= adapter::kTransmitKey;
    if (text->empty()) {
      // The first slot always holds a key for the driver; an empty one is left alone.
      if (n != 1) a.Note(a.Channel().SetU32(adapter::OID_802_11_REMOVE_WEP, keyIndex));
      continue;
    }
    // Each key's length comes from its own text; a text of another length is not sent.
    auto bytes = StoredKeyBytes(*text);
    if (bytes) {
      adapter::WepKey key;
      key.keyIndex = keyIndex;
      key.key = HexToKeyBytes(*text, *bytes);
      std::vector<uint8_t> block = adapter::EncodeApWepKey(key);
      a.Note(a.Channel().Set(adapter::OID_802_11_ADD_WEP, block));
      common::Wipe(&key.key);
      common::Wipe(&block);
    } else {
      a.Note(false);
    }
    common::Wipe(&*text);
  }
}

void ApplyChannel(Apply& a, bool* changed) {
  auto v = a.Number("Channel");
  if (!v) return;
  const long long wanted = *v == 0 ? 1 : *v;
  if (wanted < 1 || wanted > 14) return;
  std::array<uint8_t, adapter::Configuration::kSize> buf{};
  uint32_t got = 0;
  std::optional<adapter::Configuration> config;
  if (a.Channel().Query(adapter::OID_802_11_CONFIGURATION, buf, &got)) {
    config = adapter::Configuration::Decode(std::span(buf).first(got));
  }
  if (!config) {
    a.Note(false);
    return;
  }
  if (ChannelOfDsConfig(config->dsConfig) == wanted) return;
  config->dsConfig = DsConfigOfChannel(static_cast<int>(wanted));
  config->Encode(buf.data());
  a.Note(a.Channel().Set(adapter::OID_802_11_CONFIGURATION, buf));
  *changed = true;
}

// False when the SSID could not be read (the apply ends there).
bool ApplySsid(Apply& a, uint8_t keyMask, ApplyForm form, bool changed, bool* force) {
  auto text = a.Text("SSID");
  if (!text) return false;
  if (text->empty()) {
    std::array<uint8_t, 6> mac{};
    uint32_t got = 0;
    if (!a.Channel().Query(adapter::OID_802_3_CURRENT_ADDRESS, mac, &got) || got < mac.size()) {
      return false;
    }
    *text = std::string(kEmptySsidPrefix) + common::HexEncode(std::span(mac).last(1), true);
  }
  const adapter::Ssid wanted = adapter::Ssid::FromText(*text);
  std::array<uint8_t, adapter::Ssid::kSize> buf{};
  uint32_t got = 0;
  std::optional<std::string> current;
  if (a.Channel().Query(adapter::OID_802_11_SSID, buf, &got)) {
    if (auto ssid = adapter::Ssid::Decode(std::span(buf).first(got))) current = ssid->Text();
  }
  const bool equal =
      current && (form == ApplyForm::Full ? *current == wanted.Text()
                                          : common::EqualNoCase(*current, wanted.Text()));
  if (keyMask == 0 && !changed && equal && !*force) return true;
  wanted.Encode(buf.data());
  const bool sent = a.Channel().Set(adapter::OID_802_11_SSID, buf);
  a.Note(sent);
  if (sent) *force = false;
  return true;
}

}  // namespace

int ChannelOfDsConfig(uint32_t dsConfig) {
  if (dsConfig == kChannel14DsConfig) return 14;
  if (dsConfig >= kChannel1DsConfig && dsConfig < kChannel14DsConfig) {
    return static_cast<int>((dsConfig - kChannel1DsConfig) / kChannelStep) + 1;
  }
  return 1;
}

uint32_t DsConfigOfChannel(int channel) {
  if (channel == 14) return kChannel14DsConfig;
  return kChannel1DsConfig + static_cast<uint32_t>(channel - 1) * kChannelStep;
}

bool APC_SetOidFromReg(const std::string& driverKeyPath, const DeviceChannel& channel,
                       uint8_t keyMask, ApplyForm form, bool* force) {
  platform::RegKey key;
  if (OpenKey(driverKeyPath, &key) != ReadResult::Ok) return false;
  Apply a(key, channel);
  a.Text("CurProfile");  // read as the driver does; the value itself is not used
  bool changed = false;
  if (form == ApplyForm::Full) {
    ApplyPreamble(a);
    ApplyThreshold(a, "RtsThresh", adapter::OID_802_11_RTS_THRESHOLD);
    ApplyThreshold(a, "FragThresh", adapter::OID_802_11_FRAGMENTATION_THRESHOLD);
  }
  ApplyAuthentication(a, &changed);
  if (ApplyEncryption(a, &changed) == adapter::kEncWepEnabled) ApplyKeys(a, keyMask);
  ApplyChannel(a, &changed);
  if (!ApplySsid(a, keyMask, form, changed, force)) return false;
  return a.Ok();
}

}  // namespace ap
