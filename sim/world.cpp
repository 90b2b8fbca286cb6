// World's state and its lookups: loading and saving, the boards, driver handles and requests,
// the radio environment, the WPA probe, the port and the IP helper.
#include "sim/world.h"

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <system_error>

#include "common/text.h"
#include "platform/files.h"
#include "platform/machine.h"
#include "platform/services.h"
#include "sim/pki.h"
#include "sim/world_detail.h"

namespace sim {

namespace {

using common::EqualNoCase;
using detail::LoadAtStart;
using nlohmann::json;

// Every load and save goes through this one path, <machine root>/simulator.json, so a changed
// machine root moves the whole stored machine with it.
std::filesystem::path StatePath() {
  return platform::MachineRoot() / "simulator.json";
}

// Far above what the largest machine saves (the radio environment is at most 512 KiB).
constexpr uintmax_t kMaxStateBytes = 16u << 20;

// Writes the MAC as text through FormatMac; IdentityFromJson reads it back with ParseMac, so the
// two must stay in step.
json IdentityToJson(const BoardIdentity& id) {
  return {{"number", id.number},           {"product", id.product},
          {"mac", FormatMac(id.mac)},      {"hardwareIds", id.hardwareIds},
          {"description", id.description}, {"altDescription", id.altDescription},
          {"serviceName", id.serviceName}, {"netCfgInstanceId", id.netCfgInstanceId},
          {"present", id.present},         {"enabled", id.enabled}};
}

// Every field is required and type-checked. On failure *id may already be partly written, so
// callers must discard it.
bool IdentityFromJson(const json& j, BoardIdentity* id) {
  if (!j.is_object()) return false;
  // Fills *out only when key k holds a string; a missing key or any other type counts as
  // malformed.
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
  // The short-circuit order matters: the string fields are written into *id only after the number,
  // product, hardwareIds and flag checks have passed.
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
  // Rejects a number below 0 or above kMaxAdapterNumber, and a product outside kBridgeProduct to
  // 5, even when the JSON types are right.
  if (id->number < 0 || id->number > kMaxAdapterNumber || id->product < kBridgeProduct ||
      id->product > 5) {
    return false;
  }
  // Clears first so that a reused BoardIdentity does not keep hardware IDs from an earlier read;
  // one non-string entry fails the whole board.
  id->hardwareIds.clear();
  for (const auto& h : *hw) {
    if (!h.is_string()) return false;
    id->hardwareIds.push_back(h.get<std::string>());
  }
  id->present = present->get<bool>();
  id->enabled = enabled->get<bool>();
  return true;
}

// The board keeps its own probe unless both "wpa" and "cipher" parse and the cipher passes
// ValidBestCipher; SetProbe runs only after every check.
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
  if (!ValidBestCipher(probe.bestCipher)) return false;
  board->SetProbe(probe);
  return true;
}

}  // namespace

// Installs the driver and network files, then sets the default radio environment. The world it
// returns has no boards; Open plugs them.
std::unique_ptr<World> World::CreateEmpty() {
  InstallDriverFiles();
  InstallNetworkFiles();
  std::unique_ptr<World> w(new World());
  w->env_ = RadioEnvironment::Default();
  return w;
}

std::unique_ptr<World> World::Open(std::string* error) {
  std::unique_ptr<World> w(new World());
  std::error_code ec;
  // symlink_status does not follow links, so a dangling link or a folder at the state path still
  // counts as present. Load then rejects it with "not a file", and it is never overwritten.
  const auto status = std::filesystem::symlink_status(StatePath(), ec);
  if (status.type() != std::filesystem::file_type::not_found) {
    std::string why;
    if (w->Load(&why)) {
      InstallDriverFiles();
      InstallNetworkFiles();
      return w;
    }
    // A stored machine that fails to load yields nullptr; its file stays on disk untouched.
    if (error) {
      *error = StatePath().string() + ": " + why +
               "; left as it is (move it away to start a fresh machine)";
    }
    return nullptr;
  }
  w = CreateEmpty();
  // A new machine gets the test PKI its 802.1X networks and certificate stores use.
  std::string pkiError;
  // A failed PKI only fills *error; the fresh world is still returned, so callers must check for a
  // message even on success.
  if (!GenerateTestPki(&pkiError) && error) *error = "test PKI: " + pkiError;
  std::string ignored;
  // Plug errors are ignored here. The wired board comes first, then boards with products 0 and 3.
  w->Plug({kWiredProduct, std::nullopt, std::nullopt}, &ignored);
  auto first = w->Plug({0, std::nullopt, std::nullopt}, &ignored);
  w->Plug({3, std::nullopt, std::nullopt}, &ignored);
  // Demo profiles go only under the product-0 board's driver key, and only when that plug
  // succeeded.
  if (first) SeedDemoProfiles(DriverKeyPath(*first));
  platform::EnsureWirelessService();
  return w;
}

// Takes no lock; it is called only from Open, before the world is shared. On any failure boards_
// is cleared, so no half-loaded machine survives.
bool World::Load(std::string* error) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(StatePath(), ec)) {
    *error = "not a file";
    return false;
  }
  // A size above kMaxStateBytes (16 MiB) is refused before any reading, so a huge file never
  // reaches memory.
  const uintmax_t size = std::filesystem::file_size(StatePath(), ec);
  if (ec || size > kMaxStateBytes) {
    *error = ec ? "cannot read it: " + ec.message()
                : "larger than " + std::to_string(kMaxStateBytes >> 20) + " MiB";
    return false;
  }
  std::ifstream in(StatePath(), std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  // The read counts as failed only when the stream failed without reaching end of file.
  if (!in && !in.eof()) {
    *error = "cannot read it";
    return false;
  }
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
    // FindBoard sees the boards already pushed, so a second entry with the same number is refused
    // as malformed.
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
    // Each board is started from its stored driver state while it is loaded, before the
    // environment is read.
    board->Start(LoadAtStart(id));
    boards_.push_back(std::move(board));
  }
  // The environment falls back to the default when the key is absent; it is checked for format
  // only.
  env_ = RadioEnvironment::Default();
  if (auto e = doc.find("environment"); e != doc.end()) {
    auto env = RadioEnvironment::FromJson(e->dump(), error, RadioEnvironment::Checks::FormatOnly);
    if (!env) {
      *error = "environment: " + *error;
      boards_.clear();
      return false;
    }
    env_ = std::move(*env);
  }
  // "network" is optional; when it is present, NetworkFromJson's own message is what *error holds.
  if (auto n = doc.find("network"); n != doc.end() && !NetworkFromJson(*n, error)) {
    boards_.clear();
    return false;
  }
  return true;
}

// Writes a probe only for supported boards, matching Load, where "probe" is optional. The
// environment's JSON text is parsed again so it nests as an object rather than as a string.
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
  json doc = {
      {"version", 1}, {"boards", boards}, {"environment", env}, {"network", NetworkToJson()}};
  platform::WriteFileWhole(StatePath(), doc.dump(2) + "\n");
}

// Takes no lock; callers hold mutex_ already. Returns the first board with that number, or null.
Board* World::FindBoard(int number) {
  for (auto& b : boards_) {
    if (b->Identity().number == number) return b.get();
  }
  return nullptr;
}

// A removed or stopped device invalidates every handle open on it.
void World::DropHandles(int number) {
  // Moves the dropped handle IDs into removedHandles_, so that Request can tell a removed device
  // from a handle it never issued.
  std::erase_if(handles_, [&](const auto& h) {
    if (h.second != number) return false;
    removedHandles_.insert(h.first);
    return true;
  });
}

Board* World::BoardOfDevice(const std::string& name) {
  for (auto& b : boards_) {
    const auto& id = b->Identity();
    // Matches case-insensitively either "\Device\<serviceName>" or the bare service name.
    if (EqualNoCase(name, "\\Device\\" + id.serviceName) || EqualNoCase(name, id.serviceName)) {
      return b.get();
    }
  }
  return nullptr;
}

std::vector<BoardIdentity> World::Boards() {
  std::lock_guard lock(mutex_);
  std::vector<BoardIdentity> out;
  for (const auto& b : boards_) out.push_back(b->Identity());
  return out;
}

std::optional<int> World::DefaultBoard() {
  std::lock_guard lock(mutex_);
  // Picks the first supported, present board in boards_ order; enabled is not checked here.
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

// Settles the boards once against the old environment and once against the new one, then saves,
// all under one lock.
void World::SetEnvironment(RadioEnvironment env) {
  std::lock_guard lock(mutex_);
  SettleAll();
  env_ = std::move(env);
  SettleAll();
  Save();
}

void World::SettleAll() {
  for (auto& b : boards_) {
    // Only present, enabled boards are settled. Client stations are placed after the boards,
    // because their cells depend on board state.
    if (b->Identity().present && b->Identity().enabled) b->Settle(env_);
  }
  SettleStations();
}

Board* World::CellFor(const ClientStation& station) {
  for (auto& b : boards_) {
    const auto& id = b->Identity();
    // The first present, enabled access point whose cell SSID text equals the station's SSID wins;
    // boards_ order breaks ties.
    if (!id.present || !id.enabled || b->Role() != DriverRole::AccessPoint) continue;
    const auto& cell = b->AccessPoint().Cell();
    if (cell && cell->ssid.Text() == station.ssid) return b.get();
  }
  return nullptr;
}

void World::SettleStations() {
  std::map<const Board*, std::vector<ClientStation>> joining;
  for (const ClientStation& s : env_.stations) {
    if (const Board* b = CellFor(s)) joining[b].push_back(s);
  }
  // operator[] gives an empty list to every board no station joins, so each board is settled,
  // including those whose stations all left.
  for (auto& b : boards_) b->SettleStations(joining[b.get()]);
}

std::vector<World::StationStatus> World::StationStatuses() {
  std::lock_guard lock(mutex_);
  // Settles first, so the statuses reflect the current environment rather than the last request.
  SettleAll();
  std::vector<StationStatus> out;
  for (const ClientStation& s : env_.stations) {
    StationStatus status;
    status.mac = s.mac;
    status.ssid = s.ssid;
    if (Board* cell = CellFor(s)) {
      status.refusal = cell->AccessPoint().StatusOf(s);
      status.board = cell->Identity().number;
      const AssociatedStation* a = cell->AccessPoint().FindAssociated(s.mac);
      if (auto entry = a ? StationNeighbour(*cell, *a) : std::nullopt) {
        status.address = entry->address;
      }
    } else {
      // A station with no matching cell is judged with no board, the ACL disabled and an empty
      // list.
      status.refusal = JudgeStation(s, nullptr, adapter::kAclDisabled, {});
    }
    out.push_back(std::move(status));
  }
  return out;
}

bool World::SetProbe(int number, WpaProbe probe, std::string* error) {
  std::lock_guard lock(mutex_);
  Board* b = FindBoard(number);
  if (!b || !b->Supported()) {
    *error = "no supported board with adapter number " + std::to_string(number);
    return false;
  }
  // The cipher is checked after the board, so an unknown number reports the board error first.
  if (!ValidBestCipher(probe.bestCipher)) {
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
  // Settles first so that AuthorizePort sees the current link state; without a link it fails.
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
    // The IP index is the adapter number plus 2: board 0 answers to index 2 and board 3 to index
    // 5. The matching board is settled before it is returned.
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
    // Lists present, enabled boards in boards_ order; absent or disabled boards get no entry.
    out.push_back(AddressOf(*b));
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
  // An absent or disabled board, or a true TakeFailure for kOpenFailureKey, gives
  // kInvalidDriverHandle instead of a handle.
  if (!b || !b->Identity().present || !b->Identity().enabled || b->TakeFailure(kOpenFailureKey)) {
    return adapter::kInvalidDriverHandle;
  }
  // nextHandle_ only counts up, so no handle value is issued twice in one world.
  uint64_t h = nextHandle_++;
  handles_[h] = b->Identity().number;
  return h;
}

void World::CloseHandle(uint64_t handle) {
  std::lock_guard lock(mutex_);
  // Erasing from both sets means a closed handle answers NDIS_STATUS_FAILURE afterwards, not
  // ADAPTER_REMOVED.
  handles_.erase(handle);
  removedHandles_.erase(handle);
}

uint32_t World::Request(uint64_t handle, uint32_t direction, uint32_t oid, uint8_t* buffer,
                        uint32_t length, uint32_t* returned) {
  std::lock_guard lock(mutex_);
  *returned = 0;
  auto it = handles_.find(handle);
  // A handle whose device went answers as Windows does after a surprise removal.
  if (it == handles_.end()) {
    return removedHandles_.count(handle) ? NDIS_STATUS_ADAPTER_REMOVED : NDIS_STATUS_FAILURE;
  }
  Board* b = FindBoard(it->second);
  if (!b || !b->Identity().present || !b->Identity().enabled) return NDIS_STATUS_ADAPTER_REMOVED;
  // Stations are settled before the request, so it sees the current joins, and after it, because
  // it may change an access point's cell.
  SettleStations();
  const uint32_t status = b->Request(direction, oid, buffer, length, returned, env_);
  SettleStations();
  return status;
}

uint32_t World::NamesByNumber(int number, adapter::NamesBlock* names) {
  std::lock_guard lock(mutex_);
  Board* b = FindBoard(number);
  // Returns 1 for an unknown number and 0 when the three names are set.
  if (!b) return 1;
  names->SetField(0, b->Identity().description);
  names->SetField(1, b->Identity().altDescription);
  names->SetField(2, b->Identity().serviceName);
  return 0;
}

uint32_t World::NamesByKey(const std::string& key, adapter::NamesBlock* names) {
  // Only exactly four decimal digits are accepted. For example, "0007" gives board 7, while "7" or
  // "00a7" return 1 without any lookup.
  if (key.size() != 4 || key.find_first_not_of("0123456789") != std::string::npos) return 1;
  return NamesByNumber(std::stoi(key), names);
}

}  // namespace sim
