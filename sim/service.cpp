#include "sim/service.h"

#include <cstdlib>

#include "adapter/oids.h"
#include "sim/protocol.h"

namespace sim {
namespace {

using nlohmann::json;

// The largest replies and requests carry an environment's JSON text as a JSON string, where
// escaping at most doubles it (valid JSON text holds no raw control characters).
static_assert(2 * kMaxEnvironmentJson + 4096 <= wire::kMaxFrame / 2,
              "an env reply must stay well below the frame limit");
static_assert(2 * kMaxEnvironmentText + 4096 <= wire::kMaxFrame,
              "an envLoad request must fit a frame");

json Fail(const std::string& why) {
  return {{"ok", false}, {"error", why}};
}
json Ok() {
  return {{"ok", true}};
}

const char* RoleName(DriverRole r) {
  switch (r) {
    case DriverRole::Station:
      return "station";
    case DriverRole::AccessPoint:
      return "ap";
    case DriverRole::None:
      return "none";
  }
  return "none";
}

template <typename T>
bool Get(const json& req, const char* name, T* out) {
  auto it = req.find(name);
  if (it == req.end()) return false;
  if constexpr (std::is_same_v<T, std::string>) {
    if (!it->is_string()) return false;
  } else if constexpr (std::is_same_v<T, bool>) {
    if (!it->is_boolean()) return false;
  } else {
    if (!it->is_number_integer()) return false;
  }
  *out = it->get<T>();
  return true;
}

json IdentityJson(World& world, const BoardIdentity& id) {
  json j = {{"number", id.number},
            {"product", id.product},
            {"mac", FormatMac(id.mac)},
            {"description", id.description},
            {"serviceName", id.serviceName},
            {"hardwareId", id.hardwareIds.empty() ? "" : id.hardwareIds.front()},
            {"present", id.present},
            {"enabled", id.enabled}};
  world.WithBoard(id.number, [&](Board& b) { j["role"] = RoleName(b.Role()); });
  return j;
}

int BoardArgument(World& world, const json& req) {
  int board = -1;
  if (Get(req, "board", &board)) return board;
  return world.DefaultBoard().value_or(-1);
}

// The networks named `ssid` get `change`; fails when there is none.
template <typename Change>
json EditNetworks(World& world, const json& req, Change change) {
  std::string ssid;
  if (!Get(req, "ssid", &ssid)) return Fail("needs ssid");
  int count = 0;
  world.EditEnvironment([&](RadioEnvironment& env) {
    count = change(env, ssid);
    return count > 0;
  });
  if (count == 0) return Fail("no network " + ssid);
  return {{"ok", true}, {"count", count}};
}

json ServeNetAdd(World& world, const json& req) {
  auto it = req.find("network");
  if (it == req.end() || !it->is_object()) return Fail("netAdd needs network");
  json spec = *it;
  std::string error, bssid;
  bool added = world.EditEnvironment([&](RadioEnvironment& env) {
    if (!spec.contains("bssid")) {
      // The first free address of the simulator's own range.
      for (int n = 0x100; n <= 0xFFFF && !spec.contains("bssid"); ++n) {
        Mac mac{0x02, 0x1A, 0x11, 0x00, static_cast<uint8_t>(n >> 8), static_cast<uint8_t>(n)};
        bool used = false;
        for (const Network& net : env.networks) used = used || net.bssid == mac;
        if (!used) spec["bssid"] = FormatMac(mac);
      }
    }
    if (env.networks.size() >= kMaxNetworks) {
      error = "the environment has " + std::to_string(env.networks.size()) +
              " networks, the most it may have";
      return false;
    }
    auto parsed =
        RadioEnvironment::FromJson(wire::Dump({{"networks", json::array({spec})}}), &error);
    if (!parsed) return false;
    const Network& net = parsed->networks.front();
    for (const Network& other : env.networks) {
      if (other.bssid == net.bssid) {
        error = "BSSID " + FormatMac(net.bssid) + " is taken by " + other.ssid;
        return false;
      }
    }
    bssid = FormatMac(net.bssid);
    env.networks.push_back(net);
    return env.WithinLimits(&error);
  });
  if (!added) return Fail(error);
  return {{"ok", true}, {"bssid", bssid}};
}

json IpInfoJson(const platform::IpAdapterInfo& a) {
  return {{"index", a.index},
          {"name", a.name},
          {"description", a.description},
          {"mac", FormatMac(a.address)},
          {"ipAddresses", a.ipAddresses},
          {"ipMask", a.ipMask},
          {"gateway", a.gateway},
          {"dhcpEnabled", a.dhcpEnabled},
          {"dhcpServer", a.dhcpServer}};
}

json ServeState(World& world, const json& req) {
  int board = BoardArgument(world, req);
  json lines = json::array();
  bool found = world.WithBoard(board, [&](Board& b) {
    for (const auto& [name, value] : b.DescribeState()) lines.push_back({name, value});
  });
  if (!found) return Fail("no board " + std::to_string(board));
  return {{"ok", true}, {"board", board}, {"lines", lines}};
}

json ServeProbe(World& world, const json& req) {
  int board = -1;
  std::string mode;
  WpaProbe probe;
  if (!Get(req, "board", &board) || !Get(req, "wpa", &mode) ||
      !ParseWpaProbeMode(mode, &probe.mode)) {
    return Fail("probe needs board and wpa (capable, incapable or mismatch)");
  }
  world.WithBoard(board, [&](Board& b) { probe.bestCipher = b.Probe().bestCipher; });
  Get(req, "cipher", &probe.bestCipher);
  std::string error;
  if (!world.SetProbe(board, probe, &error)) return Fail(error);
  return Ok();
}

json ServeRequest(World& world, const json& req, Session& session) {
  uint64_t handle = 0;
  uint32_t dir = 0, oid = 0, len = 0;
  std::string hex;
  if (!Get(req, "handle", &handle) || !Get(req, "dir", &dir) || !Get(req, "oid", &oid) ||
      !Get(req, "len", &len) || !Get(req, "data", &hex)) {
    return Fail("request needs handle, dir, oid, len and data");
  }
  if (!session.handles.count(handle)) return {{"ok", true}, {"status", NDIS_STATUS_FAILURE}};
  std::vector<uint8_t> buffer;
  if (len > kMaxWireBuffer || !wire::Unhex(hex, &buffer) || buffer.size() != len) {
    return Fail("bad request buffer");
  }
  uint32_t returned = 0;
  uint32_t status =
      world.Request(handle, dir, oid, buffer.empty() ? nullptr : buffer.data(), len, &returned);
  if (returned > len) returned = len;
  json reply = {{"ok", true}, {"status", status}, {"returned", returned}};
  if (dir == 0) reply["data"] = wire::Hex(buffer.data(), returned);
  return reply;
}

json ServeLog(World& world, const json& req) {
  int board = BoardArgument(world, req);
  bool clear = false;
  Get(req, "clear", &clear);
  json entries = json::array();
  bool found = world.WithBoard(board, [&](Board& b) {
    for (const auto& e : b.Log()) {
      const char* name = adapter::OidName(e.oid);
      entries.push_back({{"seq", e.seq},
                         {"dir", e.direction},
                         {"oid", e.oid},
                         {"name", name ? name : ""},
                         {"data", wire::Hex(e.data)},
                         {"status", e.status}});
    }
    if (clear) b.ClearLog();
  });
  if (!found) return Fail("no board " + std::to_string(board));
  return {{"ok", true}, {"board", board}, {"entries", entries}};
}

json ServeAuthentication(World& world, const std::string& op, const json& req) {
  int board = 0;
  std::string error, hex;
  std::vector<uint8_t> frame;
  if (!Get(req, "board", &board)) return Fail(op + " needs board");
  if (op == "hsBegin") {
    std::vector<uint8_t> message1;
    eapol::Addr aa{}, spa{};
    if (!world.HandshakeBegin(board, &message1, &aa, &spa, &error)) return Fail(error);
    return {{"ok", true},
            {"message", wire::Hex(message1)},
            {"aa", wire::Hex(aa.data(), aa.size())},
            {"spa", wire::Hex(spa.data(), spa.size())}};
  }
  if (op == "hsMsg2" || op == "hsMsg4") {
    if (!Get(req, "message", &hex) || !wire::Unhex(hex, &frame)) return Fail(op + " needs message");
    if (op == "hsMsg4") {
      return world.HandshakeMessage4(board, frame, &error) ? Ok() : Fail(error);
    }
    std::vector<uint8_t> message3;
    if (!world.HandshakeMessage2(board, frame, &message3, &error)) return Fail(error);
    return {{"ok", true}, {"accepted", !message3.empty()}, {"message", wire::Hex(message3)}};
  }
  World::EapCredentialsOffered offered;
  int eapType = 0;
  Get(req, "eapType", &eapType);
  offered.eapType = static_cast<uint8_t>(eapType);
  Get(req, "identity", &offered.identity);
  Get(req, "password", &offered.password);
  Get(req, "certSubject", &offered.certSubject);
  if (Get(req, "certSerial", &hex) && !wire::Unhex(hex, &offered.certSerialLsb)) {
    return Fail("bad certSerial");
  }
  bool accepted = false;
  std::string chain;
  if (!world.EapAuthenticate(board, offered, &accepted, &chain, &error)) return Fail(error);
  return {{"ok", true}, {"accepted", accepted}, {"serverChain", chain}};
}

}  // namespace

bool ParseOidArgument(const std::string& text, uint32_t* oid) {
  if (text == "open") {
    *oid = kOpenFailureKey;
    return true;
  }
  if (uint32_t code = adapter::OidByName(text.c_str())) {
    *oid = code;
    return true;
  }
  if (text.empty()) return false;
  char* end = nullptr;
  unsigned long v = std::strtoul(text.c_str(), &end, 0);
  if (*end != '\0' || v > 0xFFFFFFFEul || text[0] == '-') return false;
  *oid = static_cast<uint32_t>(v);
  return true;
}

json Serve(World& world, const json& req, Session& session, bool* shutdown) {
  std::string op;
  if (!req.is_object() || !Get(req, "op", &op)) return Fail("request without \"op\"");

  if (op == "ping") return Ok();
  if (op == "open") {
    std::string name;
    if (!Get(req, "name", &name)) return Fail("open needs name");
    uint64_t h = world.OpenHandle(name);
    if (h != adapter::kInvalidDriverHandle) session.handles.insert(h);
    return {{"ok", true}, {"handle", h}};
  }
  if (op == "close") {
    uint64_t h = 0;
    if (!Get(req, "handle", &h)) return Fail("close needs handle");
    if (session.handles.erase(h)) world.CloseHandle(h);
    return Ok();
  }
  if (op == "request") return ServeRequest(world, req, session);
  if (op == "names") {
    adapter::NamesBlock names;
    int number = 0;
    std::string key;
    uint32_t status = Get(req, "key", &key)         ? world.NamesByKey(key, &names)
                      : Get(req, "number", &number) ? world.NamesByNumber(number, &names)
                                                    : 1;
    return {{"ok", true},
            {"status", status},
            {"names", wire::Hex(names.Bytes(), adapter::kNamesBlockSize)}};
  }
  if (op == "changeCount") return {{"ok", true}, {"count", world.DeviceChanges()}};
  if (op == "devices") {
    json list = json::array();
    for (const auto& d : world.Devices()) {
      list.push_back({{"hardwareIds", d.hardwareIds},
                      {"driverKeyName", d.driverKeyName},
                      {"classGuid", d.classGuid},
                      {"description", d.description},
                      {"present", d.present}});
    }
    return {{"ok", true}, {"devices", list}};
  }
  if (op == "openPath") {
    std::string path;
    if (!Get(req, "path", &path)) return Fail("openPath needs path");
    return {{"ok", true}, {"opened", world.OpenDevicePath(path)}};
  }
  if (op == "changeState") {
    std::string key;
    bool enable = false;
    if (!Get(req, "driverKeyName", &key) || !Get(req, "enable", &enable)) {
      return Fail("changeState needs driverKeyName and enable");
    }
    auto r = world.ChangeState(
        key, enable ? platform::DeviceStateChange::Enable : platform::DeviceStateChange::Disable);
    return {{"ok", true}, {"result", static_cast<int>(r)}};
  }
  if (op == "boards") {
    json list = json::array();
    for (const auto& id : world.Boards()) list.push_back(IdentityJson(world, id));
    return {{"ok", true}, {"boards", list}};
  }
  if (op == "plug") {
    PlugOptions o;
    std::string mac, description;
    if (!Get(req, "product", &o.product)) return Fail("plug needs product");
    if (Get(req, "mac", &mac)) {
      Mac m;
      if (!ParseMac(mac, &m)) return Fail("bad MAC address " + mac);
      o.mac = m;
    }
    if (Get(req, "description", &description)) o.description = description;
    std::string error;
    auto n = world.Plug(o, &error);
    if (!n) return Fail(error);
    return {{"ok", true}, {"number", *n}};
  }
  if (op == "unplug" || op == "replug") {
    int number = 0;
    std::string error;
    if (!Get(req, "number", &number)) return Fail(op + " needs number");
    bool done = op == "unplug" ? world.Unplug(number, &error) : world.Replug(number, &error);
    return done ? Ok() : Fail(error);
  }
  if (op == "log") return ServeLog(world, req);
  if (op == "fail") {
    std::string oidText;
    int count = 1;
    uint32_t oid = 0;
    if (!Get(req, "oid", &oidText) || !ParseOidArgument(oidText, &oid)) {
      return Fail("fail needs an OID");
    }
    Get(req, "count", &count);
    int board = BoardArgument(world, req);
    if (!world.WithBoard(board, [&](Board& b) { b.InjectFailure(oid, count); })) {
      return Fail("no board " + std::to_string(board));
    }
    return {{"ok", true}, {"board", board}};
  }
  if (op == "env") return {{"ok", true}, {"json", world.Environment().ToJson()}};
  if (op == "state") return ServeState(world, req);
  if (op == "netAdd") return ServeNetAdd(world, req);
  if (op == "netRemove") {
    return EditNetworks(world, req, [](RadioEnvironment& env, const std::string& ssid) {
      return static_cast<int>(
          std::erase_if(env.networks, [&](const Network& n) { return n.ssid == ssid; }));
    });
  }
  if (op == "netRssi" || op == "netRange") {
    int rssi = 0;
    bool inRange = false;
    if (op == "netRssi" && (!Get(req, "rssi", &rssi) || rssi < -120 || rssi > 0)) {
      return Fail("netRssi needs rssi from -120 to 0");
    }
    if (op == "netRange" && !Get(req, "inRange", &inRange)) return Fail("netRange needs inRange");
    return EditNetworks(world, req, [&](RadioEnvironment& env, const std::string& ssid) {
      int count = 0;
      for (Network& n : env.networks) {
        if (n.ssid != ssid) continue;
        if (op == "netRssi") {
          n.rssi = rssi;
        } else {
          n.inRange = inRange;
        }
        ++count;
      }
      return count;
    });
  }
  if (op == "probe") return ServeProbe(world, req);
  if (op == "authorize") {
    int board = -1;
    bool yes = false;
    std::string error;
    if (!Get(req, "board", &board) || !Get(req, "yes", &yes)) {
      return Fail("authorize needs board and yes");
    }
    return world.AuthorizePort(board, yes, &error) ? Ok() : Fail(error);
  }
  if (op == "ipAdapters") {
    json list = json::array();
    for (const auto& a : world.IpAdapters()) list.push_back(IpInfoJson(a));
    return {{"ok", true}, {"adapters", list}};
  }
  if (op == "ipRelease" || op == "ipRenew") {
    uint32_t index = 0;
    if (!Get(req, "index", &index)) return Fail(op + " needs index");
    bool done = op == "ipRelease" ? world.ReleaseAddress(index) : world.RenewAddress(index);
    return {{"ok", true}, {"done", done}};
  }
  if (op == "envLoad") {
    std::string text, error;
    if (!Get(req, "json", &text)) return Fail("envLoad needs json");
    auto env = RadioEnvironment::FromJson(text, &error);
    if (!env || !env->WithinLimits(&error)) return Fail(error);
    world.SetEnvironment(std::move(*env));
    return Ok();
  }
  if (op == "envReset") {
    world.SetEnvironment(RadioEnvironment::Default());
    return Ok();
  }
  if (op == "hsBegin" || op == "hsMsg2" || op == "hsMsg4" || op == "eapAuth") {
    return ServeAuthentication(world, op, req);
  }
  if (op == "shutdown") {
    *shutdown = true;
    return Ok();
  }
  return Fail("unknown op " + op);
}

void EndSession(World& world, Session& session) {
  for (uint64_t h : session.handles) world.CloseHandle(h);
  session.handles.clear();
}

}  // namespace sim
