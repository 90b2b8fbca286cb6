/*
 * Reads and writes Windows-style profile files. Classify alone decides what a line is, so the
 * reader (Parse, Get, Keys, Sections) and the line editor (Edit with SetKey, DeleteKey,
 * DeleteSection) agree on headers and pairs. The public functions put a bare file name into
 * WindowsDirectory() and reload the file on each call. Writes reread and rewrite the whole file
 * under a process-wide mutex, keeping its CRLF or LF endings.
 */
#include "platform/ini.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <fstream>
#include <iterator>
#include <mutex>
#include <system_error>

#include "common/text.h"
#include "platform/files.h"
#include "platform/machine.h"

namespace platform {
namespace {

// Profile files are small; a bound keeps a wrong path (a device, a huge log) from being slurped.
constexpr std::uintmax_t kMaxIniBytes = 16u << 20;

// Carriage return counts as blank, so a CRLF line trims like an LF one.
bool IsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\r';
}

std::string_view Trim(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

using common::EqualNoCase;

// Strips one matching outer pair: 'x' and "x" become x, while "x' stays as written.
std::string_view Unquote(std::string_view v) {
  if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front()) {
    return v.substr(1, v.size() - 2);
  }
  return v;
}

// What one line of a profile file is; shared by the reader and the writer so they agree.
struct Line {
  enum Kind { Other, Section, Pair } kind = Other;
  std::string_view name;  // section name or key
  std::string_view value;
};

// A ';' marks a comment only at line start, so "a=1 ; c" has the value "1 ; c". A header needs
// ']', and text after it is ignored. A line with no '=' or an empty key is Other.
Line Classify(std::string_view raw) {
  std::string_view t = Trim(raw);
  if (t.empty() || t.front() == ';') return {};
  if (t.front() == '[') {
    size_t close = t.find(']');
    if (close == std::string_view::npos) return {};
    return {Line::Section, Trim(t.substr(1, close - 1)), {}};
  }
  size_t eq = t.find('=');
  if (eq == std::string_view::npos) return {};
  std::string_view key = Trim(t.substr(0, eq));
  if (key.empty()) return {};
  return {Line::Pair, key, Unquote(Trim(t.substr(eq + 1)))};
}

// A final newline adds no empty line; each '\r' stays for Trim or the editor.
std::vector<std::string_view> SplitLines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    size_t nl = text.find('\n');
    lines.push_back(text.substr(0, nl));
    text.remove_prefix(nl == std::string_view::npos ? text.size() : nl + 1);
  }
  return lines;
}

std::filesystem::path Resolve(const std::filesystem::path& file) {
  // Any path with a folder part, even a relative one, is used as given.
  return file.has_parent_path() ? file : WindowsDirectory() / file;
}

std::optional<std::string> ReadWhole(const std::filesystem::path& file) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(file, ec)) return std::nullopt;
  std::uintmax_t size = std::filesystem::file_size(file, ec);
  if (ec || size > kMaxIniBytes) return std::nullopt;
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Checked again after reading, since the file can grow after file_size.
  if (in.bad() || text.size() > kMaxIniBytes) return std::nullopt;
  return text;
}

// Reads an optional sign and leading digits: "12abc" is 12, "abc" is 0. The magnitude saturates at
// INT_MAX + 1, so "-2147483648" is INT_MIN and longer runs clamp.
int ParseLeadingInt(std::string_view v) {
  bool negative = false;
  size_t i = 0;
  if (i < v.size() && (v[i] == '+' || v[i] == '-')) negative = v[i++] == '-';
  long long n = 0;
  for (; i < v.size() && v[i] >= '0' && v[i] <= '9'; ++i) {
    n = std::min<long long>(n * 10 + (v[i] - '0'), static_cast<long long>(INT_MAX) + 1);
  }
  if (negative) n = -n;
  return static_cast<int>(std::clamp<long long>(n, INT_MIN, INT_MAX));
}

// Needs size of at least 1 and returns the count without the NUL. Example: "hello" with size 4
// writes hel and returns 3.
uint32_t CopyValue(std::string_view text, char* buf, uint32_t size) {
  size_t n = std::min<size_t>(text.size(), size - 1);
  std::memcpy(buf, text.data(), n);
  buf[n] = '\0';
  return static_cast<uint32_t>(n);
}

// Names each NUL-terminated, then one more NUL. When cut, the last name is cut and followed by
// two NULs.
uint32_t CopyList(const std::vector<std::string>& names, char* buf, uint32_t size) {
  std::string all;
  for (const auto& name : names) {
    all += name;
    all.push_back('\0');
  }
  // Example: {ab, c} makes 5 bytes; size 6 copies all and returns 5, while size 4 writes ab, NUL,
  // NUL and returns 2.
  if (all.size() < size) {
    std::memcpy(buf, all.data(), all.size());
    buf[all.size()] = '\0';
    return static_cast<uint32_t>(all.size());
  }
  if (size < 2) {
    buf[0] = '\0';
    return 0;
  }
  std::memcpy(buf, all.data(), size - 2);
  buf[size - 2] = '\0';
  buf[size - 1] = '\0';
  return size - 2;
}

// A null default acts as empty; leading blanks stay, so "  x " becomes "  x".
std::string_view DefaultText(const char* def) {
  std::string_view d = def ? def : "";
  while (!d.empty() && (d.back() == ' ' || d.back() == '\t')) d.remove_suffix(1);
  return d;
}

bool HasLineBreak(std::string_view s) {
  return s.find_first_of("\r\n") != std::string_view::npos;
}

}  // namespace

std::optional<IniFile> IniFile::Load(const std::filesystem::path& file) {
  std::optional<std::string> text = ReadWhole(file);
  if (!text) return std::nullopt;
  return Parse(*text);
}

IniFile IniFile::Parse(std::string_view text) {
  IniFile ini;
  // Index of the section taking keys; none before the first header and inside a repeated one.
  size_t current = SIZE_MAX;
  for (std::string_view raw : SplitLines(text)) {
    Line line = Classify(raw);
    if (line.kind == Line::Section) {
      current = SIZE_MAX;
      if (line.name.empty()) continue;
      auto& list = ini.sections_;
      bool seen = std::any_of(list.begin(), list.end(),
                              [&](const Section& s) { return EqualNoCase(s.name, line.name); });
      // A repeated header leaves current unset, so only the first occurrence supplies keys.
      if (seen) continue;
      list.push_back({std::string(line.name), {}});
      current = list.size() - 1;
    } else if (line.kind == Line::Pair && current != SIZE_MAX) {
      auto& entries = ini.sections_[current].entries;
      bool seen = std::any_of(entries.begin(), entries.end(),
                              [&](const Entry& e) { return EqualNoCase(e.key, line.name); });
      // A repeated key keeps its first value.
      if (!seen) entries.push_back({std::string(line.name), std::string(line.value)});
    }
  }
  return ini;
}

std::optional<std::string> IniFile::Get(std::string_view section, std::string_view key) const {
  for (const auto& s : sections_) {
    if (!EqualNoCase(s.name, section)) continue;
    for (const auto& e : s.entries) {
      if (EqualNoCase(e.key, key)) return e.value;
    }
    return std::nullopt;
  }
  return std::nullopt;
}

int IniFile::GetInt(std::string_view section, std::string_view key, int def) const {
  std::optional<std::string> value = Get(section, key);
  // A missing or empty value gives def, but a value without leading digits gives 0.
  if (!value || value->empty()) return def;
  return ParseLeadingInt(*value);
}

std::vector<std::string> IniFile::Sections() const {
  std::vector<std::string> names;
  for (const auto& s : sections_) names.push_back(s.name);
  return names;
}

std::vector<std::string> IniFile::Keys(std::string_view section) const {
  std::vector<std::string> keys;
  for (const auto& s : sections_) {
    if (!EqualNoCase(s.name, section)) continue;
    for (const auto& e : s.entries) keys.push_back(e.key);
    break;
  }
  return keys;
}

uint32_t GetPrivateProfileString(const char* section, const char* key, const char* def, char* buf,
                                 uint32_t size, const std::filesystem::path& file) {
  if (size == 0 || !buf) return 0;
  std::optional<IniFile> ini = IniFile::Load(Resolve(file));
  // A null section lists section names, and a null key lists that section's keys. An unreadable
  // file lists nothing, written as one NUL.
  if (!section || !key) {
    std::vector<std::string> names;
    if (ini) names = section ? ini->Keys(section) : ini->Sections();
    return CopyList(names, buf, size);
  }
  std::optional<std::string> value;
  if (ini) value = ini->Get(section, key);
  // A missing file, section or key falls back to the trimmed default.
  return CopyValue(value ? std::string_view(*value) : DefaultText(def), buf, size);
}

int GetPrivateProfileInt(const char* section, const char* key, int def,
                         const std::filesystem::path& file) {
  if (!section || !key) return def;
  std::optional<IniFile> ini = IniFile::Load(Resolve(file));
  return ini ? ini->GetInt(section, key, def) : def;
}

namespace {

struct Edit {
  std::vector<std::string> lines;  // each without its '\n' (a '\r' stays)
  std::string cr;                  // "\r" when the file uses CRLF

  void Append(std::string text) { lines.push_back(std::move(text) + cr); }
  std::string Text() const {
    std::string out;
    // The last line also gets a newline, so a file without a final newline gains one.
    for (const auto& l : lines) out += l + "\n";
    return out;
  }
  // [first, end) of the first section named `name`; first == lines.size() when missing.
  std::pair<size_t, size_t> FindSection(std::string_view name, size_t from = 0) const {
    size_t first = from;
    while (first < lines.size()) {
      Line l = Classify(lines[first]);
      if (l.kind == Line::Section && EqualNoCase(l.name, name)) break;
      ++first;
    }
    // When the section is missing, both ends equal lines.size(): an empty range.
    size_t end = first + (first < lines.size() ? 1 : 0);
    while (end < lines.size() && Classify(lines[end]).kind != Line::Section) ++end;
    return {first, end};
  }
};

// Only the first section with the name is edited, matching the reader, which ignores keys under a
// repeated header.
bool SetKey(Edit& edit, std::string_view section, std::string_view key, std::string_view value) {
  auto [first, end] = edit.FindSection(section);
  if (first == edit.lines.size()) {
    // An empty file becomes "[S]" then "k=v"; otherwise a blank line separates the new section
    // unless one already ends the file.
    if (!edit.lines.empty() && !Trim(edit.lines.back()).empty()) edit.Append("");
    edit.Append("[" + std::string(section) + "]");
    edit.Append(std::string(key) + "=" + std::string(value));
    return true;
  }
  // New keys go after the last pair, before trailing comments or blanks, or right after the header
  // when the section has no pairs.
  size_t insertAt = first + 1;
  for (size_t i = first + 1; i < end; ++i) {
    Line l = Classify(edit.lines[i]);
    if (l.kind != Line::Pair) continue;
    if (EqualNoCase(l.name, key)) {
      std::string& target = edit.lines[i];
      // The line is rebuilt with the existing key spelling; indentation and other text on it are
      // lost, but a '\r' is kept.
      target =
          std::string(l.name) + "=" + std::string(value) + (target.ends_with('\r') ? "\r" : "");
      return true;
    }
    insertAt = i + 1;
  }
  edit.lines.insert(edit.lines.begin() + static_cast<ptrdiff_t>(insertAt),
                    std::string(key) + "=" + std::string(value) + edit.cr);
  return true;
}

// Removes every occurrence, so a later duplicate cannot surface in place of the deleted one.
bool DeleteKey(Edit& edit, std::string_view section, std::string_view key) {
  auto [first, end] = edit.FindSection(section);
  if (first == edit.lines.size()) return false;
  auto begin = edit.lines.begin();
  // Only the first matching section is scanned; remove_if moves kept lines forward in order.
  auto last = std::remove_if(begin + static_cast<ptrdiff_t>(first) + 1,
                             begin + static_cast<ptrdiff_t>(end), [&](const std::string& l) {
                               Line c = Classify(l);
                               return c.kind == Line::Pair && EqualNoCase(c.name, key);
                             });
  if (last == begin + static_cast<ptrdiff_t>(end)) return false;
  edit.lines.erase(last, begin + static_cast<ptrdiff_t>(end));
  return true;
}

// Removes every section with the name, each from its header to the next header.
bool DeleteSection(Edit& edit, std::string_view section) {
  bool changed = false;
  size_t from = 0;
  while (true) {
    auto [first, end] = edit.FindSection(section, from);
    if (first == edit.lines.size()) return changed;
    edit.lines.erase(edit.lines.begin() + static_cast<ptrdiff_t>(first),
                     edit.lines.begin() + static_cast<ptrdiff_t>(end));
    // Later lines shift into the erased range, so the search resumes at the same index.
    from = first;
    changed = true;
  }
}

// Serializes writers only within this process.
std::mutex g_writeMutex;

}  // namespace

bool WritePrivateProfileString(const char* section, const char* key, const char* value,
                               const std::filesystem::path& file) {
  if (!section) return false;
  std::string_view name = Trim(section);
  // A ']' would end the header early when read back, and a line break would split it.
  if (name.empty() || HasLineBreak(name) || name.find(']') != std::string_view::npos) return false;
  std::string_view keyName = key ? Trim(key) : std::string_view();
  // A key with '=' would split wrongly, and one starting with ';' or '[' would read back as a
  // comment or header.
  if (key &&
      (keyName.empty() || HasLineBreak(keyName) || keyName.find('=') != std::string_view::npos ||
       keyName.front() == ';' || keyName.front() == '[')) {
    return false;
  }
  if (value && HasLineBreak(value)) return false;

  const std::filesystem::path path = Resolve(file);
  // Read-modify-write of the whole file; one writer at a time in this process.
  std::lock_guard lock(g_writeMutex);
  std::error_code ec;
  std::string text;
  // A missing file starts empty; one that exists but cannot be read fails rather than being
  // overwritten.
  if (std::filesystem::exists(path, ec)) {
    std::optional<std::string> read = ReadWhole(path);
    if (!read) return false;
    text = std::move(*read);
  }
  Edit edit;
  for (std::string_view l : SplitLines(text)) edit.lines.emplace_back(l);
  if (!edit.lines.empty() && edit.lines.front().ends_with('\r')) edit.cr = "\r";

  bool changed = true;
  if (!key) {
    changed = DeleteSection(edit, name);
  } else if (!value) {
    changed = DeleteKey(edit, name, keyName);
  } else {
    changed = SetKey(edit, name, keyName, value);
  }
  // A delete that finds nothing succeeds without writing; a set always rewrites, even with an
  // unchanged value.
  return !changed || WriteFileWhole(path, edit.Text());
}

}  // namespace platform
