/*
 * Checks typed WEP keys and WPA pass phrases against the dialogs' rules and fills the profile's
 * key storage with the result. It also reports which ciphers the adapter's best-encryption value
 * allows, and reads back the typed text of a WEP slot. A fill fails without touching its target
 * when the input has any byte outside space..tilde.
 */
#include "station/ui/key_rules.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <vector>

#include "adapter/ndis.h"
#include "common/bytes.h"
#include "common/secret.h"

namespace station::ui {

bool PrintableAscii(std::string_view text) {
  // Works byte by byte, so each byte of a multibyte UTF-8 character fails. An empty view passes,
  // so empty keys are refused by the length rules instead.
  return std::all_of(text.begin(), text.end(), [](char c) {
    const auto u = static_cast<unsigned char>(c);
    return u >= 0x20 && u <= 0x7E;
  });
}

// Builds the slot in a local and copies it to *slot only at the end, so a refusal leaves *slot
// exactly as it was.
bool FillWepKeySlot(std::string_view typed, WepKeySlot* slot) {
  if (!PrintableAscii(typed)) return false;
  WepKeySlot filled;
  common::WipeOnExit wipeFilled(&filled, sizeof filled);
  switch (typed.size()) {
    case 5:
    case 13:
      filled.asciiFlag = 1;
      filled.keyLength = static_cast<uint32_t>(typed.size());
      std::memcpy(filled.key.data(), typed.data(), typed.size());
      break;
    case 10:
    case 26: {
      // HexDecode takes either case and refuses anything that is not a digit.
      std::optional<std::vector<uint8_t>> key = common::HexDecode(typed);
      // A non-hex digit such as "0123456G89" refuses here. Otherwise 10 digits give 5 key bytes
      // and 26 give 13.
      if (!key) return false;
      filled.asciiFlag = 0;
      filled.keyLength = static_cast<uint32_t>(key->size());
      std::copy(key->begin(), key->end(), filled.key.begin());
      common::Wipe(&*key);
      break;
    }
    default:
      return false;
  }
  // At most 26 characters, so the text always keeps its NUL within the 28 bytes.
  filled.textLength = static_cast<uint32_t>(typed.size());
  std::memcpy(filled.text.data(), typed.data(), typed.size());
  *slot = filled;
  return true;
}

bool FillPassphrase(std::string_view typed, WirelessProfile* profile) {
  if (!PrintableAscii(typed)) return false;
  // The printable check comes first, so eight UTF-8 bytes are refused even though their byte count
  // would pass the length rule.
  return ApplyPskEntry(*profile, typed);
}

bool SupportsTkip(uint32_t bestEncryption) {
  // AES values count as TKIP too: 6 and 7 give true for both calls.
  return bestEncryption == adapter::kEncTkipEnabled ||
         bestEncryption == adapter::kEncTkipKeyAbsent || SupportsAes(bestEncryption);
}

bool SupportsAes(uint32_t bestEncryption) {
  return bestEncryption == adapter::kEncAesEnabled || bestEncryption == adapter::kEncAesKeyAbsent;
}

std::string_view SlotText(const WepKeySlot& slot) {
  // For example, textLength 1000 is capped at 28 bytes, and strnlen then stops at an earlier NUL.
  const size_t limit = std::min<size_t>(slot.textLength, slot.text.size());
  const char* s = reinterpret_cast<const char*>(slot.text.data());
  return std::string_view(s, strnlen(s, limit));
}

}  // namespace station::ui
