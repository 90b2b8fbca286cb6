// World's network side: the connections, connection sharing, the network configuration write
// lock, the bridge (its components and members) and the adapters' addresses.
#include <algorithm>
#include <nlohmann/json.hpp>

#include "common/ipv4.h"
#include "common/text.h"
#include "sim/world.h"
#include "sim/world_detail.h"

namespace sim {
namespace {

using common::EqualNoCase;
using nlohmann::json;

// Written into the address, mask and gateway fields whenever an adapter is shown with no address.
constexpr const char* kNoAddress = "0.0.0.0";
// A station's address is this host number plus its association id.
constexpr uint32_t kStationHostBase = 100;
// Put into dhcpServer whenever the address does not come from DHCP: static settings, cleared
// bridge members and the private sharing side.
constexpr const char* kNoDhcpServer = "255.255.255.255";

// The first of a kind keeps the bare name and later ones get the separator and ordinal. Ordinal 1
// gives "X", and 3 with " #" gives "X #3". Ordinals of 0 or below also keep the base name.
std::string Numbered(const std::string& base, int ordinal, const char* separator) {
  return ordinal > 1 ? base + separator + std::to_string(ordinal) : base;
}

// Every product other than the wired and bridge ones takes the wireless connection name.
const char* ConnectionBaseName(int product) {
  if (product == kWiredProduct) return kWiredConnectionName;
  if (product == kBridgeProduct) return kBridgeConnectionName;
  return kWirelessConnectionName;
}

// Overwrites only the address, mask, gateway and DHCP server. The index and DHCP flag keep their
// values.
void ClearAddress(platform::IpAdapterInfo* info) {
  info->ipAddresses = {kNoAddress};
  info->ipMask = kNoAddress;
  info->gateway = kNoAddress;
  info->dhcpServer = kNoDhcpServer;
}

}  // namespace

// --- Connections ---

std::vector<World::ConnectionEntry> World::ConnectionList() {
  // Names and instance numbers count every installed adapter, plugged or not, so a connection
  // keeps its name while another adapter is away.
  std::map<int, int> kinds;                 // product < 0 by itself, the boards together
  // Both maps hold running counts that are taken as each board is met, so the numbering follows
  // the order of boards_.
  std::map<std::string, int> descriptions;  // instances of one description
  std::vector<ConnectionEntry> out;
  for (auto& b : boards_) {
    const BoardIdentity& id = b->Identity();
    // std::min puts every product of zero or above under key 0, so those boards are numbered
    // together while each negative product counts on its own.
    const int ordinal = ++kinds[std::min(id.product, 0)];
    const int instance = ++descriptions[id.description];
    if (!id.present) continue;
    ConnectionEntry e;
    e.board = b.get();
    platform::NetConnection& c = e.connection;
    c.guid = id.netCfgInstanceId;
    // Two boards with the same description become "D" and "D #2".
    c.deviceName = Numbered(id.description, instance, " #");
    c.name = Numbered(ConnectionBaseName(id.product), ordinal, " ");
    c.characteristics = kNccfAllUsers | kNccfAllowRename;
    if (IsMember(id.number)) c.characteristics |= kNccfBridged;
    // Public is tested first, and only the public side gets the shared characteristic.
    // EnableSharing keeps the two sides on different boards.
    if (publicShare_ == id.number) {
      c.sharingEnabled = true;
      c.sharingType = platform::SharingType::Public;
      c.characteristics |= kNccfShared;
    } else if (privateShare_ == id.number) {
      c.sharingEnabled = true;
      c.sharingType = platform::SharingType::Private;
    }
    out.push_back(std::move(e));
  }
  // The incoming connection is always last and has no board, so callers that need an adapter test
  // e.board.
  ConnectionEntry incoming;
  incoming.connection.guid = kIncomingConnectionGuid;
  incoming.connection.deviceName = kIncomingConnectionName;
  incoming.connection.name = kIncomingConnectionName;
  incoming.connection.characteristics = kNccfAllUsers | platform::kNccfIncomingOnly;
  out.push_back(std::move(incoming));
  return out;
}

// Rebuilds the whole list on each call and returns a copy. An empty guid switches matching to the
// exact connection name. No lock is taken here, and every caller in this file holds mutex_.
std::optional<World::ConnectionEntry> World::FindConnection(const std::string& guid,
                                                            const std::string& name) {
  for (ConnectionEntry& e : ConnectionList()) {
    if (guid.empty() ? e.connection.name == name : e.connection.guid == guid) return e;
  }
  return std::nullopt;
}

std::vector<platform::NetConnection> World::Connections() {
  std::lock_guard lock(mutex_);
  std::vector<platform::NetConnection> out;
  for (ConnectionEntry& e : ConnectionList()) out.push_back(std::move(e.connection));
  return out;
}

std::map<uint32_t, std::string> World::ConnectionNamesByIndex() {
  std::lock_guard lock(mutex_);
  std::map<uint32_t, std::string> out;
  for (const ConnectionEntry& e : ConnectionList()) {
    // The incoming connection has no board and is skipped. If two boards reported one index, the
    // later name would stay.
    if (e.board) out[e.board->IpInfo().index] = e.connection.name;
  }
  return out;
}

// --- Connection sharing ---

bool World::EnableSharing(const std::string& guid, platform::SharingType type) {
  // An empty guid is refused before locking, since FindConnection would otherwise match by an
  // empty name.
  if (guid.empty()) return false;
  std::lock_guard lock(mutex_);
  auto e = FindConnection(guid, "");
  // The incoming connection, which has no board, and bridge members cannot be shared.
  if (!e || !e->board || IsMember(e->board->Identity().number)) return false;
  const int n = e->board->Identity().number;
  // Taking one side frees the board from the other, so a private board shared publicly moves
  // across. Any other board already on this side is replaced.
  auto& side = type == platform::SharingType::Public ? publicShare_ : privateShare_;
  auto& other = type == platform::SharingType::Public ? privateShare_ : publicShare_;
  if (other == n) other.reset();
  side = n;
  Save();
  return true;
}

bool World::DisableSharing(const std::string& guid) {
  if (guid.empty()) return false;
  std::lock_guard lock(mutex_);
  auto e = FindConnection(guid, "");
  // Unlike enabling, a bridge member is accepted here. A board on neither side still saves and
  // returns true.
  if (!e || !e->board) return false;
  const int n = e->board->Identity().number;
  if (publicShare_ == n) publicShare_.reset();
  if (privateShare_ == n) privateShare_.reset();
  Save();
  return true;
}

// --- The network configuration write lock ---

bool World::TryLockNetCfgAs(uint64_t owner, const std::string& client, std::string* holder) {
  std::lock_guard lock(mutex_);
  // A free lock, or the same client and owner asking again, succeeds, so relocking is harmless.
  // Any other holder refuses, and only its client name is reported.
  if (!netcfgLock_ || (netcfgLock_->client == client && netcfgLock_->owner == owner)) {
    netcfgLock_ = NetCfgHolder{client, owner};
    return true;
  }
  // holder may be null when the caller does not want the name.
  if (holder) *holder = netcfgLock_->client;
  return false;
}

void World::UnlockNetCfgAs(uint64_t owner, const std::string& client) {
  std::lock_guard lock(mutex_);
  // A mismatch in either client or owner leaves the lock held, and the call does nothing.
  if (netcfgLock_ && netcfgLock_->client == client && netcfgLock_->owner == owner) {
    netcfgLock_.reset();
  }
}

bool World::ForceUnlockNetCfg() {
  std::lock_guard lock(mutex_);
  // Reports whether anything was held, so a caller can tell a real release from a no-op.
  const bool held = netcfgLock_.has_value();
  netcfgLock_.reset();
  return held;
}

void World::ReleaseNetCfgOf(uint64_t owner) {
  std::lock_guard lock(mutex_);
  // Releases whatever client holds the lock as long as the owner matches. kNoLockOwner is never
  // matched, so a lock taken under it survives this call.
  if (owner != kNoLockOwner && netcfgLock_ && netcfgLock_->owner == owner) netcfgLock_.reset();
}

std::optional<NetCfgHolder> World::NetCfgLockHolder() {
  std::lock_guard lock(mutex_);
  return netcfgLock_;
}

// --- The bridge ---

Board* World::BridgeBoard() {
  // Returns the first board with the bridge product, present or not. No lock is taken, and callers
  // in this file hold mutex_.
  for (auto& b : boards_) {
    if (b->Identity().product == kBridgeProduct) return b.get();
  }
  return nullptr;
}

uint32_t World::InstallComponentAs(uint64_t owner, const std::string& client,
                                   const std::string& classGuid, const std::string& componentId,
                                   const std::filesystem::path& oemInf) {
  std::lock_guard lock(mutex_);
  // Only the exact client and owner holding the write lock may install. With no lock at all the
  // result is also kNetcfgNoWriteLock.
  if (!netcfgLock_ || netcfgLock_->client != client || netcfgLock_->owner != owner) {
    return platform::kNetcfgNoWriteLock;
  }
  const std::optional<InfDeclaration> inf = ReadInf(oemInf);
  // The INF must read and must declare the requested class, compared without case.
  if (!inf || !EqualNoCase(inf->classGuid, classGuid)) return platform::kHresultFail;
  std::string id = componentId;
  // An empty id falls back to the INF's first declared id. If the INF declares none, the empty id
  // matches nothing and the call fails.
  if (id.empty() && !inf->ids.empty()) id = inf->ids.front();
  if (std::none_of(inf->ids.begin(), inf->ids.end(),
                   [&](const std::string& declared) { return EqualNoCase(declared, id); })) {
    return platform::kHresultFail;
  }
  if (EqualNoCase(classGuid, platform::kNetTransClassGuid) && EqualNoCase(id, kBridgeProtocolId)) {
    // The bridge protocol is only a flag. Installing it again returns success without saving
    // again.
    if (!bridgeProtocol_) {
      bridgeProtocol_ = true;
      Save();
    }
    return platform::kHresultOk;
  }
  if (EqualNoCase(classGuid, platform::kNetClassGuid) && EqualNoCase(id, kBridgeMiniportId)) {
    return InstallBridgeMiniport() ? platform::kHresultOk : platform::kHresultFail;
  }
  // Any other class and id pair fails, even when the INF declares it.
  return platform::kHresultFail;
}

void World::SetUpperBind(int number, const char* bind) {
  // Writes a one-entry multi-string. Joining the bridge switches the board to kBridgeBind and
  // leaving switches it back to kTcpipBind.
  detail::PutMultiSz(DriverKeyPath(number) + "\\Linkage", "UpperBind", {bind});
}

bool World::InvokeConnectionCommand(const std::string& folderName,
                                    const std::string& connectionName, int command) {
  // The folder name must match exactly, and only the two bridge commands are handled. Both checks
  // happen before the lock is taken.
  if (folderName != kConnectionsFolderName ||
      (command != platform::kBridgeAddCommand && command != platform::kBridgeRemoveCommand)) {
    return false;
  }
  std::lock_guard lock(mutex_);
  Board* bridge = BridgeBoard();
  // Refused while any client holds the write lock, or when no bridge board is installed and
  // present.
  if (netcfgLock_ || !bridge || !bridge->Identity().present) return false;
  auto e = FindConnection("", connectionName);
  // The bridge cannot join itself, and the incoming connection has no board.
  if (!e || !e->board || e->board == bridge) return false;
  const int n = e->board->Identity().number;
  if (command == platform::kBridgeAddCommand) {
    // Adding a member or removing a non-member returns false without saving.
    if (IsMember(n)) return false;
    bridgeMembers_.insert(n);
    // A member has no IP binding of its own to share.
    if (publicShare_ == n) publicShare_.reset();
    if (privateShare_ == n) privateShare_.reset();
    SetUpperBind(n, kBridgeBind);
  } else {
    if (!IsMember(n)) return false;
    bridgeMembers_.erase(n);
    // Leaving the bridge restores the binding but not any sharing the board had before it joined.
    SetUpperBind(n, kTcpipBind);
  }
  Save();
  return true;
}

World::BridgeState World::Bridge() {
  std::lock_guard lock(mutex_);
  BridgeState s;
  s.protocol = bridgeProtocol_;
  // miniport stays unset with no bridge board. Members come from ConnectionList, so an unplugged
  // member is left out although it stays in bridgeMembers_.
  if (Board* b = BridgeBoard()) s.miniport = b->Identity().number;
  for (const ConnectionEntry& e : ConnectionList()) {
    if (e.board && IsMember(e.board->Identity().number)) s.members.push_back(e.connection.name);
  }
  return s;
}

// --- Addresses ---

platform::IpAdapterInfo World::OwnAddress(Board& board) {
  // Settle runs before IpInfo is copied, so the copy reflects the board after settling.
  board.Settle(env_);
  platform::IpAdapterInfo info = board.IpInfo();
  const BoardIdentity& id = board.Identity();
  auto it = addresses_.find(id.number);
  // A static setting wins even for the bridge. DHCP is turned off, and an empty gateway is shown
  // as kNoAddress.
  if (it != addresses_.end() && it->second.source == AddressSource::Static) {
    const AddressSetting& s = it->second;
    info.ipAddresses = {s.address};
    info.ipMask = s.mask;
    info.gateway = s.gateway.empty() ? kNoAddress : s.gateway;
    info.dhcpEnabled = false;
    info.dhcpServer = kNoDhcpServer;
    return info;
  }
  if (id.product == kBridgeProduct) {
    // The bridge obtains its address by DHCP; while the wired card is a member the wired
    // network's server hands it the wired card's configuration.
    for (auto& member : boards_) {
      const BoardIdentity& m = member->Identity();
      // Only a wired board that is a member, present and enabled lends its address. With none, the
      // bridge keeps its own IpInfo.
      if (m.product != kWiredProduct || !IsMember(m.number) || !m.present || !m.enabled) continue;
      // Recursion goes one level: the member is wired, not the bridge, so this call returns
      // through the static or wired branch.
      const platform::IpAdapterInfo wired = OwnAddress(*member);
      info.ipAddresses = wired.ipAddresses;
      info.ipMask = wired.ipMask;
      info.gateway = wired.gateway;
      info.dhcpEnabled = true;
      info.dhcpServer = kWiredGateway;
      break;
    }
    return info;
  }
  // Only the DHCP flag and server change, not the address. A stored DHCP source on any other board
  // changes nothing here.
  if (id.product == kWiredProduct && it != addresses_.end() &&
      it->second.source == AddressSource::Dhcp) {
    // The host network's DHCP server hands out the same address.
    info.dhcpEnabled = true;
    info.dhcpServer = kWiredGateway;
  }
  return info;
}

platform::IpAdapterInfo World::AddressOf(Board& board) {
  // A member shows no address because the bridge holds it. The private sharing side shows the
  // fixed sharing address, with no gateway and no DHCP. The public side keeps its own address.
  platform::IpAdapterInfo info = OwnAddress(board);
  const int n = board.Identity().number;
  if (IsMember(n)) {
    ClearAddress(&info);
  } else if (privateShare_ == n) {
    ClearAddress(&info);
    info.ipAddresses = {kSharingPrivateAddress};
    info.ipMask = kSharingPrivateMask;
    info.dhcpEnabled = false;
  }
  return info;
}

Board* World::ServingBoard(Board& cell) {
  // Picks the board whose address the access point's clients are served from: the bridge for a
  // member, if present and enabled, or the board itself when it is the private sharing side.
  // Otherwise nullptr, so the board gives no neighbours.
  const int n = cell.Identity().number;
  if (IsMember(n)) {
    Board* bridge = BridgeBoard();
    const bool up = bridge && bridge->Identity().present && bridge->Identity().enabled;
    return up ? bridge : nullptr;
  }
  return privateShare_ == n ? &cell : nullptr;
}

std::optional<platform::IpNetEntry> World::StationNeighbour(Board& cell,
                                                            const AssociatedStation& s) {
  Board* serving = ServingBoard(cell);
  if (!serving) return std::nullopt;
  const platform::IpAdapterInfo info = AddressOf(*serving);
  const auto own = common::ParseDottedQuad(info.ipAddresses.empty() ? "" : info.ipAddresses[0]);
  const auto mask = common::ParseDottedQuad(info.ipMask);
  // No address, an unparsable mask or an all-zero address gives no entry.
  if (!own || !mask || *own == 0) return std::nullopt;
  // Leases from host 101 by association id; the subnet's broadcast address is never one.
  const auto host = static_cast<uint32_t>(kStationHostBase + s.aid);
  if (host >= ~*mask) return std::nullopt;
  platform::IpNetEntry entry;
  // The index is the serving board's, which for a member is the bridge's.
  entry.index = info.index;
  entry.address = common::FormatDottedQuad((*own & *mask) | host);
  entry.mac = s.mac;
  return entry;
}

std::vector<platform::IpNetEntry> World::IpNetTable() {
  std::lock_guard lock(mutex_);
  // Every board is settled before any station list is read.
  SettleAll();
  std::vector<platform::IpNetEntry> out;
  for (auto& b : boards_) {
    const BoardIdentity& id = b->Identity();
    // Only present, enabled boards in the access point role contribute, and each station gives at
    // most one entry.
    if (!id.present || !id.enabled || b->Role() != DriverRole::AccessPoint) continue;
    const std::vector<AssociatedStation> stations = b->AccessPoint().AssociatedStations();
    for (const AssociatedStation& s : stations) {
      if (auto entry = StationNeighbour(*b, s)) out.push_back(std::move(*entry));
    }
  }
  return out;
}

bool World::SetConnectionAddress(const std::string& connectionName, const AddressSetting& setting,
                                 std::string* error) {
  std::lock_guard lock(mutex_);
  auto e = FindConnection("", connectionName);
  // error is written without a null check, so callers must pass one.
  if (!e) {
    *error = "no connection named \"" + connectionName + "\"";
    return false;
  }
  if (!e->board) {
    *error = "\"" + connectionName + "\" has no network adapter";
    return false;
  }
  const int n = e->board->Identity().number;
  // A member's address is the bridge's, so setting one is refused.
  if (IsMember(n)) {
    *error = "\"" + connectionName + "\" is part of the network bridge";
    return false;
  }
  if (setting.source == AddressSource::Static) {
    // CheckStaticSetting returns a reason on failure and nothing on success.
    if (auto why = CheckStaticSetting(setting)) {
      *error = *why;
      return false;
    }
  }
  // DHCP is a board's and the bridge's own way; only the wired card keeps it as a choice.
  if (setting.source == AddressSource::Default ||
      (setting.source == AddressSource::Dhcp && e->board->Identity().product != kWiredProduct)) {
    // Dropping the entry makes OwnAddress fall back to the board's own IpInfo.
    addresses_.erase(n);
  } else {
    addresses_[n] = setting;
  }
  Save();
  return true;
}

// --- simulator.json ---

json World::NetworkToJson() const {
  // Only static entries carry address fields. Other entries store the adapter and source alone.
  json addresses = json::array();
  for (const auto& [number, s] : addresses_) {
    json a = {{"adapter", number}, {"source", AddressSourceName(s.source)}};
    if (s.source == AddressSource::Static) {
      a["address"] = s.address;
      a["mask"] = s.mask;
      a["gateway"] = s.gateway;
      a["metric"] = s.metric;
    }
    addresses.push_back(std::move(a));
  }
  json j = {{"bridgeProtocol", bridgeProtocol_},
            {"bridgeMembers", std::vector<int>(bridgeMembers_.begin(), bridgeMembers_.end())},
            {"addresses", addresses}};
  // Unset sides are left out, and NetworkFromJson then leaves the current value.
  if (publicShare_) j["publicSharing"] = *publicShare_;
  if (privateShare_) j["privateSharing"] = *privateShare_;
  return j;
}

// Absent keys leave the current state. Bridge members and address entries are merged into what is
// already held, not replacing it.
bool World::NetworkFromJson(const json& j, std::string* error) {
  auto fail = [&](const std::string& why) {
    *error = "malformed network state: " + why;
    return false;
  };
  if (!j.is_object()) return fail("not an object");
  // An adapter number of the document that names an installed adapter.
  auto adapter = [&](const json& v, int* n) {
    // Accepts only integers from 0 to kMaxAdapterNumber that FindBoard finds. The range is checked
    // on the 64-bit value before narrowing.
    if (!v.is_number_integer()) return false;
    const auto value = v.get<int64_t>();
    if (value < 0 || value > kMaxAdapterNumber || !FindBoard(static_cast<int>(value))) return false;
    *n = static_cast<int>(value);
    return true;
  };
  if (auto p = j.find("bridgeProtocol"); p != j.end()) {
    if (!p->is_boolean()) return fail("bridgeProtocol");
    bridgeProtocol_ = p->get<bool>();
  }
  if (auto m = j.find("bridgeMembers"); m != j.end()) {
    if (!m->is_array()) return fail("bridgeMembers");
    for (const json& v : *m) {
      int n = 0;
      if (!adapter(v, &n)) return fail("bridge member " + v.dump());
      bridgeMembers_.insert(n);
    }
  }
  // Each key sets its side directly, without the public/private exclusion that EnableSharing
  // keeps.
  for (auto [name, side] :
       {std::pair{"publicSharing", &publicShare_}, std::pair{"privateSharing", &privateShare_}}) {
    auto s = j.find(name);
    if (s == j.end()) continue;
    int n = 0;
    if (!adapter(*s, &n)) return fail(name);
    *side = n;
  }
  if (auto a = j.find("addresses"); a != j.end()) {
    if (!a->is_array()) return fail("addresses");
    for (const json& entry : *a) {
      if (!entry.is_object()) return fail("address entry");
      int n = 0;
      AddressSetting s;
      auto number = entry.find("adapter");
      auto source = entry.find("source");
      if (number == entry.end() || !adapter(*number, &n) || source == entry.end() ||
          !source->is_string()) {
        return fail("address entry");
      }
      const std::string kind = source->get<std::string>();
      // A default source is never stored: it is the absence of an entry.
      const std::optional<AddressSource> parsed = ParseAddressSource(kind);
      if (!parsed || *parsed == AddressSource::Default) return fail("address source " + kind);
      s.source = *parsed;
      if (s.source == AddressSource::Static) {
        auto text = [&](const char* key, std::string* out) {
          auto it = entry.find(key);
          if (it == entry.end() || !it->is_string()) return false;
          *out = it->get<std::string>();
          return true;
        };
        auto metric = entry.find("metric");
        if (!text("address", &s.address) || !text("mask", &s.mask) ||
            !text("gateway", &s.gateway) || metric == entry.end() ||
            !metric->is_number_unsigned() || metric->get<uint64_t>() > kMaxGatewayMetric) {
          return fail("static address of adapter " + std::to_string(n));
        }
        s.metric = metric->get<uint32_t>();
        // A loaded static setting must also pass CheckStaticSetting, the same check
        // SetConnectionAddress applies.
        if (CheckStaticSetting(s)) return fail("static address of adapter " + std::to_string(n));
      }
      // A later entry for the same adapter replaces an earlier one.
      addresses_[n] = s;
    }
  }
  return true;
}

}  // namespace sim
