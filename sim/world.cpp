#include "sim/world.h"

#include <strings.h>

#include <cstdio>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <system_error>

#include "adapter/supported_products.h"
#include "platform/fileinfo.h"
#include "platform/files.h"
#include "platform/machine.h"
#include "platform/registry.h"
#include "platform/services.h"
#include "sim/pki.h"
#include "station/connection/configuration.h"

#include <openssl/bio.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

namespace sim {
namespace {

using nlohmann::json;
using platform::RegRoot;

constexpr const char* kWiredDescription = "Gigabit Ethernet Adapter";
constexpr const char* kWiredHardwareId = "PCI\\VEN_1AF4&DEV_1000&SUBSYS_00011AF4";

struct DriverFile {
  const char* name;
  bool inDriversFolder;  // else in the system directory (the older platform's place)
  const char* role;      // "station", "ap" or "dual"
  const char* version;
  const char* description;
};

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
  if (product >= 0 && product <= 2) return "qv50.sys";
  if (product == 3 || product == 4) return "qv50usb.sys";
  if (product == 5) return "qv70.sys";
  return nullptr;
}

bool EqualNoCase(const std::string& a, const std::string& b) {
  return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
  return s;
}

std::string NumberText(int n) {
  char t[16];
  std::snprintf(t, sizeof(t), "%4.4d", n);
  return t;
}

std::filesystem::path StatePath() {
  return platform::MachineRoot() / "simulator.json";
}

BoardIdentity MakeIdentity(int number, const PlugOptions& o) {
  BoardIdentity id;
  id.number = number;
  id.product = o.product;
  if (o.product == kWiredProduct) {
    id.mac = o.mac.value_or(Mac{0x52, 0x54, 0x00, 0x12, 0x34, static_cast<uint8_t>(0x56 + number)});
    id.hardwareIds = {std::string(kWiredHardwareId) + "&REV_00", kWiredHardwareId};
    id.description = o.description.value_or(kWiredDescription);
  } else {
    const adapter::SupportedProduct* p = adapter::SupportedProducts(o.product);
    id.mac = o.mac.value_or(Mac{0x00, 0x0E, 0x2E, 0x5A, static_cast<uint8_t>(number >> 8),
                                static_cast<uint8_t>(number + 1)});
    std::string hw = p->hardwareId;
    if (hw.rfind("USB\\", 0) == 0) {
      id.hardwareIds = {hw + "&REV_0001", hw};
    } else {
      id.hardwareIds = {"PCI\\" + hw + "&REV_01", "PCI\\" + hw};
    }
    id.description = o.description.value_or(p->description);
  }
  char guid[64];
  std::snprintf(guid, sizeof(guid), "{5A2E0E00-%04X-4C00-8000-%02X%02X%02X%02X%02X%02X}",
                static_cast<unsigned>(number) & 0xFFFF, id.mac[0], id.mac[1], id.mac[2], id.mac[3],
                id.mac[4], id.mac[5]);
  id.netCfgInstanceId = guid;
  id.serviceName = guid;
  return id;
}

void PutSz(const std::string& path, const char* name, const std::string& text) {
  platform::RegPutString(RegRoot::LocalMachine, path, name, text);
}

void PutMulti(const std::string& path, const char* name, const std::vector<std::string>& items) {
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

json IdentityToJson(const BoardIdentity& id) {
  return {{"number", id.number},           {"product", id.product},
          {"mac", FormatMac(id.mac)},      {"hardwareIds", id.hardwareIds},
          {"description", id.description}, {"altDescription", id.altDescription},
          {"serviceName", id.serviceName}, {"netCfgInstanceId", id.netCfgInstanceId},
          {"present", id.present},         {"enabled", id.enabled}};
}

bool IdentityFromJson(const json& j, BoardIdentity* id) {
  if (!j.is_object()) return false;
  auto str = [&](const char* k, std::string* out) {
    auto it = j.find(k);
    if (it == j.end() || !it->is_string()) return false;
    *out = it->get<std::string>();
    return true;
  };
  auto it = j.find("number");
  auto pr = j.find("product");
  auto hw = j.find("hardwareIds");
  auto present = j.find("present");
  auto enabled = j.find("enabled");
  std::string mac;
  if (it == j.end() || !it->is_number_integer() || pr == j.end() || !pr->is_number_integer() ||
      hw == j.end() || !hw->is_array() || present == j.end() || !present->is_boolean() ||
      enabled == j.end() || !enabled->is_boolean() || !str("mac", &mac) ||
      !ParseMac(mac, &id->mac) || !str("description", &id->description) ||
      !str("altDescription", &id->altDescription) || !str("serviceName", &id->serviceName) ||
      !str("netCfgInstanceId", &id->netCfgInstanceId)) {
    return false;
  }
  id->number = it->get<int>();
  id->product = pr->get<int>();
  if (id->number < 0 || id->number > 9999 || id->product < kWiredProduct || id->product > 5) {
    return false;
  }
  id->hardwareIds.clear();
  for (const auto& h : *hw) {
    if (!h.is_string()) return false;
    id->hardwareIds.push_back(h.get<std::string>());
  }
  id->present = present->get<bool>();
  id->enabled = enabled->get<bool>();
  return true;
}

bool ProbeFromJson(const json& j, Board* board) {
  WpaProbe probe;
  auto wpa = j.find("wpa");
  auto cipher = j.find("cipher");
  if (!j.is_object() || wpa == j.end() || !wpa->is_string() ||
      !ParseWpaProbeMode(wpa->get<std::string>(), &probe.mode) || cipher == j.end() ||
      !cipher->is_number_unsigned()) {
    return false;
  }
  probe.bestCipher = cipher->get<uint32_t>();
  if (probe.bestCipher != 0 && probe.bestCipher != 4 && probe.bestCipher != 6) return false;
  board->SetProbe(probe);
  return true;
}

// The driver a board runs follows the file its service loaded when the device last started.
DriverRole RoleAtStart(const BoardIdentity& id) {
  const char* file = ServiceFile(id.product);
  if (!file) return DriverRole::None;
  auto info = platform::GetFileVersionInfo(platform::DriversDirectory() / file);
  if (!info) return DriverRole::None;
  auto it = info->strings.find("Role");
  if (it != info->strings.end() && it->second == "ap") return DriverRole::AccessPoint;
  return DriverRole::Station;
}

}  // namespace

void SeedDemoProfiles(const std::string& driverKey) {
  // HomeNet first (WPA2-PSK), then OfficeWEP (shared WEP): a first run joins by itself.
  station::Configuration config;
  station::WirelessProfile wep;
  wep.SetSsid("OfficeWEP");
  wep.authMode = 1;
  wep.cipher = 5;
  wep.privacy = 1;
  wep.keyFlag2 = 1;
  const std::string key = "Tarsel-WEP-13";
  wep.wepKeys[0].asciiFlag = 1;
  wep.wepKeys[0].keyLength = static_cast<uint32_t>(key.size());
  std::copy(key.begin(), key.end(), wep.wepKeys[0].key.begin());
  wep.wepKeys[0].textLength = static_cast<uint32_t>(key.size());
  std::copy(key.begin(), key.end(), wep.wepKeys[0].text.begin());
  config.AddOrReplaceStored(wep);
  station::WirelessProfile home;
  home.SetSsid("HomeNet");
  home.authMode = 4;
  home.cipher = 4;
  station::ApplyPskEntry(home, "linkwell-demo");
  config.AddOrReplaceStored(home);
  config.Save(driverKey);
}

void InstallDriverFiles() {
  for (const DriverFile& f : kDriverFiles) {
    auto dir = f.inDriversFolder ? platform::DriversDirectory() : platform::SystemDirectory();
    auto path = dir / f.name;
    std::error_code ec;
    if (std::filesystem::exists(path, ec)) continue;
    platform::VersionInfo info;
    info.fileVersion = *platform::FileVersion::Parse(f.version);
    info.productVersion = info.fileVersion;
    info.strings["FileDescription"] = f.description;
    info.strings["OriginalFilename"] = f.name;
    info.strings["Role"] = f.role;
    platform::WriteVersionFile(path, info);
  }
}

std::unique_ptr<World> World::CreateEmpty() {
  InstallDriverFiles();
  std::unique_ptr<World> w(new World());
  w->env_ = RadioEnvironment::Default();
  return w;
}

std::unique_ptr<World> World::Open(std::string* error) {
  std::unique_ptr<World> w(new World());
  std::error_code ec;
  if (std::filesystem::exists(StatePath(), ec)) {
    std::string why;
    if (w->Load(&why)) {
      InstallDriverFiles();
      return w;
    }
    if (error) *error = "simulator.json: " + why;
    std::filesystem::rename(StatePath(), StatePath().string() + ".bad", ec);
  }
  w = CreateEmpty();
  // A new machine gets the test PKI its 802.1X networks and certificate stores use.
  std::string pkiError;
  if (!GenerateTestPki(&pkiError) && error) *error = "test PKI: " + pkiError;
  std::string ignored;
  w->Plug({kWiredProduct, std::nullopt, std::nullopt}, &ignored);
  auto first = w->Plug({0, std::nullopt, std::nullopt}, &ignored);
  w->Plug({3, std::nullopt, std::nullopt}, &ignored);
  if (first) SeedDemoProfiles(DriverKeyPath(*first));
  platform::EnsureWirelessService();
  return w;
}

bool World::Load(std::string* error) {
  std::ifstream in(StatePath(), std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  json doc = json::parse(text.str(), nullptr, false);
  if (doc.is_discarded() || !doc.is_object()) {
    *error = "not a JSON object";
    return false;
  }
  auto boards = doc.find("boards");
  if (boards == doc.end() || !boards->is_array()) {
    *error = "\"boards\" missing";
    return false;
  }
  for (const auto& b : *boards) {
    BoardIdentity id;
    if (!IdentityFromJson(b, &id) || FindBoard(id.number)) {
      *error = "malformed board entry";
      boards_.clear();
      return false;
    }
    auto board = std::make_unique<Board>(id);
    if (auto probe = b.find("probe"); probe != b.end() && !ProbeFromJson(*probe, board.get())) {
      *error = "malformed probe of board " + std::to_string(id.number);
      boards_.clear();
      return false;
    }
    board->Start(RoleAtStart(id));
    boards_.push_back(std::move(board));
  }
  env_ = RadioEnvironment::Default();
  if (auto e = doc.find("environment"); e != doc.end()) {
    auto env = RadioEnvironment::FromJson(e->dump(), error, RadioEnvironment::Checks::FormatOnly);
    if (!env) {
      boards_.clear();
      return false;
    }
    env_ = std::move(*env);
  }
  return true;
}

void World::Save() {
  json boards = json::array();
  for (const auto& b : boards_) {
    json j = IdentityToJson(b->Identity());
    if (b->Supported()) {
      j["probe"] = {{"wpa", WpaProbeModeName(b->Probe().mode)}, {"cipher", b->Probe().bestCipher}};
    }
    boards.push_back(std::move(j));
  }
  json env = json::parse(env_.ToJson(), nullptr, false);
  json doc = {{"version", 1}, {"boards", boards}, {"environment", env}};
  platform::WriteFileWhole(StatePath(), doc.dump(2) + "\n");
}

Board* World::FindBoard(int number) {
  for (auto& b : boards_) {
    if (b->Identity().number == number) return b.get();
  }
  return nullptr;
}

// A removed or stopped device invalidates every handle open on it.
void World::DropHandles(int number) {
  std::erase_if(handles_, [number](const auto& h) { return h.second == number; });
}

Board* World::BoardOfDevice(const std::string& name) {
  for (auto& b : boards_) {
    const auto& id = b->Identity();
    if (EqualNoCase(name, "\\Device\\" + id.serviceName) || EqualNoCase(name, id.serviceName)) {
      return b.get();
    }
  }
  return nullptr;
}

void World::InstallInRegistry(const BoardIdentity& id) {
  const std::string number = NumberText(id.number);
  const std::string card = std::string(kNetworkCardsPath) + "\\" + number;
  PutSz(card, "Description", id.description);
  PutSz(card, "ServiceName", id.serviceName);

  const std::string drv = std::string(kNetClassKeyPath) + "\\" + number;
  PutSz(drv, "DriverDesc", id.description);
  PutSz(drv, "NetCfgInstanceId", id.netCfgInstanceId);
  PutSz(drv, "MatchingDeviceId", Lower(id.hardwareIds.back()));
  PutSz(drv, "ProviderName", id.product == kWiredProduct ? "Generic" : "Tarsel");
  PutSz(drv, "DriverVersion", id.product == kWiredProduct ? "1.0.0.0" : "3.2.0.118");
  PutMulti(drv + "\\Linkage", "RootDevice", {id.netCfgInstanceId});
  PutMulti(drv + "\\Linkage", "UpperBind", {"Tcpip"});
  PutMulti(drv + "\\Linkage", "Export", {"\\Device\\" + id.netCfgInstanceId});
  if (id.product == kWiredProduct) return;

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
}

std::optional<int> World::Plug(const PlugOptions& options, std::string* error) {
  if (options.product != kWiredProduct && !adapter::SupportedProducts(options.product)) {
    *error = "product must be 0 to 5 or wired";
    return std::nullopt;
  }
  std::lock_guard lock(mutex_);
  int number = 0;
  for (const auto& b : boards_) number = std::max(number, b->Identity().number + 1);
  if (number > 9999) {
    *error = "no adapter number left";
    return std::nullopt;
  }
  BoardIdentity id = MakeIdentity(number, options);
  for (const auto& b : boards_) {
    if (b->Identity().mac == id.mac) {
      *error = "a board with MAC " + FormatMac(id.mac) + " is already installed (adapter " +
               NumberText(b->Identity().number) + ")";
      return std::nullopt;
    }
  }
  InstallInRegistry(id);
  auto board = std::make_unique<Board>(id);
  board->Start(RoleAtStart(id));
  boards_.push_back(std::move(board));
  ++deviceChanges_;
  Save();
  return number;
}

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

bool World::Replug(int number, std::string* error) {
  std::lock_guard lock(mutex_);
  Board* b = FindBoard(number);
  if (!b || b->Identity().present) {
    *error = "no unplugged board with adapter number " + std::to_string(number);
    return false;
  }
  b->MutableIdentity().present = true;
  ++deviceChanges_;
  b->Start(RoleAtStart(b->Identity()));
  Save();
  return true;
}

std::vector<BoardIdentity> World::Boards() {
  std::lock_guard lock(mutex_);
  std::vector<BoardIdentity> out;
  for (const auto& b : boards_) out.push_back(b->Identity());
  return out;
}

std::optional<int> World::DefaultBoard() {
  std::lock_guard lock(mutex_);
  for (const auto& b : boards_) {
    if (b->Supported() && b->Identity().present) return b->Identity().number;
  }
  return std::nullopt;
}

uint64_t World::DeviceChanges() {
  std::lock_guard lock(mutex_);
  return deviceChanges_;
}

size_t World::OpenHandleCount() {
  std::lock_guard lock(mutex_);
  return handles_.size();
}

RadioEnvironment World::Environment() {
  std::lock_guard lock(mutex_);
  return env_;
}

void World::SetEnvironment(RadioEnvironment env) {
  std::lock_guard lock(mutex_);
  SettleAll();
  env_ = std::move(env);
  SettleAll();
  Save();
}

void World::SettleAll() {
  for (auto& b : boards_) {
    if (b->Identity().present && b->Identity().enabled) b->Settle(env_);
  }
}

bool World::SetProbe(int number, WpaProbe probe, std::string* error) {
  std::lock_guard lock(mutex_);
  Board* b = FindBoard(number);
  if (!b || !b->Supported()) {
    *error = "no supported board with adapter number " + std::to_string(number);
    return false;
  }
  if (probe.bestCipher != 0 && probe.bestCipher != 4 && probe.bestCipher != 6) {
    *error = "the best cipher must be 6, 4 or 0";
    return false;
  }
  b->SetProbe(probe);
  Save();
  return true;
}

bool World::AuthorizePort(int number, bool yes, std::string* error) {
  std::lock_guard lock(mutex_);
  Board* b = FindBoard(number);
  if (!b || !b->Identity().present || !b->Identity().enabled) {
    *error = "no plugged board with adapter number " + std::to_string(number);
    return false;
  }
  b->Settle(env_);
  if (!b->AuthorizePort(yes)) {
    *error = "board " + std::to_string(number) + " has no link";
    return false;
  }
  return true;
}

Board* World::FindByIpIndex(uint32_t index) {
  for (auto& b : boards_) {
    const auto& id = b->Identity();
    if (id.present && id.enabled && static_cast<uint32_t>(id.number) + 2 == index) {
      b->Settle(env_);
      return b.get();
    }
  }
  return nullptr;
}

std::vector<platform::IpAdapterInfo> World::IpAdapters() {
  std::lock_guard lock(mutex_);
  std::vector<platform::IpAdapterInfo> out;
  for (auto& b : boards_) {
    if (!b->Identity().present || !b->Identity().enabled) continue;
    b->Settle(env_);
    out.push_back(b->IpInfo());
  }
  return out;
}

bool World::ReleaseAddress(uint32_t index) {
  std::lock_guard lock(mutex_);
  Board* b = FindByIpIndex(index);
  return b && b->ReleaseAddress();
}

bool World::RenewAddress(uint32_t index) {
  std::lock_guard lock(mutex_);
  Board* b = FindByIpIndex(index);
  return b && b->RenewAddress();
}

uint64_t World::OpenHandle(const std::string& deviceName) {
  std::lock_guard lock(mutex_);
  Board* b = BoardOfDevice(deviceName);
  if (!b || !b->Identity().present || !b->Identity().enabled || b->TakeFailure(kOpenFailureKey)) {
    return adapter::kInvalidDriverHandle;
  }
  uint64_t h = nextHandle_++;
  handles_[h] = b->Identity().number;
  return h;
}

void World::CloseHandle(uint64_t handle) {
  std::lock_guard lock(mutex_);
  handles_.erase(handle);
}

uint32_t World::Request(uint64_t handle, uint32_t direction, uint32_t oid, uint8_t* buffer,
                        uint32_t length, uint32_t* returned) {
  std::lock_guard lock(mutex_);
  *returned = 0;
  auto it = handles_.find(handle);
  if (it == handles_.end()) return NDIS_STATUS_FAILURE;
  Board* b = FindBoard(it->second);
  if (!b || !b->Identity().present || !b->Identity().enabled) return NDIS_STATUS_ADAPTER_REMOVED;
  return b->Request(direction, oid, buffer, length, returned, env_);
}

uint32_t World::NamesByNumber(int number, adapter::NamesBlock* names) {
  std::lock_guard lock(mutex_);
  Board* b = FindBoard(number);
  if (!b) return 1;
  names->SetField(0, b->Identity().description);
  names->SetField(1, b->Identity().altDescription);
  names->SetField(2, b->Identity().serviceName);
  return 0;
}

uint32_t World::NamesByKey(const std::string& key, adapter::NamesBlock* names) {
  if (key.size() != 4 || key.find_first_not_of("0123456789") != std::string::npos) return 1;
  return NamesByNumber(std::stoi(key), names);
}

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

bool World::OpenDevicePath(const std::string& path) {
  static constexpr std::string_view kPrefix = "\\\\.\\";
  if (path.compare(0, kPrefix.size(), kPrefix) != 0) return false;
  const std::string name = path.substr(kPrefix.size());
  std::lock_guard lock(mutex_);
  for (const auto& b : boards_) {
    const auto& id = b->Identity();
    if (!id.present || !id.enabled) continue;
    bool oldName = (EqualNoCase(name, "QV50") && id.product >= 0 && id.product <= 2) ||
                   (EqualNoCase(name, "QV5U98") && (id.product == 3 || id.product == 4));
    if (oldName || EqualNoCase(name, id.netCfgInstanceId) || EqualNoCase(name, id.serviceName)) {
      return true;
    }
  }
  return false;
}

platform::DeviceChangeResult World::ChangeState(const std::string& driverKeyName,
                                                platform::DeviceStateChange change) {
  std::lock_guard lock(mutex_);
  for (auto& b : boards_) {
    auto& id = b->MutableIdentity();
    std::string name = std::string(platform::kNetClassGuid) + "\\" + NumberText(id.number);
    if (!EqualNoCase(name, driverKeyName) || !id.present) continue;
    id.enabled = change == platform::DeviceStateChange::Enable;
    if (id.enabled) {
      b->Start(RoleAtStart(id));
    } else {
      b->Stop();
      DropHandles(id.number);
    }
    ++deviceChanges_;
    Save();
    return platform::DeviceChangeResult::Done;
  }
  return platform::DeviceChangeResult::NoSuchDevice;
}

}  // namespace sim

namespace sim {
namespace {

bool IsPskNetwork(const Network& n) {
  return n.security == Security::WpaPsk || n.security == Security::Wpa2Psk;
}

uint16_t KeyVersion(const Network& n) {
  return n.cipher == Cipher::Ccmp ? 2 : 1;
}

const char* EapMethodName(uint8_t eapType) {
  switch (eapType) {
    case 4:
      return "md5";
    case 13:
      return "tls";
    case 17:
      return "leap";
    case 21:
      return "ttls";
    case 25:
      return "peap";
    default:
      return "";
  }
}

// The chain the network's authentication server presents: its certificate, then the
// intermediate CA that signed it, both as PEM. Empty when the test PKI is missing.
std::string TestServerChainPem() {
  const TestPkiFiles files = TestPkiLayout();
  std::string pem;
  for (const auto& path : {files.serverCert, files.intermediateCert}) {
    std::unique_ptr<BIO, decltype(&BIO_free)> in(BIO_new_file(path.c_str(), "rb"), BIO_free);
    if (!in) return {};
    X509* cert = PEM_read_bio_X509(in.get(), nullptr, nullptr, nullptr);
    if (!cert) {
      BIO_reset(in.get());
      cert = d2i_X509_bio(in.get(), nullptr);
    }
    if (!cert) return {};
    std::unique_ptr<BIO, decltype(&BIO_free)> out(BIO_new(BIO_s_mem()), BIO_free);
    PEM_write_bio_X509(out.get(), cert);
    X509_free(cert);
    char* data = nullptr;
    long n = BIO_get_mem_data(out.get(), &data);
    pem.append(data, static_cast<size_t>(n));
  }
  return pem;
}

std::string SerialHexMsbFirst(const std::vector<uint8_t>& lsbFirst) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string hex;
  for (auto it = lsbFirst.rbegin(); it != lsbFirst.rend(); ++it) {
    hex += kDigits[*it >> 4];
    hex += kDigits[*it & 15];
  }
  return hex;
}

}  // namespace

Board* World::SettledBoard(int number, std::string* error) {
  Board* b = FindBoard(number);
  if (!b) {
    *error = "no board " + std::to_string(number);
    return nullptr;
  }
  b->Settle(env_);
  return b;
}

bool World::HandshakeBegin(int number, std::vector<uint8_t>* message1, eapol::Addr* aa,
                           eapol::Addr* spa, std::string* error) {
  std::lock_guard lock(mutex_);
  Board* b = SettledBoard(number, error);
  if (!b) return false;
  const auto& link = b->Station().CurrentLink();
  if (!link || !IsPskNetwork(link->network)) {
    *error = "board " + std::to_string(number) + " is not associated with a WPA-PSK network";
    return false;
  }
  PendingHandshake& h = handshakes_[number];
  h = PendingHandshake{};
  h.anonce = eapol::authenticator::RandomNonce();
  h.linkGeneration = link->generation;
  eapol::Frame f;
  f.rsn = link->network.security == Security::Wpa2Psk;
  f.keyInfo = KeyVersion(link->network) | eapol::kInfoPairwise | eapol::kInfoAck;
  f.replay = 1;
  f.nonce = h.anonce;
  *message1 = eapol::Encode(f);
  *aa = link->bssid;
  *spa = b->Identity().mac;
  return true;
}

bool World::HandshakeMessage2(int number, std::span<const uint8_t> message2,
                              std::vector<uint8_t>* message3, std::string* error) {
  std::lock_guard lock(mutex_);
  Board* b = FindBoard(number);
  auto pending = handshakes_.find(number);
  if (!b || pending == handshakes_.end()) {
    *error = "no handshake under way on board " + std::to_string(number);
    return false;
  }
  b->Settle(env_);
  const auto& link = b->Station().CurrentLink();
  auto frame = eapol::Decode(message2);
  if (!link || link->generation != pending->second.linkGeneration || !frame) {
    *error = "the link or the message changed";
    return false;
  }
  // The network's own key, derived with OpenSSL from its pass phrase.
  auto pmk = eapol::authenticator::DerivePmk(link->network.passphrase, link->network.ssid);
  if (!pmk) {
    *error = "the network has no usable pass phrase";
    return false;
  }
  const bool ccmp = link->network.cipher == Cipher::Ccmp;
  PendingHandshake& h = pending->second;
  h.ptk =
      eapol::authenticator::DerivePtk(*pmk, link->bssid, b->Identity().mac, h.anonce, frame->nonce);
  if (eapol::authenticator::Mic(h.ptk, ccmp, message2) != eapol::MicOf(message2)) {
    message3->clear();
    return true;  // a wrong key: the exchange ends here
  }
  h.confirmed = true;
  eapol::Frame f3;
  f3.rsn = link->network.security == Security::Wpa2Psk;
  f3.keyInfo = KeyVersion(link->network) | eapol::kInfoPairwise | eapol::kInfoInstall |
               eapol::kInfoAck | eapol::kInfoMic | (f3.rsn ? eapol::kInfoSecure : 0);
  f3.replay = 2;
  f3.nonce = h.anonce;
  *message3 = eapol::Encode(f3);
  eapol::authenticator::Sign(h.ptk, ccmp, *message3);
  return true;
}

bool World::HandshakeMessage4(int number, std::span<const uint8_t> message4, std::string* error) {
  std::lock_guard lock(mutex_);
  Board* b = FindBoard(number);
  auto pending = handshakes_.find(number);
  if (!b || pending == handshakes_.end() || !pending->second.confirmed) {
    *error = "no confirmed handshake on board " + std::to_string(number);
    return false;
  }
  b->Settle(env_);
  const auto& link = b->Station().CurrentLink();
  if (!link || link->generation != pending->second.linkGeneration) {
    *error = "the link changed";
    return false;
  }
  const bool ccmp = link->network.cipher == Cipher::Ccmp;
  const bool good =
      eapol::authenticator::Mic(pending->second.ptk, ccmp, message4) == eapol::MicOf(message4);
  handshakes_.erase(pending);
  if (!good) {
    *error = "message 4 does not carry the right MIC";
    return false;
  }
  return b->AuthorizePort(true);
}

bool World::EapAuthenticate(int number, const EapCredentialsOffered& offered, bool* accepted,
                            std::string* serverChain, std::string* error) {
  std::lock_guard lock(mutex_);
  Board* b = SettledBoard(number, error);
  if (!b) return false;
  const auto& link = b->Station().CurrentLink();
  if (!link ||
      (link->network.security != Security::Wpa && link->network.security != Security::Wpa2)) {
    *error = "board " + std::to_string(number) + " is not associated with an 802.1X network";
    return false;
  }
  const EapCredentials& want = link->network.eap;
  const std::string method = EapMethodName(offered.eapType);
  if (method != want.method) {
    *accepted = false;
  } else if (method == "tls") {
    *accepted =
        offered.certSubject == want.certSubject &&
        (want.certSerial.empty() || SerialHexMsbFirst(offered.certSerialLsb) == want.certSerial);
  } else {
    *accepted = offered.identity == want.identity && offered.password == want.password;
  }
  *serverChain = TestServerChainPem();
  return true;
}

}  // namespace sim
