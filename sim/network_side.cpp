/*
 * Supplies the fixed parts of the simulated network side: text for sharing types and address
 * sources, checks on a static address setting, the class and hardware ids an INF file declares,
 * and the files a new machine is seeded with. ParseInf and ReadInf both end in Declaration and
 * differ only in whether platform::InfFile gets text or a path. InstallNetworkFiles writes the two
 * bridge INF texts and two UTF-16 resource blobs built by Utf16Resource, each only when absent, so
 * a machine keeps files it already has. Nothing here keeps state between calls.
 */
#include "sim/network_side.h"

#include <system_error>

#include "common/bytes.h"
#include "common/ipv4.h"
#include "platform/files.h"
#include "platform/inf_file.h"
#include "platform/machine.h"

namespace sim {
namespace {

// `leading` units, then `text` (ASCII) one unit a character, then a zero unit.
std::vector<uint8_t> Utf16Resource(std::initializer_list<uint16_t> leading, std::string_view text) {
  std::vector<uint8_t> out;
  common::ByteWriter w(&out);
  for (uint16_t unit : leading) w.U16(unit);
  for (char c : text) w.U16(static_cast<uint8_t>(c));
  w.U16(0);
  return out;
}

// An existing file is never overwritten. exists() with an error_code returns false on an error, so
// a path that cannot be checked counts as missing and the write is tried. Errors from
// create_directories are ignored here.
void WriteWhenMissing(const std::filesystem::path& path, std::string_view data) {
  std::error_code ec;
  if (std::filesystem::exists(path, ec)) return;
  std::filesystem::create_directories(path.parent_path(), ec);
  platform::WriteFileWhole(path, data);
}

// CRLF-terminated INF for the bridge protocol. Its ClassGUID is what Declaration requires, and its
// [Msft] models line is what yields kBridgeProtocolId.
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

// The miniport's INF, laid out like the protocol's. Its models line yields kBridgeMiniportId, and
// its description string is the same text as kBridgeMiniportDescription.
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

const char* SharingTypeName(platform::SharingType t) {
  // Only Private maps to "private"; every other value, including an out-of-range one, reads
  // "public".
  return t == platform::SharingType::Private ? "private" : "public";
}

std::optional<platform::SharingType> ParseSharingType(std::string_view text) {
  if (text == "public") return platform::SharingType::Public;
  if (text == "private") return platform::SharingType::Private;
  return std::nullopt;
}

const char* AddressSourceName(AddressSource s) {
  switch (s) {
    case AddressSource::Default:
      return "default";
    case AddressSource::Dhcp:
      return "dhcp";
    case AddressSource::Static:
      return "static";
  }
  // Reached only by a value cast into the enum outside its three members.
  return "default";
}

std::optional<AddressSource> ParseAddressSource(std::string_view text) {
  // Matches against AddressSourceName so parsing and printing cannot drift apart. The match is
  // exact and case-sensitive.
  for (AddressSource s : {AddressSource::Default, AddressSource::Dhcp, AddressSource::Static}) {
    if (text == AddressSourceName(s)) return s;
  }
  return std::nullopt;
}

std::optional<std::string> CheckStaticSetting(const AddressSetting& s) {
  using common::ParseDottedQuad;
  if (!ParseDottedQuad(s.address)) return "'" + s.address + "' is not a valid IP address";
  const auto mask = ParseDottedQuad(s.mask);
  if (!mask) return "'" + s.mask + "' is not a valid subnet mask";
  if (!common::IsContiguousMask(*mask)) return "'" + s.mask + "' is not a contiguous subnet mask";
  if (!s.gateway.empty()) {
    if (!ParseDottedQuad(s.gateway)) return "'" + s.gateway + "' is not a valid gateway address";
    if (s.metric < 1 || s.metric > kMaxGatewayMetric) {
      return "the gateway metric must be 1 to " + std::to_string(kMaxGatewayMetric);
    }
  }
  return std::nullopt;
}

namespace {

// A missing or empty [Version] ClassGUID makes the whole file unusable, even if it declares
// models.
std::optional<InfDeclaration> Declaration(const platform::InfFile& inf) {
  InfDeclaration out;
  out.classGuid = inf.Value("Version", "ClassGUID").value_or("");
  if (out.classGuid.empty()) return std::nullopt;
  // Each manufacturer line names its models section, and decorated ones ("Msft, NTx86") too.
  for (const platform::InfLine& m : inf.Lines("Manufacturer")) {
    // A line with no section name is skipped rather than ending the scan.
    if (m.fields.empty() || m.fields.front().empty()) continue;
    std::vector<std::string> names = {m.fields.front()};
    for (size_t i = 1; i < m.fields.size(); ++i) {
      names.push_back(m.fields.front() + "." + m.fields[i]);
    }
    for (const std::string& name : names) {
      for (const platform::InfLine& model : inf.Lines(name)) {
        // Field 0 of a model line is skipped. The rest are taken as hardware ids in file order,
        // dropping empty fields and keeping duplicates.
        for (size_t i = 1; i < model.fields.size(); ++i) {
          if (!model.fields[i].empty()) out.ids.push_back(model.fields[i]);
        }
      }
    }
  }
  return out;
}

}  // namespace

std::optional<InfDeclaration> ParseInf(std::string_view text) {
  return Declaration(platform::InfFile::Parse(text));
}

std::optional<InfDeclaration> ReadInf(const std::filesystem::path& path) {
  // A file that InfFile::Load refuses gives nullopt, the same as text without a ClassGUID.
  const std::optional<platform::InfFile> inf = platform::InfFile::Load(path);
  if (!inf) return std::nullopt;
  return Declaration(*inf);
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
  // A byte view of each blob with no copy. It borrows title and folder, which stay alive until the
  // writes below finish.
  auto bytes = [](const std::vector<uint8_t>& data) {
    return std::string_view(reinterpret_cast<const char*>(data.data()), data.size());
  };
  const auto system = platform::SystemDirectory();
  const auto title = SharingTitleResource();
  const auto folder = ConnectionsFolderResource();
  // Each file is stored as <module>.rsrc/<resource name>, the layout the header gives for
  // resources the programs read.
  WriteWhenMissing(system / "hnetcfg.dll.rsrc" / "22500", bytes(title));
  WriteWhenMissing(system / "ncpa.cpl.rsrc" / "126", bytes(folder));
}

}  // namespace sim
