// hubwell as ./run installs it (scripts/install into the scenario's machine root, then
// programs/hubwell/hubwell, headless, on a free port of 127.0.0.1), with wlansimd: a fresh machine
// becomes a software access point with the default profile and its password-protected site, a
// saved sharing choice makes it a gateway whose stations get addresses from the sharing, linkwell
// hands the board over and gets it back, a second start ends at once, a taken port is said and
// the access point still comes up, and SIGTERM gives the board back to the station driver.
// Nothing the installer writes is written here. Waits are for real processes: the start sequence
// alone waits more than seven seconds.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "common/ics_config.h"
#include "platform/process.h"
#include "tests/e2e/http_client.h"
#include "tests/e2e/process_fixture.h"

namespace e2e {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr const char* kDriverKey =
    "HKLM\\System\\CurrentControlSet\\Control\\Class\\{4D36E972-E325-11CE-BFC1-08002BE10318}\\0001";
constexpr const char* kStation = "02:5A:00:00:00:01";
constexpr const char* kWiredDevice = "Gigabit Ethernet Adapter";
constexpr const char* kHomeNetJoined =
    "tip=\"Connected to: HomeNet|Why: first preferred network in range|Signal Strength: "
    "Excellent\"";
// The default profile's network name (the language file's AP_DEFAULT_SSID).
constexpr const char* kDefaultSsid = "TARSEL";

constexpr const char* kApStarting = "balloon=\"Starting Software AP...\" title=\"Software AP\"";
constexpr const char* kApFinished =
    "balloon=\"Finished, clicked here to start AP controller.\" title=\"Software AP\"";
constexpr const char* kGwStarting =
    "balloon=\"Starting Software Gateway...\" title=\"Software Gateway\"";
constexpr const char* kGwFinished =
    "balloon=\"Finished, clicked here to start Gateway controller.\" title=\"Software Gateway\"";

// "Authorization: Basic " + base64("ruvok:ruvok"), the default password, and a wrong one.
constexpr const char* kDefaultCredentials = "cnV2b2s6cnV2b2s=";
constexpr const char* kWrongCredentials = "cnV2b2s6d3Jvbmc=";  // ruvok:wrong

// Bounds of the waits for real processes (the sanitizer build starts Qt slowly).
constexpr int kStartSeconds = 60;  // a start sequence, from the process start to its balloon
constexpr int kStopSeconds = 30;   // a stop sequence, to the process end
constexpr int kJoinSeconds = 45;   // linkwell's join

// linkwell's output shows it joined HomeNet with the port authorised: the connected or a
// traffic icon (not the authenticating one) with the HomeNet tip.
bool Authorised(const std::string& output) {
  std::istringstream in(output);
  for (std::string line; std::getline(in, line);) {
    if (Contains(line, kHomeNetJoined) && (line.rfind("tray: icon=connected ", 0) == 0 ||
                                           line.rfind("tray: icon=traffic-", 0) == 0)) {
      return true;
    }
  }
  return false;
}

// A socket listening on 127.0.0.1:port for as long as the object lives; -1 when it could not.
class HeldPort {
 public:
  explicit HeldPort(uint16_t port) : fd_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd_ >= 0 && (::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
                     ::listen(fd_, 4) != 0)) {
      ::close(fd_);
      fd_ = -1;
    }
  }
  ~HeldPort() {
    if (fd_ >= 0) ::close(fd_);
  }
  HeldPort(const HeldPort&) = delete;
  HeldPort& operator=(const HeldPort&) = delete;
  bool Held() const { return fd_ >= 0; }

 private:
  int fd_;
};

// One HTTP/1.0 GET on a fresh connection to 127.0.0.1:port, with Basic `credentials` when not
// empty, read to the server's close (at most five seconds).
Answer Get(uint16_t port, const std::string& path, const std::string& credentials) {
  std::string request = "GET " + path + " HTTP/1.0\r\nHost: 127.0.0.1\r\n";
  if (!credentials.empty()) request += "Authorization: Basic " + credentials + "\r\n";
  return Exchange(port, request + "\r\n");
}

class HubwellScenario : public InstalledScenario {
 protected:
  void SetUp() override {
    InstalledScenario::SetUp();
    if (HasFatalFailure()) return;
    // As ./run does: the simulator starts, and sets up the new machine's system files.
    ASSERT_EQ(Wlansim("boards").status, 0);
    stationFile_ = ReadFile(DriverFile("nq5ksta.sys"));
    ASSERT_FALSE(stationFile_.empty());
    ASSERT_NE(ReadFile(DriverFile("nq5kap.sys")), stationFile_);
    // The board's service loads the station driver as installed.
    ASSERT_TRUE(Contains(ReadFile(DriverFile("qv50.sys")), "Role=station\n"));
    port_ = FreePort();
    ASSERT_NE(port_, 0);
  }
  std::filesystem::path DriverFile(const char* name) const {
    return s_.Root() / "system" / "drivers" / name;
  }
  Result Wlreg(const std::string& args) { return s_.RunAt(Programs() / "bin" / "wlreg", args); }

  // hubwell started hidden (its output goes to <root>/run/hubwell.log) on the scenario's port.
  void StartHubwell() {
    hubwell_ = StartHidden(Hubwell(), "--port " + std::to_string(port_));
    ASSERT_GT(hubwell_, 0);
  }
  void StartLinkwell() {
    linkwell_ = StartHidden(Linkwell());
    ASSERT_GT(linkwell_, 0);
  }
  std::string HubwellOutput() const { return ReadFile(platform::ProcessLogFile(Hubwell())); }
  std::string LinkwellOutput() const { return ReadFile(platform::ProcessLogFile(Linkwell())); }
  bool AwaitHubwell(const std::string& text, size_t from = 0, int seconds = kStartSeconds) {
    return AwaitText([this] { return HubwellOutput(); }, text, from, seconds);
  }

  std::string APMode() { return Wlreg("query '" + std::string(kDriverKey) + "' APMode").out; }
  std::string BoardLine() { return LineWith(Wlansim("boards").out, "0001  "); }
  std::string StationLine() { return LineWith(Wlansim("sta list").out, kStation); }

  // The board is back in the station role: its driver, the service file, "APMode".
  void ExpectStationDriverBack() {
    EXPECT_TRUE(Contains(BoardLine(), " station ")) << BoardLine();
    EXPECT_TRUE(ReadFile(DriverFile("qv50.sys")) == stationFile_)
        << "the board's service file is not the station driver";
    EXPECT_TRUE(Contains(APMode(), "FALSE")) << APMode();
  }
  // The board runs the access-point driver with the default profile's cell.
  void ExpectAccessPointRunning() {
    EXPECT_TRUE(Contains(BoardLine(), " ap ")) << BoardLine();
    EXPECT_TRUE(ReadFile(DriverFile("qv50.sys")) == ReadFile(DriverFile("nq5kap.sys")))
        << "the board's service file is not the access-point driver";
    EXPECT_TRUE(Contains(APMode(), "TRUE")) << APMode();
    const std::string state = Wlansim("state 1").out;
    EXPECT_EQ(StateValue(state, "driver"), "access point") << state;
    EXPECT_EQ(StateValue(state, "cell").rfind(std::string("\"") + kDefaultSsid + "\" channel", 0),
              0u)
        << state;
    EXPECT_EQ(StateValue(state, "cell authentication"), "0 (open)");
    EXPECT_EQ(StateValue(state, "cell WEP"), "off");
  }

  uint16_t port_ = 0;
  int hubwell_ = 0;
  int linkwell_ = 0;
  std::string stationFile_;
};

TEST_F(HubwellScenario, AFreshMachineBecomesAnAccessPointAndExitGivesTheBoardBack) {
  StartHubwell();
  ASSERT_TRUE(AwaitHubwell(kApFinished)) << HubwellOutput();
  const std::string out = HubwellOutput();
  // The two balloons in order, with the access-point icon; no sharing question in this mode.
  const size_t starting = out.find(kApStarting);
  ASSERT_NE(starting, std::string::npos) << out;
  EXPECT_LT(starting, out.find(kApFinished)) << out;
  EXPECT_EQ(LineWith(out, kApStarting).rfind("tray: icon=access-point ", 0), 0u) << out;
  EXPECT_EQ(LineWith(out, kApFinished).rfind("tray: icon=access-point ", 0), 0u) << out;
  EXPECT_FALSE(Contains(out, "dialog: IP Sharing")) << out;
  EXPECT_FALSE(Contains(out, "msgbox: ")) << out;

  ExpectAccessPointRunning();
  // The operating system's service was stopped and set to start on demand.
  EXPECT_EQ(Wlansim("wzc status").out, "WZCSVC: stopped (start manual)\n");
  // Access-point mode: the board and the wired card in the bridge.
  const std::string bridge = Wlansim("bridge").out;
  EXPECT_TRUE(Contains(bridge, "Local Area Connection")) << bridge;
  EXPECT_TRUE(Contains(bridge, "Wireless Network Connection")) << bridge;

  // The administration site: the access point's realm without credentials or with a wrong
  // password, the default password lets the request through.
  for (const char* credentials : {"", kWrongCredentials}) {
    Answer refused = Get(port_, "/index.asp", credentials);
    EXPECT_EQ(refused.statusLine, "HTTP/1.0 401 Unauthorized") << credentials;
    EXPECT_EQ(refused.headers["www-authenticate"], "Basic realm=\"Wireless Access Point\"");
  }
  Answer page = Get(port_, "/index.asp", kDefaultCredentials);
  EXPECT_EQ(page.statusLine, "HTTP/1.0 200 OK");
  EXPECT_FALSE(page.body.empty());
  // The installed pages come with their tags expanded from the running access point.
  Answer status = Get(port_, "/status.asp", kDefaultCredentials);
  EXPECT_EQ(status.statusLine, "HTTP/1.0 200 OK");
  EXPECT_EQ(status.body.find("<%"), std::string::npos) << status.body;
  EXPECT_TRUE(Contains(status.body, std::string("'") + kDefaultSsid + "'")) << status.body;
  EXPECT_EQ(status.headers["content-length"], std::to_string(status.body.size()));

  // A station looking for the default network joins the cell.
  ASSERT_EQ(Wlansim(std::string("sta add ") + kStation + " --ssid " + kDefaultSsid).status, 0);
  EXPECT_EQ(StationLine().rfind(std::string(kStation) + "  associated", 0), 0u) << StationLine();
  EXPECT_TRUE(Contains(Wlansim("state 1").out, kStation)) << Wlansim("state 1").out;

  // The wireless form renames the cell and moves it: the driver takes both at once.
  const std::string body = "SSID=Lab+Net&Channel=11";
  Answer saved =
      Exchange(port_, "POST /w_ss.asp HTTP/1.0\r\nHost: 127.0.0.1\r\nAuthorization: Basic " +
                          std::string(kDefaultCredentials) +
                          "\r\nContent-Type: application/x-www-form-urlencoded\r\n"
                          "Content-Length: " +
                          std::to_string(body.size()) + "\r\n\r\n" + body);
  EXPECT_EQ(saved.statusLine, "HTTP/1.0 200 OK");
  EXPECT_TRUE(Contains(saved.body, "Settings saved.")) << saved.body;
  EXPECT_TRUE(Contains(Wlansim("state 1").out, "cell:                    \"Lab Net\" channel 11"))
      << Wlansim("state 1").out;

  // Exit from outside: the stop sequence runs and the process ends; the board and the service
  // are given back, and linkwell is not started (only "Switch to STA mode" does that).
  const size_t mark = HubwellOutput().size();
  Result posted = s_.RunAt(Hubwell(), "--command 3025");
  ASSERT_EQ(posted.status, 0) << posted.out << posted.err;
  int code = -1;
  ASSERT_TRUE(platform::WaitForProcessExit(hubwell_, kStopSeconds * 1000, &code))
      << HubwellOutput();
  EXPECT_EQ(code, 0);
  const std::string stopped = HubwellOutput().substr(mark);
  EXPECT_TRUE(Contains(stopped, "balloon=\"Terminating...\"")) << stopped;
  EXPECT_TRUE(Contains(stopped, "tray: removed")) << stopped;
  ExpectStationDriverBack();
  EXPECT_EQ(Wlansim("wzc status").out, "WZCSVC: running (start automatic)\n");
  EXPECT_TRUE(Contains(Wlansim("bridge").out, "members: none")) << Wlansim("bridge").out;
  EXPECT_TRUE(PidsOf(Linkwell()).empty());
  EXPECT_TRUE(Contains(StationLine(), "refused: no such network")) << StationLine();
}

TEST_F(HubwellScenario, TheSavedSharingChoiceMakesAGatewayWhoseStationsGetSharedAddresses) {
  // The user's saved choice: gateway mode, don't ask, the wired connection public.
  const std::string wired = LineWith(Wlansim("connections").out, kWiredDevice);
  ASSERT_FALSE(wired.empty()) << Wlansim("connections").out;
  const std::string guid = wired.substr(0, wired.find(' '));
  ASSERT_EQ(guid.front(), '{') << wired;
  const common::IcsConfig saved{1, common::kIcsModeGateway, kWiredDevice, guid};
  ASSERT_TRUE(common::WriteIcsConfig(saved));

  StartHubwell();
  ASSERT_TRUE(AwaitHubwell(kGwFinished)) << HubwellOutput();
  const std::string out = HubwellOutput();
  const size_t starting = out.find(kGwStarting);
  ASSERT_NE(starting, std::string::npos) << out;
  EXPECT_LT(starting, out.find(kGwFinished)) << out;
  EXPECT_EQ(LineWith(out, kGwFinished).rfind("tray: icon=gateway ", 0), 0u) << out;
  // "Don't ask": the saved names, no dialog.
  EXPECT_FALSE(Contains(out, "dialog: IP Sharing")) << out;

  ExpectAccessPointRunning();
  // The wired connection shared with the board's; nothing bridged.
  EXPECT_EQ(Wlansim("share").out,
            "public: Local Area Connection\nprivate: Wireless Network Connection\n");
  EXPECT_TRUE(Contains(Wlansim("bridge").out, "members: none")) << Wlansim("bridge").out;
  Answer refused = Get(port_, "/indexG.asp", "");
  EXPECT_EQ(refused.statusLine, "HTTP/1.0 401 Unauthorized");
  EXPECT_EQ(refused.headers["www-authenticate"], "Basic realm=\"Wireless Gateway\"");

  // A station behind the gateway gets its address from the sharing's DHCP.
  ASSERT_EQ(Wlansim(std::string("sta add ") + kStation + " --ssid " + kDefaultSsid).status, 0);
  EXPECT_TRUE(Await([&] { return Contains(StationLine(), "associated 192.168.0."); }, 5))
      << StationLine();

  // SIGTERM: the stop sequence; sharing ends, the saved choice keeps its names but not the
  // gateway word (the next start is in access-point mode unless it is set again).
  ASSERT_EQ(::kill(hubwell_, SIGTERM), 0);
  int code = -1;
  ASSERT_TRUE(platform::WaitForProcessExit(hubwell_, kStopSeconds * 1000, &code))
      << HubwellOutput();
  EXPECT_EQ(code, 0);
  EXPECT_EQ(Wlansim("share").out, "public: none\nprivate: none\n");
  ExpectStationDriverBack();
  auto after = common::ReadIcsConfig();
  ASSERT_TRUE(after);
  EXPECT_EQ(after->gateway, common::kIcsModeAccessPoint);
  EXPECT_EQ(after->dontAsk, 1u);
  EXPECT_EQ(after->deviceName, kWiredDevice);
  EXPECT_EQ(after->guid, guid);
}

TEST_F(HubwellScenario, LinkwellHandsTheBoardOverAndGetsItBackConnected) {
  // The site of the hubwell linkwell starts listens on the scenario's port, not on 8080.
  std::ofstream(s_.Root() / "machine.ini") << "[web]\nport=" << port_ << "\n";
  StartLinkwell();
  ASSERT_TRUE(AwaitText([this] { return LinkwellOutput(); }, kHomeNetJoined, 0, kJoinSeconds))
      << LinkwellOutput();

  // "Switch to AP Mode" posted to linkwell: it starts hubwell shown (so hubwell's lines land in
  // linkwell's output) and ends.
  size_t mark = LinkwellOutput().size();
  Result posted = s_.RunAt(Linkwell(), "--command 2017");
  ASSERT_EQ(posted.status, 0) << posted.err;
  ASSERT_TRUE(AwaitText([this] { return LinkwellOutput(); }, kApFinished, mark, kStartSeconds))
      << "linkwell's output:\n"
      << LinkwellOutput() << "\nhubwell's own log:\n"
      << HubwellOutput();
  int code = -1;
  EXPECT_TRUE(platform::WaitForProcessExit(linkwell_, kStopSeconds * 1000, &code));
  EXPECT_EQ(code, 0);
  ASSERT_EQ(PidsOf(Hubwell()).size(), 1u);
  ExpectAccessPointRunning();
  EXPECT_EQ(Wlansim("wzc status").out, "WZCSVC: stopped (start manual)\n");
  auto record = common::ReadIcsConfig();
  ASSERT_TRUE(record);
  EXPECT_EQ(record->gateway, common::kIcsModeAccessPoint);
  Answer refused = Get(port_, "/index.asp", "");
  EXPECT_EQ(refused.statusLine, "HTTP/1.0 401 Unauthorized");

  // "Switch to STA mode" posted to hubwell: the stop sequence, then a new linkwell that joins the
  // same network again.
  mark = LinkwellOutput().size();
  const size_t hubwellMark = HubwellOutput().size();
  Result back = s_.RunAt(Hubwell(), "--command 3024");
  ASSERT_EQ(back.status, 0) << back.out << back.err;
  ASSERT_TRUE(Await([&] { return PidsOf(Hubwell()).empty(); }, kStopSeconds)) << LinkwellOutput();
  const std::string stopped = LinkwellOutput().substr(mark);
  EXPECT_TRUE(Contains(stopped, "balloon=\"Switching back to STA mode...\"")) << stopped;
  ExpectStationDriverBack();
  EXPECT_EQ(Wlansim("wzc status").out, "WZCSVC: running (start automatic)\n");
  ASSERT_TRUE(Await([&] { return !PidsOf(Linkwell()).empty(); }, 10))
      << "hubwell did not start linkwell:\n"
      << stopped << HubwellOutput().substr(hubwellMark);
  // Joined and authorised: the handshake with the new linkwell's service is done.
  EXPECT_TRUE(Await([&] { return Authorised(LinkwellOutput().substr(mark)); }, kJoinSeconds))
      << LinkwellOutput().substr(mark) << "\nhubwell's own log:\n"
      << HubwellOutput().substr(hubwellMark);
  EXPECT_NE(StateValue(Wlansim("state 1").out, "association").find("HomeNet"), std::string::npos)
      << Wlansim("state 1").out;
  EXPECT_TRUE(Contains(APMode(), "FALSE")) << APMode();
}

TEST_F(HubwellScenario, ASecondStartEndsATakenPortIsSaidAndSigtermRestoresTheStation) {
  HeldPort held(port_);
  ASSERT_TRUE(held.Held());
  StartHubwell();
  // The administration server cannot listen: said in a message line, and the access point still
  // comes up.
  const std::string taken =
      "msgbox: Hubwell: Port " + std::to_string(port_) + " is already in use!";
  ASSERT_TRUE(AwaitHubwell(taken)) << HubwellOutput();
  ASSERT_TRUE(AwaitHubwell(kApFinished)) << HubwellOutput();
  // The server is made before the start sequence: its message comes before the first balloon.
  const std::string out = HubwellOutput();
  EXPECT_LT(out.find(taken), out.find(kApStarting)) << out;
  ExpectAccessPointRunning();

  // A second hubwell ends at once, silently, and leaves the first one running.
  const auto began = Clock::now();
  Result second = s_.RunAt(
      "timeout", "20 " + ShellQuote(Hubwell().string()) + " --port " + std::to_string(FreePort()));
  const auto took = std::chrono::duration_cast<milliseconds>(Clock::now() - began);
  EXPECT_EQ(second.status, 0) << second.err;
  EXPECT_EQ(second.out, "");
  EXPECT_EQ(second.err, "");
  // Before the start sequence's first wait of five seconds could have ended.
  EXPECT_LT(took.count(), 5000);
  EXPECT_TRUE(platform::IsProcessRunning(hubwell_));
  ExpectAccessPointRunning();

  // SIGTERM: the stop sequence gives the board back to the station driver, and the process ends.
  ASSERT_EQ(::kill(hubwell_, SIGTERM), 0);
  int code = -1;
  ASSERT_TRUE(platform::WaitForProcessExit(hubwell_, kStopSeconds * 1000, &code))
      << HubwellOutput();
  EXPECT_EQ(code, 0);
  ExpectStationDriverBack();
  EXPECT_EQ(Wlansim("wzc status").out, "WZCSVC: running (start automatic)\n");
  EXPECT_TRUE(PidsOf(Linkwell()).empty());
}

}  // namespace
}  // namespace e2e
