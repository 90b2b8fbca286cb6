/*
 * Parses INF text into sections of keyed lines and answers lookups on them. Parse narrows the
 * bytes and splits physical lines. It strips comments, joins '\' continuations, then either opens
 * a section or splits the line at its first unquoted '=' into a key and comma-separated fields.
 * Lookups match section names without case. Returned fields pass through Substitute, which reads
 * [Strings] at query time, so that section may appear anywhere in the file.
 */
#include "platform/inf_file.h"

#include "common/bytes.h"
#include "common/text.h"
#include "platform/files.h"

namespace platform {
namespace {

constexpr std::string_view kBlanks = " \t\r\f\v";

std::string_view Trim(std::string_view s) {
  const size_t first = s.find_first_not_of(kBlanks);
  if (first == std::string_view::npos) return {};
  // Example: for " a b\t", first is 1 and the last non-blank is 3, giving "a b"; an all-blank line
  // gives an empty view.
  return s.substr(first, s.find_last_not_of(kBlanks) - first + 1);
}

// The line without its comment: ';' outside double quotes starts it.
std::string_view StripComment(std::string_view line) {
  bool quoted = false;
  for (size_t i = 0; i < line.size(); ++i) {
    // Quote state is tracked per physical line, so a quote left open hides every later ';' on that
    // line only.
    if (line[i] == '"') quoted = !quoted;
    if (line[i] == ';' && !quoted) return line.substr(0, i);
  }
  return line;
}

// Position of `c` outside double quotes, or npos.
size_t FindUnquoted(std::string_view s, char c) {
  bool quoted = false;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '"') quoted = !quoted;
    if (s[i] == c && !quoted) return i;
  }
  return std::string_view::npos;
}

// One trimmed field with its quotes resolved.
std::string Unquote(std::string_view raw) {
  raw = Trim(raw);
  std::string out;
  bool quoted = false;
  for (size_t i = 0; i < raw.size(); ++i) {
    const char c = raw[i];
    if (c != '"') {
      out.push_back(c);
    } else if (quoted && i + 1 < raw.size() && raw[i + 1] == '"') {
      out.push_back('"');
      ++i;
    } else {
      quoted = !quoted;
    }
  }
  return out;
}

// Always returns at least one field: empty input gives one empty field, and "a,,b" gives a, empty,
// b.
std::vector<std::string> SplitFields(std::string_view values) {
  std::vector<std::string> out;
  for (;;) {
    const size_t comma = FindUnquoted(values, ',');
    out.push_back(Unquote(values.substr(0, comma)));
    if (comma == std::string_view::npos) break;
    values.remove_prefix(comma + 1);
  }
  return out;
}

// UTF-16LE (with its mark) narrowed to the low bytes; a UTF-8 mark dropped.
std::string Narrowed(std::string_view text) {
  if (text.size() >= 2 && static_cast<uint8_t>(text[0]) == 0xFF &&
      static_cast<uint8_t>(text[1]) == 0xFE) {
    common::ByteReader r(common::AsBytes(text.substr(2)));
    std::string out;
    uint16_t unit = 0;
    while (r.U16(&unit)) out.push_back(static_cast<char>(unit & 0xFF));
    return out;
  }
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  return std::string(text);
}

}  // namespace

std::optional<InfFile> InfFile::Load(const std::filesystem::path& file) {
  const std::optional<std::string> data = ReadFileBounded(file, kMaxInfFileSize);
  if (!data) return std::nullopt;
  return Parse(*data);
}

InfFile InfFile::Parse(std::string_view raw) {
  const std::string text = Narrowed(raw);
  InfFile inf;
  Section* current = nullptr;
  std::string pending;  // a line continued with '\'
  std::string_view rest = text;
  while (!rest.empty()) {
    const size_t end = rest.find('\n');
    std::string_view physical = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);

    std::string_view content = Trim(StripComment(physical));
    if (!content.empty() && content.back() == '\\') {
      pending.append(content.substr(0, content.size() - 1));
      if (!rest.empty()) continue;
      // A backslash on the last line has nothing to join, so the pending text is closed here
      // rather than lost.
      content = {};
    }
    pending.append(content);
    const std::string logical(Trim(pending));
    pending.clear();
    if (logical.empty()) continue;

    if (logical.front() == '[') {
      const size_t close = logical.find(']');
      // A header without its ']' opens no section: what follows belongs to none.
      current = nullptr;
      if (close == std::string::npos) continue;
      // Text after ']' is ignored and the name is trimmed, so "[ A ]junk" names A.
      const std::string name(Trim(std::string_view(logical).substr(1, close - 1)));
      current = inf.Find(name);
      // A repeated name reuses the first section, so its lines continue there.
      if (!current) current = &inf.sections_.emplace_back(Section{name, {}});
      continue;
    }
    // Lines before the first header, or after a header without ']', are dropped.
    if (!current) continue;
    InfLine line;
    const std::string_view view = logical;
    // Only the first unquoted '=' splits, so later '=' signs stay in the fields; the key is
    // unquoted like a field but never substituted.
    const size_t eq = FindUnquoted(view, '=');
    if (eq == std::string_view::npos) {
      line.fields = SplitFields(view);
    } else {
      line.key = Unquote(view.substr(0, eq));
      line.fields = SplitFields(view.substr(eq + 1));
    }
    current->lines.push_back(std::move(line));
  }
  return inf;
}

InfFile::Section* InfFile::Find(std::string_view name) {
  for (Section& s : sections_) {
    if (common::EqualNoCase(s.name, name)) return &s;
  }
  return nullptr;
}

const InfFile::Section* InfFile::Find(std::string_view name) const {
  for (const Section& s : sections_) {
    if (common::EqualNoCase(s.name, name)) return &s;
  }
  return nullptr;
}

std::string InfFile::Substitute(const std::string& field) const {
  // Only a whole field such as %Id% is replaced; "%%" and "a%b%" stay as written, and a result is
  // not substituted again.
  if (field.size() < 3 || field.front() != '%' || field.back() != '%') return field;
  const std::string_view key = std::string_view(field).substr(1, field.size() - 2);
  if (const Section* strings = Find("Strings")) {
    for (const InfLine& l : strings->lines) {
      // The first [Strings] line with that key wins; an unknown name leaves the field with its
      // percent signs.
      if (common::EqualNoCase(l.key, key) && !l.fields.empty()) return l.fields.front();
    }
  }
  return field;
}

std::vector<std::string> InfFile::Substituted(const std::vector<std::string>& fields) const {
  std::vector<std::string> out;
  out.reserve(fields.size());
  for (const std::string& f : fields) out.push_back(Substitute(f));
  return out;
}

std::vector<InfLine> InfFile::Lines(std::string_view section) const {
  std::vector<InfLine> out;
  if (const Section* s = Find(section)) {
    for (const InfLine& l : s->lines) out.push_back({l.key, Substituted(l.fields)});
  }
  return out;
}

std::optional<std::vector<std::string>> InfFile::FirstLineFields(std::string_view section) const {
  const Section* s = Find(section);
  if (!s || s->lines.empty()) return std::nullopt;
  return Substituted(s->lines.front().fields);
}

std::optional<std::string> InfFile::Value(std::string_view section, std::string_view key) const {
  const Section* s = Find(section);
  if (!s) return std::nullopt;
  for (const InfLine& l : s->lines) {
    if (!common::EqualNoCase(l.key, key)) continue;
    if (l.fields.empty()) return std::nullopt;
    // Stops at the first matching line, so a later line with the same key is never read.
    return Substitute(l.fields.front());
  }
  return std::nullopt;
}

std::string InfComponentId(const InfFile& inf) {
  const auto manufacturer = inf.FirstLineFields("Manufacturer");
  // The first field of [Manufacturer]'s first line, after substitution, names the models section;
  // further fields such as decorations are ignored.
  if (!manufacturer || manufacturer->empty() || manufacturer->front().empty()) return {};
  const auto model = inf.FirstLineFields(manufacturer->front());
  if (!model || model->size() < 2) return {};
  return (*model)[1];
}

std::string ReadInfComponentId(const std::filesystem::path& file) {
  const std::optional<InfFile> inf = InfFile::Load(file);
  return inf ? InfComponentId(*inf) : std::string();
}

}  // namespace platform
