/*
 * Converts the sharing-choice record between IcsConfig and its fixed 520-byte layout, and moves it
 * to and from the current user's registry. Encoding writes through a FixedWriter over a zeroed
 * array, giving each text field its text plus zero fill to exactly 256 bytes. Decoding loads the
 * words at fixed offsets and reads each text up to a NUL within its first 255 bytes. Reading and
 * writing both create the key when it is absent.
 */
#include "common/ics_config.h"

#include <algorithm>

#include "common/bytes.h"
#include "platform/registry.h"
#include "platform/trace.h"

namespace common {
namespace {

// The text's bytes up to an inner NUL, cut to the field's room before its terminator.
std::span<const uint8_t> FieldText(const std::string& text) {
  // find returns npos when there is no NUL, and min turns that into the full size.
  const std::string_view view(text.data(), std::min(text.find('\0'), text.size()));
  // A 300-byte name is cut to 255 bytes, leaving the field's last byte for the terminator.
  return common::AsBytes(view.substr(0, kIcsMaxText));
}

void PutText(common::FixedWriter& w, const std::string& text) {
  const std::span<const uint8_t> bytes = FieldText(text);
  w.Bytes(bytes);
  // At most 255 text bytes means at least one zero, so each field stays 256 bytes and the next
  // field starts at its offset.
  w.Zeros(kIcsTextFieldSize - bytes.size());
}

std::string GetText(std::span<const uint8_t, kIcsConfigSize> bytes, size_t at) {
  // The field's last byte counts as its terminator whatever it holds.
  return common::CText(bytes.subspan(at, kIcsMaxText));
}

}  // namespace

IcsConfigBytes EncodeIcsConfig(const IcsConfig& config) {
  // 4 + 4 + 256 + 256 = 520 fills the array exactly, so the writer never fails here.
  IcsConfigBytes out{};
  common::FixedWriter w(out);
  w.U32(config.dontAsk);
  w.U32(config.gateway);
  PutText(w, config.deviceName);
  PutText(w, config.guid);
  return out;
}

IcsConfig DecodeIcsConfig(std::span<const uint8_t, kIcsConfigSize> bytes) {
  IcsConfig c;
  // Loaded by fixed offset with no bounds check; the span's static extent of 520 covers every
  // offset.
  c.dontAsk = common::LoadU32(bytes.data() + kIcsDontAskAt);
  c.gateway = common::LoadU32(bytes.data() + kIcsGatewayAt);
  c.deviceName = GetText(bytes, kIcsDeviceNameAt);
  c.guid = GetText(bytes, kIcsGuidAt);
  return c;
}

std::optional<IcsConfig> ReadIcsConfig() {
  platform::RegKey key;
  if (platform::RegCreateKey(platform::RegRoot::CurrentUser, kIcsConfigKey, &key) !=
      platform::RegResult::Ok) {
    return std::nullopt;
  }
  IcsConfigBytes buffer{};
  // `size` passes the buffer's room, 520, to the query.
  uint32_t size = kIcsConfigSize;
  const platform::RegResult r =
      platform::RegQueryValue(key, kIcsConfigValue, nullptr, buffer.data(), &size);
  if (r != platform::RegResult::Ok) {
    // A stored value longer than 520 bytes is traced and refused, never cut.
    if (r == platform::RegResult::MoreData) platform::Trace("SAP_ICS_CONFIG is too long\n");
    return std::nullopt;
  }
  // The bytes past a short value stay zero.
  return DecodeIcsConfig(buffer);
}

bool WriteIcsConfig(const IcsConfig& config) {
  const IcsConfigBytes bytes = EncodeIcsConfig(config);
  platform::RegKey key;
  return platform::RegCreateKey(platform::RegRoot::CurrentUser, kIcsConfigKey, &key) ==
             platform::RegResult::Ok &&
         platform::RegSetValue(key, kIcsConfigValue, platform::REG_BINARY, bytes.data(),
                               kIcsConfigSize) == platform::RegResult::Ok;
}

}  // namespace common
