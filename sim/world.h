// The simulated machine: its boards (installed in adapter-number order, plugged or not), the
// radio environment, the open driver handles and the driver files. It answers the driver
// library, the device calls of the platform layer and the control commands of `wlansim`.
//
// State that outlives a daemon (the boards and the environment) is kept in
// <machine root>/simulator.json; driver state is volatile, like hardware. Every method is
// thread-safe. The methods are spread over world.cpp, world_devices.cpp (device installation and
// the device calls) and network_auth.cpp (the network's side of authentication).
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "adapter/driver_library.h"
#include "common/secret.h"
#include "platform/devices.h"
#include "platform/iphelper.h"
#include "sim/board.h"
#include "sim/eapol.h"
#include "sim/radio_env.h"

namespace sim {

inline constexpr const char* kNetworkCardsPath =
    "Software\\Microsoft\\Windows NT\\CurrentVersion\\NetworkCards";

struct PlugOptions {
  int product = 0;  // 0..5, or kWiredProduct
  std::optional<Mac> mac;
  std::optional<std::string> description;  // overrides the product's description
};

class World {
 public:
  // The machine's simulator: loaded from simulator.json, or on a machine without one set up as
  // the default machine (driver files, a wired adapter and two supported boards of different
  // products) and saved. *error (optional) tells why a stored state could not be read; the
  // default machine is used then and the unreadable file kept as simulator.json.bad.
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
  // then the intermediate CA). False (and *error) without such a link.
  bool EapAuthenticate(int number, const EapCredentialsOffered& offered, bool* accepted,
                       std::string* serverChain, std::string* error);

  // --- IP helper ---
  // Present, enabled boards in adapter-number order.
  std::vector<platform::IpAdapterInfo> IpAdapters();
  bool ReleaseAddress(uint32_t index);
  bool RenewAddress(uint32_t index);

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
  void Save();
  bool Load(std::string* error);

  std::mutex mutex_;
  std::vector<std::unique_ptr<Board>> boards_;
  RadioEnvironment env_;
  std::map<uint64_t, int> handles_;  // handle -> board number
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
};

// Stores the demo machine's two preferred networks in a board's driver key.
void SeedDemoProfiles(const std::string& driverKey);

// The simulated driver files of the machine (written when missing).
void InstallDriverFiles();

}  // namespace sim
