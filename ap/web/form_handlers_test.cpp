// The administration forms against the in-process simulator's access-point board: each form URL
// is sent as a request through FormPageHandler, and what it did is read back from the registry
// (the profile, the access-control values), the board (its state and request log) and the
// answer page written to the output file, never from the handler's own state.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "adapter/ndis.h"
#include "adapter/oids.h"
#include "adapter/station_oids.h"
#include "ap/config/admin_password.h"
#include "ap/config/ap_adapter.h"
#include "ap/config/boards.h"
#include "ap/config/driver_switch.h"
#include "ap/config/process_state.h"
#include "ap/config/profile_registry.h"
#include "ap/config/testing/registry_values.h"
#include "ap/sharing/bridge.h"
#include "ap/sharing/connections.h"
#include "ap/sharing/sharing_state.h"
#include "ap/web/form_fields.h"
#include "ap/web/form_handlers.h"
#include "common/bytes.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/machine.h"
#include "platform/registry.h"
#include "platform/trace.h"
#include "sim/ap_driver.h"
#include "sim/board.h"
#include "sim/driver_common.h"
#include "sim/testing.h"
#include "sim/world.h"

namespace ap::web {
namespace {

namespace fs = std::filesystem;
using platform::RegRoot;
using Values = std::map<std::string, std::string>;

constexpr const char* kOwnAuthority = "127.0.0.1:8080";
// Each fixture page carries this comment exactly once, right after its <h1>. Parse turns a marker
// left untouched back into an empty message, which is how a test sees that the handler wrote no
// message at all.
constexpr const char* kMarker = "<!--form-message-->";

// Installed by the fixture as the administrator password sink, so that every password handed to
// the server is kept in call order and can be checked afterwards.
class RecordingSink : public AdminPasswordSink {
 public:
  void ReplaceCurrentPassword(std::string_view password) override {
    passwords.emplace_back(password);
  }
  // StartAccessPoint clears this after bring-up. What is left afterwards comes only from the form
  // submitted, and from any holder copy that form caused to load.
  std::vector<std::string> passwords;
};

// Answer pages of the fixture folder: each names itself in its <h1>, so the test sees which page
// answered, and carries the message marker.
const char* const kPages[] = {
    "w_ss.asp",      "w_rs.asp",         "w_rsb.asp",  "w_e.asp",      "w_a.asp", "wizard.asp",
    "w_done.asp",    "ip.asp",           "l_ips.asp",  "password.asp", "s_p.asp", "s_papply.asp",
    "s_p_wrong.asp", "resetdefault.asp", "status.asp", "w_sta.asp",
};

// Builds every fixture page: a CGI header, the page's own name inside <h1>, then the marker. For
// "w_e.asp" the body reads "<h1>w_e.asp</h1><!--form-message--></body>", so Parse recovers both
// which page answered and what message replaced the marker.
std::string PageText(const std::string& name) {
  return "Content-Type: text/html\r\n\r\n<html><body><h1>" + name + "</h1>" + kMarker +
         "</body></html>\n";
}

// What the handler wrote: the answer page's name and the message put in place of the marker.
struct Answer {
  // False only when Submit could not create the output file or the handler reported failure.
  bool ok = false;   // HandlePage's result
  std::string raw;   // the output file
  std::string page;  // from the <h1>
  std::string message;
  // rfind at position 0 works as a prefix test. The whole output must begin with the 403 status
  // line and its blank line, so a page that merely contains that text elsewhere does not count as
  // forbidden.
  bool Forbidden() const { return raw.rfind("Status: 403 Forbidden\r\n\r\n", 0) == 0; }
  // Saved and Refused need the message to begin with the paragraph the handler writes. A message
  // that only quotes one of these tags later on is neither saved nor refused.
  bool Saved() const { return message.find("<p class=\"msg ok\" role=\"status\">") == 0; }
  bool Refused() const { return message.find("<p class=\"msg err\" role=\"alert\">") == 0; }
};

// Cuts the output at the first <h1>, </h1> and </body>; the 4 and 5 skip the tags themselves. If
// any tag is absent, for example when a missing page left the output empty, page and message both
// stay empty. Example: "...<h1>w_ss.asp</h1>X</body>" gives page "w_ss.asp" and message "X".
Answer Parse(bool ok, std::string raw) {
  Answer a;
  a.ok = ok;
  a.raw = std::move(raw);
  const size_t h1 = a.raw.find("<h1>");
  const size_t h1End = a.raw.find("</h1>");
  const size_t body = a.raw.find("</body>");
  if (h1 != std::string::npos && h1End != std::string::npos && body != std::string::npos) {
    a.page = a.raw.substr(h1 + 4, h1End - h1 - 4);
    a.message = a.raw.substr(h1End + 5, body - h1End - 5);
    // Only an exact marker counts as no message. A marker that kept surrounding text still yields
    // a non-empty message, and the tests then fail on it.
    if (a.message == kMarker) a.message.clear();
  }
  return a;
}

// Everything about a request except its URL and query string. The default is a GET from the own
// authority with neither Origin nor Referer, a form the origin check lets through.
struct Sent {
  std::string method = "GET";
  // Header names are spelled in lower case here and in every row that adds one ("origin",
  // "referer", "content-type").
  std::map<std::string, std::string> headers = {{"host", kOwnAuthority}};
  std::string body;
};

// A netsh stand-in: records the command lines and answers as told.
struct FakeRunner {
  std::vector<std::string> lines;
  // The answer every command gets unless a test replaces it. The failure test sets the third field
  // to 1 to get "netsh ended with status 1", and sets the first two to false to get "netsh could
  // not be started".
  platform::CommandResult answer{true, true, 0, "Ok.\r\n"};
  // The runner captures this object, so it must outlive every handler given the runner. The
  // fixture's netsh_ member does, because each handler lives only inside Submit. The second
  // argument is ignored.
  CommandRunner Runner() {
    return [this](std::string_view line, uint32_t) {
      lines.emplace_back(line);
      return answer;
    };
  }
};

// Each test starts from reset process and sharing state and a fresh fixture folder of answer pages
// under the machine root. It gets a virtual clock and a simulated machine; boards are plugged by
// the tests themselves.
class FormTest : public ::testing::Test {
 protected:
  // The shared state is reset before anything else, so nothing left by an earlier test reaches
  // this one; the destructor undoes the steps in reverse order.
  FormTest() {
    State().Reset();
    Sharing().Reset();
    SetAdminPasswordSink(&sink_);
    // Submit maps every URL into this folder. Station form URLs map to files that are never
    // written here, since those forms have no page of their own.
    html_ = platform::MachineRoot() / "html";
    fs::create_directories(html_ / "sub");
    for (const char* page : kPages) {
      EXPECT_TRUE(platform::WriteFileWhole(html_ / page, PageText(page)));
    }
    // A dot file, a file in a subfolder, and a page outside the folder reached through a symlink
    // inside it. Each is a next_page value the wizard test expects to be refused.
    EXPECT_TRUE(platform::WriteFileWhole(html_ / ".hidden.asp", PageText(".hidden.asp")));
    EXPECT_TRUE(platform::WriteFileWhole(html_ / "sub" / "inner.asp", PageText("inner.asp")));
    EXPECT_TRUE(
        platform::WriteFileWhole(platform::MachineRoot() / "secret.asp", PageText("secret.asp")));
    // This overload of create_symlink throws on failure, so a filesystem without symlinks fails
    // the fixture loudly instead of silently skipping the link case.
    fs::create_symlink(platform::MachineRoot() / "secret.asp", html_ / "link.asp");
  }
  // The current holder is cleared first, then the sink is uninstalled and the shared state is
  // reset, the reverse of the constructor.
  ~FormTest() override {
    ClearCurrentHolder();
    SetAdminPasswordSink(nullptr);
    Sharing().Reset();
    State().Reset();
  }

  sim::World& World() { return sim_.world(); }
  // Zero-pads the board number to four digits (3 gives "0003"); the result is the card name the
  // adapter holder is built with.
  static std::string Card(int number) {
    char text[8];
    std::snprintf(text, sizeof(text), "%04d", number);
    return text;
  }
  static std::string DriverKey(int number) { return sim::DriverKeyPath(number); }
  // The profile key is derived from the board's driver key, so the profile and driver values of
  // one board always belong together.
  static std::string ProfileKey(int number) { return ProfileKeyPathOf(DriverKey(number)); }
  // Copies every profile value into an ordered map, so two snapshots compare with == and a form
  // can be shown to have changed nothing at all.
  static Values Profile(int number) {
    const auto values = testing::ValueTexts(ProfileKey(number));
    return Values(values.begin(), values.end());
  }
  // "<missing>" tells an absent value apart from an empty string. The WEP rows rely on this to
  // show that an empty key field never writes its slot.
  static std::string Stored(int number, const char* name) {
    const Values v = Profile(number);
    auto it = v.find(name);
    return it == v.end() ? "<missing>" : it->second;
  }
  // Access-control policy and list live in the driver key, not the profile. The raw value is read
  // as C text, and "<missing>" marks an absent value as Stored does.
  static std::string DriverValue(int number, const char* name) {
    auto v = platform::RegGetValue(RegRoot::LocalMachine, DriverKey(number), name);
    return v ? common::CText(v->data) : "<missing>";
  }

  // Plugs a board, seeds its profile and brings the access point up as the controller does:
  // the holder made current, the driver switched, the profile loaded and applied.
  int StartAccessPoint(int product, const Values& seed = {}) {
    // Plug returns the new board's number and a negative one on failure; the expectation records
    // that failure, but the bring-up still runs on.
    const int n = sim_.Plug(product);
    EXPECT_GE(n, 0);
    // Seed values are written before the holder is built, so LoadConfiguration below reads them as
    // the stored profile.
    for (const auto& [name, text] : seed) {
      EXPECT_TRUE(platform::RegPutString(RegRoot::LocalMachine, ProfileKey(n), name.c_str(), text));
    }
    // The process state learns which board is in use before any holder exists.
    State().SetBoard(BoardRow(product)->hardwareId, product);
    auto holder = std::make_unique<ApAdapter>(product, Card(n));
    // The same order the controller uses: the adapter is located, the driver is switched to
    // access-point mode, the profile is loaded and applied, and only then is the holder made
    // current for the handler to copy.
    EXPECT_TRUE(holder->Config().Located());
    EXPECT_TRUE(SwitchToAccessPoint(holder->Config()));
    EXPECT_TRUE(holder->Config().LoadConfiguration());
    EXPECT_TRUE(SetCurrentHolder(std::move(holder)));
    // Clearing the log and the sink last leaves only what the form under test causes, never the
    // bring-up's own driver requests or password hand-over.
    ClearLog(n);
    sink_.passwords.clear();
    return n;
  }

  // The log is copied inside WithBoard, so the copy stays usable after the callback returns.
  std::vector<sim::RequestLogEntry> Log(int n) {
    std::vector<sim::RequestLogEntry> log;
    World().WithBoard(n, [&](sim::Board& b) { log.assign(b.Log().begin(), b.Log().end()); });
    return log;
  }
  void ClearLog(int n) {
    World().WithBoard(n, [](sim::Board& b) { b.ClearLog(); });
  }
  // The set requests of the log, without the country region every new holder copy sends.
  std::vector<sim::RequestLogEntry> Sets(int n) {
    // Only set requests count: queries and other log kinds are skipped, and so is the country
    // region each new holder copy sends. A form that changes nothing therefore leaves this list
    // empty.
    std::vector<sim::RequestLogEntry> out;
    for (const auto& e : Log(n)) {
      if (e.kind == sim::LogKind::Request && e.direction == adapter::kDirSet &&
          e.oid != adapter::QV_OID_802_11_SET_COUNTRY_REGION) {
        out.push_back(e);
      }
    }
    return out;
  }
  // The board's state view, line by line.
  Values Board(int n) {
    Values out;
    World().WithBoard(n, [&](sim::Board& b) {
      for (const auto& [name, value] : b.DescribeState()) out[name] = value;
    });
    return out;
  }
  // The access point's running cell as the board reports it. Tests assert that it is present
  // before reading its SSID, channel, WEP state or keys.
  std::optional<sim::ApCell> Cell(int n) {
    std::optional<sim::ApCell> cell;
    World().WithBoard(n, [&](sim::Board& b) { cell = b.AccessPoint().Cell(); });
    return cell;
  }

  // Builds the request the server would hand over and runs it through a new FormPageHandler. The
  // handler gets the fixed authority and the fake command runner, writes into a fresh scratch
  // file, and the file is read back whole and parsed.
  Answer Submit(const std::string& url, const std::string& args, const Sent& sent = {}) {
    CRequest request;
    request.method = sent.method;
    request.url = url;
    request.args = args;
    request.headers = sent.headers;
    request.body = sent.body;
    // The content length always equals the body's size, so a POST body is never shorter or longer
    // than the length it claims.
    request.contentLength = static_cast<uint32_t>(sent.body.size());
    request.page = true;
    // substr(1) drops the leading '/', so "/w_ss.asp" maps to html_/"w_ss.asp".
    request.localPath = html_ / url.substr(1);
    FormEnvironment env;
    env.ownAuthority = [] { return std::string(kOwnAuthority); };
    env.runCommand = netsh_.Runner();
    FormPageHandler handler(std::move(env));
    // If the scratch file cannot be created, the test fails and a default Answer comes back (ok
    // false, empty page), so later expectations fail too.
    std::optional<platform::ScratchFile> out = platform::ScratchFile::Create("CGI");
    if (!out) {
      ADD_FAILURE() << "no output file";
      return {};
    }
    // The handler's boolean result is kept in Answer::ok; every page the tests send, even a
    // refused or forbidden form, is expected to return true.
    const bool ok = handler.HandlePage(request, *out);
    // Rewound so reading starts at the first byte the handler wrote.
    EXPECT_TRUE(out->Rewind());
    std::string raw;
    std::array<uint8_t, 4096> chunk;
    // The loop stops on a read error (no value) or on a read of zero bytes, whichever comes first;
    // each chunk holds at most 4096 bytes.
    while (std::optional<size_t> got = out->Read(chunk)) {
      if (*got == 0) break;
      raw.append(reinterpret_cast<const char*>(chunk.data()), *got);
    }
    return Parse(ok, std::move(raw));
  }

  // Stations that look for `ssid`, joining the running cell.
  void Join(const std::vector<sim::Mac>& macs, const std::string& ssid) {
    // One client station per MAC, each looking for the given SSID. Whether it associates is then
    // up to the simulated access point and its access control.
    ASSERT_TRUE(World().EditEnvironment([&](sim::RadioEnvironment& env) {
      for (const sim::Mac& mac : macs) {
        sim::ClientStation s;
        s.mac = mac;
        s.ssid = ssid;
        env.stations.push_back(s);
      }
      return true;
    }));
  }
  // How each station of the environment stands: "associated" or its refusal.
  std::map<std::string, std::string> Stations() {
    // Keyed by the formatted MAC, upper case with colons ("02:5A:00:00:00:01"), the form the tests
    // look stations up by.
    std::map<std::string, std::string> out;
    for (const auto& st : World().StationStatuses()) {
      out[common::FormatMac(st.mac)] = sim::StationRefusalName(st.refusal);
    }
    return out;
  }

  // The address form needs a network bridge to name, so these tests plug a wired board, install
  // the bridge and find its adapter first. The expected netsh lines name "Network Bridge".
  void SetUpBridge() {
    ASSERT_GE(sim_.Plug(sim::kWiredProduct), 0);
    ASSERT_TRUE(InstallBridge().Ok());
    ASSERT_TRUE(FindBridgeAdapter());
    ReadOsTexts();
  }

  // A virtual clock, so the tests can move past the driver's hold-off for a dropped station
  // without waiting.
  platform::ScopedVirtualClock clock_;
  sim::testing::SimMachine sim_;
  RecordingSink sink_;
  fs::path html_;
  FakeRunner netsh_;
};

// Builds the over-long field values used for the cut and length rows.
std::string Repeat(char c, size_t n) {
  return std::string(n, c);
}

// ---- /w_ss.asp ----

TEST_F(FormTest, BasicsStoreTheSsidAndChannelOrReportWhatWasRefused) {
  // 40 bytes long: the row expects only the first 32 to be stored,
  // "abcdefghijklmnopqrstuvwxyz012345".
  const std::string ssid40 = "abcdefghijklmnopqrstuvwxyz0123456789ABCD";
  struct Row {
    const char* what;
    std::string args;
    const char* ssid;     // stored afterwards
    const char* channel;  // stored afterwards
    const char* message;  // "" none, "ok", or a text the error must hold
  };
  // Every row starts from SSID "Harbour" and the stored channel 1. An empty message means the form
  // changed nothing, "ok" means it was saved, and any other text must appear in the refusal. In
  // the last row the channel is refused while the SSID is still stored.
  const Row rows[] = {
      {"decoded, channel too", "SSID=My+Net%21&Channel=6", "My Net!", "6", "ok"},
      {"cut to 32 bytes", "SSID=" + ssid40, "abcdefghijklmnopqrstuvwxyz012345", "1", "ok"},
      {"markup kept as bytes", "SSID=%3Cb%3E%26%22", "<b>&\"", "1", "ok"},
      {"ends at a NUL", "SSID=left%00right", "left", "1", "ok"},
      {"no fields", "", "Harbour", "1", ""},
      {"unknown field", "ssid=lower", "Harbour", "1", ""},
      {"not a number", "Channel=abc", "Harbour", "1", "The channel must be 1 to 14."},
      {"number with text", "Channel=6abc", "Harbour", "1", "The channel must be 1 to 14."},
      {"fraction", "Channel=6.5", "Harbour", "1", "The channel must be 1 to 14."},
      {"zero", "Channel=0", "Harbour", "1", "The channel must be 1 to 14."},
      {"negative", "Channel=-3", "Harbour", "1", "The channel must be 1 to 14."},
      {"above 14", "Channel=15", "Harbour", "1", "The channel must be 1 to 14."},
      {"outside the region (1 to 11)", "Channel=12", "Harbour", "1",
       "allowed in this country region: channel 12 is not; choose one from 1 to 11."},
      {"a refused channel keeps the SSID's step", "Channel=99&SSID=Kept", "Kept", "1",
       "The channel must be 1 to 14."},
  };
  // Each row gets its own board: the state is reset, a board is plugged and brought up, and
  // afterwards the holder is cleared and the board unplugged, so no row sees another's profile or
  // log.
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    State().Reset();
    // Product 1 starts every row, so the country region allows only channels 1 to 11 (the
    // "Channel=12" row).
    const int n = StartAccessPoint(1, {{"SSID", "Harbour"}});
    const Values before = Profile(n);
    const Answer a = Submit("/w_ss.asp", row.args);
    EXPECT_TRUE(a.ok);
    EXPECT_EQ(a.page, "w_ss.asp");
    EXPECT_EQ(Stored(n, "SSID"), row.ssid);
    EXPECT_EQ(Stored(n, "Channel"), row.channel);
    // The driver runs the stored values.
    auto cell = Cell(n);
    ASSERT_TRUE(cell);
    EXPECT_EQ(cell->ssid.Text(), row.ssid);
    EXPECT_EQ(std::to_string(cell->channel), row.channel);
    const std::string expected = row.message;
    // With no message, the form must have left the profile exactly as it was and sent no set
    // request at all.
    if (expected.empty()) {
      EXPECT_EQ(a.message, "");
      EXPECT_EQ(Profile(n), before);
      EXPECT_TRUE(Sets(n).empty());
    } else if (expected == "ok") {
      EXPECT_TRUE(a.Saved()) << a.message;
      EXPECT_NE(a.message.find("Settings saved."), std::string::npos);
    } else {
      EXPECT_TRUE(a.Refused()) << a.message;
      EXPECT_NE(a.message.find(expected), std::string::npos) << a.message;
    }
    ClearCurrentHolder();
    ASSERT_TRUE(World().Unplug(n, nullptr));
  }
}

// Both fields arrive in one form, but the configuration request carrying the channel must reach
// the driver before the SSID request that names the new network.
TEST_F(FormTest, BasicsHandleTheChannelBeforeTheSsid) {
  const int n = StartAccessPoint(1, {{"SSID", "Harbour"}});
  ASSERT_TRUE(Submit("/w_ss.asp", "SSID=My+Net%21&Channel=6").Saved());
  // The channel's configuration goes out before the new SSID does.
  const auto sets = Sets(n);
  // Indexes into the set requests; both must be found for the order check to mean anything.
  std::optional<size_t> channelAt, ssidAt;
  for (size_t i = 0; i < sets.size(); ++i) {
    // Only the first configuration request counts; 2437000 is the channel-6 frequency field that
    // this request carries.
    if (sets[i].oid == adapter::OID_802_11_CONFIGURATION && !channelAt) {
      auto c = adapter::Configuration::Decode(sets[i].data);
      ASSERT_TRUE(c);
      EXPECT_EQ(c->dsConfig, 2437000u);  // channel 6
      channelAt = i;
    }
    if (sets[i].oid == adapter::OID_802_11_SSID) {
      auto s = adapter::Ssid::Decode(sets[i].data);
      ASSERT_TRUE(s);
      // SSID requests with any other text are skipped; only the first one naming "My Net!" is
      // taken as the new SSID going out.
      if (s->Text() == "My Net!" && !ssidAt) ssidAt = i;
    }
  }
  ASSERT_TRUE(channelAt && ssidAt);
  // Strictly before: equal indexes are impossible, since one request has only one OID.
  EXPECT_LT(*channelAt, *ssidAt);
}

// ---- /w_rs.asp ----

TEST_F(FormTest, RatesStoreEachFieldThroughItsSetter) {
  // Every row expects "w_rsb.asp", the answer page for product 1's kind (the next test covers the
  // other kinds). Each row names only the profile values and board lines it checks.
  struct Row {
    const char* what;
    const char* args;
    Values stored;        // profile values afterwards
    Values board;         // board state lines afterwards
    const char* refusal;  // nullptr: saved
  };
  // Read from the rows: Preamble 1 is stored as 2 (automatic) and 0 as 0 (long); wl_rate 9 is 54
  // and 0 is 1. A refused field leaves its stored default: RtsThresh 2347, FragThresh 2346,
  // SAP_RATE -1, SAP_RATESET 1. "RTSThreshold=" is refused rather than taken as 0.
  const Row rows[] = {
      {"Auto preamble is the automatic one",
       "Preamble=1",
       {{"PreambleType", "2"}},
       {{"preamble", "2 (automatic)"}},
       nullptr},
      {"long preamble", "Preamble=0", {{"PreambleType", "0"}}, {{"preamble", "0 (long)"}}, nullptr},
      {"other preamble", "Preamble=short", {{"PreambleType", "2"}}, {}, "The preamble must be"},
      {"thresholds",
       "RTSThreshold=500&FRAGThreshold=1000",
       {{"RtsThresh", "500"}, {"FragThresh", "1000"}},
       {{"RTS threshold", "500"}, {"fragmentation threshold", "1000"}},
       nullptr},
      {"RTS 0 and 2347 are the bounds",
       "RTSThreshold=0",
       {{"RtsThresh", "0"}},
       {{"RTS threshold", "0"}},
       nullptr},
      {"RTS above",
       "RTSThreshold=2348",
       {{"RtsThresh", "2347"}},
       {{"RTS threshold", "2347"}},
       "The RTS threshold must be a whole number from 0 to 2347."},
      {"RTS not whole",
       "RTSThreshold=12abc",
       {{"RtsThresh", "2347"}},
       {},
       "The RTS threshold must be a whole number"},
      {"RTS empty is not 0",
       "RTSThreshold=",
       {{"RtsThresh", "2347"}},
       {},
       "The RTS threshold must be a whole number"},
      {"fragmentation below",
       "FRAGThreshold=255",
       {{"FragThresh", "2346"}},
       {},
       "The fragmentation threshold must be a whole number from 256 to 2346."},
      {"fragmentation text",
       "FRAGThreshold=big",
       {{"FragThresh", "2346"}},
       {},
       "The fragmentation threshold"},
      {"fixed rate 54", "wl_rate=9", {{"SAP_RATE", "54"}}, {}, nullptr},
      {"fixed rate 1", "wl_rate=0", {{"SAP_RATE", "1"}}, {}, nullptr},
      {"rate 10", "wl_rate=10", {{"SAP_RATE", "-1"}}, {}, "The rate must be Auto"},
      {"rate text is not 1 Mbps", "wl_rate=fast", {{"SAP_RATE", "-1"}}, {}, "The rate must be"},
      {"rate set 3 with its g mode",
       "wl_rateset=3&wl_gmode=2",
       {{"SAP_RATESET", "3"}, {"TransRate", "1"}},
       {},
       nullptr},
      {"rate set 4", "wl_rateset=4", {{"SAP_RATESET", "1"}}, {}, "The basic rate set"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    State().Reset();
    const int n = StartAccessPoint(1);
    const Answer a = Submit("/w_rs.asp", row.args);
    EXPECT_EQ(a.page, "w_rsb.asp");
    for (const auto& [name, text] : row.stored) EXPECT_EQ(Stored(n, name.c_str()), text) << name;
    const Values board = Board(n);
    // Rows with an empty board map check no board line, since at() would throw on a line the board
    // does not describe.
    for (const auto& [name, text] : row.board) EXPECT_EQ(board.at(name), text) << name;
    // A refused row must send no set request at all, so a rejected value never reaches the driver.
    if (row.refusal) {
      EXPECT_TRUE(a.Refused()) << a.message;
      EXPECT_NE(a.message.find(row.refusal), std::string::npos) << a.message;
      EXPECT_TRUE(Sets(n).empty());
    } else {
      EXPECT_TRUE(a.Saved()) << a.message;
    }
    ClearCurrentHolder();
    ASSERT_TRUE(World().Unplug(n, nullptr));
  }
}

// A fixed rate of 54 is stored first, so that storing "-1" afterwards can be seen to return the
// profile to automatic.
TEST_F(FormTest, SignedRateGoesBackToAutomatic) {
  const int n = StartAccessPoint(1);
  ASSERT_TRUE(Submit("/w_rs.asp", "wl_rate=9").Saved());
  ASSERT_EQ(Stored(n, "SAP_RATE"), "54");
  EXPECT_TRUE(Submit("/w_rs.asp", "wl_rate=-1").Saved());
  EXPECT_EQ(Stored(n, "SAP_RATE"), "-1");
}

// The answer page follows the board's kind: products 0, 1 and 5 answer "w_rsb.asp" and product 3
// answers "w_rs.asp", whether the form carries fields or not.
TEST_F(FormTest, RatesAnswerWithThePageOfTheBoardsKind) {
  struct Row {
    int product;
    const char* page;
  };
  for (const Row row :
       {Row{0, "w_rsb.asp"}, Row{1, "w_rsb.asp"}, Row{3, "w_rs.asp"}, Row{5, "w_rsb.asp"}}) {
    SCOPED_TRACE(row.product);
    State().Reset();
    const int n = StartAccessPoint(row.product);
    // An empty form still answers the kind's page; it is not the request's own URL that decides.
    EXPECT_EQ(Submit("/w_rs.asp", "").page, row.page);
    EXPECT_EQ(Submit("/w_rs.asp", "RTSThreshold=100").page, row.page);
    // The value is stored whichever page answers, so the page choice does not gate the change.
    EXPECT_EQ(Stored(n, "RtsThresh"), "100");
    ClearCurrentHolder();
    ASSERT_TRUE(World().Unplug(n, nullptr));
  }
}

// ---- /w_e.asp ----

TEST_F(FormTest, WepStoresTheOtherKeysThenTheChosenOneThenTheSsid) {
  // The stored SSID is seeded so the SSID request that ends the WEP change can be recognised by
  // its text.
  const int n = StartAccessPoint(1, {{"SSID", "Harbour"}});
  // wl_key=2 chooses key 2; wl_wep=1 turns WEP on; wl_auth=1 asks for shared authentication; key 3
  // is sent empty.
  const Answer a =
      Submit("/w_e.asp", "wl_wep=1&wl_auth=1&wl_key=2&wl_key1=abcde&wl_key2=0A1b2C3d4E&wl_key3=");
  EXPECT_EQ(a.page, "w_e.asp");
  EXPECT_TRUE(a.Saved()) << a.message;

  // Stored form of each field: "abcde" (five ASCII characters) is kept as its hex "6162636465"
  // with type "AS", while ten hex digits are kept as typed with type "HS".
  EXPECT_EQ(Stored(n, "Encryption"), "1");
  EXPECT_EQ(Stored(n, "AuthenType"), "1");
  EXPECT_EQ(Stored(n, "WEPKey1_TYPE"), "AS");
  EXPECT_EQ(Stored(n, "WEPKey1"), "6162636465");
  EXPECT_EQ(Stored(n, "WEPKey2_TYPE"), "HS");
  EXPECT_EQ(Stored(n, "WEPKey2"), "0A1b2C3d4E");
  EXPECT_EQ(Stored(n, "WEPKeyUse"), "2");
  // The empty key 3 leaves its slot unwritten: neither the key nor its type appears.
  EXPECT_EQ(Stored(n, "WEPKey3_TYPE"), "<missing>");

  auto cell = Cell(n);
  ASSERT_TRUE(cell);
  EXPECT_TRUE(cell->wepOn);
  EXPECT_EQ(cell->authMode, adapter::kAuthShared);
  EXPECT_EQ(cell->keys[0], (std::vector<uint8_t>{'a', 'b', 'c', 'd', 'e'}));
  EXPECT_EQ(cell->keys[1], (std::vector<uint8_t>{0x0A, 0x1B, 0x2C, 0x3D, 0x4E}));
  // The driver counts keys from zero, so stored key 2 is transmit key 1.
  EXPECT_EQ(cell->transmitKey, 1);

  // Key 1's request, then key 2's with the transmit bit, and the SSID is the last set.
  const auto sets = Sets(n);
  // Each add-key request's index, in the order the requests went out.
  std::vector<uint32_t> keyIndexes;
  for (const auto& e : sets) {
    // The key index is read as a 32-bit value at byte offset 4 of the add-key request.
    if (e.oid == adapter::OID_802_11_ADD_WEP) keyIndexes.push_back(*common::U32At(e.data, 4));
  }
  ASSERT_GE(keyIndexes.size(), 2u);
  // The last key request is slot 1 (key 2) with the transmit bit set, so the chosen key goes out
  // after the other keys.
  EXPECT_EQ(keyIndexes.back(), 1u | adapter::kTransmitKey);
  ASSERT_FALSE(sets.empty());
  // The SSID request is the very last set, and it carries the stored SSID "Harbour", not a new
  // one.
  EXPECT_EQ(sets.back().oid, adapter::OID_802_11_SSID);
  EXPECT_EQ(adapter::Ssid::Decode(sets.back().data)->Text(), "Harbour");
}

TEST_F(FormTest, WepKeysAreCheckedBeforeAnyIsStored) {
  // Key 2 is already stored and in use before every row, so each row can show that a refusal
  // leaves it untouched and that an accepted form keeps it.
  const Values seeded = {{"Encryption", "1"},    {"WEPKeyUse", "2"}, {"WEPKey2", "0102030405"},
                         {"WEPKey2_TYPE", "HS"}, {"WEPKeyLen", "0"}, {"WEPKeyType", "0"}};
  struct Row {
    const char* what;
    std::string args;
    const char* key1;     // stored "WEPKey1" afterwards
    const char* key2;     // stored "WEPKey2" afterwards
    const char* keyUse;   // "WEPKeyUse" afterwards
    const char* refusal;  // nullptr: saved
  };
  // One invalid key refuses the whole key step, so even a valid key 1 in the same form is not
  // stored. An empty key never overwrites a stored one, even when it is the chosen key.
  // "a%26b%3Dc" decodes to "a&b=c", five characters, before the length check.
  const Row rows[] = {
      {"a short key refuses the whole key step", "wl_key=1&wl_key1=abcde&wl_key2=abc", "<missing>",
       "0102030405", "2", "Key 2 must be 5 or 13 characters, or 10 or 26 hexadecimal"},
      {"ten characters that are not hex", "wl_key=1&wl_key1=ghijklmnop", "<missing>", "0102030405",
       "2", "Key 1 must be"},
      {"27 characters", "wl_key=1&wl_key1=" + Repeat('a', 27), "<missing>", "0102030405", "2",
       "Key 1 must be"},
      {"a cut value", "wl_key=1&wl_key1=" + Repeat('a', 2000), "<missing>", "0102030405", "2",
       "Key 1 must be"},
      {"key number 5", "wl_key=5&wl_key1=abcde", "<missing>", "0102030405", "2",
       "The key in use must be key 1, 2, 3 or 4."},
      {"key number text", "wl_key=one&wl_key1=abcde", "<missing>", "0102030405", "2",
       "The key in use must be"},
      {"an empty key never wipes a slot", "wl_key=1&wl_key1=abcde&wl_key2=", "6162636465",
       "0102030405", "1", nullptr},
      {"an empty chosen key keeps its stored key and is used",
       "wl_key=2&wl_key1=abcde&wl_key2=", "6162636465", "0102030405", "2", nullptr},
      {"decoded before the check", "wl_key=1&wl_key1=a%26b%3Dc", "6126623d63", "0102030405", "1",
       nullptr},
      {"13 characters", "wl_key=1&wl_key1=Quay-Key-2005", "517561792d4b65792d32303035",
       "0102030405", "1", nullptr},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    State().Reset();
    const int n = StartAccessPoint(1, seeded);
    const Answer a = Submit("/w_e.asp", row.args);
    EXPECT_EQ(Stored(n, "WEPKey1"), row.key1);
    EXPECT_EQ(Stored(n, "WEPKey2"), row.key2);
    EXPECT_EQ(Stored(n, "WEPKeyUse"), row.keyUse);
    if (row.refusal) {
      EXPECT_TRUE(a.Refused()) << a.message;
      EXPECT_NE(a.message.find(row.refusal), std::string::npos) << a.message;
      EXPECT_TRUE(Sets(n).empty());
    } else {
      EXPECT_TRUE(a.Saved()) << a.message;
      auto cell = Cell(n);
      ASSERT_TRUE(cell);
      // The transmit key is the stored key number minus one: WEPKeyUse "2" gives 1.
      EXPECT_EQ(cell->transmitKey, std::stoi(row.keyUse) - 1);
      // Bytes 01 to 05 are the seeded key 2, still on the driver after every saved row.
      EXPECT_EQ(cell->keys[1], (std::vector<uint8_t>{1, 2, 3, 4, 5}));
    }
    ClearCurrentHolder();
    ASSERT_TRUE(World().Unplug(n, nullptr));
  }
}

TEST_F(FormTest, WepOffAndOn) {
  const int n = StartAccessPoint(1);
  ASSERT_TRUE(Submit("/w_e.asp", "wl_wep=1&wl_key=1&wl_key1=abcde").Saved());
  ASSERT_TRUE(Cell(n)->wepOn);
  // An empty key 1 does not block turning WEP off; Encryption is stored as "0" and the cell stops
  // using WEP.
  const Answer off = Submit("/w_e.asp", "wl_wep=0&wl_key=1&wl_key1=");
  EXPECT_TRUE(off.Saved()) << off.message;
  EXPECT_EQ(Stored(n, "Encryption"), "0");
  EXPECT_FALSE(Cell(n)->wepOn);
  // Any wl_wep value other than 0 or 1 is refused, and the stored "0" stays.
  const Answer bad = Submit("/w_e.asp", "wl_wep=2");
  EXPECT_TRUE(bad.Refused());
  EXPECT_EQ(Stored(n, "Encryption"), "0");
}

// ---- /w_a.asp ----

TEST_F(FormTest, AccessControlSetsAllowModeAndAddsTheStation) {
  // Mode, operation and entry in one form; the entry is typed with colons.
  const int n = StartAccessPoint(1);
  const Answer a = Submit("/w_a.asp", "wl_macmode=allow&tab_op=1&tab_entry=00:11:22:33:44:55");
  EXPECT_EQ(a.page, "w_a.asp");
  EXPECT_TRUE(a.Saved()) << a.message;
  // The policy is stored in the driver key as the number of the allow-listed mode.
  EXPECT_EQ(DriverValue(n, "AccessControlPolicy"), std::to_string(adapter::kAclAllowListed));
  // Stored as twelve hex digits without separators, while the board shows the same address with
  // colons.
  EXPECT_EQ(DriverValue(n, "AccessControlList"), "001122334455");
  const Values board = Board(n);
  EXPECT_EQ(board.at("access control").substr(0, 1), std::to_string(adapter::kAclAllowListed));
  EXPECT_EQ(board.at("access-control list"), "00:11:22:33:44:55");
  // The mode went to the driver before the list did.
  const auto sets = Sets(n);
  ASSERT_GE(sets.size(), 2u);
  // Both the first and the last set are access-control requests: the mode goes out before the
  // list.
  EXPECT_EQ(sets.front().oid, adapter::QV_OID_802_11_SET_ACL);
  EXPECT_EQ(sets.back().oid, adapter::QV_OID_802_11_SET_ACL);
}

TEST_F(FormTest, AccessControlEntriesAreCheckedNormalisedAndUnique) {
  struct Step {
    std::string args;
    const char* list;     // the driver's list afterwards
    const char* refusal;  // nullptr: saved
  };
  // The steps run in order on one board, each starting from the list the previous steps left.
  // Spellings with dashes, colons or none, in either case, all normalise to upper case with
  // colons. A duplicate is refused however it is spelled. Five octets, a multicast address
  // (01:...) and the all-zero address are refused as well, as are an unknown operation and
  // removing an absent entry.
  const Step steps[] = {
      // Browsers send ':' as "%3A".
      {"tab_op=1&tab_entry=00%3A11%3A22%3A33%3A44%3A55", "00:11:22:33:44:55", nullptr},
      {"tab_op=1&tab_entry=aa-bb-cc-dd-ee-f0", "00:11:22:33:44:55, AA:BB:CC:DD:EE:F0", nullptr},
      {"tab_op=1&tab_entry=001122334455", "00:11:22:33:44:55, AA:BB:CC:DD:EE:F0",
       "00:11:22:33:44:55 is already in the list."},
      {"tab_op=1&tab_entry=00:11:22:33:44", "00:11:22:33:44:55, AA:BB:CC:DD:EE:F0",
       "is not a station&#39;s MAC address"},
      {"tab_op=1&tab_entry=01:00:5e:00:00:01", "00:11:22:33:44:55, AA:BB:CC:DD:EE:F0",
       "is not a station"},
      {"tab_op=1&tab_entry=00:00:00:00:00:00", "00:11:22:33:44:55, AA:BB:CC:DD:EE:F0",
       "is not a station"},
      {"tab_op=1&tab_entry=%3Cscript%3E", "00:11:22:33:44:55, AA:BB:CC:DD:EE:F0",
       "&quot;&lt;script&gt;&quot; is not"},
      {"tab_op=1&tab_entry=", "00:11:22:33:44:55, AA:BB:CC:DD:EE:F0", "Enter the MAC address"},
      {"tab_op=2&tab_entry=00:11:22:33:44:56", "00:11:22:33:44:55, AA:BB:CC:DD:EE:F0",
       "The list operation must be add or remove."},
      {"tab_op=0&tab_entry=00:11:22:33:44:56", "00:11:22:33:44:55, AA:BB:CC:DD:EE:F0",
       "00:11:22:33:44:56 is not in the list."},
      {"tab_op=0&tab_entry=AABBCCDDEEF0", "00:11:22:33:44:55", nullptr},
      {"wl_macmode=sometimes", "00:11:22:33:44:55",
       "The access-control mode must be disabled, deny or allow."},
  };
  // Deny mode is set first, so every entry the steps add is an active rule.
  const int n = StartAccessPoint(1);
  ASSERT_TRUE(Submit("/w_a.asp", "wl_macmode=deny").Saved());
  for (const Step& step : steps) {
    SCOPED_TRACE(step.args);
    // The log is cleared per step, so Sets holds only that step's requests when a refusal is
    // checked.
    ClearLog(n);
    const Answer a = Submit("/w_a.asp", step.args);
    EXPECT_EQ(Board(n).at("access-control list"), step.list);
    if (step.refusal) {
      EXPECT_TRUE(a.Refused()) << a.message;
      EXPECT_NE(a.message.find(step.refusal), std::string::npos) << a.message;
      // The refused "<script>" entry appears only escaped in the message, never as raw markup.
      EXPECT_EQ(a.message.find("<script>"), std::string::npos);
      EXPECT_TRUE(Sets(n).empty());
    } else {
      EXPECT_TRUE(a.Saved()) << a.message;
    }
  }
}

TEST_F(FormTest, AccessControlListHoldsAtMost32) {
  const int n = StartAccessPoint(1);
  ASSERT_TRUE(Submit("/w_a.asp", "wl_macmode=allow").Saved());
  // Thirty-two distinct entries, 02:00:00:00:00:00 up to 02:00:00:00:00:1F, all accepted.
  for (int i = 0; i < 32; ++i) {
    char mac[32];
    std::snprintf(mac, sizeof(mac), "02:00:00:00:00:%02X", i);
    ASSERT_TRUE(Submit("/w_a.asp", std::string("tab_op=1&tab_entry=") + mac).Saved()) << i;
  }
  ClearLog(n);
  // The 33rd entry is refused with no request sent.
  const Answer a = Submit("/w_a.asp", "tab_op=1&tab_entry=02:00:00:00:00:FF");
  EXPECT_TRUE(a.Refused());
  EXPECT_NE(a.message.find("at most 32"), std::string::npos) << a.message;
  EXPECT_TRUE(Sets(n).empty());
  EXPECT_EQ(DriverValue(n, "AccessControlList").size(), 12u);  // the first entry's text
  size_t entries = 0;
  // The board still holds exactly the 32 entries, so the refused add did not cut the list or
  // replace an entry.
  World().WithBoard(n, [&](sim::Board& b) { entries = b.AccessPoint().AclEntries().size(); });
  EXPECT_EQ(entries, 32u);
}

// ---- /sta_drop.asp and /sta_block.asp ----

constexpr sim::Mac kStationA{0x02, 0x5A, 0x00, 0x00, 0x00, 0x01};
// Both addresses have 0x02 as their first octet, so they are unicast and locally administered, the
// kind the station forms accept.
constexpr sim::Mac kStationB{0x02, 0x5A, 0x00, 0x00, 0x00, 0x02};

// The stations join an access point started with SSID "Harbour"; the profile and the stored list
// are snapshotted so the drop can be shown to touch neither.
TEST_F(FormTest, DisconnectDropsTheStationWhichMayComeBack) {
  const int n = StartAccessPoint(1, {{"SSID", "Harbour"}});
  Join({kStationA, kStationB}, "Harbour");
  ASSERT_EQ(Stations().at("02:5A:00:00:00:01"), "associated");
  const Values profile = Profile(n);
  const std::string acl = DriverValue(n, "AccessControlList");
  ClearLog(n);
  // As the link has it: a GET with the query string (the ':' percent-encoded).
  const Answer a = Submit("/sta_drop.asp", "mac=02%3A5a%3A00%3A00%3A00%3A01");
  EXPECT_EQ(a.page, "w_sta.asp");
  EXPECT_TRUE(a.Saved()) << a.message;
  EXPECT_NE(a.message.find("02:5A:00:00:00:01 was disconnected."), std::string::npos) << a.message;
  // One drop request with the station's address went to the driver; nothing else changed.
  const auto sets = Sets(n);
  // Exactly one set request: the drop itself, with nothing written to the profile or the list.
  ASSERT_EQ(sets.size(), 1u);
  EXPECT_EQ(sets[0].oid, adapter::QV_OID_802_11_DROP_STA);
  // Eight bytes: the station's six address bytes followed by two zero bytes.
  EXPECT_EQ(sets[0].data, (std::vector<uint8_t>{0x02, 0x5A, 0x00, 0x00, 0x00, 0x01, 0, 0}));
  EXPECT_EQ(Profile(n), profile);
  EXPECT_EQ(DriverValue(n, "AccessControlList"), acl);
  auto stations = Stations();
  EXPECT_NE(stations.at("02:5A:00:00:00:01"), "associated");
  EXPECT_EQ(stations.at("02:5A:00:00:00:02"), "associated");
  // Held off by the driver for a while, then it associates again.
  clock_->Advance(adapter::kDroppedStationHoldOffMs);
  EXPECT_EQ(Stations().at("02:5A:00:00:00:01"), "associated");
}

// One block in each access-control mode. Disabled puts the station on the list and turns on
// denying; deny adds it to the list; allow takes it off the list of admitted stations.
TEST_F(FormTest, BlockKeepsTheStationOutThroughTheAccessControlList) {
  struct Row {
    const char* what;
    const char* mode;        // the access-control mode before ("" leaves it disabled)
    const char* listed;      // entries before, as the access-control form adds them
    const char* driverList;  // the driver's list afterwards
    uint32_t driverPolicy;   // the driver's policy afterwards
    const char* message;
  };
  // In the allow row, both stations are on the list before the block, so after it station B
  // remains admitted and associated.
  const Row rows[] = {
      {"disabled: the list refuses from now on", "", "", "02:5A:00:00:00:01",
       adapter::kAclDenyListed,
       "02:5A:00:00:00:01 is blocked: it is now on the access-control list. Access control now "
       "refuses the listed stations."},
      {"deny: one more on the list", "deny", "02:00:00:00:00:09",
       "02:00:00:00:00:09, 02:5A:00:00:00:01", adapter::kAclDenyListed,
       "02:5A:00:00:00:01 is blocked: it is now on the access-control list.</p>"},
      {"allow: it leaves the list", "allow", "02:5A:00:00:00:01&02:5A:00:00:00:02",
       "02:5A:00:00:00:02", adapter::kAclAllowListed,
       "02:5A:00:00:00:01 is blocked: it is no longer on the list of admitted stations."},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    State().Reset();
    const int n = StartAccessPoint(1, {{"SSID", "Harbour"}});
    // Splits the listed entries at '&': "02:5A:00:00:00:01&02:5A:00:00:00:02" adds two entries.
    // The min in remove_prefix ends the loop after an entry with no '&' after it.
    for (std::string_view rest = row.listed; !rest.empty();) {
      const std::string_view entry = rest.substr(0, rest.find('&'));
      rest.remove_prefix(std::min(rest.size(), entry.size() + 1));
      ASSERT_TRUE(Submit("/w_a.asp", "tab_op=1&tab_entry=" + std::string(entry)).Saved());
    }
    // An empty mode string leaves access control disabled; testing the first character is enough.
    if (*row.mode) {
      ASSERT_TRUE(Submit("/w_a.asp", std::string("wl_macmode=") + row.mode).Saved());
    }
    Join({kStationA, kStationB}, "Harbour");
    ASSERT_EQ(Stations().at("02:5A:00:00:00:01"), "associated");
    // Sent as the page sends it: a form-encoded POST from the site's own page.
    Sent sent;
    sent.method = "POST";
    sent.body = "mac=02%3A5A%3A00%3A00%3A00%3A01";
    sent.headers["content-type"] = "application/x-www-form-urlencoded";
    // The origin names the request's own authority, so the POST passes the origin check.
    sent.headers["origin"] = "http://127.0.0.1:8080";
    const Answer a = Submit("/sta_block.asp", "", sent);
    EXPECT_EQ(a.page, "w_sta.asp");
    EXPECT_TRUE(a.Saved()) << a.message;
    EXPECT_NE(a.message.find(row.message), std::string::npos) << a.message;
    const Values board = Board(n);
    EXPECT_EQ(board.at("access-control list"), row.driverList);
    EXPECT_EQ(DriverValue(n, "AccessControlPolicy"), std::to_string(row.driverPolicy));
    // Refused for access control, and still after the driver's hold-off.
    auto stations = Stations();
    // "access control" is the refusal the environment reports for a station the list keeps out;
    // station B stays associated.
    EXPECT_EQ(stations.at("02:5A:00:00:00:01"), "access control");
    EXPECT_EQ(stations.at("02:5A:00:00:00:02"), "associated");
    clock_->Advance(adapter::kDroppedStationHoldOffMs);
    EXPECT_EQ(Stations().at("02:5A:00:00:00:01"), "access control");
    ClearCurrentHolder();
    ASSERT_TRUE(World().Unplug(n, nullptr));
    // The stations are removed, so the next row's Join starts from an empty environment.
    ASSERT_TRUE(World().EditEnvironment([](sim::RadioEnvironment& env) {
      env.stations.clear();
      return true;
    }));
  }
}

// Blocking the only admitted station of an allow list cannot empty the list (an empty allow
// list turns access control off): the station is denied instead, and the page says so.
TEST_F(FormTest, BlockingTheOnlyAdmittedStationDeniesIt) {
  // The station is added before allow mode is set, so it is the allow list's only entry when the
  // block arrives.
  const int n = StartAccessPoint(1, {{"SSID", "Harbour"}});
  ASSERT_TRUE(Submit("/w_a.asp", "tab_op=1&tab_entry=02:5A:00:00:00:01").Saved());
  ASSERT_TRUE(Submit("/w_a.asp", "wl_macmode=allow").Saved());
  Join({kStationA}, "Harbour");
  ASSERT_EQ(Stations().at("02:5A:00:00:00:01"), "associated");
  // Sent as a plain GET with an unencoded MAC; colons work without percent-encoding.
  const Answer a = Submit("/sta_block.asp", "mac=02:5A:00:00:00:01");
  EXPECT_TRUE(a.Saved()) << a.message;
  EXPECT_NE(a.message.find("02:5A:00:00:00:01 is blocked: it is now on the access-control list."),
            std::string::npos)
      << a.message;
  // No "admitted" wording: the answer describes the station being denied, not being taken off an
  // allow list.
  EXPECT_EQ(a.message.find("admitted"), std::string::npos) << a.message;
  EXPECT_EQ(Board(n).at("access-control list"), "02:5A:00:00:00:01");
  // The policy moves from allow to deny with the station as the list's single entry.
  EXPECT_EQ(DriverValue(n, "AccessControlPolicy"), std::to_string(adapter::kAclDenyListed));
  clock_->Advance(adapter::kDroppedStationHoldOffMs);
  EXPECT_EQ(Stations().at("02:5A:00:00:00:01"), "access control");
}

// A refused station form says what was refused and changes nothing: not the profile, not the
// access-control list, not the stations.
TEST_F(FormTest, StationFormsRefuseWhatTheyCannotDo) {
  // Every row is compared with one snapshot taken before the loop, so each refusal must leave the
  // profile, the list and every station's standing as they were.
  struct Row {
    const char* url;
    const char* args;
    const char* refusal;
  };
  // A missing or empty mac field, or a field under any other name (the "station=" row), counts as
  // naming no station. A well-formed address that is not associated is refused as having nothing
  // to disconnect.
  const Row rows[] = {
      {"/sta_drop.asp", "", "Choose the station to disconnect: the form named none."},
      {"/sta_block.asp", "mac=", "Choose the station to block: the form named none."},
      {"/sta_drop.asp", "mac=02:5A:00:00:00",
       "&quot;02:5A:00:00:00&quot; is not a station&#39;s "
       "MAC address"},
      {"/sta_block.asp", "mac=01:00:5e:00:00:01", "is not a station&#39;s MAC address"},
      {"/sta_block.asp", "mac=000000000000", "is not a station&#39;s MAC address"},
      {"/sta_drop.asp", "mac=%3Cscript%3E", "&quot;&lt;script&gt;&quot; is not"},
      {"/sta_drop.asp", "mac=02:5A:00:00:00:99",
       "02:5A:00:00:00:99 is not associated, so there was nothing to disconnect."},
      {"/sta_drop.asp", "station=02:5A:00:00:00:01", "Choose the station to disconnect"},
  };
  const int n = StartAccessPoint(1, {{"SSID", "Harbour"}});
  Join({kStationA, kStationB}, "Harbour");
  const Values profile = Profile(n);
  const std::string acl = DriverValue(n, "AccessControlList");
  const auto stations = Stations();
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.url) + "?" + row.args);
    ClearLog(n);
    const Answer a = Submit(row.url, row.args);
    EXPECT_EQ(a.page, "w_sta.asp");
    EXPECT_TRUE(a.Refused()) << a.message;
    EXPECT_NE(a.message.find(row.refusal), std::string::npos) << a.message;
    EXPECT_EQ(a.message.find("<script>"), std::string::npos);
    EXPECT_TRUE(Sets(n).empty());
    EXPECT_EQ(Profile(n), profile);
    EXPECT_EQ(DriverValue(n, "AccessControlList"), acl);
    // The whole station map must be unchanged, station B included, not only the addressed station.
    EXPECT_EQ(Stations(), stations);
  }

  // The driver refuses to drop: said, and the station stays.
  World().WithBoard(n, [](sim::Board& b) { b.InjectFailure(adapter::QV_OID_802_11_DROP_STA, -1); });
  // The dashed, lower-case spelling still parses and is normalised in the message.
  const Answer failed = Submit("/sta_drop.asp", "mac=02-5a-00-00-00-01");
  EXPECT_TRUE(failed.Refused());
  EXPECT_NE(failed.message.find("The access point did not disconnect 02:5A:00:00:00:01."),
            std::string::npos)
      << failed.message;
  EXPECT_EQ(Stations(), stations);
}

TEST_F(FormTest, BlockRefusesWhenTheListIsFull) {
  const int n = StartAccessPoint(1, {{"SSID", "Harbour"}});
  // Deny mode with 32 entries fills the list before the station joins.
  ASSERT_TRUE(Submit("/w_a.asp", "wl_macmode=deny").Saved());
  for (int i = 0; i < 32; ++i) {
    char mac[32];
    std::snprintf(mac, sizeof(mac), "02:00:00:00:00:%02X", i);
    ASSERT_TRUE(Submit("/w_a.asp", std::string("tab_op=1&tab_entry=") + mac).Saved()) << i;
  }
  Join({kStationA}, "Harbour");
  const std::string list = Board(n).at("access-control list");
  ClearLog(n);
  // The block is refused because the list is full, and no drop request is sent either.
  const Answer a = Submit("/sta_block.asp", "mac=02:5A:00:00:00:01");
  EXPECT_TRUE(a.Refused());
  EXPECT_NE(a.message.find("02:5A:00:00:00:01 was not blocked: the access-control list is full "
                           "(it holds at most 32 stations)"),
            std::string::npos)
      << a.message;
  EXPECT_TRUE(Sets(n).empty());
  EXPECT_EQ(Board(n).at("access-control list"), list);
  // The station stays associated: a refused block does not disconnect it.
  EXPECT_EQ(Stations().at("02:5A:00:00:00:01"), "associated");
}

// ---- /wizard.asp ----

TEST_F(FormTest, WizardAppliesItsFieldsAndAnswersWithNextPage) {
  // The board starts from defaults, so every stored value checked below comes from the wizard's
  // fields.
  const int n = StartAccessPoint(1);
  // wl_auth=0 asks for open authentication and wl_key1 "12345" is five ASCII characters, so it is
  // stored as its hex "3132333435" with type "AS".
  const Answer a = Submit("/wizard.asp",
                          "next_page=w_done.asp&SSID=Wizard+Net&Channel=3&wl_auth=0&wl_wep=1&"
                          "wl_key1=12345");
  EXPECT_EQ(a.page, "w_done.asp");
  EXPECT_TRUE(a.Saved()) << a.message;
  EXPECT_EQ(Stored(n, "SSID"), "Wizard Net");
  EXPECT_EQ(Stored(n, "Channel"), "3");
  EXPECT_EQ(Stored(n, "Encryption"), "1");
  EXPECT_EQ(Stored(n, "WEPKey1"), "3132333435");
  EXPECT_EQ(Stored(n, "WEPKey1_TYPE"), "AS");
  auto cell = Cell(n);
  ASSERT_TRUE(cell);
  EXPECT_EQ(cell->ssid.Text(), "Wizard Net");
  EXPECT_EQ(cell->channel, 3);
  EXPECT_TRUE(cell->wepOn);
  EXPECT_EQ(cell->keys[0], (std::vector<uint8_t>{'1', '2', '3', '4', '5'}));
  // With no wl_key field the wizard uses key 1, transmit key 0.
  EXPECT_EQ(cell->transmitKey, 0);
}

TEST_F(FormTest, WizardNextPageIsOnlyAPlainFileOfTheFolder) {
  StartAccessPoint(1);
  // Each value is refused as an answer page: a parent path (plain, percent-encoded, or with a
  // backslash), a subfolder file, the folder itself, a dot file, a missing file, a symlink to a
  // page outside the folder, an empty name, and a name that begins with a NUL. A refused next_page
  // falls back to "wizard.asp".
  const char* const refused[] = {
      "../secret.asp",
      "%2E%2E%2Fsecret.asp",
      "..%5Csecret.asp",
      "sub/inner.asp",
      "sub",
      ".hidden.asp",
      "missing.asp",
      "link.asp",
      "",
      "%00w_done.asp",
  };
  for (const char* page : refused) {
    SCOPED_TRACE(page);
    EXPECT_EQ(Submit("/wizard.asp", std::string("next_page=") + page).page, "wizard.asp");
  }
  // A plain file name in the folder is taken as it is.
  EXPECT_EQ(Submit("/wizard.asp", "next_page=w_done.asp").page, "w_done.asp");
  // next_page is percent-decoded before it is checked: "w%5Fdone.asp" is "w_done.asp".
  EXPECT_EQ(Submit("/wizard.asp", "next_page=w%5Fdone.asp").page, "w_done.asp");
}

TEST_F(FormTest, WizardRefusesABadKey) {
  const int n = StartAccessPoint(1);
  const Answer a = Submit("/wizard.asp", "next_page=w_done.asp&wl_key1=abc");
  // A refused key still answers with next_page; only the message shows the refusal.
  EXPECT_EQ(a.page, "w_done.asp");
  EXPECT_TRUE(a.Refused());
  EXPECT_NE(a.message.find("Key 1 must be"), std::string::npos);
  // Key 1's type is never written and no request goes out, so nothing of the wizard's form was
  // applied.
  EXPECT_EQ(Stored(n, "WEPKey1_TYPE"), "<missing>");
  EXPECT_TRUE(Sets(n).empty());
}

// ---- /ip.asp ----

TEST_F(FormTest, AddressFormRunsNetshOnlyWithValidOctets) {
  // The rows share one bridge; the command list is cleared per row so each row sees only its own
  // command.
  SetUpBridge();
  const std::string ok =
      "IPAddr1=192&IPAddr2=168&IPAddr3=5&IPAddr4=1&Subnet1=255&Subnet2=255&Subnet3=255&"
      "Subnet4=0&Gateway1=192&Gateway2=168&Gateway3=5&Gateway4=254&DHCP=0";
  struct Row {
    const char* what;
    std::string args;
    const char* line;  // nullptr: refused, nothing runs
    const char* refusal;
  };
  // A gateway with an empty octet is dropped, leaving the line to end after the mask. Octets are
  // read as decimal, so "010" is 10. With no fields, or DHCP other than 0, the command asks for
  // DHCP. Each refusal row puts a bad copy of a field before the valid one taken from ok; the row
  // is refused, so it is that first copy that gets checked.
  const Row rows[] = {
      {"static with a gateway", ok,
       "netsh interface ip set address \"Network Bridge\" static 192.168.5.1 255.255.255.0 "
       "192.168.5.254 20",
       nullptr},
      {"static without a gateway",
       "IPAddr1=10&IPAddr2=0&IPAddr3=0&IPAddr4=2&Subnet1=255&Subnet2=0&Subnet3=0&Subnet4=0&"
       "Gateway1=&Gateway2=1&Gateway3=2&Gateway4=3&DHCP=0",
       "netsh interface ip set address \"Network Bridge\" static 10.0.0.2 255.0.0.0 ", nullptr},
      {"leading zeros read as decimal",
       "IPAddr1=010&IPAddr2=0&IPAddr3=0&IPAddr4=02&Subnet1=255&Subnet2=0&Subnet3=0&Subnet4=0&"
       "DHCP=0",
       "netsh interface ip set address \"Network Bridge\" static 10.0.0.2 255.0.0.0 ", nullptr},
      {"no args at all", "", "netsh interface ip set address \"Network Bridge\" dhcp", nullptr},
      {"DHCP other than 0", ok.substr(0, ok.size() - 1) + "1",
       "netsh interface ip set address \"Network Bridge\" dhcp", nullptr},
      {"octet 256", "IPAddr4=256&" + ok, nullptr, "The IP address must be four numbers"},
      {"octet text", "Subnet2=x&" + ok, nullptr, "The subnet mask must be four numbers"},
      {"octet negative", "IPAddr1=-1&" + ok, nullptr, "The IP address must be"},
      {"octet with an injected argument", "IPAddr4=1+dhcp&" + ok, nullptr,
       "The IP address must be"},
      {"octet missing", ok.substr(ok.find("&IPAddr2")), nullptr, "The IP address must be"},
      {"mask not contiguous", "Subnet2=0&Subnet3=255&" + ok, nullptr,
       "The subnet mask must be ones followed by zeros"},
      {"gateway octet", "Gateway4=1.5&" + ok, nullptr, "The gateway must be empty or four"},
  };
  // Every row answers "l_ips.asp", whether the command ran or the input was refused.
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    netsh_.lines.clear();
    const Answer a = Submit("/ip.asp", row.args);
    EXPECT_EQ(a.page, "l_ips.asp");
    // A valid row runs exactly one command, matched in full.
    if (row.line) {
      ASSERT_EQ(netsh_.lines.size(), 1u);
      EXPECT_EQ(netsh_.lines[0], row.line);
      EXPECT_TRUE(a.Saved()) << a.message;
    } else {
      EXPECT_TRUE(netsh_.lines.empty());
      EXPECT_TRUE(a.Refused());
      EXPECT_NE(a.message.find(row.refusal), std::string::npos) << a.message;
    }
  }
}

TEST_F(FormTest, AddressFormReportsNetshFailures) {
  // No bridge yet: nothing runs.
  Answer a = Submit("/ip.asp", "");
  // Without a bridge nothing runs; the message says there is none.
  EXPECT_TRUE(netsh_.lines.empty());
  EXPECT_NE(a.message.find("There is no network bridge"), std::string::npos) << a.message;

  SetUpBridge();
  // The command starts but ends with status 1; the message reports that status.
  netsh_.answer = {true, true, 1, "The parameter is incorrect.\r\n"};
  a = Submit("/ip.asp", "DHCP=1");
  EXPECT_EQ(netsh_.lines.size(), 1u);
  EXPECT_NE(a.message.find("netsh ended with status 1"), std::string::npos) << a.message;
  // The command cannot be started at all, which gives a separate message.
  netsh_.answer = {false, false, -1, ""};
  a = Submit("/ip.asp", "DHCP=1");
  EXPECT_NE(a.message.find("netsh could not be started"), std::string::npos) << a.message;
}

// ---- /password.asp ----

TEST_F(FormTest, PasswordChangesOnlyWithTheOldOne) {
  // kMaxPasswordLength copies of 'p'. The rows show it is 259: that length is accepted and one
  // more byte is refused.
  const std::string longest(kMaxPasswordLength, 'p');
  struct Row {
    const char* what;
    std::string stored;  // before
    std::string args;
    const char* page;
    std::string after;    // stored afterwards
    const char* message;  // "" none, "ok" saved, else part of the refusal
  };
  // The old password is checked before the new one's length: "too long and wrong" answers the
  // wrong-password page, not the refusal. Empty fields compare as empty, so "no args" succeeds
  // only when no password is stored. An empty new password is stored as empty. A NUL ends the
  // decoded old password, so "s3cret%00junk" matches.
  const Row rows[] = {
      {"wrong old password", "s3cret", "oPwd=wrong&nPwd=new", "s_p_wrong.asp", "s3cret", ""},
      {"right old password, decoded new one", "s3cret", "oPwd=s3cret&nPwd=n%26w+pass%25",
       "s_papply.asp", "n&w pass%", "ok"},
      {"decoded old password", "a b&c", "oPwd=a+b%26c&nPwd=next", "s_papply.asp", "next", "ok"},
      {"no args with a password", "s3cret", "", "s_p_wrong.asp", "s3cret", ""},
      {"no args without one", "", "", "s_papply.asp", "", "ok"},
      {"empty new password switches the check off", "s3cret", "oPwd=s3cret&nPwd=", "s_papply.asp",
       "", "ok"},
      {"259 bytes", "s3cret", "oPwd=s3cret&nPwd=" + longest, "s_papply.asp", longest, "ok"},
      {"260 bytes", "s3cret", "oPwd=s3cret&nPwd=" + longest + "p", "s_p.asp", "s3cret",
       "The new password must be at most 259 characters."},
      {"far too long", "s3cret", "oPwd=s3cret&nPwd=" + Repeat('q', 5000), "s_p.asp", "s3cret",
       "The new password must be at most 259 characters."},
      {"too long and wrong", "s3cret", "oPwd=x&nPwd=" + Repeat('q', 300), "s_p_wrong.asp", "s3cret",
       ""},
      {"a NUL ends the old one", "s3cret", "oPwd=s3cret%00junk&nPwd=new", "s_papply.asp", "new",
       "ok"},
  };
  // Each row brings up a fresh board seeded with its stored password and unplugs it afterwards.
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    State().Reset();
    const int n = StartAccessPoint(1, {{"SAP_PASSWORD", row.stored}});
    ASSERT_EQ(Stored(n, "SAP_PASSWORD"), row.stored);
    const Answer a = Submit("/password.asp", row.args);
    // The answer page depends on the outcome: "s_papply.asp" when stored, "s_p_wrong.asp" for a
    // wrong old password, "s_p.asp" for a refused new one.
    EXPECT_EQ(a.page, row.page);
    EXPECT_EQ(Stored(n, "SAP_PASSWORD"), row.after);
    const std::string expected = row.message;
    if (expected == "ok") {
      EXPECT_TRUE(a.Saved()) << a.message;
      EXPECT_NE(a.message.find("Password changed."), std::string::npos);
      // The server takes the new password once it is stored.
      ASSERT_FALSE(sink_.passwords.empty());
      EXPECT_EQ(sink_.passwords.back(), row.after);
    } else {
      // Only the stored password reaches the server (each holder copy's load hands it over).
      for (const std::string& p : sink_.passwords) EXPECT_EQ(p, row.stored);
      if (expected.empty()) {
        EXPECT_EQ(a.message, "");
      } else {
        EXPECT_TRUE(a.Refused());
        EXPECT_NE(a.message.find(expected), std::string::npos) << a.message;
      }
    }
    ClearCurrentHolder();
    ASSERT_TRUE(World().Unplug(n, nullptr));
  }
}

// ---- /resetdefault.asp ----

TEST_F(FormTest, ResetRestoresTheDefaults) {
  // A non-default SSID, channel, password and WEP key are seeded, so each default the reset
  // restores can be seen to change.
  const int n = StartAccessPoint(1, {{"SSID", "Harbour"},
                                     {"Channel", "11"},
                                     {"SAP_PASSWORD", "s3cret"},
                                     {"Encryption", "1"},
                                     {"WEPKeyUse", "1"},
                                     {"WEPKey1", "0102030405"},
                                     {"WEPKey1_TYPE", "HS"}});
  // A denied entry is added first, so the reset can be shown to remove the driver's list as well.
  ASSERT_TRUE(Submit("/w_a.asp", "wl_macmode=deny&tab_op=1&tab_entry=00:11:22:33:44:55").Saved());
  const Answer a = Submit("/resetdefault.asp", "");
  EXPECT_EQ(a.page, "resetdefault.asp");
  EXPECT_TRUE(a.Saved()) << a.message;
  EXPECT_NE(a.message.find("Defaults restored."), std::string::npos);
  // The reset writes the default profile values; the old WEP key disappears from the profile.
  EXPECT_EQ(Stored(n, "SSID"), "TARSEL");
  EXPECT_EQ(Stored(n, "Channel"), "1");
  EXPECT_EQ(Stored(n, "Encryption"), "0");
  EXPECT_EQ(Stored(n, "SAP_PASSWORD"), "ruvok");
  EXPECT_EQ(Stored(n, "WEPKey1"), "<missing>");
  // The driver key's list value is removed entirely, not written as empty.
  EXPECT_EQ(DriverValue(n, "AccessControlList"), "<missing>");
  ASSERT_FALSE(sink_.passwords.empty());
  EXPECT_EQ(sink_.passwords.back(), "ruvok");
  const Values board = Board(n);
  // The board's own list empties too, and the sink receives the default password, so the server's
  // password changes along with the stored one.
  EXPECT_EQ(board.at("access-control list"), "empty");
  auto cell = Cell(n);
  ASSERT_TRUE(cell);
  EXPECT_EQ(cell->ssid.Text(), "TARSEL");
  EXPECT_FALSE(cell->wepOn);
}

// ---- without an access point ----

TEST_F(FormTest, WithoutAHolderNothingChangesAndThePageIsStillSent) {
  // The board is plugged but never brought up, so there is no current holder for any form to copy.
  const int n = sim_.Plug(1);
  struct Row {
    const char* url;
    const char* args;
    const char* page;
  };
  // Each form still answers its usual page with the refusal in it. The password form answers
  // "s_p.asp", and the wizard still follows its next_page.
  const Row rows[] = {
      {"/w_ss.asp", "SSID=Nobody&Channel=6", "w_ss.asp"},
      {"/w_rs.asp", "RTSThreshold=100", "w_rs.asp"},
      {"/w_e.asp", "wl_wep=1&wl_key=1&wl_key1=abcde", "w_e.asp"},
      {"/w_a.asp", "wl_macmode=allow", "w_a.asp"},
      {"/wizard.asp", "next_page=w_done.asp&SSID=Nobody", "w_done.asp"},
      {"/password.asp", "oPwd=ruvok&nPwd=new", "s_p.asp"},
      {"/resetdefault.asp", "", "resetdefault.asp"},
      {"/sta_drop.asp", "mac=02:5A:00:00:00:01", "w_sta.asp"},
      {"/sta_block.asp", "mac=02:5A:00:00:00:01", "w_sta.asp"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.url);
    const Answer a = Submit(row.url, row.args);
    EXPECT_TRUE(a.ok);
    EXPECT_EQ(a.page, row.page);
    EXPECT_TRUE(a.Refused());
    EXPECT_NE(a.message.find("No access point is running"), std::string::npos);
  }
  // No profile value, no driver request and no password hand-over happened for any of these forms.
  EXPECT_TRUE(Profile(n).empty());
  EXPECT_TRUE(Log(n).empty());
  // Even the default password was never handed over: no holder copy was loaded.
  EXPECT_TRUE(sink_.passwords.empty());
  // A form without fields has nothing to report.
  EXPECT_EQ(Submit("/w_ss.asp", "").message, "");
}

// ---- a form page shown without fields ----

TEST_F(FormTest, AFormPageShownWithoutFieldsSendsNothingToTheBoard) {
  // Product 3 is used so the rates form answers "w_rs.asp", the page of its own URL.
  const int n = StartAccessPoint(3, {{"SSID", "Harbour"}});
  const Values before = Profile(n);
  struct Row {
    const char* url;
    const char* page;
  };
  for (const Row row :
       {Row{"/w_ss.asp", "w_ss.asp"}, Row{"/w_rs.asp", "w_rs.asp"}, Row{"/w_e.asp", "w_e.asp"},
        Row{"/w_a.asp", "w_a.asp"}, Row{"/wizard.asp", "wizard.asp"}}) {
    SCOPED_TRACE(row.url);
    const Answer a = Submit(row.url, "");
    EXPECT_EQ(a.page, row.page);
    EXPECT_EQ(a.message, "");
  }
  // Not even the country region a holder copy sends when it is built.
  EXPECT_TRUE(Log(n).empty());
  // The profile is unchanged, like the log.
  EXPECT_EQ(Profile(n), before);
}

// ---- where the fields come from and who may send them ----

TEST_F(FormTest, OnlyTheSitesOwnPagesMaySendAForm) {
  // Each row sends the same SSID form with its own headers. Allowed rows must store "Changed";
  // forbidden rows must answer 403, store nothing and leave the board's log empty.
  struct Row {
    const char* what;
    std::map<std::string, std::string> headers;
    bool allowed;
  };
  // Scheme, host and port must all match, with letter case ignored and port 80 as the default. An
  // Origin of "null" or "" is refused, and so is a Referer carrying user information. An Origin
  // decides even when a Referer disagrees. Without a usable Host, the server's own authority is
  // compared.
  const Row rows[] = {
      {"neither header (a script)", {{"host", kOwnAuthority}}, true},
      {"same origin", {{"host", kOwnAuthority}, {"origin", "http://127.0.0.1:8080"}}, true},
      {"same origin, other case",
       {{"host", kOwnAuthority}, {"origin", "HTTP://127.0.0.1:8080"}},
       true},
      {"same referer",
       {{"host", kOwnAuthority}, {"referer", "http://127.0.0.1:8080/w_ss.asp?SSID=x"}},
       true},
      {"other host", {{"host", kOwnAuthority}, {"origin", "http://evil.example"}}, false},
      {"other port", {{"host", kOwnAuthority}, {"origin", "http://127.0.0.1:8081"}}, false},
      {"other scheme", {{"host", kOwnAuthority}, {"origin", "https://127.0.0.1:8080"}}, false},
      {"null", {{"host", kOwnAuthority}, {"origin", "null"}}, false},
      {"empty origin", {{"host", kOwnAuthority}, {"origin", ""}}, false},
      {"other referer",
       {{"host", kOwnAuthority}, {"referer", "http://evil.example/a.html"}},
       false},
      {"referer with user information",
       {{"host", kOwnAuthority}, {"referer", "http://x@127.0.0.1:8080/"}},
       false},
      {"the origin decides over the referer",
       {{"host", kOwnAuthority},
        {"origin", "http://evil.example"},
        {"referer", "http://127.0.0.1:8080/"}},
       false},
      {"the origin decides over the referer, same",
       {{"host", kOwnAuthority},
        {"origin", "http://127.0.0.1:8080"},
        {"referer", "http://evil.example/"}},
       true},
      {"by another name", {{"host", "localhost:8080"}, {"origin", "http://localhost:8080"}}, true},
      {"port 80 is the default", {{"host", "127.0.0.1"}, {"origin", "http://127.0.0.1:80"}}, true},
      {"no host: the server's own", {{"origin", "http://127.0.0.1:8080"}}, true},
      {"no host, other name", {{"origin", "http://localhost:8080"}}, false},
      {"unusable host", {{"host", "a b"}, {"origin", "http://127.0.0.1:8080"}}, true},
  };
  // One board serves every row; its log is cleared per row so a forbidden row can be shown to send
  // nothing.
  const int n = StartAccessPoint(1, {{"SSID", "Harbour"}});
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    ClearLog(n);
    Sent sent;
    sent.headers = row.headers;
    const Answer a = Submit("/w_ss.asp", "SSID=Changed", sent);
    EXPECT_TRUE(a.ok);
    // Forbidden is also checked for allowed rows, so the check can never answer 403 to the site's
    // own pages.
    EXPECT_EQ(a.Forbidden(), !row.allowed) << a.raw;
    EXPECT_EQ(Stored(n, "SSID"), row.allowed ? "Changed" : "Harbour");
    if (!row.allowed) {
      EXPECT_TRUE(Log(n).empty());
    }
    // The SSID goes back to "Harbour" after each row, so the next row's comparison starts from the
    // same value.
    ASSERT_TRUE(platform::RegPutString(RegRoot::LocalMachine, ProfileKey(n), "SSID", "Harbour"));
  }
  // Another site cannot reset the access point with the browser's cached credentials.
  sink_.passwords.clear();
  // A foreign Origin on the reset and password forms; both must be forbidden without changing the
  // SSID or handing over a password.
  Sent evil;
  evil.headers = {{"host", kOwnAuthority}, {"origin", "http://evil.example"}};
  EXPECT_TRUE(Submit("/resetdefault.asp", "", evil).Forbidden());
  EXPECT_TRUE(Submit("/password.asp", "oPwd=ruvok&nPwd=x", evil).Forbidden());
  EXPECT_EQ(Stored(n, "SSID"), "Harbour");
  // Nor drop or block a station.
  Join({kStationA}, Cell(n)->ssid.Text());
  const std::string acl = DriverValue(n, "AccessControlList");
  ClearLog(n);
  Sent evilReferer;
  evilReferer.headers = {{"host", kOwnAuthority}, {"referer", "http://evil.example/x.html"}};
  // The drop carries a foreign Origin and the block a foreign Referer, so both headers are checked
  // on the station forms.
  EXPECT_TRUE(Submit("/sta_drop.asp", "mac=02:5A:00:00:00:01", evil).Forbidden());
  EXPECT_TRUE(Submit("/sta_block.asp", "mac=02:5A:00:00:00:01", evilReferer).Forbidden());
  EXPECT_TRUE(Log(n).empty());
  EXPECT_EQ(Stations().at("02:5A:00:00:00:01"), "associated");
  EXPECT_EQ(DriverValue(n, "AccessControlList"), acl);
  EXPECT_TRUE(sink_.passwords.empty());
  // Plain pages are not forms.
  const Answer page = Submit("/status.asp", "x=1", evil);
  // A page that is not a form is served even with a foreign Origin and a query string.
  EXPECT_FALSE(page.Forbidden());
  EXPECT_EQ(page.page, "status.asp");
}

// The POST body supplies the fields only when the query string is empty and the content type is
// form-encoded. The type is matched case-insensitively, and parameters after ';' are allowed.
TEST_F(FormTest, AFormEncodedPostBodyCarriesTheFields) {
  const int n = StartAccessPoint(1, {{"SSID", "Harbour"}});
  struct Row {
    const char* what;
    const char* query;
    const char* contentType;  // nullptr: none
    const char* ssid;
  };
  // With a query string present, the body is ignored: the query's SSID wins even though the body
  // is form-encoded.
  const Row rows[] = {
      {"form-encoded", "", "application/x-www-form-urlencoded", "Posted"},
      {"with a charset", "", "Application/X-WWW-Form-Urlencoded; charset=UTF-8", "Posted"},
      {"another type", "", "text/plain", "Harbour"},
      {"no type", "", nullptr, "Harbour"},
      {"a query string wins", "SSID=Query", "application/x-www-form-urlencoded", "Query"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    ASSERT_TRUE(platform::RegPutString(RegRoot::LocalMachine, ProfileKey(n), "SSID", "Harbour"));
    Sent sent;
    sent.method = "POST";
    sent.body = "SSID=Posted&Channel=4";
    // The no-type row leaves the header out entirely rather than sending it empty.
    if (row.contentType) sent.headers["content-type"] = row.contentType;
    Submit("/w_ss.asp", row.query, sent);
    EXPECT_EQ(Stored(n, "SSID"), row.ssid);
  }
  // A GET's body is never read.
  ASSERT_TRUE(platform::RegPutString(RegRoot::LocalMachine, ProfileKey(n), "SSID", "Harbour"));
  // A GET carrying a form-encoded body and no query string still stores nothing.
  Sent get;
  get.body = "SSID=Posted";
  get.headers["content-type"] = "application/x-www-form-urlencoded";
  Submit("/w_ss.asp", "", get);
  EXPECT_EQ(Stored(n, "SSID"), "Harbour");
}

// ---- the answer page ----

TEST_F(FormTest, TheMessageReplacesTheFirstMarkerWhereverTheCopyIsCut) {
  // The board is running, so "Channel=5" is saved and the answer carries the saved message.
  StartAccessPoint(1);
  // The header and page start that every variant of the page begins with; the padding after it
  // moves the marker.
  const std::string head = "Content-Type: text/html\r\n\r\n<html><body><h1>w_ss.asp</h1>";
  // The marker is 19 bytes, so the loop starts at offset 1005, where the marker ends exactly at
  // byte 1024, and runs to 1025, where it starts just past the boundary.
  const std::string marker = kMarker;
  // The marker starts at every offset around the 1024-byte piece boundary.
  for (size_t at = 1024 - marker.size(); at <= 1025; ++at) {
    // 21 offsets in all; the trace names the one that failed.
    SCOPED_TRACE(at);
    // A second marker after </body> must survive untouched, and 3000 trailing bytes make the copy
    // run over several pieces.
    const std::string page = head + std::string(at - head.size(), 'x') + marker + "</body>" +
                             marker + std::string(3000, 'y');
    ASSERT_TRUE(platform::WriteFileWhole(html_ / "w_ss.asp", page));
    const Answer a = Submit("/w_ss.asp", "Channel=5");
    std::string expected = page;
    // The expected output is the page with only its first marker replaced by the saved paragraph;
    // every other byte is compared in full.
    expected.replace(at, marker.size(), "<p class=\"msg ok\" role=\"status\">Settings saved.</p>");
    EXPECT_EQ(a.raw, expected);
  }
}

// A page that is not a form is copied byte for byte, marker included. A form whose answer page is
// missing still returns true but writes nothing.
TEST_F(FormTest, PagesAreCopiedAsTheyAreAndAMissingPageLeavesTheOutputEmpty) {
  StartAccessPoint(1);
  std::string binary;
  // 5000 bytes of i*7 cut to char cover every byte value, NUL included, before the marker is
  // appended.
  for (int i = 0; i < 5000; ++i) binary.push_back(static_cast<char>(i * 7));
  binary += kMarker;
  ASSERT_TRUE(platform::WriteFileWhole(html_ / "status.asp", binary));
  Answer a = Submit("/status.asp", "SSID=NotAForm");
  EXPECT_TRUE(a.ok);
  EXPECT_EQ(a.raw, binary);

  // Removing the SSID form's page leaves the handler nothing to copy for that form.
  fs::remove(html_ / "w_ss.asp");
  a = Submit("/w_ss.asp", "Channel=4");
  EXPECT_TRUE(a.ok);
  // Empty output: the saved message is not written anywhere, since there is no page to carry it.
  EXPECT_EQ(a.raw, "");
  // A missing next_page falls back to the wizard's own page.
  a = Submit("/wizard.asp", "next_page=missing.asp");
  EXPECT_EQ(a.page, "wizard.asp");
}

// Stored as the old password, so the first form below is accepted and the second is refused as
// wrong.
TEST_F(FormTest, SecretsAndQueryStringsNeverReachTraces) {
  StartAccessPoint(1, {{"SAP_PASSWORD", "OldSecret1"}});
  // Captures every trace text written while it lives.
  platform::TraceCapture capture;
  // Right and wrong passwords, an accepted and a refused WEP key form, and a wizard key. Each form
  // carries a same-site Referer with a marked query string.
  const std::string forms[][2] = {
      {"/password.asp", "oPwd=OldSecret1&nPwd=NewSecret2"},
      {"/password.asp", "oPwd=WrongSecret3&nPwd=NewSecret4"},
      {"/w_e.asp", "wl_wep=1&wl_key=1&wl_key1=KeyQ5&wl_key2=bad"},
      {"/w_e.asp", "wl_key=1&wl_key1=KeyW6"},
      {"/wizard.asp", "wl_key1=KeyZ7&next_page=w_done.asp"},
  };
  for (const auto& form : forms) {
    Sent sent;
    // The Referer's query string must not reach a trace either, only the fact that the form came
    // from the site.
    sent.headers["referer"] = "http://127.0.0.1:8080/s_p.asp?token=QueryMark8";
    Submit(form[0], form[1], sent);
  }
  // A foreign Referer is refused with 403, and its own query string and the key it carried must
  // stay out of the traces too.
  Sent foreign;
  foreign.headers["referer"] = "http://evil.example/?token=QueryMark9";
  EXPECT_TRUE(Submit("/w_e.asp", "wl_key1=KeyX0", foreign).Forbidden());
  const std::vector<std::string> texts = capture.Texts();
  // Something must have been traced, so the loop below cannot pass merely because nothing was
  // written.
  EXPECT_FALSE(texts.empty());
  for (const std::string& t : texts) {
    // "Secret" covers all four passwords, "QueryMark" both Referer tokens, and "oPwd=" and
    // "wl_key1=" catch a raw query string that reached a trace.
    for (const char* secret :
         {"Secret", "KeyQ5", "KeyW6", "KeyZ7", "KeyX0", "QueryMark", "oPwd=", "wl_key1="}) {
      EXPECT_EQ(t.find(secret), std::string::npos) << t;
    }
  }
}

}  // namespace
}  // namespace ap::web
