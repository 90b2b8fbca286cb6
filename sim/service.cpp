#include "sim/service.h"

#include <cstdlib>

#include "adapter/oids.h"
#include "sim/protocol.h"

namespace sim {
namespace {

using nlohmann::json;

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
  if (op == "envLoad") {
    std::string text, error;
    if (!Get(req, "json", &text)) return Fail("envLoad needs json");
    auto env = RadioEnvironment::FromJson(text, &error);
    if (!env) return Fail(error);
    world.SetEnvironment(std::move(*env));
    return Ok();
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
