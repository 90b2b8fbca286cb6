// The Basic check of the administration site. The decoded "user:password" is a secret: it is
// decoded into a buffer reserved up front (growing would leave copies behind) and wiped before
// the check returns.
#include "ap/web/basic_auth.h"

#include <algorithm>
#include <cstdint>

#include "common/secret.h"

namespace ap::web {
namespace {

constexpr std::string_view kScheme = "Basic ";

// The value of a character of the standard Base64 alphabet, -1 for any other byte.
int Base64Value(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

}  // namespace

std::optional<std::string> DecodeBase64Lenient(std::string_view text, size_t maxBytes) {
  // Built in place and returned as is, so no second copy of the text is left behind.
  std::optional<std::string> result(std::in_place);
  std::string& out = *result;
  out.reserve(std::min(maxBytes, text.size() / 4 * 3 + 2));
  uint32_t group = 0;
  size_t count = 0;
  for (char c : text) {
    const int value = Base64Value(c);
    if (value < 0) continue;
    group = group << 6 | static_cast<uint32_t>(value);
    if (++count < 4) continue;
    if (out.size() + 3 > maxBytes) break;
    out.push_back(static_cast<char>(group >> 16));
    out.push_back(static_cast<char>(group >> 8));
    out.push_back(static_cast<char>(group));
    group = 0;
    count = 0;
  }
  // A trailing group of two or three characters carries one or two bytes, a single one none;
  // count is still 4 only when a whole group no longer fitted.
  const size_t tail = count == 3 ? 2 : (count == 2 ? 1 : 0);
  const bool fits = count < 4 && out.size() + tail <= maxBytes;
  if (fits && count == 2) out.push_back(static_cast<char>(group >> 4));
  if (fits && count == 3) {
    out.push_back(static_cast<char>(group >> 10));
    out.push_back(static_cast<char>(group >> 2));
  }
  common::Wipe(&group, sizeof group);
  if (!fits) {
    common::Wipe(&out);
    result.reset();
  }
  return result;
}

bool CheckBasic(std::string_view credential, std::string_view password) {
  if (password.empty()) return true;
  if (!credential.starts_with(kScheme)) return false;
  std::optional<std::string> decoded =
      DecodeBase64Lenient(credential.substr(kScheme.size()), kMaxCredentialBytes);
  if (!decoded) return false;
  const std::string_view text = *decoded;
  const size_t colon = text.find(':');
  bool ok = false;
  if (colon != std::string_view::npos) {
    // Both halves are always compared, so the time does not tell which one was wrong.
    const bool user = common::ConstantTimeEqual(text.substr(0, colon), kAdminUser);
    const bool pass = common::ConstantTimeEqual(text.substr(colon + 1), password);
    ok = user & pass;
  }
  common::Wipe(&*decoded);
  return ok;
}

}  // namespace ap::web
