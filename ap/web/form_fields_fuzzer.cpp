// The forms' args come from any client. The input is taken whole as the args (split, decoded),
// as one value (decoded, encoded and decoded again), as a number, a page name and an origin. Every
// result must stay inside its bounds, and a decoded value must survive encoding unchanged.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "ap/web/form_fields.h"

using namespace ap::web;

namespace {

void Check(bool ok) {
  if (!ok) __builtin_trap();
}

bool Inside(std::string_view part, std::string_view whole) {
  return part.data() >= whole.data() && part.data() + part.size() <= whole.data() + whole.size();
}

void CheckFields(std::string_view args) {
  const std::vector<RawField> raw = SplitFormFields(args);
  Check(raw.size() <= kMaxFormFields);
  // Pairs come from the end: each one lies before the one handled just before it.
  const char* limit = args.data() + args.size();
  for (const RawField& f : raw) {
    Check(Inside(f.name, args) && Inside(f.value, args));
    Check(f.name.find('&') == std::string_view::npos && f.name.find('=') == std::string_view::npos);
    Check(f.value.find('&') == std::string_view::npos);
    Check(f.value.data() + f.value.size() <= limit);
    limit = f.name.data();
  }
  const std::vector<FormField> fields = DecodeFormFields(args);
  Check(fields.size() == raw.size());
  for (size_t i = 0; i < fields.size(); ++i) {
    Check(fields[i].name == raw[i].name);
    const std::string& v = fields[i].value.str();
    Check(v.size() <= kMaxFieldValue && v.size() <= raw[i].value.size());
    Check(v.find('\0') == std::string::npos);
    Check(!fields[i].cut || v.size() == kMaxFieldValue);
  }
}

void CheckDecoding(std::string_view raw) {
  std::string decoded;
  const bool whole = DecodeFormValue(raw, &decoded);
  Check(decoded.size() <= kMaxFieldValue && decoded.size() <= raw.size());
  Check(decoded.find('\0') == std::string::npos);
  Check(whole || decoded.size() == kMaxFieldValue);
  // A decoded value comes back unchanged through the browser's encoding.
  const std::string encoded = EncodeFormValue(decoded);
  Check(encoded.size() <= 3 * decoded.size());
  std::string again;
  Check(DecodeFormValue(encoded, &again));
  Check(again == decoded);
  // A smaller room keeps a prefix of the same value.
  std::string small;
  const size_t room = std::min(raw.size() / 2, kMaxFieldValue);
  const bool smallWhole = DecodeFormValue(raw, &small, room);
  Check(small.size() <= room);
  Check(decoded.compare(0, small.size(), small) == 0);
  Check(!smallWhole || small == decoded);
  // Any bytes, encoded, decode to themselves up to the first NUL.
  const std::string bytes(raw.substr(0, std::min(raw.find('\0'), raw.size())));
  std::string plain;
  Check(DecodeFormValue(EncodeFormValue(raw), &plain, raw.size()));
  Check(plain == bytes);
}

void CheckTexts(std::string_view text) {
  for (bool negative : {false, true}) {
    if (const auto n = ParseWholeNumber(text, negative)) {
      Check(*n <= 999999999 && *n >= (negative ? -999999999 : 0));
      Check(text.size() <= 10);
    }
  }
  if (IsPlainPageName(text)) {
    Check(text.size() <= kMaxPageName && text.front() != '.');
    Check(text.find_first_of("/\\") == std::string_view::npos);
    Check(text.find("..") == std::string_view::npos);
  }
  for (const auto& origin : {ParseOriginOf(text), ParseAuthority(text, "http")}) {
    if (!origin) continue;
    Check(origin->scheme == "http" || origin->scheme == "https");
    Check(!origin->host.empty() && origin->port != 0);
    Check(std::none_of(origin->host.begin(), origin->host.end(),
                       [](char c) { return c >= 'A' && c <= 'Z'; }));
    Check(origin->host.find_first_of("@/?# ") == std::string::npos);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view in(reinterpret_cast<const char*>(data), size);
  CheckFields(in);
  CheckDecoding(in);
  CheckTexts(in);
  return 0;
}
