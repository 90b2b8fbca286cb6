/*
 * Answers the daemon's JSON requests: Serve reads "op", finds it in kRoutes and calls the matching
 * handler with a Call that bundles the World, the request, the caller's Session and the stop flag.
 * Handlers read their arguments through Get, which takes a member only when its JSON type matches,
 * call into World and answer with "ok" true plus results, or "ok" false with an "error". A Session
 * collects the driver handles its client opened and owns the network configuration lock under its
 * id; EndSession closes those handles and releases that lock when the client goes. Buffers that
 * may carry keys are wiped after use.
 */
#include "sim/service.h"

#include <atomic>
#include <cstdlib>
#include <string_view>

#include "adapter/oids.h"
#include "common/bytes.h"
#include "common/secret.h"
#include "sim/protocol.h"

namespace sim {
namespace {

using nlohmann::json;

// The largest replies and requests carry an environment's JSON text as a JSON string, where
// escaping at most doubles it (valid JSON text holds no raw control characters).
static_assert(2 * kMaxEnvironmentJson + 4096 <= wire::kMaxFrame / 2,
              "an env reply must stay well below the frame limit");
// An envLoad request carries up to kMaxEnvironmentText bytes of text, which escaping may double,
// plus room for the rest of the request.
static_assert(2 * kMaxEnvironmentText + 4096 <= wire::kMaxFrame,
              "an envLoad request must fit a frame");

// Failure replies still travel as ordinary replies; only "ok" and "error" tell the client.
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
  // Reached only for a value outside the enumerators.
  return "none";
}

// Leaves *out untouched and returns false when the member is absent or of another JSON kind, so
// callers can preset defaults and ignore the result for optional members. All integer types share
// one check: any JSON integer passes and get<T> converts it to T.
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

// What a handler is given: the world, the request, the client's session and the daemon's stop
// flag.
struct Call {
  // The members are references and a pointer into the caller's state, so a Call lives only for one
  // handler invocation.
  World& world;
  const json& req;
  Session& session;
  // The daemon's stop flag; only ServeShutdown sets it.
  bool* shutdown;
};
using Handler = json (*)(const Call&);

// The role comes from the live board; when WithBoard finds no board with that number, the "role"
// member is left out.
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

// An explicit "board" wins; otherwise the world's default board, or -1 when there is none, which
// the handlers then report as "no board -1".
int BoardArgument(World& world, const json& req) {
  int board = -1;
  if (Get(req, "board", &board)) return board;
  return world.DefaultBoard().value_or(-1);
}

json IpInfoJson(const platform::IpAdapterInfo& a, const std::string& connection) {
  return {{"index", a.index},
          {"connection", connection},
          {"name", a.name},
          {"description", a.description},
          {"mac", FormatMac(a.address)},
          {"ipAddresses", a.ipAddresses},
          {"ipMask", a.ipMask},
          {"gateway", a.gateway},
          {"dhcpEnabled", a.dhcpEnabled},
          {"dhcpServer", a.dhcpServer}};
}

// --- The driver library ---

json ServePing(const Call&) {
  return Ok();
}

json ServeOpen(const Call& c) {
  std::string name;
  if (!Get(c.req, "name", &name)) return Fail("open needs name");
  // The reply carries whatever OpenHandle returned, the invalid handle included, so the client
  // sees the failure.
  uint64_t h = c.world.OpenHandle(name);
  // Only valid handles are recorded, so EndSession never closes the invalid one.
  if (h != adapter::kInvalidDriverHandle) c.session.handles.insert(h);
  return {{"ok", true}, {"handle", h}};
}

json ServeClose(const Call& c) {
  uint64_t h = 0;
  if (!Get(c.req, "handle", &h)) return Fail("close needs handle");
  // Only a handle this session opened is closed; a foreign or repeated handle is ignored and still
  // answered ok.
  if (c.session.handles.erase(h)) c.world.CloseHandle(h);
  return Ok();
}

json ServeRequest(const Call& c) {
  uint64_t handle = 0;
  uint32_t dir = 0, oid = 0, len = 0;
  std::string hex;
  if (!Get(c.req, "handle", &handle) || !Get(c.req, "dir", &dir) || !Get(c.req, "oid", &oid) ||
      !Get(c.req, "len", &len) || !Get(c.req, "data", &hex)) {
    return Fail("request needs handle, dir, oid, len and data");
  }
  // A handle the session does not own gets NDIS_STATUS_FAILURE inside an ok reply, as a driver
  // call would answer, not a protocol error.
  if (!c.session.handles.count(handle)) return {{"ok", true}, {"status", NDIS_STATUS_FAILURE}};
  std::optional<std::vector<uint8_t>> buffer = common::HexDecode(hex);
  // The hex text is wiped at once, whether or not it decoded.
  common::Wipe(&hex);  // a set may carry a key
  // len must equal the decoded size and stay within kMaxWireBuffer; for example, len 4 with four
  // hex digits (two bytes) is refused.
  if (len > kMaxWireBuffer || !buffer || buffer->size() != len) {
    if (buffer) common::Wipe(&*buffer);
    return Fail("bad request buffer");
  }
  uint32_t returned = 0;
  uint32_t status =
      c.world.Request(handle, dir, oid, buffer->empty() ? nullptr : buffer->data(), len, &returned);
  // A returned count larger than the buffer is capped so the HexEncode span stays inside it.
  if (returned > len) returned = len;
  json reply = {{"ok", true}, {"status", status}, {"returned", returned}};
  // Only a query echoes data; a set answers with status and count alone.
  if (dir == adapter::kDirQuery) reply["data"] = common::HexEncode({buffer->data(), returned});
  common::Wipe(&*buffer);
  return reply;
}

json ServeNames(const Call& c) {
  adapter::NamesBlock names;
  int number = 0;
  std::string key;
  // "key" takes precedence over "number"; with neither, the status is kNamesNotFound. The names
  // block is encoded at its full kNamesBlockSize in every case.
  uint32_t status = Get(c.req, "key", &key)         ? c.world.NamesByKey(key, &names)
                    : Get(c.req, "number", &number) ? c.world.NamesByNumber(number, &names)
                                                    : kNamesNotFound;
  return {{"ok", true},
          {"status", status},
          {"names", common::HexEncode({names.Bytes(), adapter::kNamesBlockSize})}};
}

// --- Devices ---

json ServeChangeCount(const Call& c) {
  return {{"ok", true}, {"count", c.world.DeviceChanges()}};
}

json ServeDevices(const Call& c) {
  json list = json::array();
  for (const auto& d : c.world.Devices()) {
    list.push_back({{"hardwareIds", d.hardwareIds},
                    {"driverKeyName", d.driverKeyName},
                    {"classGuid", d.classGuid},
                    {"description", d.description},
                    {"present", d.present}});
  }
  return {{"ok", true}, {"devices", list}};
}

json ServeOpenPath(const Call& c) {
  std::string path;
  if (!Get(c.req, "path", &path)) return Fail("openPath needs path");
  return {{"ok", true}, {"opened", c.world.OpenDevicePath(path)}};
}

// DeviceIoControl: "path", "code", "in" (hex, the OID first), "out" (hex, the output buffer,
// which a set's data travels in) and its length "len". The reply holds "done", "returned" and,
// for a query, "out" with the bytes returned.
json ServeIoctl(const Call& c) {
  std::string path, inHex, outHex;
  uint32_t code = 0, len = 0;
  if (!Get(c.req, "path", &path) || !Get(c.req, "code", &code) || !Get(c.req, "in", &inHex) ||
      !Get(c.req, "out", &outHex) || !Get(c.req, "len", &len)) {
    return Fail("ioctl needs path, code, in, out and len");
  }
  std::optional<std::vector<uint8_t>> in = common::HexDecode(inHex);
  std::optional<std::vector<uint8_t>> out = common::HexDecode(outHex);
  // Only the output text is wiped, since a set's data travels in it; the input holds the OID.
  common::Wipe(&outHex);  // a set may carry a key
  auto wipe = [&] {
    if (out) common::Wipe(&*out);
  };
  // out must be exactly len bytes; in may be any length up to kMaxWireBuffer.
  if (len > kMaxWireBuffer || !in || in->size() > kMaxWireBuffer || !out || out->size() != len) {
    wipe();
    return Fail("bad ioctl buffers");
  }
  uint32_t returned = 0;
  const bool done = c.world.DeviceIoControl(path, code, *in, *out, &returned);
  if (returned > len) returned = len;
  json reply = {{"ok", true}, {"done", done}, {"returned", returned}};
  // The first four bytes of in hold the OID; when in is shorter there is no OID and nothing is
  // echoed.
  const auto oid = common::U32At(*in, 0);
  // Output goes back only for a completed call whose OID lacks the set bit, that is, a query.
  if (done && oid && (*oid & platform::kIoctlSetBit) == 0) {
    reply["out"] = common::HexEncode({out->data(), returned});
  }
  wipe();
  return reply;
}

json ServeChangeState(const Call& c) {
  std::string key;
  bool enable = false;
  if (!Get(c.req, "driverKeyName", &key) || !Get(c.req, "enable", &enable)) {
    return Fail("changeState needs driverKeyName and enable");
  }
  auto r = c.world.ChangeState(
      key, enable ? platform::DeviceStateChange::Enable : platform::DeviceStateChange::Disable);
  // The state change result is sent as its integer value.
  return {{"ok", true}, {"result", static_cast<int>(r)}};
}

// --- Boards ---

json ServeBoards(const Call& c) {
  json list = json::array();
  for (const auto& id : c.world.Boards()) list.push_back(IdentityJson(c.world, id));
  return {{"ok", true}, {"boards", list}};
}

json ServePlug(const Call& c) {
  PlugOptions o;
  std::string mac, description;
  if (!Get(c.req, "product", &o.product)) return Fail("plug needs product");
  // The MAC is optional; one that is present but does not parse fails before the world is touched.
  if (Get(c.req, "mac", &mac)) {
    Mac m;
    if (!ParseMac(mac, &m)) return Fail("bad MAC address " + mac);
    o.mac = m;
  }
  if (Get(c.req, "description", &description)) o.description = description;
  std::string error;
  auto n = c.world.Plug(o, &error);
  if (!n) return Fail(error);
  return {{"ok", true}, {"number", *n}};
}

json ServeUnplug(const Call& c) {
  int number = 0;
  std::string error;
  if (!Get(c.req, "number", &number)) return Fail("unplug needs number");
  return c.world.Unplug(number, &error) ? Ok() : Fail(error);
}

json ServeReplug(const Call& c) {
  int number = 0;
  std::string error;
  if (!Get(c.req, "number", &number)) return Fail("replug needs number");
  return c.world.Replug(number, &error) ? Ok() : Fail(error);
}

json ServeLog(const Call& c) {
  int board = BoardArgument(c.world, c.req);
  bool clear = false;
  // "clear" is optional and defaults to false.
  Get(c.req, "clear", &clear);
  json entries = json::array();
  bool found = c.world.WithBoard(board, [&](Board& b) {
    for (const auto& e : b.Log()) {
      // Restart entries carry no OID, so they get their own shape and skip the request fields.
      if (e.kind == LogKind::Restart) {
        entries.push_back({{"seq", e.seq},
                           {"kind", "restart"},
                           {"change", e.enable ? "enable" : "disable"},
                           {"failed", e.failed}});
        continue;
      }
      // OidName may give null for an OID it does not know; the name then goes out empty.
      const char* name = adapter::OidName(e.oid);
      entries.push_back({{"seq", e.seq},
                         {"kind", "request"},
                         {"channel", RequestChannelName(e.channel)},
                         {"dir", e.direction},
                         {"oid", e.oid},
                         {"name", name ? name : ""},
                         {"data", common::HexEncode(e.data)},
                         {"status", e.status}});
    }
    // Cleared only after every entry has been copied into the reply.
    if (clear) b.ClearLog();
  });
  if (!found) return Fail("no board " + std::to_string(board));
  return {{"ok", true}, {"board", board}, {"entries", entries}};
}

// Random failures: "rate" (percent, 0..100; 0 stops) and an optional "seed" (default 1).
json ServeFailRate(const Call& c) {
  int rate = -1;
  uint64_t seed = 1;
  // A missing rate fails through the short circuit; a present one must lie in 0..100.
  if (!Get(c.req, "rate", &rate) || rate < 0 || rate > 100) {
    return Fail("fail rate must be 0 to 100");
  }
  // A seed that is present but not an integer fails rather than falling back to 1.
  if (c.req.contains("seed") && !Get(c.req, "seed", &seed)) return Fail("bad fail seed");
  int board = BoardArgument(c.world, c.req);
  if (!c.world.WithBoard(board,
                         [&](Board& b) { b.SetFailureRate(static_cast<uint32_t>(rate), seed); })) {
    return Fail("no board " + std::to_string(board));
  }
  return {{"ok", true}, {"board", board}};
}

json ServeFail(const Call& c) {
  // A request with "rate" sets random failures; otherwise it names one OID to fail count times, 1
  // by default.
  if (c.req.contains("rate")) return ServeFailRate(c);
  std::string oidText;
  int count = 1;
  uint32_t oid = 0;
  // ParseOidArgument takes "open", "restart", an OID name or a number.
  if (!Get(c.req, "oid", &oidText) || !ParseOidArgument(oidText, &oid)) {
    return Fail("fail needs an OID, open or restart");
  }
  Get(c.req, "count", &count);
  int board = BoardArgument(c.world, c.req);
  if (!c.world.WithBoard(board, [&](Board& b) { b.InjectFailure(oid, count); })) {
    return Fail("no board " + std::to_string(board));
  }
  return {{"ok", true}, {"board", board}};
}

json ServeState(const Call& c) {
  int board = BoardArgument(c.world, c.req);
  json lines = json::array();
  bool found = c.world.WithBoard(board, [&](Board& b) {
    for (const auto& [name, value] : b.DescribeState()) lines.push_back({name, value});
  });
  if (!found) return Fail("no board " + std::to_string(board));
  return {{"ok", true}, {"board", board}, {"lines", lines}};
}

json ServeProbe(const Call& c) {
  int board = -1;
  std::string mode;
  WpaProbe probe;
  if (!Get(c.req, "board", &board) || !Get(c.req, "wpa", &mode) ||
      !ParseWpaProbeMode(mode, &probe.mode)) {
    return Fail("probe needs board and wpa (capable, incapable or mismatch)");
  }
  // The board's current best cipher is kept unless the request gives "cipher"; when no board
  // matches, bestCipher stays at WpaProbe's default and SetProbe decides the outcome.
  c.world.WithBoard(board, [&](Board& b) { probe.bestCipher = b.Probe().bestCipher; });
  Get(c.req, "cipher", &probe.bestCipher);
  std::string error;
  if (!c.world.SetProbe(board, probe, &error)) return Fail(error);
  return Ok();
}

json ServeAuthorize(const Call& c) {
  int board = -1;
  bool yes = false;
  std::string error;
  if (!Get(c.req, "board", &board) || !Get(c.req, "yes", &yes)) {
    return Fail("authorize needs board and yes");
  }
  return c.world.AuthorizePort(board, yes, &error) ? Ok() : Fail(error);
}

// --- The radio environment ---

json ServeEnv(const Call& c) {
  // The environment travels as a JSON string inside the reply, which escaping may enlarge; the
  // static_asserts above size the frame for it.
  return {{"ok", true}, {"json", c.world.Environment().ToJson()}};
}

json ServeEnvLoad(const Call& c) {
  std::string text, error;
  if (!Get(c.req, "json", &text)) return Fail("envLoad needs json");
  auto env = RadioEnvironment::FromJson(text, &error);
  // FromJson runs every rule, and WithinLimits adds the JSON size bound that FromJson does not
  // enforce; only an environment passing both replaces the world's.
  if (!env || !env->WithinLimits(&error)) return Fail(error);
  c.world.SetEnvironment(std::move(*env));
  return Ok();
}

json ServeEnvReset(const Call& c) {
  c.world.SetEnvironment(RadioEnvironment::Default());
  return Ok();
}

json ServeNetAdd(const Call& c) {
  auto it = c.req.find("network");
  if (it == c.req.end() || !it->is_object()) return Fail("netAdd needs network");
  // A copy, so an assigned bssid can be added without touching the request.
  json spec = *it;
  std::string error, bssid;
  bool added = c.world.EditEnvironment([&](RadioEnvironment& env) {
    // Checked before anything is parsed, so a full environment refuses at once.
    if (env.networks.size() >= kMaxNetworks) {
      error = "the environment has " + std::to_string(env.networks.size()) +
              " networks, the most it may have";
      return false;
    }
    if (!spec.contains("bssid")) {
      // The first free address of the simulator's own range.
      for (int n = 0x100; n <= 0xFFFF && !spec.contains("bssid"); ++n) {
        // Candidates run from 02:1A:11:00:01:00 (n = 0x100) up to 02:1A:11:00:FF:FF; the loop
        // stops as soon as one unused address has been written into spec.
        Mac mac{0x02, 0x1A, 0x11, 0x00, static_cast<uint8_t>(n >> 8), static_cast<uint8_t>(n)};
        bool used = false;
        for (const Network& net : env.networks) used = used || net.bssid == mac;
        if (!used) spec["bssid"] = FormatMac(mac);
      }
    }
    // The single network goes through FromJson with every check, so it meets exactly the rules of
    // a loaded file.
    auto parsed =
        RadioEnvironment::FromJson(wire::Dump({{"networks", json::array({spec})}}), &error);
    if (!parsed) return false;
    const Network& net = parsed->networks.front();
    // BSSIDs must be unique across the environment; SSIDs may repeat, and EditNetworks changes
    // every network sharing one.
    for (const Network& other : env.networks) {
      if (other.bssid == net.bssid) {
        error = "BSSID " + FormatMac(net.bssid) + " is taken by " + other.ssid;
        return false;
      }
    }
    bssid = FormatMac(net.bssid);
    env.networks.push_back(net);
    // The network is pushed first so WithinLimits measures the environment with it included.
    return env.WithinLimits(&error);
  });
  if (!added) return Fail(error);
  return {{"ok", true}, {"bssid", bssid}};
}

// Gives every network named by the request's "ssid" the change; fails when there is none.
template <typename Change>
json EditNetworks(const Call& c, Change change) {
  std::string ssid;
  if (!Get(c.req, "ssid", &ssid)) return Fail("needs ssid");
  int count = 0;
  // count is captured by reference and holds the number of networks changed once EditEnvironment
  // returns; zero means no SSID matched.
  c.world.EditEnvironment([&](RadioEnvironment& env) {
    for (Network& n : env.networks) {
      if (n.ssid != ssid) continue;
      change(n);
      ++count;
    }
    return count > 0;
  });
  if (count == 0) return Fail("no network " + ssid);
  return {{"ok", true}, {"count", count}};
}

json ServeNetRemove(const Call& c) {
  std::string ssid;
  if (!Get(c.req, "ssid", &ssid)) return Fail("needs ssid");
  int count = 0;
  c.world.EditEnvironment([&](RadioEnvironment& env) {
    // erase_if returns how many networks it removed, every one with that SSID.
    count = static_cast<int>(
        std::erase_if(env.networks, [&](const Network& n) { return n.ssid == ssid; }));
    return count > 0;
  });
  if (count == 0) return Fail("no network " + ssid);
  return {{"ok", true}, {"count", count}};
}

json ServeNetRssi(const Call& c) {
  int rssi = 0;
  // Accepted range -120..0 dBm; a missing or non-integer rssi fails the same way.
  if (!Get(c.req, "rssi", &rssi) || rssi < -120 || rssi > 0) {
    return Fail("netRssi needs rssi from -120 to 0");
  }
  return EditNetworks(c, [&](Network& n) { n.rssi = rssi; });
}

json ServeNetRange(const Call& c) {
  bool inRange = false;
  if (!Get(c.req, "inRange", &inRange)) return Fail("netRange needs inRange");
  return EditNetworks(c, [&](Network& n) { n.inRange = inRange; });
}

json ServeNetTraffic(const Call& c) {
  std::string name;
  Traffic traffic;
  if (!Get(c.req, "traffic", &name) || !ParseTraffic(name, &traffic)) {
    return Fail("netTraffic needs traffic: both, send, receive or idle");
  }
  return EditNetworks(c, [&](Network& n) { n.traffic = traffic; });
}

json ServeNetRefuse(const Call& c) {
  int status = -1;
  // The range is exactly what uint16_t holds, so the cast below cannot truncate; 0 makes the
  // network accept again.
  if (!Get(c.req, "status", &status) || status < 0 || status > 65535) {
    return Fail("netRefuse needs status: an 802.11 status code from 0 to 65535");
  }
  return EditNetworks(c, [&](Network& n) { n.refuseStatus = static_cast<uint16_t>(status); });
}

// --- Stations that join the soft access points ---

json ServeStaAdd(const Call& c) {
  auto it = c.req.find("station");
  if (it == c.req.end() || !it->is_object()) return Fail("staAdd needs station");
  std::string error, mac;
  bool added = c.world.EditEnvironment([&](RadioEnvironment& env) {
    // Checked before parsing, so a full list refuses at once.
    if (env.stations.size() >= kMaxStations) {
      error = "the environment has " + std::to_string(env.stations.size()) +
              " stations, the most it may have";
      return false;
    }
    // The station goes through FromJson with every check, so its MAC syntax, key and keyIndex meet
    // the rules of a loaded file.
    auto parsed =
        RadioEnvironment::FromJson(wire::Dump({{"stations", json::array({*it})}}), &error);
    if (!parsed) return false;
    ClientStation& sta = parsed->stations.front();
    // A station's MAC must be unique in the environment.
    if (env.FindStation(sta.mac)) {
      error = "a station with MAC " + FormatMac(sta.mac) + " is there already";
      return false;
    }
    mac = FormatMac(sta.mac);
    // Moved rather than copied, since parsed is dropped right after.
    env.stations.push_back(std::move(sta));
    return env.WithinLimits(&error);
  });
  if (!added) return Fail(error);
  return {{"ok", true}, {"mac", mac}};
}

// Gives the station named by the request's "mac" the change; fails when there is none.
template <typename Change>
json EditStation(const Call& c, Change change) {
  std::string text;
  Mac mac{};
  // A missing mac and one that does not parse get the same message.
  if (!Get(c.req, "mac", &text) || !ParseMac(text, &mac)) return Fail("needs mac");
  const bool found =
      c.world.EditEnvironment([&](RadioEnvironment& env) { return change(env, mac); });
  if (!found) return Fail("no station " + FormatMac(mac));
  return Ok();
}

json ServeStaRemove(const Call& c) {
  return EditStation(c, [](RadioEnvironment& env, const Mac& mac) {
    // erase_if returns the number removed; more than zero means the station existed.
    return std::erase_if(env.stations, [&](const ClientStation& s) { return s.mac == mac; }) > 0;
  });
}

json ServeStaRange(const Call& c) {
  bool inRange = false;
  if (!Get(c.req, "inRange", &inRange)) return Fail("staRange needs inRange");
  return EditStation(c, [inRange](RadioEnvironment& env, const Mac& mac) {
    ClientStation* s = env.FindStation(mac);
    if (s) s->inRange = inRange;
    return s != nullptr;
  });
}

json ServeStaList(const Call& c) {
  json list = json::array();
  for (const auto& s : c.world.StationStatuses()) {
    // "associated" is true only when no refusal is recorded; "state" names the refusal, or its
    // absence.
    json j = {{"mac", FormatMac(s.mac)},
              {"ssid", s.ssid},
              {"associated", s.refusal == StationRefusal::None},
              {"state", StationRefusalName(s.refusal)}};
    // board and address are added only when the world reports them.
    if (s.board) j["board"] = *s.board;
    if (!s.address.empty()) j["address"] = s.address;
    list.push_back(std::move(j));
  }
  return {{"ok", true}, {"stations", list}};
}

// --- IP helper ---

json ServeIpAdapters(const Call& c) {
  json list = json::array();
  const auto names = c.world.ConnectionNamesByIndex();
  for (const auto& a : c.world.IpAdapters()) {
    auto name = names.find(a.index);
    // An adapter without a connection name gets an empty one.
    list.push_back(IpInfoJson(a, name != names.end() ? name->second : ""));
  }
  return {{"ok", true}, {"adapters", list}};
}

json ServeIpNetTable(const Call& c) {
  json list = json::array();
  for (const auto& e : c.world.IpNetTable()) {
    list.push_back({{"index", e.index}, {"address", e.address}, {"mac", FormatMac(e.mac)}});
  }
  return {{"ok", true}, {"entries", list}};
}

json ServeIpRelease(const Call& c) {
  uint32_t index = 0;
  if (!Get(c.req, "index", &index)) return Fail("ipRelease needs index");
  return {{"ok", true}, {"done", c.world.ReleaseAddress(index)}};
}

json ServeIpRenew(const Call& c) {
  uint32_t index = 0;
  if (!Get(c.req, "index", &index)) return Fail("ipRenew needs index");
  return {{"ok", true}, {"done", c.world.RenewAddress(index)}};
}

// --- The network side: connections, sharing, the write lock, the bridge, addresses ---

json ServeConnections(const Call& c) {
  json list = json::array();
  for (const auto& n : c.world.Connections()) {
    json j = {{"guid", n.guid},
              {"deviceName", n.deviceName},
              {"name", n.name},
              {"characteristics", n.characteristics},
              {"sharingEnabled", n.sharingEnabled}};
    if (n.sharingEnabled) j["sharingType"] = SharingTypeName(n.sharingType);
    list.push_back(std::move(j));
  }
  return {{"ok", true}, {"connections", list}};
}

// "guid" and "type" ("public" or "private").
json ServeShareEnable(const Call& c) {
  std::string guid, type;
  std::optional<platform::SharingType> t;
  if (!Get(c.req, "guid", &guid) || !Get(c.req, "type", &type) || !(t = ParseSharingType(type))) {
    return Fail("shareEnable needs guid and type (public or private)");
  }
  return {{"ok", true}, {"done", c.world.EnableSharing(guid, *t)}};
}

json ServeShareDisable(const Call& c) {
  std::string guid;
  if (!Get(c.req, "guid", &guid)) return Fail("shareDisable needs guid");
  return {{"ok", true}, {"done", c.world.DisableSharing(guid)}};
}

// The lock's owner: this connection, unless "owned" is false (wlansim, whose connection ends at
// once, holds it until told otherwise).
uint64_t LockOwner(const Call& c) {
  bool owned = true;
  Get(c.req, "owned", &owned);
  // kNoLockOwner ties the lock to no session, so EndSession does not release it.
  return owned ? c.session.id : kNoLockOwner;
}

json ServeNetcfgLock(const Call& c) {
  std::string client, holder;
  if (!Get(c.req, "client", &client)) return Fail("netcfgLock needs client");
  const bool locked = c.world.TryLockNetCfgAs(LockOwner(c), client, &holder);
  json reply = {{"ok", true}, {"locked", locked}};
  // On refusal, "holder" names the client that holds the lock.
  if (!locked) reply["holder"] = holder;
  return reply;
}

// "client" frees the lock that client holds; "force" frees it whoever holds it.
json ServeNetcfgUnlock(const Call& c) {
  bool force = false;
  std::string client;
  // A true "force" wins; a false one falls through to the client path.
  if (Get(c.req, "force", &force) && force) {
    return {{"ok", true}, {"wasHeld", c.world.ForceUnlockNetCfg()}};
  }
  if (!Get(c.req, "client", &client)) return Fail("netcfgUnlock needs client or force");
  c.world.UnlockNetCfgAs(LockOwner(c), client);
  return Ok();
}

json ServeNetcfgHolder(const Call& c) {
  const auto holder = c.world.NetCfgLockHolder();
  json reply = {{"ok", true}, {"held", holder.has_value()}};
  if (holder) {
    reply["client"] = holder->client;
    // True when the lock belongs to a session rather than to kNoLockOwner.
    reply["connection"] = holder->owner != kNoLockOwner;
  }
  return reply;
}

json ServeInstallComponent(const Call& c) {
  std::string client, classGuid, componentId, inf;
  if (!Get(c.req, "client", &client) || !Get(c.req, "classGuid", &classGuid) ||
      !Get(c.req, "componentId", &componentId) || !Get(c.req, "inf", &inf)) {
    return Fail("installComponent needs client, classGuid, componentId and inf");
  }
  return {{"ok", true},
          {"hresult", c.world.InstallComponentAs(c.session.id, client, classGuid, componentId,
                                                 std::filesystem::path(inf))}};
}

json ServeConnectionCommand(const Call& c) {
  std::string folder, connection;
  int command = 0;
  if (!Get(c.req, "folder", &folder) || !Get(c.req, "connection", &connection) ||
      !Get(c.req, "command", &command)) {
    return Fail("connectionCommand needs folder, connection and command");
  }
  return {{"ok", true}, {"done", c.world.InvokeConnectionCommand(folder, connection, command)}};
}

json ServeBridge(const Call& c) {
  const World::BridgeState s = c.world.Bridge();
  json reply = {{"ok", true},
                {"protocol", s.protocol},
                {"installed", s.miniport.has_value()},
                {"members", s.members}};
  // "adapter" appears only when a bridge miniport is installed.
  if (s.miniport) reply["adapter"] = *s.miniport;
  return reply;
}

// netsh's change: "connection", "source" ("dhcp" or "static") and for static "address", "mask"
// and optionally "gateway" with "metric". A refusal is an error reply saying why.
json ServeIpSet(const Call& c) {
  std::string connection, source;
  AddressSetting s;
  if (!Get(c.req, "connection", &connection) || !Get(c.req, "source", &source)) {
    return Fail("ipSet needs connection and source");
  }
  const std::optional<AddressSource> parsed = ParseAddressSource(source);
  // Default is a valid parse result but not a setting a client may ask for.
  if (!parsed || *parsed == AddressSource::Default) {
    return Fail("ipSet source must be dhcp or static");
  }
  s.source = *parsed;
  if (s.source == AddressSource::Static) {
    if (!Get(c.req, "address", &s.address) || !Get(c.req, "mask", &s.mask)) {
      return Fail("ipSet static needs address and mask");
    }
    // A gateway without a metric is refused; a metric without a gateway is never read.
    if (Get(c.req, "gateway", &s.gateway) && !Get(c.req, "metric", &s.metric)) {
      return Fail("ipSet with a gateway needs metric");
    }
  }
  std::string error;
  if (!c.world.SetConnectionAddress(connection, s, &error)) return Fail(error);
  return Ok();
}

// --- The network's side of the authentication service's exchanges ---

json ServeHsBegin(const Call& c) {
  int board = 0;
  std::string error;
  if (!Get(c.req, "board", &board)) return Fail("hsBegin needs board");
  std::vector<uint8_t> message1;
  eapol::Addr aa{}, spa{};
  if (!c.world.HandshakeBegin(board, &message1, &aa, &spa, &error)) return Fail(error);
  return {{"ok", true},
          {"message", common::HexEncode(message1)},
          {"aa", common::HexEncode(aa)},
          {"spa", common::HexEncode(spa)}};
}

// The board and the EAPOL frame of an hsMsg2 or hsMsg4 request; an error reply when one lacks.
std::optional<json> HandshakeArguments(const Call& c, const char* op, int* board,
                                       std::vector<uint8_t>* frame) {
  std::string hex;
  // Returns an error reply to send back, or nullopt once both arguments are read; frame is filled
  // only then.
  if (!Get(c.req, "board", board)) return Fail(std::string(op) + " needs board");
  std::optional<std::vector<uint8_t>> bytes;
  // A missing message and one that is not hex get the same error.
  if (Get(c.req, "message", &hex)) bytes = common::HexDecode(hex);
  if (!bytes) return Fail(std::string(op) + " needs message");
  *frame = std::move(*bytes);
  return std::nullopt;
}

json ServeHsMsg2(const Call& c) {
  int board = 0;
  std::vector<uint8_t> frame, message3;
  std::string error;
  if (auto bad = HandshakeArguments(c, "hsMsg2", &board, &frame)) return *bad;
  if (!c.world.HandshakeMessage2(board, frame, &message3, &error)) return Fail(error);
  // "accepted" is derived: an empty message 3 with no error means the network answered without
  // accepting message 2.
  return {{"ok", true}, {"accepted", !message3.empty()}, {"message", common::HexEncode(message3)}};
}

json ServeHsMsg4(const Call& c) {
  int board = 0;
  std::vector<uint8_t> frame;
  std::string error;
  if (auto bad = HandshakeArguments(c, "hsMsg4", &board, &frame)) return *bad;
  return c.world.HandshakeMessage4(board, frame, &error) ? Ok() : Fail(error);
}

json ServeEapAuth(const Call& c) {
  int board = 0;
  std::string error, hex;
  if (!Get(c.req, "board", &board)) return Fail("eapAuth needs board");
  World::EapCredentialsOffered offered;
  // The certificate serial arrives as hex and is stored as bytes; bad hex fails the request.
  if (Get(c.req, "certSerial", &hex)) {
    std::optional<std::vector<uint8_t>> serial = common::HexDecode(hex);
    if (!serial) return Fail("bad certSerial");
    offered.certSerialLsb = std::move(*serial);
  }
  int eapType = 0;
  // A missing eapType reads 0; the cast keeps only the low byte, so 256 also becomes 0.
  Get(c.req, "eapType", &eapType);
  offered.eapType = static_cast<uint8_t>(eapType);
  Get(c.req, "identity", &offered.identity);
  Get(c.req, "password", &offered.password);
  Get(c.req, "certSubject", &offered.certSubject);
  bool accepted = false;
  std::string chain, reason;
  const bool answered = c.world.EapAuthenticate(board, offered, &accepted, &chain, &reason, &error);
  // The password is wiped once the world has used it, before the reply is built.
  common::Wipe(&offered.password);
  if (!answered) return Fail(error);
  json reply = {{"ok", true}, {"accepted", accepted}, {"serverChain", chain}};
  // A reason is sent only when the world gave one.
  if (!reason.empty()) reply["reason"] = reason;
  return reply;
}

json ServeShutdown(const Call& c) {
  *c.shutdown = true;
  return Ok();
}

struct Route {
  std::string_view op;
  Handler handler;
};

// Serve scans this table in order and calls the first match, so each op must appear once; a later
// duplicate would never run.
constexpr Route kRoutes[] = {
    {"ping", ServePing},
    {"open", ServeOpen},
    {"close", ServeClose},
    {"request", ServeRequest},
    {"names", ServeNames},
    {"changeCount", ServeChangeCount},
    {"devices", ServeDevices},
    {"openPath", ServeOpenPath},
    {"changeState", ServeChangeState},
    {"ioctl", ServeIoctl},
    {"boards", ServeBoards},
    {"plug", ServePlug},
    {"unplug", ServeUnplug},
    {"replug", ServeReplug},
    {"log", ServeLog},
    {"fail", ServeFail},
    {"env", ServeEnv},
    {"state", ServeState},
    {"netAdd", ServeNetAdd},
    {"netRemove", ServeNetRemove},
    {"netRssi", ServeNetRssi},
    {"netRange", ServeNetRange},
    {"netTraffic", ServeNetTraffic},
    {"netRefuse", ServeNetRefuse},
    {"staAdd", ServeStaAdd},
    {"staRemove", ServeStaRemove},
    {"staRange", ServeStaRange},
    {"staList", ServeStaList},
    {"probe", ServeProbe},
    {"authorize", ServeAuthorize},
    {"ipAdapters", ServeIpAdapters},
    {"ipNetTable", ServeIpNetTable},
    {"ipRelease", ServeIpRelease},
    {"ipRenew", ServeIpRenew},
    {"ipSet", ServeIpSet},
    {"connections", ServeConnections},
    {"shareEnable", ServeShareEnable},
    {"shareDisable", ServeShareDisable},
    {"netcfgLock", ServeNetcfgLock},
    {"netcfgUnlock", ServeNetcfgUnlock},
    {"netcfgHolder", ServeNetcfgHolder},
    {"installComponent", ServeInstallComponent},
    {"connectionCommand", ServeConnectionCommand},
    {"bridge", ServeBridge},
    {"envLoad", ServeEnvLoad},
    {"envReset", ServeEnvReset},
    {"hsBegin", ServeHsBegin},
    {"hsMsg2", ServeHsMsg2},
    {"hsMsg4", ServeHsMsg4},
    {"eapAuth", ServeEapAuth},
    {"shutdown", ServeShutdown},
};

}  // namespace

// Tries the keywords "open" and "restart", then known OID names, then a number in any base strtoul
// accepts with base 0 (decimal, 0x hex, leading-0 octal), so "0x10" gives 16.
bool ParseOidArgument(const std::string& text, uint32_t* oid) {
  if (text == "open") {
    *oid = kOpenFailureKey;
    return true;
  }
  if (text == "restart") {
    *oid = kRestartFailureKey;
    return true;
  }
  if (uint32_t code = adapter::OidByName(text.c_str())) {
    *oid = code;
    return true;
  }
  // An empty text would otherwise parse as 0 with end at the terminator and be accepted.
  if (text.empty()) return false;
  char* end = nullptr;
  unsigned long v = std::strtoul(text.c_str(), &end, 0);
  // The keys above are no OIDs.
  if (*end != '\0' || v >= kRestartFailureKey || text[0] == '-') return false;
  *oid = static_cast<uint32_t>(v);
  return true;
}

json Serve(World& world, const json& req, Session& session, bool* shutdown) {
  std::string op;
  // A request that is not an object, or whose "op" is missing or not a string, fails with the same
  // message.
  if (!req.is_object() || !Get(req, "op", &op)) return Fail("request without \"op\"");
  for (const Route& route : kRoutes) {
    // The Call is built from references for this one handler call.
    if (route.op == op) return route.handler({world, req, session, shutdown});
  }
  return Fail("unknown op " + op);
}

uint64_t NextSessionId() {
  // Starts just above kNoLockOwner so a session id differs from the no-owner value; the atomic
  // keeps ids unique when sessions start on several threads.
  static std::atomic<uint64_t> next{kNoLockOwner + 1};
  return next++;
}

void EndSession(World& world, Session& session) {
  // Closes every handle the session recorded, then empties the set so a second EndSession closes
  // nothing again.
  for (uint64_t h : session.handles) world.CloseHandle(h);
  session.handles.clear();
  // A client that went away (or crashed) holding the lock must not block the machine.
  world.ReleaseNetCfgOf(session.id);
}

}  // namespace sim
