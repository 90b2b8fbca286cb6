// wlreg: query, set, delete and export the registry store of a machine root from a shell.
//
// Exit status: 0 done, 1 the store said no (missing key or value, store failure), 2 bad command
// line or a --machine folder that does not exist. The whole command line is checked before the
// store is opened, so a bad one writes nothing.
#include <cctype>
#include <charconv>
#include <cstdio>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/bytes.h"
#include "platform/cli_text.h"
#include "platform/machine.h"
#include "platform/registry.h"

namespace {

using platform::PrintableArgument;
using platform::RegKey;
using platform::RegResult;
using platform::RegRoot;

// Exit status for a store that refused or failed.
constexpr int kExitFailed = 1;
// Exit status for a bad command line or machine folder.
constexpr int kExitUsage = 2;

constexpr char kUsage[] =
    "usage: wlreg [--machine DIR] COMMAND ...\n"
    "  query KEY [NAME]              show a key's values and subkeys, or one value\n"
    "  set KEY NAME TYPE [DATA...]   store a value, creating the key when missing\n"
    "  delete KEY [NAME]             delete a value, or a key with everything below it\n"
    "  export [KEY]                  REGEDIT4 text of a key, or of every root\n"
    "  help                          this text (also --help)\n"
    "  --version                     the version\n"
    "KEY is ROOT\\path, ROOT one of HKLM, HKCU, HKCR or their long names HKEY_LOCAL_MACHINE,\n"
    "HKEY_CURRENT_USER, HKEY_CLASSES_ROOT.\n"
    "NAME @ is the unnamed value. TYPE and DATA:\n"
    "  REG_SZ TEXT, REG_EXPAND_SZ TEXT   stored with the terminating NUL\n"
    "  REG_DWORD N                       decimal or 0x hex, 32 bits\n"
    "  REG_BINARY [HEX]                  bytes as 01,02,ab or 0102ab\n"
    "  REG_MULTI_SZ [TEXT...]            one argument per string\n"
    "The machine root is DIR (an existing folder), else $TARSEL_MACHINE, else the default one.\n";

// Prints "wlreg: <message>" on standard error and returns `status`, so callers can write return
// Fail(...).
int Fail(int status, const std::string& message) {
  std::fprintf(stderr, "wlreg: %s\n", message.c_str());
  return status;
}

enum class Verb { Query, Set, Delete, Export, ExportAll };

// Filled by ParseCommand from the words after the options and read by Execute.
struct Command {
  Verb verb = Verb::Query;
  std::string keyText;  // as typed (made printable), for messages
  RegRoot root = RegRoot::LocalMachine;
  std::string path;
  // No value at all means no NAME was given (query or delete the whole key); an empty string means
  // NAME was "@".
  std::optional<std::string> valueName;  // empty: the unnamed value
  // Used only by set, as is data, which holds the exact bytes to store.
  uint32_t type = platform::REG_NONE;
  std::vector<uint8_t> data;
};

// ---- Parsing ----

bool ParseKey(const std::string& text, Command* cmd, std::string* error) {
  // Set before parsing so the error message below can quote the key.
  cmd->keyText = PrintableArgument(text);
  if (platform::ParseRegPath(text, &cmd->root, &cmd->path)) return true;
  *error = "unknown root in '" + cmd->keyText + "' (use HKLM, HKCU or HKCR)";
  return false;
}

bool ParseValueName(const std::string& text, Command* cmd, std::string* error) {
  // An overlong name is refused here, before the store is opened.
  if (text.size() > platform::kRegMaxValueNameLength) {
    *error = "value name too long";
    return false;
  }
  cmd->valueName = text == "@" ? std::string() : text;
  return true;
}

bool ParseDword(const std::string& text, std::vector<uint8_t>* data) {
  std::string_view digits = text;
  int base = 10;
  // The 0x prefix counts only with something after it; a bare "0x" stays base 10 and fails at the
  // 'x'.
  if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
    digits.remove_prefix(2);
    base = 16;
  }
  uint32_t value = 0;
  auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value, base);
  // from_chars reports values over 32 bits as out of range and stops at a sign or stray character,
  // so the end check refuses those; for example "0x1F" gives 31 and "4294967296" is refused.
  if (digits.empty() || ec != std::errc() || end != digits.data() + digits.size()) return false;
  const auto bytes = platform::RegDwordBytes(value);
  data->assign(bytes.begin(), bytes.end());
  return true;
}

// "01,02,ab" (two digits per byte, one comma between bytes), "0102ab" or "".
std::optional<std::vector<uint8_t>> ParseHex(std::string_view text) {
  // Without a comma the whole text is one digit run, so "0102ab", a single "01" and "" all go
  // straight to HexDecode.
  if (text.find(',') == std::string_view::npos) return common::HexDecode(text);
  // Every third character is a comma; the digits between them make one run.
  constexpr size_t kStride = 3;
  // k bytes written with commas take 3k - 1 characters: "01,02,ab" is 8 long and 8 % 3 == 2.
  if (text.size() % kStride != kStride - 1) return std::nullopt;
  std::string digits;
  for (size_t i = 0; i < text.size(); ++i) {
    // Positions 2, 5, 8, ... must be commas; all others are digits.
    if (i % kStride != kStride - 1) {
      digits += text[i];
    } else if (text[i] != ',') {
      return std::nullopt;
    }
  }
  return common::HexDecode(digits);
}

// Takes exactly one text and stores it with a NUL appended: "ab" becomes the 3 bytes a, b, 0.
bool TextData(const std::vector<std::string>& args, Command* cmd, std::string* error) {
  if (args.size() != 1) {
    *error = "REG_SZ and REG_EXPAND_SZ take exactly one text";
    return false;
  }
  cmd->data.assign(args[0].begin(), args[0].end());
  cmd->data.push_back(0);
  return true;
}

// Each string is stored with its NUL and one more NUL ends the list: {"a", "bc"} gives a 0 b c 0
// 0, 6 bytes; no strings gives a single 0.
bool MultiData(const std::vector<std::string>& args, Command* cmd, std::string* error) {
  cmd->data.clear();
  for (const std::string& s : args) {
    // An empty string would read as the end of the list.
    if (s.empty()) {
      *error = "REG_MULTI_SZ strings cannot be empty";
      return false;
    }
    cmd->data.insert(cmd->data.end(), s.begin(), s.end());
    cmd->data.push_back(0);
  }
  cmd->data.push_back(0);
  return true;
}

bool ParseData(const std::string& type, const std::vector<std::string>& args, Command* cmd,
               std::string* error) {
  // The type is matched in any letter case ("reg_sz" works); the error message quotes it as typed.
  std::string upper = type;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  if (upper == "REG_SZ" || upper == "REG_EXPAND_SZ") {
    cmd->type = upper == "REG_SZ" ? platform::REG_SZ : platform::REG_EXPAND_SZ;
    return TextData(args, cmd, error);
  }
  if (upper == "REG_MULTI_SZ") {
    cmd->type = platform::REG_MULTI_SZ;
    return MultiData(args, cmd, error);
  }
  if (upper == "REG_DWORD") {
    cmd->type = platform::REG_DWORD;
    if (args.size() == 1 && ParseDword(args[0], &cmd->data)) return true;
    *error = "REG_DWORD takes one number, decimal or 0x hex, of 32 bits";
    return false;
  }
  if (upper == "REG_BINARY") {
    cmd->type = platform::REG_BINARY;
    std::optional<std::vector<uint8_t>> bytes;
    // No data argument gives an empty value; more than one leaves bytes unset and so reaches the
    // error.
    if (args.size() <= 1) bytes = ParseHex(args.empty() ? "" : args[0]);
    if (bytes) {
      cmd->data = std::move(*bytes);
      return true;
    }
    *error = "REG_BINARY takes one run of hex bytes (01,02,ab or 0102ab)";
    return false;
  }
  *error = "unknown type '" + PrintableArgument(type) + "'";
  return false;
}

bool ParseCommand(const std::vector<std::string>& args, Command* cmd, std::string* error) {
  // args is never empty here: main calls this only when at least one word follows the options.
  const std::string& verb = args[0];
  // n counts the operands after the verb.
  const size_t n = args.size() - 1;
  if (verb == "query" || verb == "delete") {
    cmd->verb = verb == "query" ? Verb::Query : Verb::Delete;
    if (n < 1 || n > 2) {
      *error = verb + " takes a key and optionally a value name";
      return false;
    }
    // The value name is parsed only when given, so valueName stays unset for a whole-key query or
    // delete.
    return ParseKey(args[1], cmd, error) && (n == 1 || ParseValueName(args[2], cmd, error));
  }
  if (verb == "set") {
    cmd->verb = Verb::Set;
    if (n < 3) {
      *error = "set takes a key, a value name, a type and data";
      return false;
    }
    // n >= 3 means at least 4 words, so begin() + 4 is in range; the data list may be empty.
    std::vector<std::string> data(args.begin() + 4, args.end());
    return ParseKey(args[1], cmd, error) && ParseValueName(args[2], cmd, error) &&
           ParseData(args[3], data, cmd, error);
  }
  if (verb == "export") {
    cmd->verb = n == 0 ? Verb::ExportAll : Verb::Export;
    if (n > 1) {
      *error = "export takes at most one key";
      return false;
    }
    return n == 0 || ParseKey(args[1], cmd, error);
  }
  *error = "unknown command '" + PrintableArgument(verb) + "' (try wlreg --help)";
  return false;
}

// True for an empty path or one of only separators, which would mean the root key itself.
bool IsRootPath(const std::string& path) {
  return path.find_first_not_of('\\') == std::string::npos;
}

// ---- Showing values ----

std::string TypeName(uint32_t type) {
  // Indexed by the type number, so the order must follow the numbering from REG_NONE (0) to
  // REG_QWORD (11); other numbers show as REG_TYPE_<n>.
  static constexpr const char* kNames[] = {"REG_NONE",
                                           "REG_SZ",
                                           "REG_EXPAND_SZ",
                                           "REG_BINARY",
                                           "REG_DWORD",
                                           "REG_DWORD_BIG_ENDIAN",
                                           "REG_LINK",
                                           "REG_MULTI_SZ",
                                           "REG_RESOURCE_LIST",
                                           "REG_FULL_RESOURCE_DESCRIPTOR",
                                           "REG_RESOURCE_REQUIREMENTS_LIST",
                                           "REG_QWORD"};
  if (type < std::size(kNames)) return kNames[type];
  return "REG_TYPE_" + std::to_string(type);
}

std::string CutAtNul(const std::vector<uint8_t>& data, size_t from = 0) {
  std::string text;
  // Stops at the first NUL or the end of the data, so a string stored without its terminator still
  // shows whole.
  for (size_t i = from; i < data.size() && data[i] != 0; ++i) text += static_cast<char>(data[i]);
  return text;
}

// Shown the way reg.exe does: the strings joined by a literal \0.
std::string MultiText(const std::vector<uint8_t>& data) {
  std::string out;
  // Stops at an empty string (the double NUL) or at the end of the data; pos then skips the string
  // and its NUL. a 0 b c 0 0 shows as a\0bc.
  for (size_t pos = 0; pos < data.size() && data[pos] != 0;) {
    std::string s = CutAtNul(data, pos);
    if (!out.empty()) out += "\\0";
    out += s;
    pos += s.size() + 1;
  }
  return out;
}

std::string HexBytes(const std::vector<uint8_t>& data) {
  std::string out;
  for (size_t i = 0; i < data.size(); ++i) {
    if (i) out += ' ';
    // Each byte is encoded alone so the bytes come out separated by single spaces.
    out += common::HexEncode(std::span(data).subspan(i, 1));
  }
  return out;
}

std::string ShowData(uint32_t type, const std::vector<uint8_t>& data) {
  if (type == platform::REG_SZ || type == platform::REG_EXPAND_SZ) return CutAtNul(data);
  if (type == platform::REG_MULTI_SZ) return MultiText(data);
  // RegDwordOf gives a number only when the type and data form a 32-bit value, which shows as hex
  // and decimal: 31 gives "0x0000001f (31)".
  if (std::optional<uint32_t> v = platform::RegDwordOf(type, data)) {
    char text[32];
    std::snprintf(text, sizeof text, "0x%08x (%u)", *v, *v);
    return text;
  }
  // Every other type, or a malformed DWORD, falls back to hex bytes.
  return HexBytes(data);
}

std::string ValueLine(const std::string& name, uint32_t type, const std::vector<uint8_t>& data) {
  // Lines are indented and separated by four spaces; the unnamed value shows as (Default).
  return "    " + (name.empty() ? std::string("(Default)") : name) + "    " + TypeName(type) +
         "    " + ShowData(type, data) + "\n";
}

std::string DisplayPath(const Command& cmd) {
  std::string out = platform::RegRootName(cmd.root);
  std::string segment;
  for (size_t i = 0; i <= cmd.path.size(); ++i) {
    if (i < cmd.path.size() && cmd.path[i] != '\\') {
      segment += cmd.path[i];
    } else if (!segment.empty()) {
      out += "\\" + segment;
      segment.clear();
    }
  }
  return out;
}

// ---- Running ----

// A failing store is named with its file and the reason.
std::string StoreErrorText() {
  const std::string why = platform::RegLastStoreError();
  // Falls back to the generic text for StoreError when the store gave no reason.
  return why.empty() ? platform::RegResultText(RegResult::StoreError) : "registry store " + why;
}

int StoreFailure(RegResult r, const std::string& what) {
  // A bad name counts as a usage error (status 2); everything else the store reports is status 1.
  if (r == RegResult::InvalidArgument) return Fail(kExitUsage, "invalid name in " + what);
  if (r == RegResult::NotFound) return Fail(kExitFailed, what + " not found");
  if (r == RegResult::StoreError) return Fail(kExitFailed, what + ": " + StoreErrorText());
  return Fail(kExitFailed, what + ": " + platform::RegResultText(r));
}

int OpenKey(const Command& cmd, RegKey* key) {
  RegResult r = platform::RegOpenKey(cmd.root, cmd.path, key);
  // Returns 0 on success or the status already reported, so callers can test it in an if.
  return r == RegResult::Ok ? 0 : StoreFailure(r, "key " + cmd.keyText);
}

int QueryOne(const Command& cmd, const RegKey& key, std::string* out) {
  uint32_t type = 0;
  uint32_t size = 0;
  // The first call passes no buffer, only to learn the type and size.
  RegResult r = platform::RegQueryValue(key, *cmd.valueName, &type, nullptr, &size);
  std::vector<uint8_t> data(size);
  // The value may grow between the two reads; ask again until it fits.
  while (r == RegResult::Ok || r == RegResult::MoreData) {
    data.resize(size);
    r = platform::RegQueryValue(key, *cmd.valueName, &type, data.data(), &size);
    if (r == RegResult::Ok) break;
  }
  if (r != RegResult::Ok)
    return StoreFailure(r, "value '" + PrintableArgument(*cmd.valueName) + "'");
  // Trims to the size the last read returned, in case the value shrank.
  data.resize(size);
  *out += ValueLine(*cmd.valueName, type, data);
  return 0;
}

int QueryAll(const Command& cmd, const RegKey& key, std::string* out) {
  std::string name;
  uint32_t type = 0;
  std::vector<uint8_t> data;
  RegResult r;
  for (uint32_t i = 0; (r = platform::RegEnumValue(key, i, &name, &type, &data)) == RegResult::Ok;
       ++i) {
    *out += ValueLine(name, type, data);
  }
  // Enumeration must end with NoMoreItems; any other result is a failure.
  if (r != RegResult::NoMoreItems) return StoreFailure(r, "key " + cmd.keyText);
  std::string subkeys;
  for (uint32_t i = 0; (r = platform::RegEnumKey(key, i, &name)) == RegResult::Ok; ++i) {
    subkeys += DisplayPath(cmd) + "\\" + name + "\n";
  }
  if (r != RegResult::NoMoreItems) return StoreFailure(r, "key " + cmd.keyText);
  // Subkeys follow the values after a blank line, only when there are any.
  if (!subkeys.empty()) *out += "\n" + subkeys;
  return 0;
}

int Query(const Command& cmd) {
  RegKey key;
  if (int status = OpenKey(cmd, &key)) return status;
  // Output is collected first and printed only on success, so a failure midway writes nothing to
  // standard output.
  std::string out = DisplayPath(cmd) + "\n";
  int status = cmd.valueName ? QueryOne(cmd, key, &out) : QueryAll(cmd, key, &out);
  if (status == 0) std::fputs(out.c_str(), stdout);
  return status;
}

int Set(const Command& cmd) {
  RegKey key;
  // Creates the key and any missing parents, or opens it if it exists, before the value is
  // written.
  RegResult r = platform::RegCreateKey(cmd.root, cmd.path, &key);
  if (r != RegResult::Ok) return StoreFailure(r, "key " + cmd.keyText);
  r = platform::RegSetValue(key, *cmd.valueName, cmd.type, cmd.data.data(),
                            static_cast<uint32_t>(cmd.data.size()));
  return r == RegResult::Ok ? 0
                            : StoreFailure(r, "value '" + PrintableArgument(*cmd.valueName) + "'");
}

int Delete(const Command& cmd) {
  RegKey key;
  if (cmd.valueName) {
    if (int status = OpenKey(cmd, &key)) return status;
    RegResult r = platform::RegDeleteValue(key, *cmd.valueName);
    return r == RegResult::Ok
               ? 0
               : StoreFailure(r, "value '" + PrintableArgument(*cmd.valueName) + "'");
  }
  // Without a value name, the tree at cmd.path is deleted through its root key (empty path); main
  // has already refused a path naming the root itself.
  RegResult r = platform::RegOpenKey(cmd.root, "", &key);
  if (r == RegResult::Ok) r = platform::RegDeleteTree(key, cmd.path);
  return r == RegResult::Ok ? 0 : StoreFailure(r, "key " + cmd.keyText);
}

int Export(const Command& cmd) {
  std::string text;
  if (cmd.verb == Verb::ExportAll) {
    text = platform::RegExportAll();
    // RegExportAll gives no status, so empty text is taken as failure.
    if (text.empty()) return Fail(kExitFailed, "cannot export: " + StoreErrorText());
  } else {
    RegResult r = platform::RegExport(cmd.root, cmd.path, &text);
    if (r != RegResult::Ok) return StoreFailure(r, "key " + cmd.keyText);
  }
  // Written with fwrite so the text goes out byte for byte.
  std::fwrite(text.data(), 1, text.size(), stdout);
  return 0;
}

int Execute(const Command& cmd) {
  switch (cmd.verb) {
    case Verb::Query:
      return Query(cmd);
    case Verb::Set:
      return Set(cmd);
    case Verb::Delete:
      return Delete(cmd);
    case Verb::Export:
    case Verb::ExportAll:
      return Export(cmd);
  }
  // Reached only for a verb outside the enum.
  return kExitUsage;
}

bool IsHelp(const std::string& arg) {
  return arg == "--help" || arg == "-h" || arg == "help";
}

}  // namespace

// Options must come before the command word; the loop stops at the first word not starting with
// "-", or at help or --version.
int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  std::string machine;
  size_t first = 0;
  while (first < args.size() && args[first].starts_with("-") && !IsHelp(args[first]) &&
         args[first] != "--version") {
    if (args[first].starts_with("--machine=")) {
      // 10 is the length of "--machine="; an empty folder after it is caught just below.
      machine = args[first].substr(10);
    } else if (args[first] == "--machine" && first + 1 < args.size()) {
      machine = args[++first];
    } else if (args[first] == "--machine") {
      return Fail(kExitUsage, "--machine needs a folder");
    } else {
      return Fail(kExitUsage, "unknown option '" + PrintableArgument(args[first]) + "'");
    }
    if (machine.empty()) return Fail(kExitUsage, "--machine needs a folder");
    ++first;
  }
  if (first < args.size() && IsHelp(args[first])) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (first < args.size() && args[first] == "--version") {
    std::printf("wlreg %s\n", TARSEL_VERSION);
    return 0;
  }
  if (first == args.size()) return Fail(kExitUsage, "no command given (try wlreg --help)");
  Command cmd;
  std::string error;
  if (!ParseCommand(std::vector<std::string>(args.begin() + first, args.end()), &cmd, &error)) {
    return Fail(kExitUsage, error);
  }
  // Deleting a root key is refused before the machine root is even checked.
  if (cmd.verb == Verb::Delete && !cmd.valueName && IsRootPath(cmd.path)) {
    return Fail(kExitUsage, "refusing to delete the root key " + cmd.keyText);
  }
  // An explicit folder must already exist; without one the TARSEL_MACHINE environment variable is
  // checked instead.
  if (!machine.empty() && !platform::UseExistingMachineRoot(machine, &error)) {
    return Fail(kExitUsage, PrintableArgument(error, 4096));
  }
  if (machine.empty() && !platform::CheckEnvironmentMachineRoot(&error)) {
    return Fail(kExitUsage, error);
  }
  return Execute(cmd);
}
