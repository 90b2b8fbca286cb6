// The simulated machine: its boards (installed in adapter-number order, plugged or not), the
// radio environment, the open driver handles and the driver files. It answers the driver
// library, the device calls of the platform layer and the control commands of `wlansim`.
//
// It is also the machine's network side (network_side.h): the connections, connection sharing,
// the network configuration write lock, the bridge and its members, and the adapters' addresses.
//
// State that outlives a daemon (the boards, the environment, sharing, the bridge and the
// addresses netsh set) is kept in <machine root>/simulator.json; driver state and the write lock
// are volatile, like hardware. Every method is thread-safe. The methods are spread over
// world.cpp, world_devices.cpp (device installation and the device calls), world_network.cpp
// (the network side) and network_auth.cpp (the network's side of authentication).
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "adapter/driver_library.h"
#include "common/secret.h"
#include "platform/devices.h"
#include "platform/iphelper.h"
#include "platform/sharing.h"
#include "sim/board.h"
#include "sim/eapol.h"
#include "sim/network_side.h"
#include "sim/radio_env.h"

namespace sim {

inline constexpr const char* kNetworkCardsPath =
    "Software\\Microsoft\\Windows NT\\CurrentVersion\\NetworkCards";

struct PlugOptions {
  int product = 0;  // 0..5, or kWiredProduct
  std::optional<Mac> mac;
  std::optional<std::string> description;  // overrides the product's description
};

// Who holds the network configuration write lock: the client description it was taken under
// and the daemon connection that took it (kNoLockOwner: none, as in process or from wlansim).
inline constexpr uint64_t kNoLockOwner = 0;
struct NetCfgHolder {
  std::string client;
  uint64_t owner = kNoLockOwner;
};

class World final : public platform::SharingBackend {
 public:
  // The machine's simulator: loaded from simulator.json, or on a machine without one set up as
  // the default machine (driver files, a wired adapter and two supported boards of different
  // products) and saved. A stored state that cannot be read is left as it is for the person to
  // look at: nullptr then, and *error (optional) names the file and the reason. *error may also
  // tell of a problem the machine opened with (the test PKI).
  static std::unique_ptr<World> Open(std::string* error = nullptr);
  // A machine with driver files and no boards (tests); not saved until something changes.
  static std::unique_ptr<World> CreateEmpty();

  // --- Driver library ---
  uint64_t OpenHandle(const std::string& deviceName);
  void CloseHandle(uint64_t handle);
  uint32_t Request(uint64_t handle, uint32_t direction, uint32_t oid, uint8_t* buffer,
                   uint32_t length, uint32_t* returned);
  uint32_t NamesByNumber(int number, adapter::NamesBlock* names);
  uint32_t NamesByKey(const std::string& key, adapter::NamesBlock* names);

  // --- Devices ---
  std::vector<platform::DeviceRecord> Devices();
  bool OpenDevicePath(const std::string& path);
  // Logged on the board as a restart step; an injected restart failure (kRestartFailureKey)
  // answers Failed and changes nothing.
  platform::DeviceChangeResult ChangeState(const std::string& driverKeyName,
                                           platform::DeviceStateChange change);
  // IOCTL_NDIS_QUERY_GLOBAL_STATS on the board `path` names (as OpenDevicePath): `in` starts with
  // the OID (fewer than 4 bytes: refused); with bit 23 it is a set of `out`'s bytes, else a query
  // into `out`. Private codes (0x0D71xxxx / 0x0DF1xxxx) reach the driver as given, standard ones
  // without bit 23. True when the driver answers success. The request is logged as an IOCTL.
  bool DeviceIoControl(const std::string& path, uint32_t code, std::span<const uint8_t> in,
                       std::span<uint8_t> out, uint32_t* returned);

  // --- Control ---
  // Plugs a new board (device installation included). Returns its adapter number.
  std::optional<int> Plug(const PlugOptions& options, std::string* error);
  // Unplugs board `number`; it stays installed (its keys remain, as on Windows).
  bool Unplug(int number, std::string* error);
  // Plugs an installed, unplugged board back in.
  bool Replug(int number, std::string* error);
  std::vector<BoardIdentity> Boards();
  // Runs `fn` on board `number` (its link brought up to date) under the world's lock; false when
  // there is no such board.
  template <typename Fn>
  bool WithBoard(int number, Fn&& fn) {
    std::lock_guard lock(mutex_);
    Board* b = FindBoard(number);
    if (!b) return false;
    b->Settle(env_);
    SettleStations();
    fn(*b);
    return true;
  }
  // The first present supported board, if any.
  std::optional<int> DefaultBoard();
  size_t OpenHandleCount();
  // Counts plugs, unplugs and device state changes (the device-change notification).
  uint64_t DeviceChanges();
  RadioEnvironment Environment();
  void SetEnvironment(RadioEnvironment env);
  // Changes the environment in place: `fn(env)` returns false to change nothing. The boards' links
  // are settled just before (the old environment held until now) and just after.
  template <typename Fn>
  bool EditEnvironment(Fn&& fn) {
    std::lock_guard lock(mutex_);
    SettleAll();
    RadioEnvironment env = env_;
    if (!fn(env)) return false;
    env_ = std::move(env);
    SettleAll();
    Save();
    return true;
  }
  // Each station of the environment and how it stands with the soft access points.
  struct StationStatus {
    Mac mac{};
    std::string ssid;
    StationRefusal refusal = StationRefusal::NoSuchNetwork;  // None: associated
    std::optional<int> board;  // the board serving the stations, when one runs a cell
    // The address an associated station obtained (see IpNetTable); else empty.
    std::string address;
  };
  std::vector<StationStatus> StationStatuses();
  // The WPA probe answers of board `number` (kept with the board across restarts).
  bool SetProbe(int number, WpaProbe probe, std::string* error);
  // Opens or closes the port of board `number`'s current link (the authentication service's
  // verdict). False (and *error) without such a board or link.
  bool AuthorizePort(int number, bool yes, std::string* error);

  // --- The network's side of the authentication service's exchanges ---
  // Message 1 of the 4-way handshake on board `number`'s current link to a WPA-PSK network.
  bool HandshakeBegin(int number, std::vector<uint8_t>* message1, eapol::Addr* aa, eapol::Addr* spa,
                      std::string* error);
  // Checks message 2 against the network's key; on success *message3 is the signed reply.
  bool HandshakeMessage2(int number, std::span<const uint8_t> message2,
                         std::vector<uint8_t>* message3, std::string* error);
  // Checks message 4; on success the port of the link opens.
  bool HandshakeMessage4(int number, std::span<const uint8_t> message4, std::string* error);
  struct EapCredentialsOffered {
    uint8_t eapType = 0;  // 4 MD5, 13 TLS, 17 LEAP, 21 TTLS, 25 PEAP
    std::string identity;
    std::string password;
    std::string certSubject;             // TLS: the client certificate's display name
    std::vector<uint8_t> certSerialLsb;  // TLS: its serial, least significant byte first
  };
  // The network's authentication server: *accepted tells whether the credentials fit the 802.1X
  // network of the current link; *serverChain is the PEM chain it presents (server certificate,
  // then the intermediate CA); *reason the server's words when it rejects (else empty). False
  // (and *error) without such a link.
  bool EapAuthenticate(int number, const EapCredentialsOffered& offered, bool* accepted,
                       std::string* serverChain, std::string* reason, std::string* error);

  // --- IP helper ---
  // Present, enabled adapters (the bridge's too) in adapter-number order, with the addresses the
  // network side gives them.
  std::vector<platform::IpAdapterInfo> IpAdapters();
  // The connection name of each adapter IpAdapters lists, by interface index.
  std::map<uint32_t, std::string> ConnectionNamesByIndex();
  bool ReleaseAddress(uint32_t index);
  bool RenewAddress(uint32_t index);
  // The neighbour table: every station associated with a soft access point whose connection has
  // an address (the bridge's while the board is a bridge member, the board's own while it is the
  // private side of connection sharing), with the interface index of that connection. A
  // station's address is host 100 + its association id on that connection's subnet, so it stays
  // while the station stays associated; none when the subnet has no room for it.
  std::vector<platform::IpNetEntry> IpNetTable();

  // --- The network side (platform::SharingBackend; the lock calls without an owner) ---
  // One connection per present adapter in adapter-number order, then the incoming-only one.
  std::vector<platform::NetConnection> Connections() override;
  // One public and one private connection at most: enabling either side replaces the connection
  // that had it, and a connection moved to the other side leaves its first one. Refused for the
  // incoming-only connection and for bridge members.
  bool EnableSharing(const std::string& guid, platform::SharingType type) override;
  // True for any connection with an adapter (shared or not).
  bool DisableSharing(const std::string& guid) override;
  bool TryLockNetCfg(const std::string& client, std::string* holder) override {
    return TryLockNetCfgAs(kNoLockOwner, client, holder);
  }
  void UnlockNetCfg(const std::string& client) override { UnlockNetCfgAs(kNoLockOwner, client); }
  uint32_t InstallComponent(const std::string& client, const std::string& classGuid,
                            const std::string& componentId,
                            const std::filesystem::path& oemInf) override {
    return InstallComponentAs(kNoLockOwner, client, classGuid, componentId, oemInf);
  }
  // Commands kBridgeAddCommand and kBridgeRemoveCommand on a connection of the folder named
  // kConnectionsFolderName. Refused while anyone holds the write lock (the shell takes it for
  // the change), without a bridge, for the bridge's own and the incoming connection, for a
  // member added twice or a non-member removed. Adding turns the connection's sharing off.
  bool InvokeConnectionCommand(const std::string& folderName, const std::string& connectionName,
                               int command) override;

  // The write lock for `client` taken over connection `owner`: true when it was free or is
  // already that client's over that owner; otherwise *holder (optional) names the holder.
  bool TryLockNetCfgAs(uint64_t owner, const std::string& client, std::string* holder);
  // Frees the lock when `client` holds it over `owner`.
  void UnlockNetCfgAs(uint64_t owner, const std::string& client);
  // Frees the lock whoever holds it (`wlansim netcfg unlock`); false when it was free.
  bool ForceUnlockNetCfg();
  // Frees the lock when it was taken over connection `owner` (the connection ended).
  void ReleaseNetCfgOf(uint64_t owner);
  std::optional<NetCfgHolder> NetCfgLockHolder();
  // Installs the bridge's protocol (class NetTrans, id kBridgeProtocolId) or its miniport (class
  // Net, id kBridgeMiniportId) as `oemInf` declares it; an empty id takes the INF's first model.
  // kNetcfgNoWriteLock unless `client` holds the lock over `owner`; kHresultFail when the INF is
  // missing, of another class, does not declare the id, the id is no bridge component, or no
  // adapter number is left for the miniport.
  // Installing again changes nothing and succeeds.
  uint32_t InstallComponentAs(uint64_t owner, const std::string& client,
                              const std::string& classGuid, const std::string& componentId,
                              const std::filesystem::path& oemInf);

  struct BridgeState {
    bool protocol = false;             // the bridge protocol is installed
    std::optional<int> miniport;       // the adapter number of the bridge's miniport
    std::vector<std::string> members;  // connection names, in adapter-number order
  };
  BridgeState Bridge();
  // netsh's "interface ip set address": the IP configuration of the connection named
  // `connectionName` (checked as CheckStaticSetting does for a static one). False (and *error)
  // for an unknown connection, the incoming one, a bridge member or a bad setting; nothing
  // changes then.
  bool SetConnectionAddress(const std::string& connectionName, const AddressSetting& setting,
                            std::string* error);

 private:
  World() = default;
  Board* FindBoard(int number);
  // Board `number` with its link brought up to date; nullptr (and *error) without it.
  Board* SettledBoard(int number, std::string* error);
  Board* FindByIpIndex(uint32_t index);
  void SettleAll();
  // The board a station joins: the first present, enabled board whose access-point driver runs
  // a cell with the station's SSID (byte for byte); nullptr when none does.
  Board* CellFor(const ClientStation& station);
  // Judges each station against the cell it looks for; boards let go of every other station.
  void SettleStations();
  Board* BoardOfDevice(const std::string& name);
  // The present, enabled board a device path ("\\.\NAME") opens.
  Board* BoardOfPath(const std::string& path);
  void DropHandles(int number);
  void InstallInRegistry(const BoardIdentity& id);
  // The number a new adapter gets (one past the highest installed); nullopt past
  // kMaxAdapterNumber.
  std::optional<int> FreeAdapterNumber() const;
  // Installs and starts a board of `id` (the world's lock held).
  void AddBoard(const BoardIdentity& id);
  // The bridge's miniport device, installed when missing; false when no adapter number is left.
  bool InstallBridgeMiniport();
  void Save();
  bool Load(std::string* error);

  // The network side (world_network.cpp), the world's lock held.
  struct ConnectionEntry {
    Board* board = nullptr;  // nullptr for the incoming-only connection
    platform::NetConnection connection;
  };
  std::vector<ConnectionEntry> ConnectionList();
  // The connection with that GUID or display name (compared exactly), if listed.
  std::optional<ConnectionEntry> FindConnection(const std::string& guid, const std::string& name);
  Board* BridgeBoard();
  bool IsMember(int number) const { return bridgeMembers_.count(number) > 0; }
  // The adapter's address as the network side has it, and the one it has by itself (what a
  // bridge member would have outside the bridge).
  platform::IpAdapterInfo AddressOf(Board& board);
  platform::IpAdapterInfo OwnAddress(Board& board);
  // The connection that serves the stations of `cell`'s board (see IpNetTable), or nullptr.
  Board* ServingBoard(Board& cell);
  // The neighbour entry of an associated station of `cell`, or nothing (see IpNetTable).
  std::optional<platform::IpNetEntry> StationNeighbour(Board& cell, const AssociatedStation& s);
  void SetUpperBind(int number, const char* bind);
  nlohmann::json NetworkToJson() const;
  bool NetworkFromJson(const nlohmann::json& j, std::string* error);

  std::mutex mutex_;
  std::vector<std::unique_ptr<Board>> boards_;
  RadioEnvironment env_;
  std::map<uint64_t, int> handles_;    // handle -> board number
  std::set<uint64_t> removedHandles_;  // still open, their device unplugged or disabled
  struct PendingHandshake {
    eapol::Nonce anonce{};
    uint64_t linkGeneration = 0;
    eapol::Ptk ptk{};
    bool confirmed = false;  // message 2 checked

    ~PendingHandshake() { common::Wipe(&ptk); }
  };
  std::map<int, PendingHandshake> handshakes_;  // board number -> its exchange
  uint64_t nextHandle_ = 0x100;
  uint64_t deviceChanges_ = 0;

  std::optional<NetCfgHolder> netcfgLock_;
  std::optional<int> publicShare_, privateShare_;  // adapter numbers
  std::set<int> bridgeMembers_;                    // adapter numbers
  bool bridgeProtocol_ = false;
  std::map<int, AddressSetting> addresses_;  // by adapter number; Default ones are not kept
};

// Stores the demo machine's two preferred networks in a board's driver key.
void SeedDemoProfiles(const std::string& driverKey);

// The simulated driver files of the machine (written when missing).
void InstallDriverFiles();

}  // namespace sim
