/*
 * Connects the program to the simulator daemon and carries every simulated driver, device, IP
 * helper and sharing call to it as one JSON request over a socket. StartDaemon spawns wlansimd
 * when nothing answers and waits for it to serve. The single SimClient owns the socket, the lock
 * that keeps each request and reply together, and a count of sockets opened. Library handles and
 * change counts carry that count in their top 24 bits, so anything obtained from a daemon that has
 * since gone is refused or seen as changed. UseSimulatorDaemon installs the four backends.
 */
#include "sim/client.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "common/bytes.h"
#include "common/ipv4.h"
#include "common/secret.h"
#include "platform/machine.h"
#include "platform/process.h"
#include "platform/sync.h"
#include "sim/network_side.h"
#include "sim/protocol.h"
#include "sim/service.h"
#include "sim/world.h"

// The process environment, passed unchanged to the spawned daemon.
extern char** environ;

namespace sim {
namespace {

using nlohmann::json;

// True when this process may execute `p`; a missing file fails too.
bool IsExecutable(const std::filesystem::path& p) {
  return ::access(p.c_str(), X_OK) == 0;
}

}  // namespace

// Looks in order at a non-empty TARSEL_WLANSIMD, wlansimd beside this program, then the installed
// bin directory; the bare name is left for posix_spawnp to find on PATH.
std::string DaemonExecutable() {
  if (const char* e = std::getenv("TARSEL_WLANSIMD"); e && *e) return e;
  const std::filesystem::path own = platform::OwnProgramDirectory();
  if (!own.empty() && IsExecutable(own / "wlansimd")) return (own / "wlansimd").string();
  auto installed = platform::ProgramsDirectory() / "bin" / "wlansimd";
  if (IsExecutable(installed)) return installed.string();
  return "wlansimd";
}

// A daemon that already accepts a connection counts as started, and nothing is spawned.
bool StartDaemon(std::string* error) {
  if (int fd = wire::ConnectSocket(); fd >= 0) {
    ::close(fd);
    return true;
  }
  std::string exe = DaemonExecutable();
  std::string machine = platform::MachineRoot().string();
  const char* argv[] = {exe.c_str(), "--detach", "--machine", machine.c_str(), nullptr};
  // The starting wlansimd ends once the daemon serves, or with its reason on standard error,
  // which becomes ours (a stored machine it cannot read, a registry store it cannot use).
  int said[2];
  // Without the pipe the child inherits our standard error and the failure reason stays empty.
  if (::pipe2(said, O_CLOEXEC) != 0) said[0] = said[1] = -1;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // In the child the pipe's write end becomes standard error; O_CLOEXEC closes the pipe's own
  // descriptors at exec, while the duplicate on descriptor 2 stays open.
  if (said[1] >= 0) posix_spawn_file_actions_adddup2(&actions, said[1], STDERR_FILENO);
  pid_t pid = 0;
  int rc = ::posix_spawnp(&pid, exe.c_str(), &actions, nullptr, const_cast<char**>(argv), environ);
  posix_spawn_file_actions_destroy(&actions);
  // The parent keeps no write end, so it can never hold its own pipe open.
  if (said[1] >= 0) ::close(said[1]);
  if (rc != 0) {
    if (said[0] >= 0) ::close(said[0]);
    if (error) *error = "cannot start " + exe + ": " + std::strerror(rc);
    return false;
  }
  int status = 0;
  // Waits for the starting process to end, retrying when a signal interrupts the wait.
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  std::string reason;
  if (said[0] >= 0) {
    // Only what is there now: the daemon itself may hold the pipe until its log is open.
    ::fcntl(said[0], F_SETFL, O_NONBLOCK);
    char buf[1024];
    ssize_t n;
    // Stops at end of file, when nothing more is ready (the non-blocking read fails), or once at
    // least 4096 bytes are gathered.
    while (reason.size() < 4096 && (n = ::read(said[0], buf, sizeof buf)) > 0) {
      reason.append(buf, static_cast<size_t>(n));
    }
    ::close(said[0]);
  }
  // Only the last non-empty line is kept: "warning\ncannot read machine\n" loses its trailing
  // newline, then everything up to the last remaining newline, leaving "cannot read machine".
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    while (!reason.empty() && (reason.back() == '\n' || reason.back() == '\r')) reason.pop_back();
    if (const size_t last = reason.rfind('\n'); last != std::string::npos) {
      reason.erase(0, last + 1);
    }
    if (error) *error = reason.empty() ? "wlansimd could not start" : reason;
    return false;
  }
  // Real time on purpose: the daemon is a real process whatever clock the caller runs on.
  for (int i = 0; i < 250; ++i) {
    if (int fd = wire::ConnectSocket(); fd >= 0) {
      ::close(fd);
      return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  if (error) *error = "wlansimd did not answer (see " + wire::LogPath().string() + ")";
  return false;
}

// Created once on first use and never deleted.
SimClient& SimClient::Instance() {
  static SimClient* client = new SimClient();  // lives until exit; used from any thread
  return *client;
}

// Takes no lock itself; Call holds mutex_ around it. An open socket returns at once, so
// connections_ counts only sockets actually opened.
bool SimClient::Connect(bool autoStart, std::string* error) {
  if (fd_ >= 0) return true;
  fd_ = wire::ConnectSocket();
  // A removed machine root stays removed: a daemon started for it would make it again.
  if (fd_ < 0 && autoStart && !platform::MachineRootPresent()) {
    if (error) *error = "the machine root " + platform::MachineRoot().string() + " is gone";
    return false;
  }
  // A daemon that could not be started is not tried again at once: every caller would wait
  // the whole start-up time again (the tray polls devices every second).
  const auto now = std::chrono::steady_clock::now();
  // With no earlier failure, or one at least kStartSpacing ago, a start is tried; otherwise the
  // call fails straight away.
  if (fd_ < 0 && autoStart && (!lastFailedStart_ || now - *lastFailedStart_ >= kStartSpacing)) {
    if (StartDaemon(error)) {
      fd_ = wire::ConnectSocket();
      lastFailedStart_.reset();
    } else {
      lastFailedStart_ = now;
    }
  }
  // A generic reason only when StartDaemon or the root check gave none.
  if (fd_ < 0 && error && error->empty()) *error = "wlansimd is not running";
  if (fd_ >= 0) ++connections_;
  return fd_ >= 0;
}

// Handles and change counts are stamped with this number and compared against it later; it changes
// only when a new socket is opened.
uint64_t SimClient::Connection() {
  std::lock_guard lock(mutex_);
  return connections_;
}

void SimClient::Disconnect() {
  std::lock_guard lock(mutex_);
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

// The whole exchange runs under mutex_, so frames from different threads never interleave. Only a
// failed write is retried; a failed read is reported at once and the request is not sent again.
bool SimClient::Call(const json& request, json* reply, bool autoStart, std::string* error,
                     uint64_t connection) {
  std::lock_guard lock(mutex_);
  if (wire::NonUtf8Text(request)) {
    if (error) *error = "a text of the request is not UTF-8";
    return false;
  }
  std::string payload = wire::Dump(request);
  // The request may carry a key or a password (a WEP key set, an EAP exchange).
  common::WipeOnExit wipePayload(payload.data(), payload.capacity());
  for (int attempt = 0; attempt < 2; ++attempt) {
    if (!Connect(autoStart, error)) return false;
    // A handle stamped with connection 1 is refused once a restarted daemon has forced connection
    // 2, since its daemon-side handle would name nothing there.
    if (connection != 0 && connections_ != connection) {
      if (error) *error = "the handle belongs to a wlansimd that went away";
      return false;
    }
    // The retry reconnects, and may start a daemon when autoStart allows.
    if (!wire::WriteFrame(fd_, payload)) {
      // The daemon went away since the last call: connect again once.
      ::close(fd_);
      fd_ = -1;
      continue;
    }
    std::string text;
    if (!wire::ReadFrame(fd_, &text)) {
      ::close(fd_);
      fd_ = -1;
      if (error) *error = "wlansimd closed the connection";
      return false;
    }
    *reply = json::parse(text, nullptr, false);
    common::Wipe(&text);  // a query's reply may hold key bytes
    if (reply->is_discarded() || !reply->is_object()) {
      if (error) *error = "malformed reply from wlansimd";
      return false;
    }
    // A reply without "ok": true fails with its "error" text.
    if (!wire::Field(*reply, "ok", false)) {
      if (error) *error = wire::Field(*reply, "error", std::string("request refused"));
      return false;
    }
    return true;
  }
  // Reached only when the write failed on both attempts.
  if (error) *error = "wlansimd is not reachable";
  return false;
}

namespace {

// Wipes the text of a message's field in place, when it is a string.
void WipeText(json* message, const char* name) {
  if (!message->is_object()) return;
  auto it = message->find(name);
  if (it != message->end() && it->is_string()) common::Wipe(&it->get_ref<std::string&>());
}

// Copies the hex bytes of the reply's field `name` into `out` when they are `count` bytes and fit
// it; false otherwise (a reply that does not fit the buffer is no reply). The decoded copy is
// wiped: it may be a key.
bool CopyReplyBytes(const json& reply, const char* name, uint32_t count, std::span<uint8_t> out) {
  // With count 4 and "01020304" into an 8-byte buffer, four bytes are copied and true returned;
  // three decoded bytes for count 4 copy nothing and return false.
  std::optional<std::vector<uint8_t>> data;
  if (auto it = reply.find(name); it != reply.end() && it->is_string()) {
    data = common::HexDecode(it->get_ref<const std::string&>());
  }
  const bool fits = data && data->size() == count && count <= out.size();
  if (fits) std::copy(data->begin(), data->end(), out.begin());
  if (data) common::Wipe(&*data);
  return fits;
}

// A call whose reply's boolean `name` is the answer; false when the daemon cannot be reached.
bool Answer(const json& request, const char* name) {
  json reply;
  return SimClient::Instance().Call(request, &reply) && wire::Field(reply, name, false);
}

// A library handle: the connection in the top 24 bits, the daemon's handle below.
constexpr int kConnectionShift = 40;
constexpr uint64_t kDaemonHandleMask = (uint64_t{1} << kConnectionShift) - 1;

uint64_t ConnectionOf(uint64_t handle) {
  return handle >> kConnectionShift;
}

}  // namespace

uint64_t DaemonDriverLibrary::Open(const std::string& deviceName) {
  json reply;
  SimClient& client = SimClient::Instance();
  if (!client.Call({{"op", "open"}, {"name", deviceName}}, &reply)) {
    return adapter::kInvalidDriverHandle;
  }
  const uint64_t daemonHandle = wire::Field(reply, "handle", adapter::kInvalidDriverHandle);
  const uint64_t connection = client.Connection();
  // Daemon handles wider than 40 bits and connection numbers of 2^24 - 1 or more give the invalid
  // handle instead of a truncated one.
  if (daemonHandle > kDaemonHandleMask ||
      connection >= (uint64_t{1} << (64 - kConnectionShift)) - 1) {
    return adapter::kInvalidDriverHandle;
  }
  return connection << kConnectionShift | daemonHandle;
}

void DaemonDriverLibrary::Close(uint64_t handle) {
  json reply;
  // No daemon is started just to close a handle, and a handle from an earlier connection is not
  // sent.
  SimClient::Instance().Call({{"op", "close"}, {"handle", handle & kDaemonHandleMask}}, &reply,
                             false, nullptr, ConnectionOf(handle));
}

uint32_t DaemonDriverLibrary::Request(uint64_t handle, adapter::RequestBlock* block,
                                      adapter::Overlapped* ov, uint32_t /*one*/) {
  // The block holds the caller's buffer as an integer address.
  auto* buffer = reinterpret_cast<uint8_t*>(static_cast<uintptr_t>(block->BufferAddress()));
  uint32_t len = block->BufferLength();
  uint32_t status = NDIS_STATUS_FAILURE;
  const bool query = block->Direction() == adapter::kDirQuery;
  // A null buffer is accepted only with length 0; an oversized length fails without any request.
  if ((buffer || len == 0) && len <= kMaxWireBuffer) {
    // The buffer's bytes may be a key (a set) or hold one (a query): wiped from the messages.
    json request = {{"op", "request"},
                    {"handle", handle & kDaemonHandleMask},
                    {"dir", block->Direction()},
                    {"oid", block->Oid()},
                    {"len", len},
                    {"data", common::HexEncode({buffer, len})}};
    json reply;
    if (SimClient::Instance().Call(request, &reply, false, nullptr, ConnectionOf(handle))) {
      status = wire::Field(reply, "status", NDIS_STATUS_FAILURE);
      uint32_t returned = wire::Field(reply, "returned", 0u);
      // A successful query must return exactly `returned` bytes that fit the buffer, or it becomes
      // a failure with nothing returned; a set's count passes through.
      if (query && status == NDIS_STATUS_SUCCESS &&
          !CopyReplyBytes(reply, "data", returned, {buffer, len})) {
        status = NDIS_STATUS_FAILURE;
        returned = 0;
      }
      block->SetBytesReturned(returned);
    }
    WipeText(&request, "data");
    WipeText(&reply, "data");
  }
  // The event is signalled on every outcome, so a waiter is never left blocked.
  if (ov && ov->event) ov->event->Set();
  return status;
}

const char* DaemonDriverLibrary::ClassKeyPath() {
  return kNetClassKeyPath;
}

namespace {
// The reply's names must decode to exactly kNamesBlockSize bytes whatever the status; the caller's
// block is overwritten only on success.
uint32_t NamesCall(const json& request, adapter::NamesBlock* names) {
  json reply;
  if (!SimClient::Instance().Call(request, &reply)) return kNamesNotFound;
  const auto bytes = common::HexDecode(wire::Field(reply, "names", std::string()));
  if (!bytes || bytes->size() != adapter::kNamesBlockSize) return kNamesNotFound;
  uint32_t status = wire::Field(reply, "status", kNamesNotFound);
  if (status == adapter::kDriverStatusSuccess) {
    std::copy(bytes->begin(), bytes->end(), names->Bytes());
  }
  return status;
}
}  // namespace

uint32_t DaemonDriverLibrary::AdapterNamesByNumber(adapter::NamesBlock* names, int number) {
  return NamesCall({{"op", "names"}, {"number", number}}, names);
}

uint32_t DaemonDriverLibrary::AdapterNamesByKey(adapter::NamesBlock* names, const char* key) {
  if (!key) return kNamesNotFound;
  return NamesCall({{"op", "names"}, {"key", key}}, names);
}

// Entries that are not objects are skipped; missing fields stay empty or not present.
std::vector<platform::DeviceRecord> DaemonDeviceBackend::ListDevices() {
  json reply;
  std::vector<platform::DeviceRecord> out;
  if (!SimClient::Instance().Call({{"op", "devices"}}, &reply)) return out;
  auto list = reply.find("devices");
  if (list == reply.end() || !list->is_array()) return out;
  for (const auto& d : *list) {
    if (!d.is_object()) continue;
    platform::DeviceRecord r;
    if (auto ids = d.find("hardwareIds"); ids != d.end() && ids->is_array()) {
      for (const auto& id : *ids) {
        if (id.is_string()) r.hardwareIds.push_back(id.get<std::string>());
      }
    }
    r.driverKeyName = wire::Field(d, "driverKeyName", std::string());
    r.classGuid = wire::Field(d, "classGuid", std::string());
    r.description = wire::Field(d, "description", std::string());
    r.present = wire::Field(d, "present", false);
    out.push_back(std::move(r));
  }
  return out;
}

bool DaemonDeviceBackend::OpenDevicePath(const std::string& path) {
  return Answer({{"op", "openPath"}, {"path", path}}, "opened");
}

platform::DeviceChangeResult DaemonDeviceBackend::ChangeState(const std::string& driverKeyName,
                                                              platform::DeviceStateChange change) {
  json reply;
  if (!SimClient::Instance().Call({{"op", "changeState"},
                                   {"driverKeyName", driverKeyName},
                                   {"enable", change == platform::DeviceStateChange::Enable}},
                                  &reply)) {
    return platform::DeviceChangeResult::Failed;
  }
  // The daemon's integer result is taken as the enum value; Failed when the field is missing.
  return static_cast<platform::DeviceChangeResult>(
      wire::Field(reply, "result", static_cast<int>(platform::DeviceChangeResult::Failed)));
}

// Both buffers travel because the output buffer may also carry data in; "len" gives its size.
bool DaemonDeviceBackend::DeviceIoControl(const std::string& path, uint32_t code,
                                          std::span<const uint8_t> in, std::span<uint8_t> out,
                                          uint32_t* returned) {
  *returned = 0;
  if (in.size() > kMaxWireBuffer || out.size() > kMaxWireBuffer) return false;
  // The output buffer carries a set's data (a key, perhaps) and a query's answer: wiped from the
  // messages.
  json request = {{"op", "ioctl"},
                  {"path", path},
                  {"code", code},
                  {"in", common::HexEncode(in)},
                  {"out", common::HexEncode(out)},
                  {"len", out.size()}};
  json reply;
  bool done = false;
  if (SimClient::Instance().Call(request, &reply)) {
    const uint32_t count = wire::Field(reply, "returned", 0u);
    // A set's reply has no "out"; a query's must fit the buffer.
    done = wire::Field(reply, "done", false) && count <= out.size() &&
           (!reply.contains("out") || CopyReplyBytes(reply, "out", count, out));
    *returned = done ? count : 0;
  }
  WipeText(&request, "out");
  WipeText(&reply, "out");
  return done;
}

namespace {

std::string StringOf(const json& j, const char* name) {
  auto it = j.find(name);
  return it != j.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// Index, DHCP flag, address list and MAC are required; the other fields default to empty.
bool IpInfoFromJson(const json& j, platform::IpAdapterInfo* a) {
  auto index = j.find("index");
  auto dhcp = j.find("dhcpEnabled");
  auto addresses = j.find("ipAddresses");
  Mac mac{};
  if (index == j.end() || !index->is_number_unsigned() || dhcp == j.end() || !dhcp->is_boolean() ||
      addresses == j.end() || !addresses->is_array() ||
      !common::ParseMac(StringOf(j, "mac"), &mac)) {
    return false;
  }
  a->index = index->get<uint32_t>();
  a->name = StringOf(j, "name");
  a->description = StringOf(j, "description");
  a->address = mac;
  for (const auto& ip : *addresses) {
    if (ip.is_string()) a->ipAddresses.push_back(ip.get<std::string>());
  }
  a->ipMask = StringOf(j, "ipMask");
  a->gateway = StringOf(j, "gateway");
  a->dhcpEnabled = dhcp->get<bool>();
  a->dhcpServer = StringOf(j, "dhcpServer");
  return true;
}

// True only when the daemon answers and reports the address change done.
bool AddressCall(const char* op, uint32_t index) {
  json reply;
  return SimClient::Instance().Call({{"op", op}, {"index", index}}, &reply) &&
         wire::Field(reply, "done", false);
}

}  // namespace

std::vector<platform::IpAdapterInfo> DaemonIpHelperBackend::Adapters() {
  json reply;
  std::vector<platform::IpAdapterInfo> out;
  if (!SimClient::Instance().Call({{"op", "ipAdapters"}}, &reply)) return out;
  auto list = reply.find("adapters");
  if (list == reply.end() || !list->is_array()) return out;
  for (const auto& j : *list) {
    platform::IpAdapterInfo a;
    if (j.is_object() && IpInfoFromJson(j, &a)) out.push_back(std::move(a));
  }
  return out;
}

bool DaemonIpHelperBackend::ReleaseAddress(uint32_t index) {
  return AddressCall("ipRelease", index);
}

bool DaemonIpHelperBackend::RenewAddress(uint32_t index) {
  return AddressCall("ipRenew", index);
}

// An entry is dropped unless its index fits 32 bits, its MAC parses and its address is a dotted
// quad.
std::vector<platform::IpNetEntry> DaemonIpHelperBackend::NetTable() {
  json reply;
  std::vector<platform::IpNetEntry> out;
  if (!SimClient::Instance().Call({{"op", "ipNetTable"}}, &reply)) return out;
  for (const auto& j : wire::List(reply, "entries")) {
    if (!j.is_object()) continue;
    platform::IpNetEntry e;
    auto index = j.find("index");
    e.address = StringOf(j, "address");
    if (index == j.end() || !index->is_number_unsigned() || index->get<uint64_t>() > UINT32_MAX ||
        !common::ParseMac(StringOf(j, "mac"), &e.mac) || !common::ParseDottedQuad(e.address)) {
      continue;
    }
    e.index = index->get<uint32_t>();
    out.push_back(std::move(e));
  }
  return out;
}

// Connection 2 with count 7 gives (2 << 40) | 7; after a reconnect a count of 7 yields (3 << 40) |
// 7, a different value.
uint64_t DaemonDeviceBackend::ChangeCount() {
  json reply;
  SimClient& client = SimClient::Instance();
  uint64_t count = 0;
  if (client.Call({{"op", "changeCount"}}, &reply))
    count = wire::Field(reply, "count", uint64_t{0});
  // The connection in the top bits: a new daemon is a device change even when its own count
  // happens to match the old one's.
  return client.Connection() << kConnectionShift | (count & kDaemonHandleMask);
}

// Entries without a GUID are dropped, and an unreadable sharing type becomes Public.
std::vector<platform::NetConnection> DaemonSharingBackend::Connections() {
  json reply;
  std::vector<platform::NetConnection> out;
  if (!SimClient::Instance().Call({{"op", "connections"}}, &reply)) return out;
  for (const auto& j : wire::List(reply, "connections")) {
    platform::NetConnection c;
    c.guid = wire::Field(j, "guid", std::string());
    c.deviceName = wire::Field(j, "deviceName", std::string());
    c.name = wire::Field(j, "name", std::string());
    c.characteristics = wire::Field(j, "characteristics", 0u);
    c.sharingEnabled = wire::Field(j, "sharingEnabled", false);
    c.sharingType = ParseSharingType(wire::Field(j, "sharingType", std::string()))
                        .value_or(platform::SharingType::Public);
    if (!c.guid.empty()) out.push_back(std::move(c));
  }
  return out;
}

bool DaemonSharingBackend::EnableSharing(const std::string& guid, platform::SharingType type) {
  return Answer({{"op", "shareEnable"}, {"guid", guid}, {"type", SharingTypeName(type)}}, "done");
}

bool DaemonSharingBackend::DisableSharing(const std::string& guid) {
  return Answer({{"op", "shareDisable"}, {"guid", guid}}, "done");
}

// An unreachable daemon clears `holder`; a refused lock names the client that holds it.
bool DaemonSharingBackend::TryLockNetCfg(const std::string& client, std::string* holder) {
  json reply;
  if (!SimClient::Instance().Call({{"op", "netcfgLock"}, {"client", client}}, &reply)) {
    if (holder) holder->clear();
    return false;
  }
  if (wire::Field(reply, "locked", false)) return true;
  if (holder) *holder = wire::Field(reply, "holder", std::string());
  return false;
}

void DaemonSharingBackend::UnlockNetCfg(const std::string& client) {
  json reply;
  // A daemon that is gone holds no lock: nothing to start for.
  SimClient::Instance().Call({{"op", "netcfgUnlock"}, {"client", client}}, &reply, false);
}

// kHresultFail when the daemon cannot be reached or its reply has no "hresult".
uint32_t DaemonSharingBackend::InstallComponent(const std::string& client,
                                                const std::string& classGuid,
                                                const std::string& componentId,
                                                const std::filesystem::path& oemInf) {
  json reply;
  if (!SimClient::Instance().Call({{"op", "installComponent"},
                                   {"client", client},
                                   {"classGuid", classGuid},
                                   {"componentId", componentId},
                                   {"inf", oemInf.string()}},
                                  &reply)) {
    return platform::kHresultFail;
  }
  return wire::Field(reply, "hresult", platform::kHresultFail);
}

bool DaemonSharingBackend::InvokeConnectionCommand(const std::string& folderName,
                                                   const std::string& connectionName, int command) {
  return Answer({{"op", "connectionCommand"},
                 {"folder", folderName},
                 {"connection", connectionName},
                 {"command", command}},
                "done");
}

// The backends are function statics that live until exit; a second call installs the same objects
// again.
void UseSimulatorDaemon() {
  static DaemonDriverLibrary library;
  static DaemonDeviceBackend backend;
  static DaemonIpHelperBackend ipHelper;
  static DaemonSharingBackend sharing;
  adapter::InstallDriverLibrary(&library);
  platform::SetDeviceBackend(&backend);
  platform::SetIpHelperBackend(&ipHelper);
  platform::SetSharingBackend(&sharing);
}

}  // namespace sim
