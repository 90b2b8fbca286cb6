// wlansim: the control CLI of the simulated machine (talks to wlansimd).
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/cli_text.h"
#include "platform/machine.h"
#include "platform/registry.h"
#include "platform/services.h"
#include "platform/sharing.h"
#include "sim/client.h"
#include "sim/protocol.h"
#include "sim/radio_env.h"
#include "sim/service.h"
#include "sim/station_driver.h"

namespace {

using nlohmann::json;
using sim::wire::Field;
using sim::wire::List;
using sim::wire::NonUtf8Text;

// Printed verbatim on --help, -h or help, and every Usage message points the reader here. The
// ranges it states for PRODUCT, dBm and the failure rate are the same ones the parsers below check
// locally before anything is sent.
constexpr const char* kUsage =
    "usage: wlansim [--machine DIR] COMMAND [ARGS]\n"
    "Drives the simulated boards and radio of a machine root (default $TARSEL_MACHINE; DIR\n"
    "must exist). wlansimd is started when it is not running. N is a board number, 0 to 9999.\n"
    "\n"
    "  boards                         list the installed boards (the wired card and the\n"
    "                                 bridge's miniport among them)\n"
    "  plug PRODUCT [--mac MAC] [--description TEXT]\n"
    "                                 plug in a new board (PRODUCT 0..5, or wired)\n"
    "  unplug N                       unplug board N (it stays installed)\n"
    "  replug N                       plug an unplugged board N back in\n"
    "  log [--board N] [--clear]      show a board's request log (first board by default):\n"
    "                                 each request with its channel (library or ioctl) and\n"
    "                                 each device restart step (disable, enable)\n"
    "  fail OID [COUNT] [--board N]   fail the next COUNT requests of OID (default 1; -1 all;\n"
    "                                 0 stop); OID is a name, a number, 'open' (opening the\n"
    "                                 driver) or 'restart' (each disable or enable)\n"
    "  fail --rate PERCENT [--seed N] [--board N]\n"
    "                                 fail each request of the board at random with that\n"
    "                                 probability (0 stops; the same seed, default 1, gives\n"
    "                                 the same draws); `state` shows the rate and the count\n"
    "  env                            print the radio environment as JSON\n"
    "  env load FILE                  replace the radio environment with FILE (JSON, at most\n"
    "                                 256 networks and 512 KiB as `env` prints it)\n"
    "  env reset                      back to the built-in radio environment\n"
    "  state [N]                      show the driver state of board N (first board by default);\n"
    "                                 in the access-point role its cell, access control and\n"
    "                                 associated stations\n"
    "  net                            list the networks of the radio environment\n"
    "  net add SSID [--bssid B] [--channel C] [--rssi DBM] [--adhoc] [--security KIND]\n"
    "          [--cipher C] [--key K] [--passphrase P] [--delay MS] [--wep-shared]\n"
    "          [--traffic T] [--refuse CODE]\n"
    "                                 add a network; KIND is open, wep, wpa-none, wpa-psk,\n"
    "                                 wpa2-psk, wpa or wpa2; C is none, wep40, wep104, tkip or\n"
    "                                 ccmp; wep needs --key, wpa-none (with --adhoc), wpa-psk\n"
    "                                 and wpa2-psk need --passphrase, open takes neither;\n"
    "                                 T as for net traffic (default both); CODE as for\n"
    "                                 net refuse\n"
    "  net remove SSID                remove the networks named SSID\n"
    "  net rssi SSID DBM              set their signal (-120..0 dBm)\n"
    "  net range SSID in|out          move them in or out of range\n"
    "  net traffic SSID both|send|receive|idle\n"
    "                                 which way frames flow while a board is joined to them\n"
    "                                 (default both): the board's frames-sent counter grows\n"
    "                                 with send or both, frames-received with receive or\n"
    "                                 both, neither with idle\n"
    "  net refuse SSID CODE           answer every association request with the 802.11\n"
    "                                 status CODE (e.g. 17: too many stations; 0 accepts)\n"
    "  sta [list]                     list the stations that try to join a soft access point:\n"
    "                                 MAC, then associated (and the address it obtained\n"
    "                                 through the bridge or connection sharing), or\n"
    "                                 refused: REASON (out of range, no such network,\n"
    "                                 authentication, key, access control, full, dropped:\n"
    "                                 dropped by the access point and held off a while)\n"
    "  sta add MAC --ssid SSID [--auth open|shared] [--key TEXT] [--key-index N]\n"
    "          [--rssi DBM] [--out]\n"
    "                                 add a station looking for SSID; TEXT is its WEP key (5 or\n"
    "                                 13 characters, or 10 or 26 hex digits), N the slot 1..4\n"
    "                                 it transmits with (default 1); shared needs --key;\n"
    "                                 --out adds it out of range\n"
    "  sta remove MAC                 remove the station\n"
    "  sta range MAC in|out           move it in or out of range\n"
    "  probe N capable|incapable|mismatch [--cipher 6|4|0]\n"
    "                                 how board N's driver answers the WPA probe\n"
    "  authorize N yes|no             open or close the port of board N's link (as the\n"
    "                                 authentication service does)\n"
    "  connections                    list the network connections: GUID, device name, name\n"
    "                                 and sharing (public, private, not shared, or incoming\n"
    "                                 only for the connection without an adapter)\n"
    "  bridge                         the network bridge: its miniport (installed or not),\n"
    "                                 its protocol and its members\n"
    "  share                          the public and private sides of connection sharing\n"
    "  share public|private NAME      share connection NAME as that side (the connection\n"
    "                                 that had it stops); private gives NAME 192.168.0.1\n"
    "  share off NAME                 stop sharing connection NAME\n"
    "  netcfg                         who holds the network configuration write lock\n"
    "  netcfg lock NAME               take the lock as client NAME and keep it until\n"
    "                                 netcfg unlock (programs see it held by NAME)\n"
    "  netcfg unlock                  free the lock, whoever holds it\n"
    "  ip                             every adapter's connection, address, mask, gateway and\n"
    "                                 DHCP or static (the bridge's too)\n"
    "  arp                            the IP neighbour table: adapter number, address and MAC\n"
    "                                 of each station of a soft access point whose\n"
    "                                 connection (bridge or shared private side) has an address\n"
    "  wzc [start|stop|status]        the wireless configuration service WZCSVC (in the\n"
    "                                 registry, no wlansimd needed; start and stop succeed\n"
    "                                 when it is already so)\n"
    "  shutdown                       stop wlansimd\n";

// Text fit for one line of a message: control bytes, and every byte above 0x7F of text that is
// not UTF-8, as \xHH.
std::string Printable(std::string_view text) {
  // UTF-8 is judged once for the whole text. A valid UTF-8 name keeps its multibyte characters
  // intact, while text that fails the check has every byte from 0x80 up escaped. Control bytes are
  // escaped either way: "a\tb" becomes "a\x09b".
  const bool utf8 = sim::wire::IsUtf8(text);
  std::string out;
  for (char c : text) {
    const auto b = static_cast<unsigned char>(c);
    if (b < 0x20 || b == 0x7F || (b >= 0x80 && !utf8)) {
      char hex[8];
      // The buffer holds the four characters of \xHH plus the terminating NUL, with room to spare.
      std::snprintf(hex, sizeof(hex), "\\x%02X", b);
      out += hex;
    } else {
      out += c;
    }
  }
  return out;
}

// Exit code 2 marks a command-line mistake. Failed below returns 1 for a failure reported after
// the arguments were accepted. main returns these values directly, so a caller can tell the two
// kinds apart.
int Usage(const std::string& why) {
  std::fprintf(stderr, "wlansim: %s (see wlansim --help)\n", Printable(why).c_str());
  return 2;
}

int Failed(const std::string& why) {
  std::fprintf(stderr, "wlansim: %s\n", Printable(why).c_str());
  return 1;
}

// The whole text must be a base-10 number inside [lo, hi]. Trailing characters, overflow and
// out-of-range values all return false and leave *out untouched. For example, ParseInt("12x", 0,
// 100, &v) stops at 'x' and fails.
bool ParseInt(const std::string& text, long lo, long hi, long* out) {
  // Without this check, strtol would consume nothing from "", leave end on the terminating NUL and
  // hand back 0 as if it were a valid number.
  if (text.empty()) return false;
  // strtol sets errno only on failure, so a stale ERANGE left by an earlier call must be cleared
  // first.
  errno = 0;
  char* end = nullptr;
  long v = std::strtol(text.c_str(), &end, 10);
  if (*end != '\0' || errno == ERANGE || v < lo || v > hi) return false;
  *out = v;
  return true;
}

constexpr long kMaxBoardNumber = sim::kMaxAdapterNumber;

// Board numbers are checked here so that a bad one is a usage error before any request reaches
// wlansimd.
bool ParseBoard(const std::string& text, long* n) {
  return ParseInt(text, 0, kMaxBoardNumber, n);
}

std::string BadBoard(const std::string& text) {
  return "board number must be 0 to " + std::to_string(kMaxBoardNumber) + ", not '" + text + "'";
}

int NotUtf8(const std::string& text) {
  return Usage("'" + text + "' is not UTF-8 text");
}

// Every daemon request goes through here. The request is first scanned for text that is not UTF-8,
// which counts as a usage error, and then sent through the shared client. The result is 0 with
// *reply filled, or the exit code to return. autoStart is passed to the client unchanged.
int Call(const json& request, json* reply, bool autoStart = true) {
  if (const std::string* bad = NonUtf8Text(request)) return NotUtf8(*bad);
  std::string error;
  if (!sim::SimClient::Instance().Call(request, reply, autoStart, &error)) return Failed(error);
  return 0;
}

// Zero-pads to at least four digits: 7 gives "0007", 12345 stays "12345" and -1 gives "-0001". The
// 16-byte buffer fits any int.
std::string NumberText(int n) {
  char t[16];
  std::snprintf(t, sizeof(t), "%4.4d", n);
  return t;
}

int Boards() {
  json reply;
  if (int rc = Call({{"op", "boards"}}, &reply)) return rc;
  // Each board prints as one line: number, kind, MAC, status, role and description. A missing text
  // field prints as empty.
  for (const auto& b : List(reply, "boards")) {
    // A missing product reads as -1 and so prints as wired, the same value Plug sends for "wired".
    // The bridge product is tested before the negative test.
    int product = Field(b, "product", -1);
    std::string kind = product == sim::kBridgeProduct ? "bridge"
                       : product < 0                  ? "wired"
                                                      : "product " + std::to_string(product);
    std::printf("%s  %-9s  %s  %-9s  %-7s  %s\n", NumberText(Field(b, "number", 0)).c_str(),
                kind.c_str(), Field(b, "mac", std::string()).c_str(),
                !Field(b, "present", false)   ? "unplugged"
                : !Field(b, "enabled", false) ? "disabled"
                                              : "present",
                Field(b, "role", std::string()).c_str(),
                Field(b, "description", std::string()).c_str());
  }
  return 0;
}

int Log(const std::vector<std::string>& args) {
  json req = {{"op", "log"}};
  // Options may come in any order and may repeat, with the last --board winning. A trailing
  // --board with no value falls through to the error branch.
  for (size_t i = 0; i < args.size(); ++i) {
    long n;
    if (args[i] == "--clear") {
      req["clear"] = true;
    } else if (args[i] == "--board" && i + 1 < args.size()) {
      if (!ParseBoard(args[i + 1], &n)) return Usage(BadBoard(args[i + 1]));
      req["board"] = n;
      ++i;
    } else {
      return Usage("bad log argument " + args[i]);
    }
  }
  json reply;
  if (int rc = Call(req, &reply)) return rc;
  for (const auto& e : List(reply, "entries")) {
    // seq is read as a 64-bit count and widened to unsigned long long so it matches %llu on every
    // platform.
    const auto seq = static_cast<unsigned long long>(Field(e, "seq", uint64_t{0}));
    // Device restart steps carry no OID or data, only the change and whether it failed, so they
    // get their own shorter line.
    if (Field(e, "kind", std::string()) == "restart") {
      std::printf("#%llu restart %s -> %s\n", seq, Field(e, "change", std::string()).c_str(),
                  Field(e, "failed", false) ? "failed" : "ok");
      continue;
    }
    std::string name = Field(e, "name", std::string());
    uint32_t status = Field(e, "status", 0u);
    char result[32];
    // The format string is chosen by the status. "ok" has no conversion, so status is simply
    // ignored then. A failure such as 0xC0000001 prints as "status 0xC0000001".
    std::snprintf(result, sizeof(result), status == 0 ? "ok" : "status 0x%08X", status);
    // A missing channel prints as library. dir 0 prints Q and any other value prints S. An entry
    // without a name prints "?".
    std::printf("#%llu %-7s %s 0x%08X %s %s -> %s\n", seq,
                Field(e, "channel", std::string("library")).c_str(),
                Field(e, "dir", 0u) == 0 ? "Q" : "S", Field(e, "oid", 0u),
                name.empty() ? "?" : name.c_str(), Field(e, "data", std::string()).c_str(), result);
  }
  return 0;
}

int Plug(const std::vector<std::string>& args) {
  if (args.empty()) return Usage("plug needs a PRODUCT");
  json req = {{"op", "plug"}};
  long product;
  // "wired" maps to product -1, which Boards prints back as wired.
  if (args[0] == "wired") {
    req["product"] = -1;
  } else if (ParseInt(args[0], 0, 5, &product)) {
    req["product"] = product;
  } else {
    return Usage("PRODUCT must be 0 to 5 or wired, not " + args[0]);
  }
  for (size_t i = 1; i < args.size(); ++i) {
    // The MAC is parsed only to reject a malformed address here; the request carries the text
    // exactly as typed.
    if (args[i] == "--mac" && i + 1 < args.size()) {
      sim::Mac mac;
      if (!sim::ParseMac(args[i + 1], &mac)) return Usage("bad MAC address " + args[i + 1]);
      // ++i steps onto the value, so the loop's own ++i then moves past it.
      req["mac"] = args[++i];
    } else if (args[i] == "--description" && i + 1 < args.size()) {
      req["description"] = args[++i];
    } else {
      return Usage("bad plug argument " + args[i]);
    }
  }
  json reply;
  if (int rc = Call(req, &reply)) return rc;
  std::printf("plugged adapter %s\n", NumberText(Field(reply, "number", 0)).c_str());
  return 0;
}

int Fail(const std::vector<std::string>& args) {
  json req = {{"op", "fail"}};
  std::vector<std::string> positional;
  // Flags are pulled out wherever they appear, and every other argument counts as positional. So
  // "fail --board 2 open 3" and "fail open 3 --board 2" build the same request.
  for (size_t i = 0; i < args.size(); ++i) {
    long n;
    if (args[i] == "--board" && i + 1 < args.size()) {
      if (!ParseBoard(args[i + 1], &n)) return Usage(BadBoard(args[i + 1]));
      req["board"] = n;
      ++i;
    } else if (args[i] == "--rate" && i + 1 < args.size()) {
      if (!ParseInt(args[i + 1], 0, 100, &n)) return Usage("--rate must be 0 to 100");
      req["rate"] = n;
      ++i;
    } else if (args[i] == "--seed" && i + 1 < args.size()) {
      if (!ParseInt(args[i + 1], 0, 2147483647, &n)) return Usage("--seed must be 0 to 2147483647");
      req["seed"] = n;
      ++i;
    } else {
      positional.push_back(args[i]);
    }
  }
  // This is the random mode. --seed is accepted only together with --rate, and neither may be
  // mixed with an OID or count. The request sent then has no oid or count field.
  if (req.contains("rate") || req.contains("seed")) {
    if (!req.contains("rate") || !positional.empty()) {
      return Usage("fail --rate PERCENT [--seed N] takes no OID");
    }
    json reply;
    return Call(req, &reply);
  }
  // In OID mode there must be exactly one OID and an optional COUNT.
  if (positional.empty() || positional.size() > 2) return Usage("fail needs OID [COUNT]");
  uint32_t oid;
  // The OID is parsed only to reject unknown ones here. wlansimd receives the argument text, name
  // or number, exactly as typed.
  if (!sim::ParseOidArgument(positional[0], &oid)) return Usage("unknown OID " + positional[0]);
  req["oid"] = positional[0];
  long count = 1;
  // COUNT defaults to 1 and is limited to -1..1000000. Per the help text, -1 fails every request
  // and 0 stops the failing.
  if (positional.size() == 2 && !ParseInt(positional[1], -1, 1000000, &count)) {
    return Usage("COUNT must be a number from -1 up");
  }
  req["count"] = count;
  json reply;
  return Call(req, &reply);
}

int EnvLoad(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return Usage("cannot read " + file);
  // One byte more than FromJson takes is enough to refuse a file that is too large.
  std::string text(sim::kMaxEnvironmentText + 1, '\0');
  // At most kMaxEnvironmentText + 1 bytes are read. A short file sets eof and failbit but not
  // badbit, so only a real read error fails here.
  in.read(text.data(), static_cast<std::streamsize>(text.size()));
  if (in.bad()) return Usage("cannot read " + file);
  // gcount is the number of bytes actually read. text therefore shrinks to the file's length, or
  // stays one byte over the limit when the file is too large.
  text.resize(static_cast<size_t>(in.gcount()));
  std::string error;
  // The file is parsed and checked against the environment limits here, so a bad file becomes a
  // usage error naming the file. The text is then sent as read, without being re-serialized.
  auto env = sim::RadioEnvironment::FromJson(text, &error);
  if (!env || !env->WithinLimits(&error)) return Usage(file + ": " + error);
  json reply;
  return Call({{"op", "envLoad"}, {"json", text}}, &reply);
}

int Env(const std::vector<std::string>& args) {
  json reply;
  // With no argument, the environment is printed as the JSON text wlansimd returns.
  if (args.empty()) {
    if (int rc = Call({{"op", "env"}}, &reply)) return rc;
    std::printf("%s\n", Field(reply, "json", std::string()).c_str());
    return 0;
  }
  // Any other argument shape, such as load without a file or reset with extra words, falls through
  // to the usage error.
  if (args[0] == "load" && args.size() == 2) return EnvLoad(args[1]);
  if (args[0] == "reset" && args.size() == 1) return Call({{"op", "envReset"}}, &reply);
  return Usage("env takes no argument, load FILE or reset");
}

int State(const std::vector<std::string>& args) {
  json req = {{"op", "state"}};
  long n;
  // With no argument, board is left out of the request; per the help text the first board is then
  // shown.
  if (args.size() > 1) return Usage("state takes at most one board number");
  if (args.size() == 1) {
    if (!ParseBoard(args[0], &n)) return Usage(BadBoard(args[0]));
    req["board"] = n;
  }
  json reply;
  if (int rc = Call(req, &reply)) return rc;
  // The header takes the board number from the reply, so it names the board even when none was
  // given.
  std::printf("board %s\n", NumberText(Field(reply, "board", 0)).c_str());
  for (const auto& line : List(reply, "lines")) {
    // Only [label, value] pairs of two strings are printed. Any other entry is skipped rather than
    // failing the command.
    if (!line.is_array() || line.size() != 2 || !line[0].is_string() || !line[1].is_string()) {
      continue;
    }
    // The colon is added before padding, so the values line up in a column 25 characters in.
    std::printf("  %-24s %s\n", (line[0].get<std::string>() + ":").c_str(),
                line[1].get<std::string>().c_str());
  }
  return 0;
}

int ListNetworks() {
  json reply;
  // The environment comes back as JSON text and is parsed with the same RadioEnvironment parser
  // that env load uses, so the table is built from typed fields rather than raw JSON.
  if (int rc = Call({{"op", "env"}}, &reply)) return rc;
  std::string error;
  auto env = sim::RadioEnvironment::FromJson(Field(reply, "json", std::string()), &error);
  // A parse failure here comes from the daemon's reply, not from user input, hence Failed and exit
  // code 1.
  if (!env) return Failed("malformed environment from wlansimd: " + error);
  for (const sim::Network& n : env->networks) {
    std::string security = sim::SecurityName(n.security);
    // WEP shows its authentication mode, and every other non-open kind shows its cipher. Open
    // shows neither.
    if (n.security == sim::Security::Wep) security += n.wepShared ? " (shared)" : " (open)";
    if (n.security != sim::Security::Open && n.security != sim::Security::Wep) {
      security += std::string(" (") + sim::CipherName(n.cipher) + ")";
    }
    // A refuseStatus of 0 means the network accepts, so nothing is printed for it.
    const std::string refuses =
        n.refuseStatus ? "  refuses " + std::to_string(n.refuseStatus) : std::string();
    std::printf("%-32s  %s  ch %2d  %4d dBm  %-14s  %-17s  %-12s  traffic %s%s\n", n.ssid.c_str(),
                sim::FormatMac(n.bssid).c_str(), n.channel, n.rssi,
                n.adhoc ? "ad hoc" : "infrastructure", security.c_str(),
                n.inRange ? "in range" : "out of range", sim::TrafficName(n.traffic),
                refuses.c_str());
  }
  return 0;
}

// An option with a value: the JSON field it fills and, for a number, its range.
struct Option {
  const char* flag;
  const char* field;
  // When number is false, the value is stored as a string and lo and hi are not read.
  bool number;
  long lo, hi;
};

// Takes the option args[*i] and its value into `out`, moving *i to the value; 0, or the usage
// failure (`command` names the command in it).
int TakeOption(const std::vector<std::string>& args, size_t* i, std::span<const Option> options,
               const std::string& command, json* out) {
  const Option* option = nullptr;
  // The loop has no break, so if two entries shared a flag the last one would win. The option
  // tables in this file keep their flags distinct.
  for (const Option& o : options) {
    if (args[*i] == o.flag) option = &o;
  }
  // An unknown flag, or a known flag given as the last argument with no value, is a usage error
  // that names the flag.
  if (!option || *i + 1 >= args.size()) return Usage("bad " + command + " argument " + args[*i]);
  // *i is advanced onto the value, so the caller's ++i continues after it. With args {"SSID",
  // "--rssi", "-50"} and *i at 1, *i ends at 2 and out gets rssi -50.
  const std::string& value = args[++*i];
  long n;
  // Numbers are stored as JSON numbers and everything else as the raw string, leaving its meaning
  // to CheckEntry and wlansimd.
  if (!option->number) {
    (*out)[option->field] = value;
  } else if (ParseInt(value, option->lo, option->hi, &n)) {
    (*out)[option->field] = n;
  } else {
    return Usage(std::string(option->flag) + " must be a number from " +
                 std::to_string(option->lo) + " to " + std::to_string(option->hi));
  }
  return 0;
}

// `item` checked as an entry of the environment's list `list` ("networks", "stations"), so that
// a mistake is an argument error before wlansimd is asked: 0, or the usage failure.
int CheckEntry(const char* list, const json& item) {
  std::string error;
  // The single item is wrapped as {list: [item]} and run through the environment parser, which is
  // the full validation of that entry.
  if (!sim::RadioEnvironment::FromJson(sim::wire::Dump({{list, json::array({item})}}), &error)) {
    // Only the part of the error after the first ": " is kept; the parser's prefix before it is
    // dropped.
    return Usage(error.substr(error.find(": ") + 2));
  }
  return 0;
}

int AddNetwork(const std::vector<std::string>& args) {
  if (args.empty()) return Usage("net add needs an SSID");
  json net = {{"ssid", args[0]}};
  // Numeric options are range-checked here. The string options (security, cipher, traffic, key and
  // the rest) are checked only by CheckEntry.
  static constexpr Option kOptions[] = {
      {"--bssid", "bssid", false, 0, 0},
      {"--channel", "channel", true, 1, 14},
      {"--rssi", "rssi", true, -120, 0},
      {"--security", "security", false, 0, 0},
      {"--cipher", "cipher", false, 0, 0},
      {"--key", "key", false, 0, 0},
      {"--passphrase", "passphrase", false, 0, 0},
      {"--delay", "associationDelayMs", true, 0, 600000},
      {"--traffic", "traffic", false, 0, 0},
      {"--refuse", "refuseStatus", true, 0, 65535},
  };
  for (size_t i = 1; i < args.size(); ++i) {
    // The two bare switches take no value, so they are handled before TakeOption, which would
    // otherwise consume the next argument as a value.
    if (args[i] == "--adhoc") {
      net["mode"] = "adhoc";
      continue;
    }
    if (args[i] == "--wep-shared") {
      net["wepAuth"] = "shared";
      continue;
    }
    if (int rc = TakeOption(args, &i, kOptions, "net add", &net)) return rc;
  }
  // This runs before CheckEntry so that non-UTF-8 text is reported as such, not as a parse error.
  if (const std::string* bad = NonUtf8Text(net)) return NotUtf8(*bad);
  // wlansimd picks a free BSSID.
  json check = net;
  // Only the copy gets the placeholder, so the entry can pass validation. The request actually
  // sent keeps bssid absent when the user gave none.
  if (!check.contains("bssid")) check["bssid"] = "02:00:00:00:00:00";
  if (int rc = CheckEntry("networks", check)) return rc;
  json reply;
  if (int rc = Call({{"op", "netAdd"}, {"network", net}}, &reply)) return rc;
  // The printed BSSID comes from the reply, so it is the one wlansimd assigned when none was
  // given.
  std::printf("added %s (%s)\n", args[0].c_str(), Field(reply, "bssid", std::string()).c_str());
  return 0;
}

int Net(const std::vector<std::string>& args) {
  if (args.empty()) return ListNetworks();
  const std::string& sub = args[0];
  // rest drops the subcommand, so each branch sees only its own arguments.
  std::vector<std::string> rest(args.begin() + 1, args.end());
  json reply;
  long n;
  if (sub == "add") return AddNetwork(rest);
  if (sub == "remove") {
    if (rest.size() != 1) return Usage("net remove needs SSID");
    // Per the help text, this removes every network named SSID, not just the first.
    return Call({{"op", "netRemove"}, {"ssid", rest[0]}}, &reply);
  }
  if (sub == "rssi") {
    if (rest.size() != 2 || !ParseInt(rest[1], -120, 0, &n)) {
      return Usage("net rssi needs SSID and DBM from -120 to 0");
    }
    return Call({{"op", "netRssi"}, {"ssid", rest[0]}, {"rssi", n}}, &reply);
  }
  if (sub == "range") {
    if (rest.size() != 2 || (rest[1] != "in" && rest[1] != "out")) {
      return Usage("net range needs SSID and in or out");
    }
    return Call({{"op", "netRange"}, {"ssid", rest[0]}, {"inRange", rest[1] == "in"}}, &reply);
  }
  if (sub == "traffic") {
    sim::Traffic traffic;
    // The traffic word is parsed only to reject bad values; the request carries the word itself.
    if (rest.size() != 2 || !sim::ParseTraffic(rest[1], &traffic)) {
      return Usage("net traffic needs SSID and both, send, receive or idle");
    }
    return Call({{"op", "netTraffic"}, {"ssid", rest[0]}, {"traffic", rest[1]}}, &reply);
  }
  if (sub == "refuse") {
    // 0 is allowed; per the help text it makes the network accept again.
    if (rest.size() != 2 || !ParseInt(rest[1], 0, 65535, &n)) {
      return Usage("net refuse needs SSID and an 802.11 status code from 0 to 65535");
    }
    return Call({{"op", "netRefuse"}, {"ssid", rest[0]}, {"status", n}}, &reply);
  }
  return Usage("unknown net command " + sub);
}

int ListStations() {
  json reply;
  if (int rc = Call({{"op", "staList"}}, &reply)) return rc;
  // A station that is not associated prints "refused: " before its state, which then holds the
  // reason. An address, when present, follows after a space.
  for (const auto& s : List(reply, "stations")) {
    const std::string state = Field(s, "state", std::string());
    const std::string address = Field(s, "address", std::string());
    std::printf("%s  %s%s%s\n", Field(s, "mac", std::string()).c_str(),
                Field(s, "associated", false) ? "" : "refused: ", state.c_str(),
                address.empty() ? "" : (" " + address).c_str());
  }
  return 0;
}

int AddStation(const std::vector<std::string>& args) {
  if (args.empty()) return Usage("sta add needs a MAC");
  sim::Mac mac;
  // The MAC is validated locally but sent as typed.
  if (!sim::ParseMac(args[0], &mac)) return Usage("bad MAC address " + args[0]);
  json sta = {{"mac", args[0]}};
  static constexpr Option kOptions[] = {
      {"--ssid", "ssid", false, 0, 0},   {"--auth", "auth", false, 0, 0},
      {"--key", "key", false, 0, 0},     {"--key-index", "keyIndex", true, 1, 4},
      {"--rssi", "rssi", true, -120, 0},
  };
  // --out is a bare switch handled before TakeOption, and inRange is set only when it is given.
  for (size_t i = 1; i < args.size(); ++i) {
    if (args[i] == "--out") {
      sta["inRange"] = false;
      continue;
    }
    if (int rc = TakeOption(args, &i, kOptions, "sta add", &sta)) return rc;
  }
  // --ssid is the one required option; the others are left to CheckEntry and wlansimd.
  if (!sta.contains("ssid")) return Usage("sta add needs --ssid SSID");
  if (const std::string* bad = NonUtf8Text(sta)) return NotUtf8(*bad);
  if (int rc = CheckEntry("stations", sta)) return rc;
  json reply;
  if (int rc = Call({{"op", "staAdd"}, {"station", sta}}, &reply)) return rc;
  // The printed MAC comes from the reply.
  std::printf("added station %s\n", Field(reply, "mac", std::string()).c_str());
  return 0;
}

int Sta(const std::vector<std::string>& args) {
  // Both "sta" and "sta list" list the stations. "sta list" with extra words is caught only after
  // the other subcommands have been tried.
  if (args.empty() || (args[0] == "list" && args.size() == 1)) return ListStations();
  const std::string& sub = args[0];
  std::vector<std::string> rest(args.begin() + 1, args.end());
  json reply;
  sim::Mac mac;
  if (sub == "add") return AddStation(rest);
  if (sub == "remove") {
    // MACs are only validated locally; the request carries the text as typed.
    if (rest.size() != 1 || !sim::ParseMac(rest[0], &mac)) return Usage("sta remove needs MAC");
    return Call({{"op", "staRemove"}, {"mac", rest[0]}}, &reply);
  }
  if (sub == "range") {
    if (rest.size() != 2 || !sim::ParseMac(rest[0], &mac) ||
        (rest[1] != "in" && rest[1] != "out")) {
      return Usage("sta range needs MAC and in or out");
    }
    return Call({{"op", "staRange"}, {"mac", rest[0]}, {"inRange", rest[1] == "in"}}, &reply);
  }
  if (sub == "list") return Usage("sta list takes no argument");
  return Usage("unknown sta command " + sub);
}

int Probe(const std::vector<std::string>& args) {
  long n, cipher;
  sim::WpaProbeMode mode;
  // The mode is checked before the board number, so "probe x bogus" reports the mode error rather
  // than the board error.
  if (args.size() < 2 || !sim::ParseWpaProbeMode(args[1], &mode)) {
    return Usage("probe needs N and capable, incapable or mismatch");
  }
  if (!ParseBoard(args[0], &n)) return Usage(BadBoard(args[0]));
  json req = {{"op", "probe"}, {"board", n}, {"wpa", args[1]}};
  // --cipher must be exactly the third and fourth arguments, parse within 0..6 and pass
  // ValidBestCipher. Any other argument count above two, or a rejected cipher, is a usage error.
  if (args.size() == 4 && args[2] == "--cipher" && ParseInt(args[3], 0, 6, &cipher) &&
      sim::ValidBestCipher(static_cast<uint32_t>(cipher))) {
    req["cipher"] = cipher;
  } else if (args.size() != 2) {
    return Usage("probe takes --cipher 6, 4 or 0");
  }
  json reply;
  return Call(req, &reply);
}

int Authorize(const std::vector<std::string>& args) {
  long n;
  // The yes or no word is checked before the board number, as in Probe.
  if (args.size() != 2 || (args[1] != "yes" && args[1] != "no")) {
    return Usage("authorize needs N and yes or no");
  }
  if (!ParseBoard(args[0], &n)) return Usage(BadBoard(args[0]));
  json reply;
  return Call({{"op", "authorize"}, {"board", n}, {"yes", args[1] == "yes"}}, &reply);
}

// --- The network side ---

int Connections() {
  json reply;
  if (int rc = Call({{"op", "connections"}}, &reply)) return rc;
  for (const auto& c : List(reply, "connections")) {
    std::string sharing = "not shared";
    // The incoming-only characteristic overrides any sharing flags, so that connection always
    // reads incoming only.
    if (Field(c, "characteristics", 0u) & platform::kNccfIncomingOnly) {
      sharing = "incoming only";
    } else if (Field(c, "sharingEnabled", false)) {
      // Otherwise an enabled connection shows its sharingType text as given.
      sharing = Field(c, "sharingType", std::string());
    }
    // Connection text comes from the daemon and may hold any bytes, so each field goes through
    // Printable.
    std::printf("%s  %-40s  %-30s  %s\n", Printable(Field(c, "guid", std::string())).c_str(),
                Printable(Field(c, "deviceName", std::string())).c_str(),
                Printable(Field(c, "name", std::string())).c_str(), sharing.c_str());
  }
  return 0;
}

int Bridge() {
  json reply;
  if (int rc = Call({{"op", "bridge"}}, &reply)) return rc;
  // The miniport's adapter number is shown only when it is installed.
  if (Field(reply, "installed", false)) {
    std::printf("bridge: installed (adapter %s)\n", NumberText(Field(reply, "adapter", 0)).c_str());
  } else {
    std::printf("bridge: not installed\n");
  }
  std::printf("protocol: %s\n", Field(reply, "protocol", false) ? "installed" : "not installed");
  std::string members;
  for (const auto& m : List(reply, "members")) {
    // Members that are not strings are skipped. The rest are joined with ", ", and an empty list
    // prints none.
    if (!m.is_string()) continue;
    members += (members.empty() ? "" : ", ") + Printable(m.get<std::string>());
  }
  std::printf("members: %s\n", members.empty() ? "none" : members.c_str());
  return 0;
}

int Share(const std::vector<std::string>& args) {
  json reply;
  if (args.empty()) {
    if (int rc = Call({{"op", "connections"}}, &reply)) return rc;
    // Index 0 is public and 1 is private. Any enabled sharingType other than "private" counts as
    // public, and if two connections claim the same side, the later one is shown.
    std::string sides[2] = {"none", "none"};
    for (const auto& c : List(reply, "connections")) {
      if (!Field(c, "sharingEnabled", false)) continue;
      const bool isPrivate = Field(c, "sharingType", std::string()) == "private";
      sides[isPrivate ? 1 : 0] = Printable(Field(c, "name", std::string()));
    }
    std::printf("public: %s\nprivate: %s\n", sides[0].c_str(), sides[1].c_str());
    return 0;
  }
  const std::string& side = args[0];
  if (args.size() != 2 || (side != "public" && side != "private" && side != "off")) {
    return Usage("share takes no argument, public NAME, private NAME or off NAME");
  }
  // The name is checked for UTF-8 on its own before the connections round trip.
  if (const std::string* bad = NonUtf8Text(json(args[1]))) return NotUtf8(*bad);
  if (int rc = Call({{"op", "connections"}}, &reply)) return rc;
  std::string guid;
  // The name must match exactly. With duplicate names, the last connection listed wins.
  for (const auto& c : List(reply, "connections")) {
    if (Field(c, "name", std::string()) == args[1]) guid = Field(c, "guid", std::string());
  }
  // An empty GUID means no connection had that name, so nothing is sent.
  if (guid.empty()) return Failed("no connection named \"" + args[1] + "\"");
  json request = side == "off" ? json{{"op", "shareDisable"}, {"guid", guid}}
                               : json{{"op", "shareEnable"}, {"guid", guid}, {"type", side}};
  if (int rc = Call(request, &reply)) return rc;
  // wlansimd can answer the request and still not apply it; done false is that case, and it exits
  // 1.
  if (!Field(reply, "done", false)) {
    return Failed("\"" + args[1] + "\" cannot be shared (a bridge member or no adapter)");
  }
  return 0;
}

int Netcfg(const std::vector<std::string>& args) {
  json reply;
  if (args.empty()) {
    if (int rc = Call({{"op", "netcfgHolder"}}, &reply)) return rc;
    // connection true means a program holds the lock for as long as its connection lasts.
    // Otherwise the lock was taken with netcfg lock.
    if (!Field(reply, "held", false)) {
      std::printf("network configuration lock: free\n");
    } else {
      std::printf("network configuration lock: held by %s (%s)\n",
                  Printable(Field(reply, "client", std::string())).c_str(),
                  Field(reply, "connection", false) ? "a program, until its connection ends"
                                                    : "wlansim, until netcfg unlock");
    }
    return 0;
  }
  if (args[0] == "lock" && args.size() == 2) {
    if (const std::string* bad = NonUtf8Text(json(args[1]))) return NotUtf8(*bad);
    // owned false asks for a lock that, per the help text and the holder report, stays held after
    // wlansim exits, until netcfg unlock.
    if (int rc = Call({{"op", "netcfgLock"}, {"client", args[1]}, {"owned", false}}, &reply)) {
      return rc;
    }
    // locked false means someone else already holds the lock; their name comes back in holder.
    if (!Field(reply, "locked", false)) {
      return Failed("the network configuration lock is held by " +
                    Field(reply, "holder", std::string()));
    }
    return 0;
  }
  if (args[0] == "unlock" && args.size() == 1) {
    // force frees the lock whoever holds it. wasHeld false only prints a note and still exits 0.
    if (int rc = Call({{"op", "netcfgUnlock"}, {"force", true}}, &reply)) return rc;
    if (!Field(reply, "wasHeld", false)) std::printf("the lock was free\n");
    return 0;
  }
  return Usage("netcfg takes no argument, lock NAME or unlock");
}

int Ip() {
  json reply;
  if (int rc = Call({{"op", "ipAdapters"}}, &reply)) return rc;
  for (const auto& a : List(reply, "adapters")) {
    std::string address = "0.0.0.0";
    // Only the first address is shown. A missing or non-string address prints 0.0.0.0.
    const json& list = List(a, "ipAddresses");
    if (!list.empty() && list[0].is_string()) address = list[0].get<std::string>();
    // The printed adapter number is index minus 2: index 5 prints "0003", and a missing index
    // reads as 2, giving "0000".
    const uint32_t index = Field(a, "index", 2u);
    std::printf("%s  %-30s  %-15s  %-15s  gateway %-15s  %s\n",
                NumberText(static_cast<int>(index) - 2).c_str(),
                Printable(Field(a, "connection", std::string())).c_str(), address.c_str(),
                Field(a, "ipMask", std::string()).c_str(),
                Field(a, "gateway", std::string()).c_str(),
                Field(a, "dhcpEnabled", false) ? "DHCP" : "static");
  }
  return 0;
}

int Arp() {
  json reply;
  if (int rc = Call({{"op", "ipNetTable"}}, &reply)) return rc;
  for (const auto& e : List(reply, "entries")) {
    // This uses the same index-to-number mapping as Ip.
    const uint32_t index = Field(e, "index", 2u);
    std::printf("%s  %-15s  %s\n", NumberText(static_cast<int>(index) - 2).c_str(),
                Field(e, "address", std::string()).c_str(), Field(e, "mac", std::string()).c_str());
  }
  return 0;
}

// A store failure says which file failed and why.
std::string ServiceFailure(platform::ServiceResult r) {
  // Only StoreError carries the store's own message.
  std::string text = platform::ServiceResultText(r);
  if (r == platform::ServiceResult::StoreError) text += ": " + platform::RegLastStoreError();
  return text;
}

// The service lives in the registry; a machine that has none yet gets the default one.
int Wzc(const std::vector<std::string>& args) {
  using platform::ServiceResult;
  // No argument means status; more than one argument is an error.
  if (args.size() > 1) return Usage("wzc takes start, stop or status");
  const std::string action = args.empty() ? "status" : args[0];
  if (action != "start" && action != "stop" && action != "status") {
    return Usage("wzc takes start, stop or status, not " + action);
  }
  const char* name = platform::kWirelessServiceName;
  // The service is created with defaults when the registry has none. If that fails, the store
  // error is reported when one was recorded.
  if (!platform::EnsureWirelessService()) {
    const std::string store = platform::RegLastStoreError();
    return Failed(std::string(name) + " is not installed and cannot be" +
                  (store.empty() ? "" : ": " + store));
  }
  ServiceResult r = ServiceResult::Ok;
  if (action == "start") {
    platform::StartService(name, &r);
    // Starting a service that is already running, or stopping one that is not active, counts as
    // success, as the help text promises.
    if (r == ServiceResult::AlreadyRunning) r = ServiceResult::Ok;
  } else if (action == "stop") {
    platform::StopService(name, &r);
    if (r == ServiceResult::NotActive) r = ServiceResult::Ok;
  }
  if (r != ServiceResult::Ok) {
    return Failed("cannot " + action + " " + name + ": " + ServiceFailure(r));
  }
  // Every action, status included, ends by reading back the state and start type, so start and
  // stop also print their result.
  platform::ServiceState state;
  platform::ServiceStartType type;
  // The assignments inside the condition keep the failing call's result in r for the message.
  if ((r = platform::QueryServiceState(name, &state)) != ServiceResult::Ok ||
      (r = platform::QueryServiceStartType(name, &type)) != ServiceResult::Ok) {
    return Failed(std::string(name) + ": " + ServiceFailure(r));
  }
  std::printf("%s: %s (start %s)\n", name, platform::ServiceStateName(state),
              platform::ServiceStartTypeName(type));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // args drops the program name.
  std::vector<std::string> args(argv + 1, argv + argc);
  // --machine is recognized only as the very first argument, either as "--machine DIR" or as
  // "--machine=DIR".
  const bool machineGiven =
      !args.empty() && (args[0] == "--machine" || args[0].starts_with("--machine="));
  if (machineGiven) {
    const bool joined = args[0] != "--machine";
    // substr(10) skips the ten characters of "--machine=". "--machine" given as the last argument
    // leaves dir empty.
    const std::string dir = joined ? args[0].substr(10) : args.size() > 1 ? args[1] : "";
    if (dir.empty()) return Usage("--machine needs a folder");
    std::string error;
    // DIR must already exist, and a failure exits with 2, like a usage error.
    if (!platform::UseExistingMachineRoot(dir, &error)) {
      std::fprintf(stderr, "wlansim: %s\n", Printable(error).c_str());
      return 2;
    }
    // The machine arguments are removed so that args[0] is the command in either form.
    args.erase(args.begin(), args.begin() + (joined ? 1 : 2));
  }
  if (args.empty()) return Usage("missing command");
  const std::string cmd = args[0];
  args.erase(args.begin());
  // Help and version come before the machine check, so they work even when no machine root is
  // usable.
  if (cmd == "--help" || cmd == "-h" || cmd == "help") {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (cmd == "--version") {
    std::printf("wlansim %s\n", TARSEL_VERSION);
    return 0;
  }
  // A $TARSEL_MACHINE that names no folder is said, not made anew.
  if (std::string error; !machineGiven && !platform::CheckEnvironmentMachineRoot(&error)) {
    std::fprintf(stderr, "wlansim: %s\n", error.c_str());
    return 2;
  }
  long n;
  // n receives the board number for unplug and replug.
  if (cmd == "boards") return args.empty() ? Boards() : Usage("boards takes no argument");
  if (cmd == "plug") return Plug(args);
  // unplug and replug send the command word itself as the op.
  if (cmd == "unplug" || cmd == "replug") {
    if (args.size() != 1) return Usage(cmd + " needs N");
    if (!ParseBoard(args[0], &n)) return Usage(BadBoard(args[0]));
    json reply;
    return Call({{"op", cmd}, {"number", n}}, &reply);
  }
  if (cmd == "log") return Log(args);
  if (cmd == "fail") return Fail(args);
  if (cmd == "env") return Env(args);
  if (cmd == "state") return State(args);
  if (cmd == "net") return Net(args);
  if (cmd == "sta") return Sta(args);
  if (cmd == "probe") return Probe(args);
  if (cmd == "authorize") return Authorize(args);
  if (cmd == "wzc") return Wzc(args);
  if (cmd == "connections") {
    return args.empty() ? Connections() : Usage("connections takes no argument");
  }
  if (cmd == "bridge") return args.empty() ? Bridge() : Usage("bridge takes no argument");
  if (cmd == "share") return Share(args);
  if (cmd == "netcfg") return Netcfg(args);
  if (cmd == "ip") return args.empty() ? Ip() : Usage("ip takes no argument");
  if (cmd == "arp") return args.empty() ? Arp() : Usage("arp takes no argument");
  if (cmd == "shutdown") {
    if (!args.empty()) return Usage("shutdown takes no argument");
    json reply;
    std::string error;
    // autoStart is false, so a daemon that is not running is not started just to be stopped, and
    // that case exits 0.
    if (!sim::SimClient::Instance().Call({{"op", "shutdown"}}, &reply, false, &error)) {
      std::printf("wlansimd is not running\n");
      return 0;
    }
    // The daemon answers before it closes its socket and ends: wait for that, so the next
    // command does not reach a daemon on its way out. Real time: the daemon is a real process.
    sim::SimClient::Instance().Disconnect();
    // Polls up to 250 times at 20 ms intervals, 5 s in total, which matches the failure message
    // below.
    for (int i = 0; i < 250 && sim::wire::DaemonHoldsLock(); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (sim::wire::DaemonHoldsLock()) return Failed("wlansimd did not stop within 5 s");
    return 0;
  }
  return Usage("unknown command " + cmd);
}
