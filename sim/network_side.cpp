#include "sim/network_side.h"

#include <fstream>
#include <map>
#include <system_error>

#include "common/bytes.h"
#include "platform/files.h"
#include "platform/machine.h"

namespace sim {
namespace {

constexpr std::string_view kBlank = " \t";

std::string_view Trim(std::string_view s) {
  const size_t first = s.find_first_not_of(kBlank);
  if (first == std::string_view::npos) return {};
  return s.substr(first, s.find_last_not_of(kBlank) - first + 1);
}

std::string Lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

// One field of an INF line: blanks around it dropped, then one pair of surrounding quotes.
std::string Field(std::string_view s) {
  s = Trim(s);
  if (s.size() >= 2 && s.front() == '"' && s.back() == '"') s = s.substr(1, s.size() - 2);
  return std::string(s);
}

struct InfLine {
  std::string key;
  std::vector<std::string> fields;  // after '=', split at commas outside quotes
};

// The line without its comment (a ';' outside quotes) and its end of line.
std::string_view Uncommented(std::string_view line) {
  bool quoted = false;
  for (size_t i = 0; i < line.size(); ++i) {
    if (line[i] == '"') quoted = !quoted;
    if (line[i] == ';' && !quoted) return line.substr(0, i);
  }
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  return line;
}

InfLine SplitLine(std::string_view line) {
  InfLine out;
  bool quoted = false;
  size_t equals = std::string_view::npos;
  for (size_t i = 0; i < line.size() && equals == std::string_view::npos; ++i) {
    if (line[i] == '"') quoted = !quoted;
    if (line[i] == '=' && !quoted) equals = i;
  }
  std::string_view rest = line;
  if (equals != std::string_view::npos) {
    out.key = Field(line.substr(0, equals));
    rest = line.substr(equals + 1);
  }
  quoted = false;
  size_t start = 0;
  for (size_t i = 0; i <= rest.size(); ++i) {
    if (i < rest.size() && rest[i] == '"') quoted = !quoted;
    if (i == rest.size() || (rest[i] == ',' && !quoted)) {
      out.fields.push_back(Field(rest.substr(start, i - start)));
      start = i + 1;
    }
  }
  return out;
}

// `leading` units, then `text` (ASCII) one unit a character, then a zero unit.
std::vector<uint8_t> Utf16Resource(std::initializer_list<uint16_t> leading, std::string_view text) {
  std::vector<uint8_t> out;
  common::ByteWriter w(&out);
  for (uint16_t unit : leading) w.U16(unit);
  for (char c : text) w.U16(static_cast<uint8_t>(c));
  w.U16(0);
  return out;
}

void WriteWhenMissing(const std::filesystem::path& path, std::string_view data) {
  std::error_code ec;
  if (std::filesystem::exists(path, ec)) return;
  std::filesystem::create_directories(path.parent_path(), ec);
  platform::WriteFileWhole(path, data);
}

constexpr const char* kProtocolInfText =
    "; The network bridge's protocol and service.\r\n"
    "[Version]\r\n"
    "Signature   = \"$Windows NT$\"\r\n"
    "Class       = NetTrans\r\n"
    "ClassGUID   = {4D36E975-E325-11CE-BFC1-08002BE10318}\r\n"
    "Provider    = %Msft%\r\n"
    "DriverVer   = 07/01/2001,5.1.2600.0\r\n"
    "\r\n"
    "[Manufacturer]\r\n"
    "%Msft% = Msft\r\n"
    "\r\n"
    "[Msft]\r\n"
    "%Bridge.DeviceDesc% = Bridge.ndi, ms_bridge\r\n"
    "\r\n"
    "[Bridge.ndi]\r\n"
    "Characteristics = 0x28\r\n"
    "AddReg          = Bridge.ndi.AddReg\r\n"
    "\r\n"
    "[Bridge.ndi.AddReg]\r\n"
    "HKR, Ndi,            Service,     0, \"Bridge\"\r\n"
    "HKR, Ndi\\Interfaces, UpperRange,  0, \"noupper\"\r\n"
    "HKR, Ndi\\Interfaces, LowerRange,  0, \"ndis5\"\r\n"
    "\r\n"
    "[Strings]\r\n"
    "Msft              = \"Microsoft\"\r\n"
    "Bridge.DeviceDesc = \"MAC Bridge\"\r\n";

constexpr const char* kMiniportInfText =
    "; The network bridge's miniport, the adapter the bridge connection stands on.\r\n"
    "[Version]\r\n"
    "Signature   = \"$Windows NT$\"\r\n"
    "Class       = Net\r\n"
    "ClassGUID   = {4D36E972-E325-11CE-BFC1-08002BE10318}\r\n"
    "Provider    = %Msft%\r\n"
    "DriverVer   = 07/01/2001,5.1.2600.0\r\n"
    "\r\n"
    "[Manufacturer]\r\n"
    "%Msft% = Msft\r\n"
    "\r\n"
    "[Msft]\r\n"
    "%BridgeMiniport.DeviceDesc% = BridgeMiniport.ndi, ms_bridgemp\r\n"
    "\r\n"
    "[BridgeMiniport.ndi]\r\n"
    "Characteristics = 0x29\r\n"
    "AddReg          = BridgeMiniport.ndi.AddReg\r\n"
    "\r\n"
    "[BridgeMiniport.ndi.AddReg]\r\n"
    "HKR, Ndi,            Service,     0, \"BridgeMP\"\r\n"
    "HKR, Ndi\\Interfaces, UpperRange,  0, \"ndis5\"\r\n"
    "HKR, Ndi\\Interfaces, LowerRange,  0, \"nolower\"\r\n"
    "\r\n"
    "[Strings]\r\n"
    "Msft                      = \"Microsoft\"\r\n"
    "BridgeMiniport.DeviceDesc = \"MAC Bridge Miniport\"\r\n";

}  // namespace

std::optional<uint32_t> ParseDottedQuad(std::string_view text) {
  uint32_t value = 0;
  size_t pos = 0;
  for (int part = 0; part < 4; ++part) {
    if (part > 0) {
      if (pos >= text.size() || text[pos] != '.') return std::nullopt;
      ++pos;
    }
    size_t digits = 0;
    uint32_t octet = 0;
    while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9' && digits < 3) {
      octet = octet * 10 + static_cast<uint32_t>(text[pos] - '0');
      ++pos;
      ++digits;
    }
    if (digits == 0 || octet > 255) return std::nullopt;
    value = value << 8 | octet;
  }
  if (pos != text.size()) return std::nullopt;
  return value;
}

std::string FormatDottedQuad(uint32_t value) {
  return std::to_string(value >> 24) + "." + std::to_string(value >> 16 & 0xFF) + "." +
         std::to_string(value >> 8 & 0xFF) + "." + std::to_string(value & 0xFF);
}

bool IsContiguousMask(uint32_t mask) {
  // Ones then zeros: the inverted mask plus one is a power of two (or zero for all ones).
  const uint32_t hostBits = ~mask;
  return mask != 0 && (hostBits & (hostBits + 1)) == 0;
}

std::optional<std::string> CheckStaticSetting(const AddressSetting& s) {
  if (!ParseDottedQuad(s.address)) return "'" + s.address + "' is not a valid IP address";
  const auto mask = ParseDottedQuad(s.mask);
  if (!mask) return "'" + s.mask + "' is not a valid subnet mask";
  if (!IsContiguousMask(*mask)) return "'" + s.mask + "' is not a contiguous subnet mask";
  if (!s.gateway.empty()) {
    if (!ParseDottedQuad(s.gateway)) return "'" + s.gateway + "' is not a valid gateway address";
    if (s.metric < 1 || s.metric > kMaxGatewayMetric) {
      return "the gateway metric must be 1 to " + std::to_string(kMaxGatewayMetric);
    }
  }
  return std::nullopt;
}

std::optional<InfDeclaration> ParseInf(std::string_view text) {
  std::map<std::string, std::vector<InfLine>> sections;  // by lower-case name
  std::vector<InfLine>* current = nullptr;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view line = Trim(Uncommented(text.substr(start, end - start)));
    start = end + 1;
    if (line.empty()) continue;
    if (line.front() == '[') {
      const size_t close = line.find(']');
      current = close == std::string_view::npos ? nullptr
                                                : &sections[Lower(Trim(line.substr(1, close - 1)))];
      continue;
    }
    if (current) current->push_back(SplitLine(line));
  }
  InfDeclaration out;
  for (const InfLine& l : sections["version"]) {
    if (Lower(l.key) == "classguid" && !l.fields.empty()) out.classGuid = l.fields.front();
  }
  if (out.classGuid.empty()) return std::nullopt;
  // Each manufacturer line names its models section, and decorated ones ("Msft, NTx86") too.
  for (const InfLine& m : sections["manufacturer"]) {
    if (m.fields.empty() || m.fields.front().empty()) continue;
    std::vector<std::string> names = {Lower(m.fields.front())};
    for (size_t i = 1; i < m.fields.size(); ++i) {
      names.push_back(Lower(m.fields.front() + "." + m.fields[i]));
    }
    for (const std::string& name : names) {
      auto it = sections.find(name);
      if (it == sections.end()) continue;
      for (const InfLine& model : it->second) {
        for (size_t i = 1; i < model.fields.size(); ++i) {
          if (!model.fields[i].empty()) out.ids.push_back(model.fields[i]);
        }
      }
    }
  }
  return out;
}

std::optional<InfDeclaration> ReadInf(const std::filesystem::path& path) {
  std::error_code ec;
  // A regular file only: a FIFO planted under the name must not hang the daemon.
  if (!std::filesystem::is_regular_file(path, ec)) return std::nullopt;
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::string text(kMaxInfBytes + 1, '\0');
  in.read(text.data(), static_cast<std::streamsize>(text.size()));
  if (in.bad() || static_cast<size_t>(in.gcount()) > kMaxInfBytes) return std::nullopt;
  text.resize(static_cast<size_t>(in.gcount()));
  return ParseInf(text);
}

std::vector<uint8_t> SharingTitleResource() {
  // A string table block: fourteen empty strings, then the title's length and its text (read
  // from the 16th unit on).
  const std::string_view title = kSharingConfirmTitle;
  return Utf16Resource(
      {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, static_cast<uint16_t>(title.size())}, title);
}

std::vector<uint8_t> ConnectionsFolderResource() {
  // The folder's name record: a kind unit and the name's length, then the name (read from the
  // 3rd unit on).
  const std::string_view name = kConnectionsFolderName;
  return Utf16Resource({1, static_cast<uint16_t>(name.size())}, name);
}

void InstallNetworkFiles() {
  const auto inf = platform::WindowsDirectory() / "inf";
  WriteWhenMissing(inf / kBridgeProtocolInf, kProtocolInfText);
  WriteWhenMissing(inf / kBridgeMiniportInf, kMiniportInfText);
  auto bytes = [](const std::vector<uint8_t>& data) {
    return std::string_view(reinterpret_cast<const char*>(data.data()), data.size());
  };
  const auto system = platform::SystemDirectory();
  const auto title = SharingTitleResource();
  const auto folder = ConnectionsFolderResource();
  WriteWhenMissing(system / "hnetcfg.dll.rsrc" / "22500", bytes(title));
  WriteWhenMissing(system / "ncpa.cpl.rsrc" / "126", bytes(folder));
}

}  // namespace sim
