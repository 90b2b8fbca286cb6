/*
 * Converts station addresses between typed, stored and display forms, parses and builds the stored
 * REG_MULTI_SZ list, and lets AccessControl keep the policy and list in the driver key and send
 * them to the driver through its channel. Add and Delete read both stored values, write the new
 * list, and send only after that write succeeds. SetPolicy works the other way round: it sends
 * first and stores the driver number only once the driver has taken the block.
 */
#include "ap/config/access_control.h"

#include <algorithm>
#include <array>

#include "adapter/ndis.h"
#include "adapter/oids.h"
#include "ap/config/profile_registry.h"
#include "common/bytes.h"

namespace ap {
namespace {

constexpr const char* kPolicyValue = "AccessControlPolicy";
constexpr const char* kListValue = "AccessControlList";
// The read limit handed to ReadText for the stored policy text.
constexpr uint32_t kPolicyValueSize = 10;
// Six address bytes as hex.
constexpr size_t kAddressDigits = 12;

// The build fails if the program's list room and the driver block's entry count drift apart.
static_assert(kMaxAccessEntries == adapter::kMaxAclEntries);

// Puts ':' before every even index after the first, so "AABBCCDDEEFF" becomes "AA:BB:CC:DD:EE:FF".
std::string WithColons(const std::string& digits) {
  std::string out;
  for (size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && i % 2 == 0) out.push_back(':');
    out.push_back(digits[i]);
  }
  return out;
}

}  // namespace

// Applying the swap twice gives back the input, and values above 2 pass through unchanged.
uint32_t SwapPolicy(uint32_t policy) {
  if (policy == 1) return 2;
  if (policy == 2) return 1;
  return policy;
}

std::optional<std::string> NormalizeStationAddress(std::string_view text) {
  common::Mac mac{};
  // Text of exactly 12 characters is taken as bare hex, and every other length goes to ParseMac;
  // both paths end in the same upper-case encoding, so "aa-bb-cc-dd-ee-ff" gives "AABBCCDDEEFF".
  if (text.size() == kAddressDigits) {
    auto bytes = common::HexDecode(text);
    if (!bytes) return std::nullopt;
    std::copy(bytes->begin(), bytes->end(), mac.begin());
  } else if (!common::ParseMac(text, &mac)) {
    return std::nullopt;
  }
  return common::HexEncode(mac, true);
}

std::vector<std::string> ParseStoredAccessList(std::span<const uint8_t> data) {
  std::vector<std::string> entries;
  std::string_view rest(reinterpret_cast<const char*>(data.data()), data.size());
  while (!rest.empty() && entries.size() < kMaxAccessEntries) {
    // With no NUL left, find returns npos and min clamps it, so a trailing unterminated item is
    // still taken whole.
    const size_t end = std::min(rest.find('\0'), rest.size());
    const std::string_view item = rest.substr(0, end);
    // Skips the item and its NUL; the min keeps the cut inside `rest` when there was no NUL.
    rest.remove_prefix(std::min(end + 1, rest.size()));
    if (item.empty()) break;  // the final NUL ends the list
    auto digits = NormalizeStationAddress(item);
    // Duplicates are compared after normalizing, so "aabbccddeeff" and "AA:BB:CC:DD:EE:FF" count
    // as one entry.
    if (!digits || std::find(entries.begin(), entries.end(), *digits) != entries.end()) continue;
    entries.push_back(*digits);
  }
  return entries;
}

// Each entry is followed by its NUL and the list by one more, so two entries give 27 bytes.
std::vector<uint8_t> EncodeAccessList(const std::vector<std::string>& entries) {
  std::vector<uint8_t> data;
  common::ByteWriter w(&data);
  for (const std::string& e : entries) {
    w.Text(e);
    w.U8(0);
  }
  w.U8(0);
  return data;
}

bool AccessControl::ReadEntries(std::vector<std::string>* entries) const {
  entries->clear();
  platform::RegKey key;
  const ReadResult opened = OpenKey(keyPath_, &key);
  // A missing key counts as an empty list and a success.
  if (opened != ReadResult::Ok) return opened == ReadResult::Missing;
  std::vector<uint8_t> buf(kAccessListSize);
  uint32_t got = static_cast<uint32_t>(buf.size());
  platform::RegResult r = platform::RegQueryValue(key, kListValue, nullptr, buf.data(), &got);
  // A list longer than its buffer holds more than 32 entries or junk; its first entries are
  // still the user's, so read it whole rather than take it as missing and overwrite it.
  if (r == platform::RegResult::MoreData && got <= kMaxStoredListSize) {
    buf.resize(got);
    // The second read uses the exact size reported by the first.
    r = platform::RegQueryValue(key, kListValue, nullptr, buf.data(), &got);
  }
  // A missing value is an empty list.
  if (r == platform::RegResult::NotFound) return true;
  if (r != platform::RegResult::Ok) return false;
  *entries = ParseStoredAccessList(std::span(buf).first(got));
  return true;
}

bool AccessControl::WriteEntries(const std::vector<std::string>& entries) const {
  platform::RegKey key;
  if (OpenKey(keyPath_, &key) != ReadResult::Ok) return false;
  // An empty list is stored as an empty string rather than a multi-string holding a lone NUL.
  if (entries.empty()) return WriteText(key, kListValue, "");
  const std::vector<uint8_t> data = EncodeAccessList(entries);
  return platform::RegSetValue(key, kListValue, platform::REG_MULTI_SZ, data.data(),
                               static_cast<uint32_t>(data.size())) == platform::RegResult::Ok;
}

bool AccessControl::ReadDriverPolicy(uint32_t* driverPolicy) const {
  std::string text;
  const ReadResult r = ReadText(keyPath_, kPolicyValue, kPolicyValueSize, &text);
  if (r == ReadResult::Failed) return false;
  long long v = 0;
  *driverPolicy = r == ReadResult::Ok && ParseDecimal(text, &v) && v >= 0 && v <= 2
                      ? static_cast<uint32_t>(v)
                      : adapter::kAclDisabled;
  return true;
}

bool AccessControl::Send(uint32_t driverPolicy, const std::vector<std::string>& entries) const {
  adapter::AccessControlBlock block;
  // Under a disabled policy or an empty list, the block goes out with its defaults.
  if (driverPolicy != adapter::kAclDisabled && !entries.empty()) {
    block.policy = driverPolicy;
    for (const std::string& e : entries) {
      auto bytes = common::HexDecode(e);
      // Entries that do not decode to exactly six bytes are left out of the block.
      if (!bytes || bytes->size() != 6) continue;
      common::Mac mac{};
      std::copy(bytes->begin(), bytes->end(), mac.begin());
      block.entries.push_back(mac);
    }
  }
  std::array<uint8_t, adapter::AccessControlBlock::kSize> buf{};
  block.Encode(buf.data());
  return channel_.Set(adapter::QV_OID_802_11_SET_ACL, buf);
}

bool AccessControl::SetPolicy(uint32_t policy) {
  if (policy > kPolicyAllow) return false;
  std::vector<std::string> entries;
  if (!ReadEntries(&entries)) return false;
  // The new driver policy is sent with the stored list before it is stored, so a refused block
  // leaves the stored policy unchanged.
  const uint32_t driverPolicy = SwapPolicy(policy);
  if (!Send(driverPolicy, entries)) return false;
  return WriteText(keyPath_, kPolicyValue, Decimal(driverPolicy));
}

bool AccessControl::GetPolicy(uint32_t* policy) const {
  uint32_t driverPolicy = 0;
  if (!ReadDriverPolicy(&driverPolicy)) return false;
  *policy = SwapPolicy(driverPolicy);
  return true;
}

bool AccessControl::GetList(std::vector<std::string>* entries) const {
  std::vector<std::string> stored;
  if (!ReadEntries(&stored)) return false;
  entries->clear();
  for (const std::string& e : stored) entries->push_back(WithColons(e));
  return true;
}

bool AccessControl::Add(std::string_view address) {
  auto digits = NormalizeStationAddress(address);
  if (!digits) return false;
  std::vector<std::string> entries;
  uint32_t driverPolicy = 0;
  if (!ReadEntries(&entries) || !ReadDriverPolicy(&driverPolicy)) return false;
  // Limit and duplicate checks run before anything is written.
  if (entries.size() >= kMaxAccessEntries) return false;
  if (std::find(entries.begin(), entries.end(), *digits) != entries.end()) return false;
  entries.push_back(*digits);
  if (!WriteEntries(entries)) return false;
  return Send(driverPolicy, entries);
}

bool AccessControl::Delete(std::string_view address) {
  auto digits = NormalizeStationAddress(address);
  if (!digits) return false;
  std::vector<std::string> entries;
  uint32_t driverPolicy = 0;
  if (!ReadEntries(&entries) || !ReadDriverPolicy(&driverPolicy)) return false;
  auto it = std::find(entries.begin(), entries.end(), *digits);
  // An unlisted address changes nothing and sends nothing.
  if (it == entries.end()) return false;
  entries.erase(it);
  if (!WriteEntries(entries)) return false;
  return Send(driverPolicy, entries);
}

}  // namespace ap
