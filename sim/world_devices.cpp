// Device installation (driver files, the registry keys a new board gets, the demo machine's
// profiles) and the device calls of the platform layer.
#include <algorithm>
#include <cstdio>
#include <limits>
#include <system_error>

#include "adapter/driver_library.h"
#include "adapter/ndis.h"
#include "adapter/supported_products.h"
#include "common/bytes.h"
#include "common/text.h"
#include "platform/fileinfo.h"
#include "platform/machine.h"
#include "platform/registry.h"
#include "sim/world.h"
#include "sim/world_detail.h"
#include "station/connection/configuration.h"

namespace sim {
namespace {

using common::EqualNoCase;
using detail::LoadAtStart;
using detail::PutMultiSz;
using platform::RegRoot;

constexpr const char* kWiredDescription = "Gigabit Ethernet Adapter";
constexpr const char* kWiredHardwareId = "PCI\\VEN_1AF4&DEV_1000&SUBSYS_00011AF4";

// Each entry is a simulated driver binary that InstallDriverFiles writes when it is missing. The
// role is stored as the file's "Role" version string, which LoadAtStart reads back to choose the
// driver a board runs.
struct DriverFile {
  const char* name;
  bool inDriversFolder;  // else in the system directory (the older platform's place)
  const char* role;      // "station", "ap" or "dual"
  const char* version;
  const char* description;
};

// ServiceFile names three of these files (qv50.sys, qv50usb.sys and qv70.sys), so only their Role
// strings decide a board's driver through LoadAtStart; the others are just written to disk here.
constexpr DriverFile kDriverFiles[] = {
    {"qv50.sys", true, "station", "3.2.0.118", "802.11g Wireless LAN station driver"},
    {"qv50usb.sys", true, "station", "3.2.0.118", "802.11g USB Wireless LAN station driver"},
    {"qv70.sys", true, "dual", "4.0.1.12", "802.11g Wireless LAN driver"},
    {"nq5kap.sys", true, "ap", "2.1.0.40", "802.11g Wireless LAN access-point driver"},
    {"nq5ksta.sys", true, "station", "3.2.0.118", "802.11g Wireless LAN station driver"},
    {"nq71ap.sys", true, "ap", "2.1.0.40", "802.11g USB Wireless LAN access-point driver"},
    {"nq71sta.sys", true, "station", "3.2.0.118", "802.11g USB Wireless LAN station driver"},
    {"qv509x.sys", false, "station", "3.0.0.77", "802.11g Wireless LAN station driver (9x)"},
    {"qv5u98.sys", false, "station", "3.0.0.77", "802.11g USB Wireless LAN station driver (9x)"},
    {"qv709x.sys", false, "dual", "4.0.0.9", "802.11g Wireless LAN driver (9x)"},
};

// The file each board's driver service loads.
const char* ServiceFile(int product) {
  // Products 0 to 2 share one file and products 3 and 4 share another. Any other product, such as
  // wired, bridge or out of range, gets nullptr, which LoadAtStart turns into DriverRole::None.
  if (product >= 0 && product <= 2) return "qv50.sys";
  if (product == 3 || product == 4) return "qv50usb.sys";
  if (product == 5) return "qv70.sys";
  return nullptr;
}

// The cast to unsigned char keeps tolower defined for bytes above 0x7F; only ASCII letters change.
std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
  return s;
}

// The number is zero-padded to four digits: 7 gives "0007". The width is a minimum, so 12345 stays
// "12345". The key names under NetworkCards and the net class key, and the driver key names that
// Devices and ChangeState compare, all come from here and must agree.
std::string NumberText(int n) {
  char t[16];
  std::snprintf(t, sizeof(t), "%4.4d", n);
  return t;
}

// Default MACs are derived from the adapter number, so two boards get different defaults while
// their numbers differ. A supplied MAC or description replaces the derived one as given.
BoardIdentity MakeIdentity(int number, const PlugOptions& o) {
  BoardIdentity id;
  id.number = number;
  id.product = o.product;
  if (o.product == kWiredProduct) {
    id.mac = o.mac.value_or(Mac{0x52, 0x54, 0x00, 0x12, 0x34, static_cast<uint8_t>(0x56 + number)});
    id.hardwareIds = {std::string(kWiredHardwareId) + "&REV_00", kWiredHardwareId};
    id.description = o.description.value_or(kWiredDescription);
  } else if (o.product == kBridgeProduct) {
    // A software device: a locally administered address, the component id as its hardware id.
    id.mac = o.mac.value_or(Mac{0x02, 0x42, 0x52, 0x44, static_cast<uint8_t>(number >> 8),
                                static_cast<uint8_t>(number)});
    id.hardwareIds = {kBridgeMiniportId};
    id.description = o.description.value_or(kBridgeMiniportDescription);
  } else {
    // This is dereferenced unchecked: Plug refuses unsupported products before calling, and
    // InstallBridgeMiniport passes kBridgeProduct, which takes the branch above.
    const adapter::SupportedProduct* p = adapter::SupportedProducts(o.product);
    // The last byte is number + 1. For example, adapter 3 gets 00-0E-2E-5A-00-04.
    id.mac = o.mac.value_or(Mac{0x00, 0x0E, 0x2E, 0x5A, static_cast<uint8_t>(number >> 8),
                                static_cast<uint8_t>(number + 1)});
    std::string hw = p->hardwareId;
    // Ids are listed most specific first. A USB id keeps its own prefix and gets "&REV_0001"; any
    // other id is prefixed "PCI\\" and gets "&REV_01". InstallInRegistry uses the last, least
    // specific one as MatchingDeviceId.
    if (hw.rfind("USB\\", 0) == 0) {
      id.hardwareIds = {hw + "&REV_0001", hw};
    } else {
      id.hardwareIds = {"PCI\\" + hw + "&REV_01", "PCI\\" + hw};
    }
    id.description = o.description.value_or(p->description);
  }
  // The second group is the adapter number in hex, limited to 16 bits (adapter 3 gives 0003), and
  // the last group is the MAC's hex encoding, so the GUID follows from number and MAC.
  char guid[64];
  std::snprintf(guid, sizeof(guid), "{5A2E0E00-%04X-4C00-8000-%s}",
                static_cast<unsigned>(number) & 0xFFFF, common::HexEncode(id.mac, true).c_str());
  id.netCfgInstanceId = guid;
  // The service name equals the instance GUID, so BoardOfPath finds the board by either.
  id.serviceName = guid;
  return id;
}

void PutSz(const std::string& path, const char* name, const std::string& text) {
  platform::RegPutString(RegRoot::LocalMachine, path, name, text);
}

}  // namespace

// Each string is followed by a NUL, and one more NUL ends the list: {"a","bc"} becomes a\0bc\0\0,
// six bytes. An empty list writes a single NUL. If the key cannot be created, nothing is written
// and nothing is reported.
void detail::PutMultiSz(const std::string& path, const char* name,
                        const std::vector<std::string>& items) {
  std::vector<uint8_t> data;
  for (const auto& s : items) {
    data.insert(data.end(), s.begin(), s.end());
    data.push_back(0);
  }
  data.push_back(0);
  platform::RegKey key;
  if (platform::RegCreateKey(RegRoot::LocalMachine, path, &key) == platform::RegResult::Ok) {
    platform::RegSetValue(key, name, platform::REG_MULTI_SZ, data.data(),
                          static_cast<uint32_t>(data.size()));
  }
}

// Only the drivers directory is consulted. A missing service file or unreadable version info gives
// None. "ap" gives AccessPoint; "dual" gives Station with the flag set; any other Role, including
// none, gives a plain Station.
DriverLoad detail::LoadAtStart(const BoardIdentity& id) {
  const char* file = ServiceFile(id.product);
  if (!file) return {DriverRole::None, false};
  auto info = platform::GetFileVersionInfo(platform::DriversDirectory() / file);
  if (!info) return {DriverRole::None, false};
  auto it = info->strings.find("Role");
  const std::string role = it != info->strings.end() ? it->second : "";
  if (role == "ap") return {DriverRole::AccessPoint, false};
  return {DriverRole::Station, role == "dual"};
}

void SeedDemoProfiles(const std::string& driverKey) {
  // HomeNet first (WPA2-PSK), then OfficeWEP (shared WEP): a first run joins by itself.
  station::Configuration config;
  station::WirelessProfile wep;
  wep.SetSsid("OfficeWEP");
  wep.authMode = adapter::kAuthShared;
  wep.cipher = station::kCipherWep104;
  wep.privacy = 1;
  wep.keyFlag2 = 1;
  const std::string key = "Tarsel-WEP-13";
  // Key 0 is marked as text, and the same characters and length go into both the key bytes and the
  // text. The arrays must hold at least the string's length.
  wep.wepKeys[0].asciiFlag = 1;
  wep.wepKeys[0].keyLength = static_cast<uint32_t>(key.size());
  std::copy(key.begin(), key.end(), wep.wepKeys[0].key.begin());
  wep.wepKeys[0].textLength = static_cast<uint32_t>(key.size());
  std::copy(key.begin(), key.end(), wep.wepKeys[0].text.begin());
  config.AddOrReplaceStored(wep);
  station::WirelessProfile home;
  home.SetSsid("HomeNet");
  home.authMode = adapter::kAuthWpaPsk;
  home.cipher = station::kCipherCcmp;
  // The PSK profile takes its pass phrase through ApplyPskEntry and is then stored after the WEP
  // one with AddOrReplaceStored.
  station::ApplyPskEntry(home, "linkwell-demo");
  config.AddOrReplaceStored(home);
  config.Save(driverKey);
}

// An existing file is never rewritten, so a file changed on disk (a different Role, for instance)
// keeps deciding what LoadAtStart returns. If the existence check itself fails, it reports false
// and the file is written.
void InstallDriverFiles() {
  for (const DriverFile& f : kDriverFiles) {
    auto dir = f.inDriversFolder ? platform::DriversDirectory() : platform::SystemDirectory();
    auto path = dir / f.name;
    std::error_code ec;
    if (std::filesystem::exists(path, ec)) continue;
    platform::VersionInfo info;
    // The dereference relies on every version in kDriverFiles parsing.
    info.fileVersion = *platform::FileVersion::Parse(f.version);
    info.productVersion = info.fileVersion;
    info.strings["FileDescription"] = f.description;
    info.strings["OriginalFilename"] = f.name;
    info.strings["Role"] = f.role;
    platform::WriteVersionFile(path, info);
  }
}

// Every board gets a NetworkCards\NNNN entry and a net class key NNNN with its driver values and
// Linkage. Products below zero stop after Linkage; the others also get the wireless service flags,
// the driver's default parameters and the Ndi parameter descriptions.
void World::InstallInRegistry(const BoardIdentity& id) {
  const std::string number = NumberText(id.number);
  const std::string card = std::string(kNetworkCardsPath) + "\\" + number;
  PutSz(card, "Description", id.description);
  PutSz(card, "ServiceName", id.serviceName);

  const std::string drv = std::string(kNetClassKeyPath) + "\\" + number;
  PutSz(drv, "DriverDesc", id.description);
  PutSz(drv, "NetCfgInstanceId", id.netCfgInstanceId);
  // The value is the lowercase form of the last hardware id that MakeIdentity built.
  PutSz(drv, "MatchingDeviceId", Lower(id.hardwareIds.back()));
  const char* provider = id.product == kWiredProduct    ? "Generic"
                         : id.product == kBridgeProduct ? "Microsoft"
                                                        : "Tarsel";
  const char* version = id.product == kWiredProduct    ? "1.0.0.0"
                        : id.product == kBridgeProduct ? "5.1.2600.0"
                                                       : "3.2.0.118";
  PutSz(drv, "ProviderName", provider);
  PutSz(drv, "DriverVersion", version);
  // RootDevice and Export name the instance GUID; UpperBind starts as kTcpipBind, and SetUpperBind
  // changes it later.
  PutMultiSz(drv + "\\Linkage", "RootDevice", {id.netCfgInstanceId});
  PutMultiSz(drv + "\\Linkage", "UpperBind", {kTcpipBind});
  PutMultiSz(drv + "\\Linkage", "Export", {"\\Device\\" + id.netCfgInstanceId});
  if (id.product < 0) return;

  // The vendor's set-up leaves the board to its own utility rather than to the operating
  // system's wireless service (bit 0x8000 of ControlFlags clear).
  const std::string wzc =
      "SOFTWARE\\Microsoft\\WZCSVC\\Parameters\\Interfaces\\" + id.netCfgInstanceId;
  platform::RegPutDword(RegRoot::LocalMachine, wzc, "ControlFlags", 0x07910002);

  // The parameters the driver's installation file gives a new board.
  static constexpr std::pair<const char*, const char*> kDefaults[] = {
      {"CountryRegion", "0"}, {"Channel", "6"},      {"TransRate", "0"},
      {"FragThresh", "2346"}, {"RTSThresh", "2347"}, {"PreambleType", "0"},
      {"PSMode", "0"},        {"WirelessMode", "0"}, {"AdhocOfdm", "0"},
  };
  // The defaults are written as strings, not DWORDs, directly under the driver key.
  for (const auto& [name, value] : kDefaults) PutSz(drv, name, value);
  const std::string params = drv + "\\Ndi\\params";
  PutSz(params + "\\CountryRegion", "", "0");
  PutSz(params + "\\CountryRegion", "ParamDesc", "Country Region");
  PutSz(params + "\\CountryRegion", "type", "enum");
  PutSz(params + "\\AdhocOfdm", "", "0");
  PutSz(params + "\\AdhocOfdm", "ParamDesc", "Ad hoc OFDM");
  PutSz(params + "\\AdhocOfdm", "type", "enum");
  PutSz(params + "\\AdhocOfdm\\enum", "0", "Off");
  PutSz(params + "\\AdhocOfdm\\enum", "1", "On");
  // The channel parameter as the installation file lists it for the first region (1 to 11);
  // the access-point program rebuilds the list for the board's region.
  PutSz(params + "\\Channel", "ParamDesc", "Channel");
  PutSz(params + "\\Channel", "type", "enum");
  PutSz(params + "\\Channel", "default", "6");
  // The value names are "1" to "11" and the texts are two-digit: channel 6 is stored as name "6",
  // text "06".
  for (int channel = 1; channel <= 11; ++channel) {
    char value[8];
    std::snprintf(value, sizeof(value), "%02d", channel);
    PutSz(params + "\\Channel\\enum", std::to_string(channel).c_str(), value);
  }
}

// The product is checked before taking the lock. The MAC must differ from every installed board's,
// plugged or not, since unplugged boards stay in boards_. *error must be non-null, as it is
// written on each refusal.
std::optional<int> World::Plug(const PlugOptions& options, std::string* error) {
  if (options.product != kWiredProduct && !adapter::SupportedProducts(options.product)) {
    *error = "product must be 0 to 5 or wired";
    return std::nullopt;
  }
  std::lock_guard lock(mutex_);
  const std::optional<int> number = FreeAdapterNumber();
  if (!number) {
    *error = "no adapter number left";
    return std::nullopt;
  }
  BoardIdentity id = MakeIdentity(*number, options);
  for (const auto& b : boards_) {
    if (b->Identity().mac == id.mac) {
      *error = "a board with MAC " + FormatMac(id.mac) + " is already installed (adapter " +
               NumberText(b->Identity().number) + ")";
      return std::nullopt;
    }
  }
  AddBoard(id);
  return number;
}

// Gaps are never reused: boards 0, 1 and 4 give 5, and no boards give 0. Unplugged boards still
// count because they stay installed.
std::optional<int> World::FreeAdapterNumber() const {
  int number = 0;
  for (const auto& b : boards_) number = std::max(number, b->Identity().number + 1);
  if (number > kMaxAdapterNumber) return std::nullopt;
  return number;
}

// The caller holds the world's lock. The registry keys are written first, then the driver is
// chosen from the service file's Role, the board is appended, the device change is counted and the
// state is saved.
void World::AddBoard(const BoardIdentity& id) {
  InstallInRegistry(id);
  auto board = std::make_unique<Board>(id);
  board->Start(LoadAtStart(id));
  boards_.push_back(std::move(board));
  ++deviceChanges_;
  Save();
}

// This is idempotent: an existing bridge board answers true without a new adapter number.
// Otherwise the bridge product gets the default MAC and description.
bool World::InstallBridgeMiniport() {
  if (BridgeBoard()) return true;
  const std::optional<int> number = FreeAdapterNumber();
  if (!number) return false;
  AddBoard(MakeIdentity(*number, {kBridgeProduct, std::nullopt, std::nullopt}));
  return true;
}

// The board stays in boards_, keeping its number and keys, and its enabled flag is untouched. Its
// driver stops and its open handles are dropped.
bool World::Unplug(int number, std::string* error) {
  std::lock_guard lock(mutex_);
  Board* b = FindBoard(number);
  if (!b || !b->Identity().present) {
    *error = "no plugged board with adapter number " + std::to_string(number);
    return false;
  }
  b->MutableIdentity().present = false;
  b->Stop();
  DropHandles(number);
  ++deviceChanges_;
  Save();
  return true;
}

// The driver is reloaded from the service file's current Role, so a file changed while unplugged
// takes effect now.
bool World::Replug(int number, std::string* error) {
  std::lock_guard lock(mutex_);
  Board* b = FindBoard(number);
  if (!b || b->Identity().present) {
    *error = "no unplugged board with adapter number " + std::to_string(number);
    return false;
  }
  b->MutableIdentity().present = true;
  ++deviceChanges_;
  b->Start(LoadAtStart(b->Identity()));
  Save();
  return true;
}

// Every installed board is listed, unplugged ones with present false. driverKeyName has the same
// form ChangeState compares against.
std::vector<platform::DeviceRecord> World::Devices() {
  std::lock_guard lock(mutex_);
  std::vector<platform::DeviceRecord> out;
  for (const auto& b : boards_) {
    const auto& id = b->Identity();
    platform::DeviceRecord d;
    d.hardwareIds = id.hardwareIds;
    d.driverKeyName = std::string(platform::kNetClassGuid) + "\\" + NumberText(id.number);
    d.classGuid = platform::kNetClassGuid;
    d.description = id.description;
    d.present = id.present;
    out.push_back(std::move(d));
  }
  return out;
}

Board* World::BoardOfPath(const std::string& path) {
  static constexpr std::string_view kPrefix = "\\\\.\\";
  if (path.compare(0, kPrefix.size(), kPrefix) != 0) return nullptr;
  const std::string name = path.substr(kPrefix.size());
  for (const auto& b : boards_) {
    const auto& id = b->Identity();
    if (!id.present || !id.enabled) continue;
    bool oldName = (EqualNoCase(name, "QV50") && id.product >= 0 && id.product <= 2) ||
                   (EqualNoCase(name, "QV5U98") && (id.product == 3 || id.product == 4));
    if (oldName || EqualNoCase(name, id.netCfgInstanceId) || EqualNoCase(name, id.serviceName)) {
      return b.get();
    }
  }
  return nullptr;
}

bool World::OpenDevicePath(const std::string& path) {
  std::lock_guard lock(mutex_);
  return BoardOfPath(path) != nullptr;
}

bool World::DeviceIoControl(const std::string& path, uint32_t code, std::span<const uint8_t> in,
                            std::span<uint8_t> out, uint32_t* returned) {
  *returned = 0;
  // U32At yields nothing when `in` has fewer than four bytes. The output size must fit the
  // driver's 32-bit length.
  const auto word = common::U32At(in, 0);
  if (code != platform::kIoctlNdisQueryGlobalStats || !word ||
      out.size() > std::numeric_limits<uint32_t>::max()) {
    return false;
  }
  const bool set = (*word & platform::kIoctlSetBit) != 0;
  // The private codes carry bit 23 themselves (query 0x0D71xxxx, set 0x0DF1xxxx).
  const bool isPrivate = (*word & ~platform::kIoctlSetBit & 0xFFFF0000u) == 0x0D710000u;
  const uint32_t oid = isPrivate ? *word : *word & ~platform::kIoctlSetBit;
  std::lock_guard lock(mutex_);
  Board* b = BoardOfPath(path);
  if (!b) return false;
  // The link is settled so that the request sees the current environment. Stations are settled
  // again afterwards because the request may change a soft access point's cell.
  b->Settle(env_);
  SettleStations();
  // A set also takes its bytes from `out`; `in` only supplies the OID. An empty `out` passes a
  // null buffer with length 0.
  const uint32_t status = b->Request(
      set ? adapter::kDirSet : adapter::kDirQuery, oid, out.empty() ? nullptr : out.data(),
      static_cast<uint32_t>(out.size()), returned, env_, RequestChannel::Ioctl);
  SettleStations();
  return status == NDIS_STATUS_SUCCESS;
}

// Only present boards whose driver key name matches, ignoring case, are considered. An injected
// failure is consumed and logged and leaves the board as it was. Enable restarts the driver even
// on an enabled board; disable stops it and drops its handles.
platform::DeviceChangeResult World::ChangeState(const std::string& driverKeyName,
                                                platform::DeviceStateChange change) {
  std::lock_guard lock(mutex_);
  for (auto& b : boards_) {
    auto& id = b->MutableIdentity();
    std::string name = std::string(platform::kNetClassGuid) + "\\" + NumberText(id.number);
    if (!EqualNoCase(name, driverKeyName) || !id.present) continue;
    if (b->TakeFailure(kRestartFailureKey)) {
      b->LogRestart(change, true);
      return platform::DeviceChangeResult::Failed;
    }
    b->LogRestart(change, false);
    id.enabled = change == platform::DeviceStateChange::Enable;
    if (id.enabled) {
      b->Start(LoadAtStart(id));
    } else {
      b->Stop();
      DropHandles(id.number);
    }
    SettleStations();
    ++deviceChanges_;
    Save();
    return platform::DeviceChangeResult::Done;
  }
  return platform::DeviceChangeResult::NoSuchDevice;
}

}  // namespace sim
