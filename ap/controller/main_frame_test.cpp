// The access-point controller on the virtual clock with the scripted window system, against the
// in-process simulator: a machine with its wired card and one board (the bridge's INF files, the
// driver files and the resource texts as a new machine has them). What the sequences did is read
// back from the simulated machine (the board's driver and request log, the driver files, the
// bridge, sharing, the registry, the wireless service), and their order from a timeline the
// driver library and the device calls write as the requests pass.
#include "ap/controller/main_frame.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "adapter/driver_library.h"
#include "adapter/ndis.h"
#include "adapter/oids.h"
#include "ap/config/ap_adapter.h"
#include "ap/config/boards.h"
#include "ap/config/process_state.h"
#include "ap/sharing/ip_sharing_dialog.h"
#include "ap/sharing/sharing_state.h"
#include "ap/web/hit_doc.h"
#include "common/bytes.h"
#include "common/ics_config.h"
#include "common/install_dir.h"
#include "common/language_file.h"
#include "platform/clock.h"
#include "platform/devices.h"
#include "platform/fileinfo.h"
#include "platform/files.h"
#include "platform/ini.h"
#include "platform/kernel_objects.h"
#include "platform/machine.h"
#include "platform/registry.h"
#include "platform/services.h"
#include "platform/testing/fake_sockets.h"
#include "platform/testing/fake_window_system.h"
#include "platform/testing/hold_on_thread.h"
#include "platform/window_channel.h"
#include "sim/network_side.h"
#include "sim/testing.h"
#include "sim/world.h"

namespace ap::controller {
namespace {

using platform::ServiceStartType;
using platform::ServiceState;
using platform::TrayIcon;
using platform::testing::FakeWindowSystem;
using Strings = std::vector<std::string>;

// The English texts the tests expect when no language file is written. A start balloon is always
// compared together with the done or failed text of the same mode, so each start shows exactly two
// balloons.
constexpr const char* kApStart = "Starting Software AP...";
constexpr const char* kGwStart = "Starting Software Gateway...";
constexpr const char* kApDone = "Finished, clicked here to start AP controller.";
constexpr const char* kGwDone = "Finished, clicked here to start Gateway controller.";
// The failure texts replace the done texts when, after a start or a mode switch, the board does
// not run the access-point driver.
constexpr const char* kApFailed = "The access point could not be started on the wireless board.";
constexpr const char* kGwFailed = "The gateway could not be started on the wireless board.";

// "Local Area Connection" -> "LAC": the connections in the timeline.
std::string Initials(const std::string& name) {
  // Builds the short names the timeline uses for connections, such as "LAC" for "Local Area
  // Connection".
  std::string out;
  bool start = true;
  for (char c : name) {
    // A character is kept only when it opens the name or follows a space. A space itself is never
    // kept, so leading or doubled spaces add nothing.
    if (start && c != ' ') out += c;
    // start is recomputed from every character, so only the character right after a space counts.
    // "Wireless Network Connection" keeps W, N and C and gives "WNC".
    start = c == ' ';
  }
  return out;
}

// The QR window: what it was asked to show.
class RecordingQrPrompt final : public QrPrompt {
 public:
  // Each JoinCode field is stored as plain text, and the symbol is reduced to whether one was
  // built. The QR test reads back both the full text and the masked shown text.
  struct Shown {
    std::string text, shownText, title, networkLine, keyLine;
    bool symbol = false;
  };
  std::vector<Shown> shown;

  // Appends one record per call, so the size of shown equals the number of QR windows the frame
  // opened.
  void Show(const JoinCode& code) override {
    shown.push_back({code.text.str(), code.shownText, code.title, code.networkLine,
                     code.keyLine.str(), code.symbol.has_value()});
  }
};

// The IP Sharing dialog as a person would answer it: OK on a row, or Cancel.
class ScriptedPrompt final : public SharingPrompt {
 public:
  std::optional<int> okRow;  // nullopt: Cancel
  // The number of times the frame ran the dialog. It stays 0 when the saved sharing record says
  // not to ask.
  int runs = 0;
  // The rows of the latest run. Tests check that the board's own connection was not offered.
  std::vector<IpSharingRow> rowsShown;

  // Answers like a person would. Cancel returns false without selecting anything. Otherwise it
  // selects okRow and returns whatever model.Ok() reports, so the frame sees false whenever Ok
  // refuses.
  bool Run(IpSharingDialog& model) override {
    ++runs;
    rowsShown = model.Rows();
    if (!okRow) {
      model.Cancel();
      return false;
    }
    model.Select(*okRow);
    return model.Ok();
  }
};

// Stands between the controller and the simulator as the driver library and the device
// backend, and writes one line per step that matters for the order of the sequences:
//   "filter CARD HEX ok|refused, bridge: MEMBERS"   a packet filter set through the library
//   "disable CARD, bridge: ...; shared: ...; APMode: ...; WZCSVC: ...; gateway word: ..."
//   "enable CARD"                                   the two halves of a device restart
//   "ssid TEXT|parking, shared: ...; APMode: ..."   an SSID set on the board's device path
// A line equal to the one before is not written again (applying a profile sends its SSID once
// per activation).
class Timeline final : public adapter::DriverLibrary, public platform::DeviceBackend {
 public:
  // Installs itself as both the driver library and the device backend, so every call from the
  // frame passes through here before reaching the simulator.
  Timeline(sim::InProcessSimulator& sim, int board) : sim_(sim), board_(board) {
    adapter::InstallDriverLibrary(this);
    platform::SetDeviceBackend(this);
  }
  // Puts the simulator back directly for both roles. The fixture destroys the frame first so that
  // the frame's last calls are still logged.
  ~Timeline() override {
    adapter::InstallDriverLibrary(&sim_);
    platform::SetDeviceBackend(&sim_);
  }

  // Returns the lines written since the last Take and empties the list. Tests call it to throw
  // away the lines of a start before checking a later step.
  Strings Take() { return std::exchange(lines_, {}); }

  // adapter::DriverLibrary
  uint64_t Open(const std::string& deviceName) override {
    // Forwards to the simulator, then maps the handle to a card number when the name is "\Device\"
    // plus a card's service name. Handles of other names get no entry.
    const uint64_t handle = sim_.Open(deviceName);
    for (const sim::BoardIdentity& b : sim_.world().Boards()) {
      if (deviceName == "\\Device\\" + b.serviceName) cards_[handle] = Card(b.number);
    }
    return handle;
  }
  void Close(uint64_t handle) override { sim_.Close(handle); }
  uint32_t Request(uint64_t handle, adapter::RequestBlock* block, adapter::Overlapped* ov,
                   uint32_t one) override {
    // The request goes to the simulator first, so the line records the status it returned: "ok"
    // only for kDriverStatusSuccess, "refused" for any other status.
    const uint32_t status = sim_.Request(handle, block, ov, one);
    // Only set requests of the packet filter are logged. Queries and every other OID pass through
    // silently.
    if (block->Direction() == adapter::kDirSet &&
        block->Oid() == adapter::OID_GEN_CURRENT_PACKET_FILTER) {
      // The block carries its buffer as an integer address. The first four bytes are read as the
      // filter word.
      const auto* data =
          reinterpret_cast<const uint8_t*>(static_cast<uintptr_t>(block->BufferAddress()));
      char hex[16];
      // Eight upper-case hex digits with leading zeros, so a filter of 0x21 prints as "00000021".
      std::snprintf(hex, sizeof(hex), "%08X", common::LoadU32(data));
      // Bridge members are read after the request. "filter 0001 00000021 ok, bridge: WNC"
      // therefore shows that the board was already a member when its filter was set.
      Write("filter " + cards_[handle] + " " + hex +
            (status == adapter::kDriverStatusSuccess ? " ok" : " refused") +
            ", bridge: " + Members());
    }
    return status;
  }
  // The remaining library calls are forwarded unchanged and write nothing.
  bool PlatformTest() override { return sim_.PlatformTest(); }
  const char* ClassKeyPath() override { return sim_.ClassKeyPath(); }
  uint32_t AdapterNamesByNumber(adapter::NamesBlock* names, int number) override {
    return sim_.AdapterNamesByNumber(names, number);
  }
  uint32_t AdapterNamesByKey(adapter::NamesBlock* names, const char* key) override {
    return sim_.AdapterNamesByKey(names, key);
  }

  // platform::DeviceBackend
  std::vector<platform::DeviceRecord> ListDevices() override { return sim_.ListDevices(); }
  // Listing and opening devices are forwarded without a line. Only state changes and SSID sets are
  // logged.
  bool OpenDevicePath(const std::string& path) override { return sim_.OpenDevicePath(path); }
  platform::DeviceChangeResult ChangeState(const std::string& driverKeyName,
                                           platform::DeviceStateChange change) override {
    // The card is the driver key's last four characters. The lines compare these with Card's
    // four-digit form, such as "0001".
    const std::string card = driverKeyName.substr(driverKeyName.size() - 4);
    // An enable writes only the card. A disable writes a snapshot of bridge, sharing, APMode,
    // wireless service and gateway word before the simulator applies the change, so the line shows
    // what was in place when the driver went down.
    if (change == platform::DeviceStateChange::Enable) {
      Write("enable " + card);
    } else {
      // Without a sharing record, ReadIcsConfig gives nothing and the line shows "gateway word:
      // none".
      const auto ics = common::ReadIcsConfig();
      Write("disable " + card + ", bridge: " + Members() + "; shared: " + Shared() +
            "; APMode: " + ApMode() + "; WZCSVC: " + Wzc() +
            "; gateway word: " + (ics ? std::to_string(ics->gateway) : "none"));
    }
    // Forwarded only after the line is written, so the snapshot precedes the change.
    return sim_.ChangeState(driverKeyName, change);
  }
  bool DeviceIoControl(const std::string& path, uint32_t code, std::span<const uint8_t> in,
                       std::span<uint8_t> out, uint32_t* returned) override {
    // Forwarded first. Only calls that succeeded are logged.
    const bool ok = sim_.DeviceIoControl(path, code, in, out, returned);
    // The first input word names the request; an SSID set is OID_802_11_SSID with kIoctlSetBit
    // or-ed in. With fewer than four input bytes, U32At gives nothing and no line is written.
    const auto word = common::U32At(in, 0);
    if (ok && word && *word == (adapter::OID_802_11_SSID | platform::kIoctlSetBit)) {
      const auto ssid = adapter::Ssid::Decode(out);
      // An undecodable buffer prints "?". An SSID of kParkingSsidByte bytes prints "parking". Any
      // other SSID prints its text, such as "TARSEL".
      const std::string text = !ssid                                              ? "?"
                               : *ssid == adapter::Ssid::Filled(kParkingSsidByte) ? "parking"
                                                                                  : ssid->Text();
      Write("ssid " + text + ", shared: " + Shared() + "; APMode: " + ApMode());
    }
    return ok;
  }
  // Forwarded so the frame's device-change counting sees the simulator's own count.
  uint64_t ChangeCount() override { return sim_.ChangeCount(); }

 private:
  // Card 1 becomes "0001", the same form as the key suffix ChangeState takes, so filter and
  // disable lines name cards alike.
  static std::string Card(int number) {
    char text[8];
    std::snprintf(text, sizeof(text), "%04d", number);
    return text;
  }
  void Write(std::string line) {
    // Only a line equal to the one just before is dropped. Equal lines separated by another line
    // are both kept.
    if (lines_.empty() || lines_.back() != line) lines_.push_back(std::move(line));
  }
  // Initials of the bridge members in the simulator's order, such as "LAC WNC", or "none" when the
  // bridge is empty.
  std::string Members() {
    std::string out;
    for (const std::string& m : sim_.world().Bridge().members) {
      out += (out.empty() ? "" : " ") + Initials(m);
    }
    return out.empty() ? "none" : out;
  }
  // Each connection with sharing on, as initials plus "=public" or "=private", or "none" when
  // nothing is shared.
  std::string Shared() {
    std::string out;
    for (const platform::NetConnection& c : sim_.world().Connections()) {
      if (!c.sharingEnabled) continue;
      out += (out.empty() ? "" : " ") + Initials(c.name) +
             (c.sharingType == platform::SharingType::Public ? "=public" : "=private");
    }
    return out.empty() ? "none" : out;
  }
  // Read from the board's driver key in the simulated registry. It is "none" until something
  // writes the value, as on the first start.
  std::string ApMode() {
    return platform::RegGetString(platform::RegRoot::LocalMachine, sim::DriverKeyPath(board_),
                                  "APMode")
        .value_or("none");
  }
  // The state's name, or "none" when the query fails.
  static std::string Wzc() {
    const auto state = platform::QueryServiceState(platform::kWirelessServiceName);
    return state ? platform::ServiceStateName(*state) : "none";
  }

  sim::InProcessSimulator& sim_;
  int board_;
  // Handle to card number, only for card devices opened through Open. Lookups of other handles
  // insert an empty name.
  std::map<uint64_t, std::string> cards_;
  Strings lines_;
};

// One simulated machine per test, with the wired card and one board, on a virtual clock. Members
// are destroyed in reverse order, so the frame goes before the timeline and both go before the
// simulator and clock.
class ControllerTest : public ::testing::Test {
 protected:
  // The numbers Plug returns in order of plugging. The constructor checks them.
  static constexpr int kWired = 0, kBoard = 1;

  ControllerTest() {
    // The holder state and sharing state are process-wide. They are reset here and again on
    // destruction so one test's start cannot leak into the next.
    State().Reset();
    Sharing().Reset();
    // The working directory is saved here and restored on destruction, because the next line moves
    // into the machine root.
    cwd_ = std::filesystem::current_path();
    // No ".\res\Wlan.ini" from the build folder: a test writes the language file it wants.
    std::filesystem::current_path(platform::MachineRoot());
    // The wireless service must exist before construction. The first test expects it running and
    // automatic at that point.
    platform::EnsureWirelessService();
    EXPECT_EQ(sim_.Plug(sim::kWiredProduct), kWired);
    EXPECT_EQ(sim_.Plug(0), kBoard);
    // Installed after both cards are plugged. The board number tells it whose driver key holds
    // APMode.
    timeline_ = std::make_unique<Timeline>(sim_.simulator(), kBoard);
  }
  ~ControllerTest() override {
    // The frame goes first, while the timeline still stands between it and the simulator. Then the
    // global holder and states are cleared, the language table is emptied, the simulator is
    // restored, and the directory goes back.
    frame_.reset();
    ClearCurrentHolder();
    Sharing().Reset();
    State().Reset();
    common::Languages() = common::LanguageFile();
    timeline_.reset();
    std::filesystem::current_path(cwd_);
  }

  void Construct() {
    // The window gets the frame as its handler, so FireTimer, scripted menu choices and delivered
    // commands reach the frame.
    frame_ = std::make_unique<CMainFrame>(*window_, prompt_, server_, &qr_);
    window_->SetHandler(frame_.get());
  }
  int Start() {
    // Returns OnCreate's result: 0 when the controller runs, -1 when no board was found.
    Construct();
    return frame_->OnCreate();
  }

  // Ends the running frame (stopping it first) and starts afresh as a new process would: a new
  // window, the process-wide state of a fresh start, an empty timeline.
  void Fresh() {
    // The stop runs before destruction, so the machine is back in the station role and the
    // record's gateway word is cleared before the next case writes its own record.
    if (frame_) frame_->StopSequence();
    frame_.reset();
    ClearCurrentHolder();
    State().Reset();
    Sharing().Reset();
    // A new window starts tray calls, timers, menus and quit counts from empty. The prompt and QR
    // records are replaced, and the stop's timeline lines are discarded.
    window_ = std::make_unique<FakeWindowSystem>();
    prompt_ = ScriptedPrompt();
    qr_ = RecordingQrPrompt();
    timeline_->Take();
  }

  sim::World& World() { return sim_.world(); }
  // The card's netCfgInstanceId, or an empty string when no card has that number. Tests store it
  // as the public connection's GUID in sharing records.
  std::string Guid(int number) {
    for (const auto& b : World().Boards()) {
      if (b.number == number) return b.netCfgInstanceId;
    }
    return "";
  }
  // The card's device description, which PrivateName is compared with.
  std::string Description(int number) {
    for (const auto& b : World().Boards()) {
      if (b.number == number) return b.description;
    }
    return "";
  }
  bool CellRunning() {
    // True only when the board runs the access-point driver and that driver has a cell. After a
    // replug, the driver can run without a cell.
    bool running = false;
    World().WithBoard(kBoard, [&](sim::Board& b) {
      running = b.Role() == sim::DriverRole::AccessPoint && b.AccessPoint().CellRunning();
    });
    return running;
  }
  sim::DriverRole Role(int number = kBoard) {
    // Stays None unless WithBoard calls back with the board.
    sim::DriverRole role = sim::DriverRole::None;
    World().WithBoard(number, [&](sim::Board& b) { role = b.Role(); });
    return role;
  }
  // The role the file the board's driver service loads carries ("ap", "station").
  static std::string ServiceFileRole() {
    // The Role string from the version info of the file the board's service loads, or "missing"
    // when there is no version info.
    auto info = platform::GetFileVersionInfo(platform::DriversDirectory() / "qv50.sys");
    return info ? info->strings["Role"] : "missing";
  }
  // Empty when the driver key has no APMode value.
  std::optional<std::string> ApMode() {
    return platform::RegGetString(platform::RegRoot::LocalMachine, sim::DriverKeyPath(kBoard),
                                  "APMode");
  }
  Strings Members() { return World().Bridge().members; }
  // Unlike the timeline's form, each entry ends in a space and nothing shared gives "". For
  // example: "LAC=public WNC=private ".
  std::string Shared() {
    std::string out;
    for (const platform::NetConnection& c : World().Connections()) {
      if (!c.sharingEnabled) continue;
      out += Initials(c.name) +
             (c.sharingType == platform::SharingType::Public ? "=public " : "=private ");
    }
    return out;
  }
  static std::pair<ServiceState, ServiceStartType> Wzc() {
    // Starts from Stopped and Boot, which no test expects, so a failing query shows up as a
    // mismatch.
    ServiceState state = ServiceState::Stopped;
    ServiceStartType type = ServiceStartType::Boot;
    platform::QueryServiceState(platform::kWirelessServiceName, &state);
    platform::QueryServiceStartType(platform::kWirelessServiceName, &type);
    return {state, type};
  }
  static bool UtilityMutexAlive() {
    // The utility mutex counts as alive while it can be opened by name. The frame holds it from
    // construction to the end of the stop.
    platform::NamedMutex m;
    return platform::OpenMutex(kUtilityMutex, &m) == platform::KernelResult::Ok;
  }
  // The balloon texts shown, in order.
  Strings Balloons() const {
    // Only tray calls that carried balloon text, in order. Tip-only calls and removals are
    // skipped.
    Strings out;
    for (const auto& call : window_->TrayCalls()) {
      if (!call.balloon.empty()) out.push_back(call.balloon);
    }
    return out;
  }
  static void WriteLanguageFile(const std::string& text) {
    // Written into the system directory, where the start reads the language file from.
    std::ofstream(platform::SystemDirectory() / "Wlan.ini", std::ios::binary) << text;
  }
  // A stand-in linkwell that notes how it was started.
  static void InstallFakeLinkwell() {
    // The script writes the value of TARSEL_SHOW into "linkwell-started" in the machine root. The
    // stop tests read "show=1" from that file when the switch to the station role started it.
    const auto dir = platform::MachineRoot() / "programs" / "linkwell";
    std::filesystem::create_directories(dir);
    const auto program = dir / "Linkwell";
    std::ofstream(program) << "#!/bin/sh\nprintf 'show=%s\\n' \"$TARSEL_SHOW\" > "
                              "\"$TARSEL_MACHINE/linkwell-started\"\n";
    ::chmod(program.c_str(), 0755);
    // The folder is registered with a trailing slash as linkwell's InstallDir.
    ASSERT_TRUE(platform::RegPutString(platform::RegRoot::LocalMachine,
                                       common::InstallKey("Linkwell"), "InstallDir",
                                       dir.string() + "/"));
  }
  // Waits for every child this process started and counts them.
  static int ReapChildren() {
    int count = 0;
    int status = 0;
    while (::waitpid(-1, &status, 0) > 0) ++count;
    return count;
  }

  // Declared first so it outlives everything else. Every platform::Sleep advances this clock, so
  // NowMs differences measure the sequences' waits without real delay.
  platform::ScopedVirtualClock clock_;
  sim::testing::SimMachine sim_;
  std::unique_ptr<Timeline> timeline_;
  std::filesystem::path cwd_;
  std::unique_ptr<FakeWindowSystem> window_ = std::make_unique<FakeWindowSystem>();
  ScriptedPrompt prompt_;
  RecordingQrPrompt qr_;
  // Null unless a test sets it before Construct. The frame accepts null.
  web::CHitDoc* server_ = nullptr;
  std::unique_ptr<CMainFrame> frame_;
};

TEST_F(ControllerTest, ConstructionTakesTheWirelessServiceAndMarksTheControllerRunning) {
  // Before construction the service runs and starts automatically.
  ASSERT_EQ(Wzc(), std::make_pair(ServiceState::Running, ServiceStartType::Automatic));
  const uint64_t start = platform::NowMs();
  Construct();
  EXPECT_EQ(Wzc(), std::make_pair(ServiceState::Stopped, ServiceStartType::Manual));
  // Exactly 1000 ms, so no other part of construction waits on the clock.
  EXPECT_EQ(platform::NowMs() - start, 1000u) << "one second before the stop control";
  EXPECT_TRUE(UtilityMutexAlive());
  EXPECT_EQ(frame_->ShellVersion(), platform::kDefaultShellMajor);
  EXPECT_EQ(frame_->CurrentMode(), Mode::AccessPoint);
  EXPECT_FALSE(frame_->SwitchingToStation());
  EXPECT_FALSE(frame_->Exiting());
  // Construction alone touches no tray icon; the start sequence adds it.
  EXPECT_TRUE(window_->TrayCalls().empty());
}

TEST_F(ControllerTest, StartsAnAccessPointBridgedWithTheWiredCard) {
  Construct();
  const uint64_t start = platform::NowMs();
  // The start is measured from after construction, so the constructor's second is not counted.
  ASSERT_EQ(frame_->OnCreate(), 0);

  // Into the bridge, then the filter (the wired card takes neither); then the driver switch with
  // the service stopped; "APMode" before the profile's SSID.
  EXPECT_EQ(timeline_->Take(),
            (Strings{"filter 0001 00000021 ok, bridge: WNC",
                     "filter 0000 00000021 refused, bridge: LAC WNC",
                     "filter 0000 00000080 refused, bridge: LAC WNC",
                     "disable 0001, bridge: LAC WNC; shared: none; APMode: none; WZCSVC: "
                     "stopped; gateway word: none",
                     "enable 0001", "ssid TARSEL, shared: none; APMode: TRUE"}));
  // Both the running driver and its file on disk are the access point's afterwards.
  EXPECT_EQ(Role(), sim::DriverRole::AccessPoint);
  EXPECT_EQ(ServiceFileRole(), "ap");
  EXPECT_EQ(ApMode(), "TRUE");
  // The wired card's connection is listed before the board's.
  EXPECT_EQ(Members(), (Strings{"Local Area Connection", "Wireless Network Connection"}));
  EXPECT_EQ(Shared(), "");
  ASSERT_TRUE(Sharing().Bridge());
  // The bridge record names card "0002", a card other than the wired card (0000) and the board
  // (0001).
  EXPECT_EQ(Sharing().Bridge()->cardNumber, "0002");

  // Without a sharing record, the start takes access-point mode and never runs the dialog.
  EXPECT_EQ(prompt_.runs, 0) << "no sharing record: access-point mode without asking";
  EXPECT_EQ(frame_->CurrentMode(), Mode::AccessPoint);
  ASSERT_EQ(frame_->Boards().size(), 1u);
  EXPECT_EQ(frame_->Boards()[0].cardNumber, "0001");
  ASSERT_EQ(frame_->OtherAdapters().size(), 1u);
  EXPECT_EQ(frame_->OtherAdapters()[0].cardNumber, "0000");
  // The process state remembers the board's hardware id and its row index 0.
  EXPECT_EQ(State().BoardHardwareId(), BoardRow(0)->hardwareId);
  EXPECT_EQ(State().BoardIndex(), 0);
  EXPECT_TRUE(HasCurrentHolder());

  EXPECT_EQ(Balloons(), (Strings{kApStart, kApDone}));
  const auto* last = window_->LastTrayCall();
  ASSERT_TRUE(last);
  EXPECT_EQ(last->icon, TrayIcon::AccessPoint);
  EXPECT_EQ(last->balloonTitle, "Software AP");
  // One dismissal before each of the two balloons.
  EXPECT_EQ(window_->DismissBalloonsCalls(), 2);
  // The wait cursor is set once for the whole start and cleared once at its end.
  EXPECT_EQ(window_->WaitCursorChanges(), (std::vector<bool>{true, false}));
  // Timer 6666 only around the sharing reset; the presence timer from the end of the start.
  EXPECT_EQ(window_->TimerHistory(kSharingConfirmTimer),
            (std::vector<std::optional<uint32_t>>{kSharingConfirmMs, std::nullopt}));
  // At the end, only the presence timer is armed, with its period of 3000 ms.
  EXPECT_EQ(window_->Timers(), (std::map<uint32_t, uint32_t>{{kPresenceTimer, kPresenceMs}}));
  // At least 5000 ms of start wait plus 2 × 1000 ms of balloon waits, so at least 7000 ms of
  // virtual time.
  EXPECT_GE(platform::NowMs() - start, kStartWaitMs + 2 * kBalloonWaitMs);
}

TEST_F(ControllerTest, StartsAGatewayFromTheSharingRecord) {
  struct Case {
    const char* what;
    uint32_t dontAsk;
    std::optional<int> okRow;  // the dialog's answer
    int dialogs;
    bool publicSide;  // the wired card is shared
  };
  // Each case's record has dontAsk, gateway mode, and the wired card's description and GUID.
  const Case cases[] = {
      {"asked, OK on the wired connection", 0, 0, 1, true},
      {"not asked: the saved names", 1, std::nullopt, 0, true},
      {"asked and cancelled: no public side, still a gateway", 0, std::nullopt, 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Fresh also stops the previous case, which clears the record's gateway word. The record is
    // therefore written after Fresh.
    Fresh();  // the stop before clears the record's gateway word
    ASSERT_TRUE(common::WriteIcsConfig(
        {c.dontAsk, common::kIcsModeGateway, Description(kWired), Guid(kWired)}));
    prompt_.okRow = c.okRow;
    // The first case sees "none". Later cases see the "FALSE" the previous stop wrote. The disable
    // line shows whichever value is there.
    const std::string apModeBefore = ApMode().value_or("none");
    ASSERT_EQ(Start(), 0);

    // The dialog runs only when dontAsk is 0.
    EXPECT_EQ(prompt_.runs, c.dialogs);
    if (c.dialogs) {
      // The board's own connection is not offered.
      EXPECT_EQ(prompt_.rowsShown,
                (std::vector<IpSharingRow>{
                    {"Local Area Connection", Description(kWired), Guid(kWired)}}));
    }
    EXPECT_EQ(frame_->CurrentMode(), Mode::Gateway);
    // Cancelled: both names stay empty, and only the board's connection is shared, as private.
    EXPECT_EQ(frame_->PublicName(), c.publicSide ? Guid(kWired) : "");
    EXPECT_EQ(frame_->PrivateName(), c.publicSide ? Description(kWired) : "");
    const std::string shared = c.publicSide ? "LAC=public WNC=private" : "WNC=private";
    // There are no filter lines because nothing is bridged. Sharing and gateway word 1 are already
    // in place when the board goes down.
    EXPECT_EQ(timeline_->Take(),
              (Strings{"disable 0001, bridge: none; shared: " + shared +
                           "; APMode: " + apModeBefore + "; WZCSVC: stopped; gateway word: 1",
                       "enable 0001", "ssid TARSEL, shared: " + shared + "; APMode: TRUE"}));
    // The bridge protocol is absent.
    EXPECT_FALSE(World().Bridge().protocol) << "no bridge in gateway mode";
    EXPECT_EQ(Role(), sim::DriverRole::AccessPoint);
    EXPECT_EQ(Balloons(), (Strings{kGwStart, kGwDone}));
    EXPECT_EQ(window_->LastTrayCall()->icon, TrayIcon::Gateway);
    EXPECT_EQ(window_->LastTrayCall()->balloonTitle, "Software Gateway");
    // Timer 6666 around the reset and around enabling sharing, and nowhere else.
    EXPECT_EQ(window_->TimerHistory(kSharingConfirmTimer),
              (std::vector<std::optional<uint32_t>>{kSharingConfirmMs, std::nullopt,
                                                    kSharingConfirmMs, std::nullopt}));
  }
}

// The first fire finds no window with the sharing confirmation title and does nothing. After
// registration, a fire posts command 1 with parameter 0.
TEST_F(ControllerTest, TimerSixSixSixSixConfirmsTheSharingDialog) {
  ASSERT_EQ(Start(), 0);
  platform::WindowChannel dialog;
  frame_->OnTimer(kSharingConfirmTimer);  // no such window: nothing to answer
  ASSERT_EQ(platform::WindowChannel::Register(sim::kSharingConfirmTitle, &dialog),
            platform::WindowResult::Ok);
  frame_->OnTimer(kSharingConfirmTimer);
  EXPECT_EQ(dialog.Receive(), (std::vector<platform::WindowCommand>{{kIdOk, 0}}));
}

TEST_F(ControllerTest, StopRestoresTheStationSideAndOnlyTheSwitchStartsLinkwell) {
  struct Case {
    const char* what;
    bool gateway;
    std::function<void(CMainFrame&)> leave;
    const char* balloon;
    bool toStation;
  };
  // Exit, the switch to station, and SIGTERM in gateway mode.
  const Case cases[] = {
      {"Exit", false, [](CMainFrame& f) { f.OnCommand(kCmdExit, 0); }, "Terminating...", false},
      {"Switch to STA mode", false, [](CMainFrame& f) { f.OnCommand(kCmdSwitchToStation, 0); },
       "Switching back to STA mode...", true},
      {"SIGTERM in gateway mode", true, [](CMainFrame& f) { f.OnClose(); }, "Terminating...",
       false},
  };
  // The script is installed once. Its marker is removed before each case so each case sees only
  // its own start.
  InstallFakeLinkwell();
  const auto marker = platform::MachineRoot() / "linkwell-started";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove(marker);
    Fresh();
    // dontAsk is 1 with an empty description, so no dialog runs. The gateway word picks the mode.
    ASSERT_TRUE(common::WriteIcsConfig({1, c.gateway ? 1u : 0u, "", Guid(kWired)}));
    ASSERT_EQ(Start(), 0);
    // The start's lines are discarded, so only the stop's lines are checked.
    timeline_->Take();
    // The count of 6666 history entries tells whether the stop touched sharing.
    const size_t confirmsBefore = window_->TimerHistory(kSharingConfirmTimer).size();

    c.leave(*frame_);
    // A gateway stop has no filter lines. Sharing is already off at the disable, and one set/kill
    // pair of timer 6666 adds 2 entries.
    if (c.gateway) {
      EXPECT_EQ(timeline_->Take(),
                (Strings{"disable 0001, bridge: none; shared: none; APMode: FALSE; WZCSVC: "
                         "stopped; gateway word: 0",
                         "enable 0001"}));
      EXPECT_EQ(window_->TimerHistory(kSharingConfirmTimer).size(), confirmsBefore + 2);
    } else {
      // Each member's filter before it leaves the bridge; "APMode" and the record's gateway
      // word before the station driver comes back; the service after it.
      EXPECT_EQ(timeline_->Take(),
                (Strings{"filter 0001 00002001 ok, bridge: LAC WNC",
                         "filter 0000 00002001 refused, bridge: LAC",
                         "filter 0000 00002000 refused, bridge: LAC",
                         "disable 0001, bridge: none; shared: none; APMode: FALSE; WZCSVC: "
                         "stopped; gateway word: 0",
                         "enable 0001"}));
      // An access-point stop leaves timer 6666 alone; only the bridge members are undone.
      EXPECT_EQ(window_->TimerHistory(kSharingConfirmTimer).size(), confirmsBefore);
    }
    EXPECT_TRUE(frame_->Stopped());
    EXPECT_EQ(frame_->SwitchingToStation(), c.toStation);
    // Exiting and SwitchingToStation are never both set.
    EXPECT_EQ(frame_->Exiting(), !c.toStation);
    EXPECT_EQ(frame_->CurrentMode(), Mode::AccessPoint);
    EXPECT_EQ(Role(), sim::DriverRole::Station);
    EXPECT_EQ(ServiceFileRole(), "station");
    EXPECT_EQ(ApMode(), "FALSE");
    EXPECT_EQ(Shared(), "");
    EXPECT_TRUE(Members().empty());
    EXPECT_FALSE(Sharing().Bridge());
    // The record's gateway word is back to access-point mode for the next start.
    EXPECT_EQ(common::ReadIcsConfig()->gateway, common::kIcsModeAccessPoint);
    // The wireless service runs again and starts automatically, as before construction.
    EXPECT_EQ(Wzc(), std::make_pair(ServiceState::Running, ServiceStartType::Automatic));
    EXPECT_FALSE(HasCurrentHolder());
    EXPECT_FALSE(UtilityMutexAlive());
    EXPECT_EQ(Balloons().back(), c.balloon);
    // The last tray call removes the icon.
    EXPECT_TRUE(window_->LastTrayCall()->removed);
    EXPECT_FALSE(window_->TimerArmed(kPresenceTimer));
    EXPECT_EQ(window_->WaitCursorChanges().back(), false);
    EXPECT_EQ(window_->QuitCalls(), 1);

    // Only the switch to station starts a child process; Exit and SIGTERM start none.
    EXPECT_EQ(ReapChildren(), c.toStation ? 1 : 0);
    // ReadFileBounded reads at most 64 bytes. It gives nothing when the file does not exist.
    EXPECT_EQ(platform::ReadFileBounded(marker, 64),
              c.toStation ? std::optional<std::string>("show=1\n") : std::nullopt);

    // Stopped once: a second end only leaves the loop.
    frame_->OnClose();
    EXPECT_TRUE(timeline_->Take().empty());
    EXPECT_EQ(window_->QuitCalls(), 2);
  }
}

TEST_F(ControllerTest, AnUnpluggedBoardDropsTheHolderAndIsTakenBackWhenItReturns) {
  // A second board of the same kind stays: it does not count as the first one.
  ASSERT_EQ(sim_.Plug(0), 2);
  ASSERT_EQ(Start(), 0);
  ASSERT_EQ(frame_->Boards().size(), 2u);
  // With the remembered board present, the check keeps the holder.
  frame_->PresenceCheck();
  EXPECT_TRUE(HasCurrentHolder());
  const size_t calls = window_->TrayCalls().size();

  std::string error;
  ASSERT_TRUE(World().Unplug(kBoard, &error)) << error;
  // One device change after the unplug drops the holder and removes the icon, in exactly one tray
  // call.
  frame_->OnDeviceChange();
  EXPECT_FALSE(HasCurrentHolder());
  ASSERT_EQ(window_->TrayCalls().size(), calls + 1);
  EXPECT_TRUE(window_->LastTrayCall()->removed);
  // FireTimer is true while the timer is armed. The board is still gone, so no tray call is made.
  ASSERT_TRUE(window_->FireTimer(kPresenceTimer));  // still gone: nothing more
  EXPECT_EQ(window_->TrayCalls().size(), calls + 1);

  ASSERT_TRUE(World().Replug(kBoard, &error)) << error;
  // On the first tick after the replug, the holder is rebuilt and one tray call brings the icon
  // back with the done balloon.
  ASSERT_TRUE(window_->FireTimer(kPresenceTimer));
  EXPECT_TRUE(HasCurrentHolder());
  ASSERT_EQ(window_->TrayCalls().size(), calls + 2);
  EXPECT_EQ(window_->LastTrayCall()->icon, TrayIcon::AccessPoint);
  EXPECT_EQ(window_->LastTrayCall()->balloon, kApDone);
  EXPECT_EQ(Role(), sim::DriverRole::AccessPoint) << "the service file is the access point's";
  // The presence timer keeps its period through the loss and the return.
  EXPECT_EQ(window_->TimerPeriod(kPresenceTimer), kPresenceMs);
  // The driver started without a cell: the frame applied the profile again by itself.
  EXPECT_TRUE(CellRunning());
}

// A board that comes back gets its cell again even when requests fail on the way: the presence
// tick tries until the driver runs the profile's cell, and says "finished" once.
TEST_F(ControllerTest, AReturningBoardGetsItsCellBackThroughFailingRequests) {
  // The cell runs before the unplug; after the replug it does not.
  ASSERT_EQ(Start(), 0);
  ASSERT_TRUE(CellRunning());
  std::string error;
  ASSERT_TRUE(World().Unplug(kBoard, &error)) << error;
  frame_->OnDeviceChange();
  ASSERT_FALSE(HasCurrentHolder());
  ASSERT_TRUE(World().Replug(kBoard, &error)) << error;
  ASSERT_FALSE(CellRunning());
  // Every SSID request fails for a while: the holder is there, the cell is not.
  World().WithBoard(kBoard, [](sim::Board& b) { b.InjectFailure(adapter::OID_802_11_SSID, -1); });
  const size_t calls = window_->TrayCalls().size();
  // Three ticks. Each rebuilds or keeps the holder, but no cell starts and no balloon is shown, so
  // a pending cell is retried silently.
  for (int tick = 0; tick < 3; ++tick) ASSERT_TRUE(window_->FireTimer(kPresenceTimer));
  EXPECT_TRUE(HasCurrentHolder());
  EXPECT_FALSE(CellRunning());
  EXPECT_EQ(window_->TrayCalls().size(), calls) << "no balloon before the cell is up";
  World().WithBoard(kBoard, [](sim::Board& b) { b.InjectFailure(adapter::OID_802_11_SSID, 0); });
  // The first tick after the failures end brings up the cell and shows exactly one done balloon.
  ASSERT_TRUE(window_->FireTimer(kPresenceTimer));
  EXPECT_TRUE(CellRunning());
  ASSERT_EQ(window_->TrayCalls().size(), calls + 1);
  EXPECT_EQ(window_->LastTrayCall()->balloon, kApDone);
  // One more tick adds nothing: a running cell is not applied again.
  ASSERT_TRUE(window_->FireTimer(kPresenceTimer));
  EXPECT_EQ(window_->TrayCalls().size(), calls + 1) << "once up, the cell is left alone";
}

std::vector<std::pair<uint32_t, std::string>> Entries(const std::vector<platform::MenuItem>& menu) {
  // Each entry as its id and text. Separators become "-" with their id 0.
  std::vector<std::pair<uint32_t, std::string>> out;
  for (const auto& item : menu) out.emplace_back(item.id, item.separator ? "-" : item.text);
  return out;
}

TEST_F(ControllerTest, TheMenuFollowsTheMode) {
  using Menu = std::vector<std::pair<uint32_t, std::string>>;
  ASSERT_EQ(Start(), 0);
  // Access-point mode has no "Switch to AP mode" entry. The separator stands only before Exit.
  EXPECT_EQ(Entries(frame_->BuildMenu()), (Menu{{3024, "Switch to STA mode"},
                                                {3021, "Switch to Gateway mode"},
                                                {3023, "Launch AP configuration tool"},
                                                {3001, "Stations..."},
                                                {3002, "Wi-Fi QR code..."},
                                                {0, "-"},
                                                {3025, "Exit"}}));

  // A right click: balloons go first, then the menu; the chosen command runs.
  const uint64_t before = platform::NowMs();
  const int dismissed = window_->DismissBalloonsCalls();
  // Row 0 is the wired connection, the only row the dialog offers.
  prompt_.okRow = 0;
  window_->ScriptMenuChoice("Switch to Gateway mode");
  frame_->OnTrayMouse(platform::TrayMouse::RightUp);
  // Two dismissals: one before the menu and one before the gateway switch's balloon.
  EXPECT_EQ(window_->DismissBalloonsCalls(), dismissed + 2);  // the menu's, the switch's
  // At least 100 ms passes before the menu shows.
  EXPECT_GE(platform::NowMs() - before, kMenuDismissMs);
  ASSERT_EQ(frame_->CurrentMode(), Mode::Gateway);
  EXPECT_EQ(Entries(frame_->BuildMenu()), (Menu{{3024, "Switch to STA mode"},
                                                {3022, "Switch to AP mode"},
                                                {3021, "Change Gateway Setting"},
                                                {3023, "Launch GW configuration tool"},
                                                {3001, "Stations..."},
                                                {3002, "Wi-Fi QR code..."},
                                                {0, "-"},
                                                {3025, "Exit"}}));
  // One menu shown so far. The next right click has no scripted choice left.
  EXPECT_EQ(window_->Menus().size(), 1u);
  // The menu is dismissed with no choice, so no command runs.
  frame_->OnTrayMouse(platform::TrayMouse::RightUp);  // dismissed: nothing runs
  EXPECT_EQ(frame_->CurrentMode(), Mode::Gateway);

  // A left click: the tip names the controller and the site opens on its start page.
  const struct {
    Mode mode;
    const char* tip;
    const char* url;
  } clicks[] = {{Mode::Gateway, "Software Gateway Controller", "http://127.0.0.1:8080/indexG.asp"},
                {Mode::AccessPoint, "Software AP Controller", "http://127.0.0.1:8080/index.asp"}};
  for (const auto& click : clicks) {
    // The first row is already in gateway mode. The switch happens only for the second row.
    if (frame_->CurrentMode() != click.mode) frame_->OnCommand(kCmdApMode, 0);
    ASSERT_EQ(frame_->CurrentMode(), click.mode);
    frame_->OnTrayMouse(platform::TrayMouse::LeftDown);
    EXPECT_EQ(window_->LastTrayCall()->tip, click.tip);
    EXPECT_EQ(window_->LastTrayCall()->balloon, "");
    EXPECT_EQ(window_->Urls().back(), click.url);
  }
}

TEST_F(ControllerTest, SwitchesToGatewayModeAndBack) {
  ASSERT_EQ(Start(), 0);
  timeline_->Take();
  prompt_.okRow = std::nullopt;
  // Cancelled: the dialog ran, but nothing was logged and both bridge members stay.
  frame_->OnCommand(kCmdGatewayMode, 0);  // cancelled: nothing changes
  EXPECT_EQ(prompt_.runs, 1);
  EXPECT_EQ(frame_->CurrentMode(), Mode::AccessPoint);
  EXPECT_TRUE(timeline_->Take().empty());
  EXPECT_EQ(Members().size(), 2u);

  prompt_.okRow = 0;
  // Entries of timer 6666 before the switch. The switch adds 4: one set/kill pair for the reset
  // and one for enabling sharing.
  const size_t confirms = window_->TimerHistory(kSharingConfirmTimer).size();
  frame_->OnCommand(kCmdGatewayMode, 0);
  // Out of the bridge; the cell ended on the parking SSID before sharing; the profile after.
  EXPECT_EQ(
      timeline_->Take(),
      (Strings{
          "filter 0001 00002001 ok, bridge: LAC WNC", "filter 0000 00002001 refused, bridge: LAC",
          "filter 0000 00002000 refused, bridge: LAC", "ssid parking, shared: none; APMode: TRUE",
          "ssid TARSEL, shared: LAC=public WNC=private; APMode: TRUE"}));
  // The public name is the wired card's GUID, and the saved record now holds the gateway word.
  EXPECT_EQ(frame_->CurrentMode(), Mode::Gateway);
  EXPECT_EQ(frame_->PublicName(), Guid(kWired));
  EXPECT_EQ(common::ReadIcsConfig()->gateway, common::kIcsModeGateway);
  EXPECT_EQ(window_->TimerHistory(kSharingConfirmTimer).size(), confirms + 4);
  EXPECT_EQ(Balloons().back(), kGwDone);
  EXPECT_EQ(window_->LastTrayCall()->icon, TrayIcon::Gateway);

  // The reverse switch bridges again in the start's filter order and sends the profile SSID,
  // without restarting the driver.
  frame_->OnCommand(kCmdApMode, 0);
  EXPECT_EQ(timeline_->Take(), (Strings{"filter 0001 00000021 ok, bridge: WNC",
                                        "filter 0000 00000021 refused, bridge: LAC WNC",
                                        "filter 0000 00000080 refused, bridge: LAC WNC",
                                        "ssid TARSEL, shared: none; APMode: TRUE"}));
  EXPECT_EQ(frame_->CurrentMode(), Mode::AccessPoint);
  EXPECT_EQ(Shared(), "");
  EXPECT_EQ(Members(), (Strings{"Local Area Connection", "Wireless Network Connection"}));
  EXPECT_EQ(common::ReadIcsConfig()->gateway, common::kIcsModeAccessPoint);
  EXPECT_EQ(Balloons().back(), kApDone);
  EXPECT_EQ(window_->LastTrayCall()->icon, TrayIcon::AccessPoint);
  // Already bridged in access-point mode: nothing is logged.
  frame_->OnCommand(kCmdApMode, 0);  // already bridged
  EXPECT_TRUE(timeline_->Take().empty());
}

TEST_F(ControllerTest, LanguagesOfTheFileMakeTheSubmenu) {
  // One language: no submenu.
  WriteLanguageFile("[Languages]\nLanguage-1=English\n[English]\nHUBWELL_QUIT=Quit\n");
  // One language gives no submenu, so the menu starts with the switch to station. HUBWELL_QUIT
  // replaces "Exit".
  ASSERT_EQ(Start(), 0);
  auto menu = frame_->BuildMenu();
  EXPECT_EQ(menu.front().id, kCmdSwitchToStation);
  EXPECT_EQ(menu.back().text, "Quit");
  Fresh();

  WriteLanguageFile(
      "[Languages]\nLanguage-1=English\nLanguage-2=Germany\n"
      "[English]\nPopupItem1=Language\nPopupItem1-1=English\nPopupItem1-2=Deutsch\n"
      "[Germany]\nPopupItem1=Sprache\nPopupItem1-1=English\nPopupItem1-2=Deutsch\n"
      "HUBWELL_QUIT=Beenden\n");
  ASSERT_EQ(Start(), 0);
  menu = frame_->BuildMenu();
  // The submenu's title comes from PopupItem1 of the current language's section, and its items
  // from PopupItem1-n.
  ASSERT_EQ(menu.front().text, "Language");
  ASSERT_EQ(menu.front().submenu.size(), 2u);
  EXPECT_EQ(Entries(menu.front().submenu),
            (std::vector<std::pair<uint32_t, std::string>>{{3003, "English"}, {3004, "Deutsch"}}));
  // The first language is current at start and is the checked item.
  EXPECT_TRUE(menu.front().submenu[0].checked);
  EXPECT_FALSE(menu.front().submenu[1].checked);

  // Choosing "Deutsch" makes "Germany" current for the language table and the window. It is also
  // stored in the current user's settings key.
  window_->ScriptMenuChoice("Deutsch");
  frame_->OnTrayMouse(platform::TrayMouse::RightUp);
  EXPECT_EQ(common::Languages().Current(), "Germany");
  EXPECT_EQ(window_->Language(), "Germany");
  EXPECT_EQ(platform::RegGetString(platform::RegRoot::CurrentUser, kSettingsKey, "Language"),
            "Germany");
  menu = frame_->BuildMenu();
  // The menu is rebuilt from the new section: "Sprache" and "Beenden".
  EXPECT_EQ(menu.front().text, "Sprache");
  EXPECT_TRUE(menu.front().submenu[1].checked);
  EXPECT_EQ(menu.back().text, "Beenden");

  // The choice outlives the program.
  Fresh();
  // The new frame reads the stored choice back from the registry.
  ASSERT_EQ(Start(), 0);
  EXPECT_EQ(common::Languages().Current(), "Germany");
  EXPECT_EQ(window_->Language(), "Germany");
  Fresh();

  // Twenty languages: eighteen fit below the fixed commands.
  std::string list = "[Languages]\n";
  // Twenty languages, L1 to L20. Only L1 to L18 fit, as ids 3003 to 3020.
  for (int i = 1; i <= 20; ++i)
    list += "Language-" + std::to_string(i) + "=L" + std::to_string(i) + "\n";
  WriteLanguageFile(list);
  ASSERT_EQ(Start(), 0);
  menu = frame_->BuildMenu();
  ASSERT_EQ(menu.front().submenu.size(), kMaxMenuLanguages);
  EXPECT_EQ(menu.front().submenu.back().id, 3020u);
  EXPECT_EQ(menu.front().submenu.back().text, "L18");
  // 3020 is the 18th language, so L18 becomes current.
  frame_->OnCommand(3020, 0);
  EXPECT_EQ(common::Languages().Current(), "L18");
  prompt_.okRow = std::nullopt;
  // 3021 runs the gateway switch. With Cancel, the dialog runs once and the language stays L18.
  frame_->OnCommand(3021, 0);  // still the gateway switch, not a language
  EXPECT_EQ(prompt_.runs, 1);
  EXPECT_EQ(common::Languages().Current(), "L18");
}

TEST_F(ControllerTest, TheShellVersionDecidesWhatTheTrayGets) {
  // 300 characters, longer than any limit, so the shown lengths are the limits themselves.
  const std::string longText(300, 'x');
  WriteLanguageFile("[Languages]\nLanguage-1=English\n[English]\nAP_START_STEP1=" + longText +
                    "\nAP_TITLE=" + longText + "\n");
  struct Case {
    const char* shellMajor;
    size_t balloonChars;  // 0: no balloons
    size_t tipChars;
  };
  // Shell majors 4 and 0 give no balloons and tips of at most 63 characters. Major 5 cuts balloons
  // to 250 and tips to 125.
  for (const Case& c : {Case{"4", 0, 63}, Case{"0", 0, 63}, Case{"5", 250, 125}}) {
    SCOPED_TRACE(c.shellMajor);
    // The major version is written before Fresh because the frame reads it at construction.
    ASSERT_TRUE(platform::WritePrivateProfileString("os", "ShellMajor", c.shellMajor,
                                                    platform::MachineRoot() / "machine.ini"));
    Fresh();
    ASSERT_EQ(Start(), 0);
    // A left click sets the tip to the long AP_TITLE.
    frame_->OnTrayMouse(platform::TrayMouse::LeftDown);  // the tip is the long AP_TITLE
    const auto& calls = window_->TrayCalls();
    ASSERT_GE(calls.size(), 3u);
    // The first tray call carries the start balloon, AP_START_STEP1.
    EXPECT_EQ(calls[0].balloon.size(), c.balloonChars);  // AP_START_STEP1
    EXPECT_EQ(calls.back().tip.size(), c.tipChars);
    // Every tray call keeps within the tip limit. On an old shell, none carries a balloon or
    // balloon title.
    for (const auto& call : calls) {
      EXPECT_LE(call.tip.size(), c.tipChars);
      if (!c.balloonChars) {
        EXPECT_EQ(call.balloon + call.balloonTitle, "");
      }
    }
  }
}

// ---- Stations: join and leave balloons, the station page, the QR code ----

class StationBalloonTest : public ControllerTest {
 protected:
  // Only the last byte differs between stations.
  static sim::Mac StationMac(uint8_t last) { return {0x02, 0x5A, 0x00, 0x00, 0x00, last}; }
  // `wlansim sta add`: a station of the environment looking for `ssid`.
  void AddStation(uint8_t last, const std::string& ssid = "TARSEL") {
    // The lambda returns true so the edit is applied.
    ASSERT_TRUE(World().EditEnvironment([&](sim::RadioEnvironment& env) {
      sim::ClientStation station;
      station.mac = StationMac(last);
      station.ssid = ssid;
      env.stations.push_back(station);
      return true;
    }));
  }
  // `wlansim sta remove`.
  void RemoveStation(uint8_t last) {
    ASSERT_TRUE(World().EditEnvironment([&](sim::RadioEnvironment& env) {
      // Removal must match exactly one station, or the edit reports failure and the assertion
      // fails.
      return std::erase_if(env.stations, [&](const sim::ClientStation& s) {
               return s.mac == StationMac(last);
             }) == 1;
    }));
  }
  // The station as a balloon names it: its MAC, and the address the simulated network gave it.
  std::string Named(uint8_t last) {
    // The station must be associated. Its name is the formatted MAC, followed by " (address)" when
    // the simulated network gave it an address.
    for (const auto& status : World().StationStatuses()) {
      if (status.mac != StationMac(last)) continue;
      EXPECT_EQ(status.refusal, sim::StationRefusal::None) << "not associated";
      const std::string mac = common::FormatMac(status.mac);
      return status.address.empty() ? mac : mac + " (" + status.address + ")";
    }
    ADD_FAILURE() << "no station " << int(last);
    return "";
  }
  // The tray menu has the entry `id` now.
  bool InMenu(uint32_t id) const {
    // Only top-level entries are searched.
    const auto menu = frame_->BuildMenu();
    return std::any_of(menu.begin(), menu.end(), [id](const auto& item) { return item.id == id; });
  }
  // One presence tick; the balloons it showed.
  Strings Tick() {
    // Fires one presence tick and collects the balloons of the tray calls it added. Each must
    // carry the current mode's icon and title.
    const size_t before = window_->TrayCalls().size();
    EXPECT_TRUE(window_->FireTimer(kPresenceTimer));
    Strings shown;
    for (size_t i = before; i < window_->TrayCalls().size(); ++i) {
      const auto& call = window_->TrayCalls()[i];
      if (call.balloon.empty()) continue;
      shown.push_back(call.balloon);
      EXPECT_EQ(call.icon,
                frame_->CurrentMode() == Mode::Gateway ? TrayIcon::Gateway : TrayIcon::AccessPoint);
      EXPECT_EQ(call.balloonTitle,
                frame_->CurrentMode() == Mode::Gateway ? "Software Gateway" : "Software AP");
    }
    return shown;
  }
};

TEST_F(StationBalloonTest, EachTickShowsAtMostOneBalloonOfWhoJoinedAndLeft) {
  // Added before the start, the station joins the new cell before the first tick, which reports
  // it.
  AddStation(1);  // waiting for the access point: it joins the new cell, before the first tick
  ASSERT_EQ(Start(), 0);
  EXPECT_EQ(Tick(), Strings{Named(1) + " joined"});
  // Nothing changed, so no balloon.
  EXPECT_EQ(Tick(), Strings{});

  AddStation(2);
  const std::string second = Named(2);
  // In access-point mode the station is bridged, so it gets an address and its name carries one.
  EXPECT_NE(second.find(" ("), std::string::npos) << "bridged: an address of the wired subnet";
  EXPECT_EQ(Tick(), Strings{second + " joined"});
  EXPECT_EQ(Tick(), Strings{}) << "unchanged";

  // A station looking for another SSID never associates and shows no balloon.
  AddStation(3, "ElseWhere");  // looks for another network: never associates
  EXPECT_EQ(Tick(), Strings{});

  AddStation(4);
  AddStation(5);
  // Two joins in one tick give one counted balloon.
  EXPECT_EQ(Tick(), Strings{"2 stations joined"});
  RemoveStation(4);
  AddStation(6);
  // A join and a leave in the same tick are counted together in one balloon.
  EXPECT_EQ(Tick(), Strings{"Stations: 1 joined, 1 left"});
  RemoveStation(2);
  // A single leave names the station.
  EXPECT_EQ(Tick(), Strings{second + " left"});
  RemoveStation(1);
  RemoveStation(5);
  RemoveStation(6);
  EXPECT_EQ(Tick(), Strings{"3 stations left"});

  // In gateway mode the same, with the gateway's title and icon.
  prompt_.okRow = 0;
  frame_->OnCommand(kCmdGatewayMode, 0);
  ASSERT_EQ(frame_->CurrentMode(), Mode::Gateway);
  // The first tick after the switch is not checked.
  Tick();
  AddStation(7);
  EXPECT_EQ(Tick(), Strings{Named(7) + " joined"});
}

TEST_F(StationBalloonTest, TextsComeFromTheLanguageFile) {
  // %s takes the station's name and %d the count. The file has no text for several leaving
  // stations.
  WriteLanguageFile(
      "[Languages]\nLanguage-1=Germany\n[Germany]\nAP_STA_JOINED=%s ist beigetreten\n"
      "AP_STA_LEFT=%s ist gegangen\nAP_STA_JOINED_SOME=%d Stationen beigetreten\n");
  ASSERT_EQ(Start(), 0);
  // The first tick, with no stations, is not checked.
  Tick();
  AddStation(1);
  const std::string first = Named(1);
  EXPECT_EQ(Tick(), Strings{first + " ist beigetreten"});
  AddStation(2);
  AddStation(3);
  EXPECT_EQ(Tick(), Strings{"2 Stationen beigetreten"});
  RemoveStation(2);
  RemoveStation(3);
  // The text missing from the file falls back to English.
  EXPECT_EQ(Tick(), Strings{"2 stations left"}) << "a key the file lacks: English";
  RemoveStation(1);
  EXPECT_EQ(Tick(), Strings{first + " ist gegangen"});
}

TEST_F(StationBalloonTest, ABoardThatComesBackStartsAFreshList) {
  AddStation(1);
  AddStation(2);
  ASSERT_EQ(Start(), 0);
  EXPECT_EQ(Tick(), Strings{"2 stations joined"}) << "both joined the new cell";

  std::string error;
  ASSERT_TRUE(World().Unplug(kBoard, &error)) << error;
  // The board is gone, so the tick removes the icon and shows no balloon.
  EXPECT_EQ(Tick(), Strings{}) << "the board is gone, the icon with it";
  EXPECT_TRUE(window_->LastTrayCall()->removed);
  // The station and QR entries are gone with the access point.
  EXPECT_FALSE(InMenu(kCmdStations)) << "the access point went with the board";
  EXPECT_FALSE(InMenu(kCmdQrCode));
  EXPECT_EQ(Tick(), Strings{});

  // Back: the frame gives the driver its profile again and the cell starts. The finished
  // balloon alone: the stations of the new cell are taken afresh, neither "2 stations left" for
  // the cell that went with the board nor "joined" for the same two coming back.
  ASSERT_TRUE(World().Replug(kBoard, &error)) << error;
  // After the return, only the done balloon shows. The two stations that come back count neither
  // as leaving nor as joining.
  EXPECT_EQ(Tick(), Strings{kApDone});
  EXPECT_EQ(Tick(), Strings{});
  EXPECT_TRUE(InMenu(kCmdStations));
  EXPECT_TRUE(InMenu(kCmdQrCode));
  const std::string second = Named(2);
  RemoveStation(2);
  // The fresh list still reports a later leave by name.
  EXPECT_EQ(Tick(), Strings{second + " left"});
}

TEST_F(StationBalloonTest, NoBalloonsWhileTheBoardRunsNoAccessPointOrAfterTheStop) {
  // Without the access-point driver file, the board stays a station and no access point starts.
  std::filesystem::remove(platform::DriversDirectory() / "nq5kap.sys");
  ASSERT_EQ(Start(), 0);
  ASSERT_EQ(Role(), sim::DriverRole::Station);
  const size_t calls = window_->TrayCalls().size();
  AddStation(1);
  Tick();
  AddStation(2);
  Tick();
  // Ticks with stations around add no tray call.
  EXPECT_EQ(window_->TrayCalls().size(), calls);
  EXPECT_FALSE(InMenu(kCmdStations)) << "no access point: no station entries";
  EXPECT_FALSE(InMenu(kCmdQrCode));

  // After the stop, a tick that was already queued shows nothing. The last tray call is still the
  // icon's removal.
  frame_->StopSequence();
  frame_->WatchStations();  // a tick that was already queued
  EXPECT_TRUE(window_->LastTrayCall()->removed);
}

TEST_F(StationBalloonTest, TheStationsEntryOpensTheStationPage) {
  ASSERT_EQ(Start(), 0);
  window_->ScriptMenuChoice("Stations...");
  frame_->OnTrayMouse(platform::TrayMouse::RightUp);
  ASSERT_FALSE(window_->Urls().empty());
  // The menu entry opens the station page at the fixed port, since no server is given.
  EXPECT_EQ(window_->Urls().back(), "http://127.0.0.1:8080/w_sta.asp");
  EXPECT_EQ(frame_->StationsUrl(), "http://127.0.0.1:8080/w_sta.asp");
  // From outside (hubwell --command 3001) as well.
  frame_->OnCommand(kCmdStations, 0);
  EXPECT_EQ(window_->Urls().size(), 2u);
  EXPECT_EQ(window_->Urls().back(), "http://127.0.0.1:8080/w_sta.asp");
}

TEST_F(StationBalloonTest, TheQrEntryShowsTheProfileAsACode) {
  ASSERT_EQ(Start(), 0);
  window_->ScriptMenuChoice("Wi-Fi QR code...");
  frame_->OnTrayMouse(platform::TrayMouse::RightUp);
  ASSERT_EQ(qr_.shown.size(), 1u);
  // An open profile has no P field. The full text and the shown text are equal.
  EXPECT_EQ(qr_.shown[0].text, "WIFI:T:nopass;S:TARSEL;;");
  EXPECT_EQ(qr_.shown[0].shownText, "WIFI:T:nopass;S:TARSEL;;");
  EXPECT_EQ(qr_.shown[0].title, "Join TARSEL");
  EXPECT_EQ(qr_.shown[0].networkLine, "Network: TARSEL");
  EXPECT_EQ(qr_.shown[0].keyLine, "Open network: no key needed");
  EXPECT_TRUE(qr_.shown[0].symbol);

  // WEP: the transmit key's text as entered (ASCII or hex), the key hidden in the shown text.
  struct Case {
    const char* ssid;
    int slot;
    const char* key;
    const char* text;
    const char* shownText;
  };
  const Case cases[] = {
      {"Lab Net", 1, "Ab;:5", "WIFI:T:WEP;S:Lab Net;P:Ab\\;\\:5;;", "WIFI:T:WEP;S:Lab Net;P:***;;"},
      {"a,b", 2, "0123456789", "WIFI:T:WEP;S:a\\,b;P:0123456789;;", "WIFI:T:WEP;S:a\\,b;P:***;;"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    {
      // The copy lives only inside its block. The frame reads the saved profile on its next
      // command.
      std::unique_ptr<ApAdapter> copy = CopyCurrentHolder();
      ASSERT_TRUE(copy);
      ASSERT_TRUE(copy->Config().SetSSID(c.ssid));
      ASSERT_TRUE(copy->Config().SetWepKey(c.slot, c.key));
      ASSERT_TRUE(copy->Config().SetEncryption(adapter::kEncWepEnabled));
    }
    frame_->OnCommand(kCmdQrCode, 0);
    ASSERT_FALSE(qr_.shown.empty());
    const auto& shown = qr_.shown.back();
    // ';', ':' and ',' are escaped with a backslash in both the SSID and the key.
    EXPECT_EQ(shown.text, c.text);
    // The shown text replaces the key with "***". The key line shows it as entered.
    EXPECT_EQ(shown.shownText, c.shownText);
    EXPECT_EQ(shown.title, std::string("Join ") + c.ssid);
    EXPECT_EQ(shown.keyLine, std::string("Key: ") + c.key);
    EXPECT_TRUE(shown.symbol);
  }
  // One open code and two WEP codes so far.
  EXPECT_EQ(qr_.shown.size(), 3u);

  // Where the site's /qr.png has no picture, the window has no code either: WEP on with the
  // transmit slot empty or unreadable, and an empty SSID. A WEP state neither on nor off
  // shows no window.
  struct Broken {
    const char* name;
    const char* value;
    size_t shown;  // windows shown so far
  };
  const Broken broken[] = {
      {"WEPKey4", "", 4u},
      {"WEPKeyUse", "9", 5u},
      {"Encryption", "7", 5u},
  };
  std::string profilePath;
  {
    std::unique_ptr<ApAdapter> copy = CopyCurrentHolder();
    ASSERT_TRUE(copy);
    profilePath = copy->Config().ProfileKeyPath();
    ASSERT_TRUE(copy->Config().SetSSID("Lab Net"));
  }
  // Transmit slot 4 is chosen before the cases. WEP is still on from the last case above.
  ASSERT_TRUE(
      platform::RegPutString(platform::RegRoot::LocalMachine, profilePath, "WEPKeyUse", "4"));
  // An empty slot 4 and a slot number of 9 each open a window without a code. An encryption value
  // of 7 opens no window, so the count stays 5.
  for (const Broken& b : broken) {
    SCOPED_TRACE(b.name);
    ASSERT_TRUE(
        platform::RegPutString(platform::RegRoot::LocalMachine, profilePath, b.name, b.value));
    frame_->OnCommand(kCmdQrCode, 0);
    ASSERT_EQ(qr_.shown.size(), b.shown);
    EXPECT_EQ(qr_.shown.back().text, "");
    EXPECT_FALSE(qr_.shown.back().symbol);
  }
  {
    std::unique_ptr<ApAdapter> copy = CopyCurrentHolder();
    ASSERT_TRUE(copy);
    // WEP is off and the SSID is empty: the window opens without a code.
    ASSERT_TRUE(copy->Config().SetEncryption(adapter::kEncDisabled));
    ASSERT_TRUE(copy->Config().SetSSID(""));
  }
  frame_->OnCommand(kCmdQrCode, 0);
  ASSERT_EQ(qr_.shown.size(), 6u);
  EXPECT_EQ(qr_.shown.back().text, "");
  EXPECT_FALSE(qr_.shown.back().symbol);

  // The board gone: no profile to read, no window.
  std::string error;
  // After the unplug and device change there is no holder, so no window opens and the count stays
  // 6.
  ASSERT_TRUE(World().Unplug(kBoard, &error)) << error;
  frame_->OnDeviceChange();
  frame_->OnCommand(kCmdQrCode, 0);
  EXPECT_EQ(qr_.shown.size(), 6u);
}

// ---- Faults mended ----

TEST_F(ControllerTest, WithoutABoardTheWirelessServiceIsGivenBack) {
  std::string error;
  ASSERT_TRUE(World().Unplug(kBoard, &error)) << error;
  // The board is gone before the start, so OnCreate gives -1.
  EXPECT_EQ(Start(), -1);
  // The service is given back as the stop would: running and automatic, with no mutex, timers,
  // tray calls or holder left.
  EXPECT_EQ(Wzc(), std::make_pair(ServiceState::Running, ServiceStartType::Automatic));
  EXPECT_FALSE(UtilityMutexAlive());
  EXPECT_TRUE(window_->Timers().empty());
  EXPECT_TRUE(window_->TrayCalls().empty());
  EXPECT_FALSE(HasCurrentHolder());
  EXPECT_TRUE(frame_->Stopped());
  // Already stopped, so OnClose only calls Quit, and the timeline stays empty.
  frame_->OnClose();  // the program ends without a second stop
  EXPECT_EQ(window_->QuitCalls(), 1);
  EXPECT_TRUE(timeline_->Take().empty());
}

TEST_F(ControllerTest, WithTheHolderGoneTheStopStillGivesTheBoardBack) {
  enum class Gone { Unplugged, UnpluggedUnseen, MutexHeld };
  struct Case {
    const char* what;
    Gone how;
  };
  const Case cases[] = {
      {"board unplugged, holder dropped", Gone::Unplugged},
      {"board unplugged just before the stop, holder still there", Gone::UnpluggedUnseen},
      {"another thread holds the holder's mutex through the stop", Gone::MutexHeld},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Fresh();
    ASSERT_EQ(Start(), 0);
    ASSERT_EQ(ServiceFileRole(), "ap");
    // In the MutexHeld case, the thread takes the holder lock and keeps it until Release. The
    // whole stop then runs without the holder's board being switched.
    platform::testing::HoldOnThread other;
    std::string error;
    if (c.how != Gone::MutexHeld) {
      ASSERT_TRUE(World().Unplug(kBoard, &error)) << error;
      if (c.how == Gone::Unplugged) frame_->OnDeviceChange();
      // Only the case with a device change drops the holder. The unseen unplug keeps it.
      ASSERT_EQ(HasCurrentHolder(), c.how == Gone::UnpluggedUnseen);
    } else {
      other.Start([](const std::function<void()>& held) {
        HolderLock lock;
        held();
      });
    }
    frame_->OnCommand(kCmdSwitchToStation, 0);
    // Released only after the switch command returns, so the lock is held through the entire stop.
    other.Release();
    // In every case the driver key and the service file are back to the station's.
    EXPECT_EQ(ApMode(), "FALSE");
    EXPECT_EQ(ServiceFileRole(), "station");
    if (c.how != Gone::MutexHeld) {
      // Replugging lets the board's role be read: it comes up with the station driver.
      ASSERT_TRUE(World().Replug(kBoard, &error)) << error;
    }
    EXPECT_EQ(Role(), sim::DriverRole::Station);
    // Destroyed here, so the next Fresh finds no frame to stop.
    frame_.reset();
  }
}

TEST_F(ControllerTest, ABoardThatDoesNotRunTheAccessPointGetsTheFailureBalloon) {
  // The access-point build is missing: the switch cannot happen.
  std::filesystem::remove(platform::DriversDirectory() / "nq5kap.sys");
  for (const bool gateway : {false, true}) {
    SCOPED_TRACE(gateway ? "gateway" : "access point");
    Fresh();
    ASSERT_TRUE(common::WriteIcsConfig({1, gateway ? 1u : 0u, "", Guid(kWired)}));
    ASSERT_EQ(Start(), 0);
    EXPECT_EQ(Role(), sim::DriverRole::Station);
    EXPECT_NE(ApMode(), "TRUE");
    // Start balloon, then the failure balloon, with the icon showing the access point off.
    EXPECT_EQ(Balloons(),
              (Strings{gateway ? kGwStart : kApStart, gateway ? kGwFailed : kApFailed}));
    EXPECT_EQ(window_->LastTrayCall()->icon, TrayIcon::AccessPointOff);
    // No profile went to the station driver: it joins no network of the profile's name.
    for (const std::string& line : timeline_->Take()) {
      EXPECT_EQ(line.find("ssid"), std::string::npos) << line;
    }
    // The presence timer stays armed after the failure.
    EXPECT_TRUE(window_->TimerArmed(kPresenceTimer)) << "the controller runs on";
    // No access point: no stations to show, no network to join.
    EXPECT_EQ(platform::testing::FindMenuItemId(frame_->BuildMenu(), "Stations..."), 0u);
    EXPECT_EQ(platform::testing::FindMenuItemId(frame_->BuildMenu(), "Wi-Fi QR code..."), 0u);

    // Switching modes afterwards still sends the station driver neither the parking SSID nor
    // the profile.
    prompt_.okRow = 0;
    // The opposite mode switch still changes the mode and shows that mode's failure balloon, but
    // sends no SSID.
    frame_->OnCommand(gateway ? kCmdApMode : kCmdGatewayMode, 0);
    EXPECT_EQ(frame_->CurrentMode(), gateway ? Mode::AccessPoint : Mode::Gateway);
    EXPECT_EQ(Role(), sim::DriverRole::Station);
    for (const std::string& line : timeline_->Take()) {
      EXPECT_EQ(line.find("ssid"), std::string::npos) << line;
    }
    EXPECT_EQ(Balloons().back(), gateway ? kApFailed : kGwFailed);
  }
}

// ---- The administration server ----

TEST_F(ControllerTest, TheServerFollowsTheModeAndGetsItsCommandAndTimer) {
  // The web root holds only index.asp.
  const auto root = platform::MachineRoot() / "web";
  std::filesystem::create_directories(root);
  std::ofstream(root / "index.asp") << "<html>index</html>\n";
  platform::testing::FakeSocketSystem net;
  web::CHitDoc server(net, *window_);
  web::ServerOptions options;
  options.root = root;
  options.address = "0.0.0.0";
  // Port 0 lets the fake socket system choose the port; server.Port() reports the one chosen.
  options.port = 0;
  ASSERT_TRUE(server.Start(options));
  server_ = &server;
  ASSERT_TRUE(common::WriteIcsConfig({1, 1, "", Guid(kWired)}));
  ASSERT_EQ(Start(), 0);
  // The gateway record gives the server gateway mode and the URL "/indexG.asp".
  EXPECT_TRUE(server.GatewayMode());
  EXPECT_EQ(frame_->AdminUrl(),
            "http://127.0.0.1:" + std::to_string(server.Port()) + "/indexG.asp");

  // Connects, writes the request, then pumps the sockets and delivers the window's commands until
  // the client sees the end or 10 real seconds pass. It sleeps 1 ms only when no command was
  // delivered.
  auto exchange = [&](const std::string& request) {
    const auto c = net.ConnectToPort(server.Port());
    EXPECT_TRUE(net.ClientWrite(c, request));
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!net.ClientSawEnd(c) && std::chrono::steady_clock::now() < giveUp) {
      EXPECT_TRUE(net.RunUntilIdle());
      // A page's worker posts the hand-off from its own thread.
      if (window_->DeliverCommands() == 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    net.ClientEnd(c);
    EXPECT_TRUE(net.RunUntilIdle());
    return net.ClientRead(c);
  };
  const std::string anonymous = "GET /index.asp HTTP/1.0\r\n\r\n";
  // An anonymous request is refused with the realm of the current mode.
  EXPECT_NE(exchange(anonymous).find("realm=\"Wireless Gateway\""), std::string::npos);
  // Switching to access-point mode changes the realm and the URL.
  frame_->OnCommand(kCmdApMode, 0);
  EXPECT_NE(exchange(anonymous).find("realm=\"Wireless Access Point\""), std::string::npos);
  EXPECT_EQ(frame_->AdminUrl(), "http://127.0.0.1:" + std::to_string(server.Port()) + "/index.asp");
  // An .asp page is handed to the window and back.
  const std::string page =
      exchange("GET /index.asp HTTP/1.0\r\nAuthorization: Basic cnV2b2s6cnV2b2s=\r\n\r\n");
  // With the authorization header, the page is handed to the window and back, and comes out as 200
  // with the file's text.
  EXPECT_TRUE(page.starts_with("HTTP/1.0 200 OK\r\n")) << page;
  EXPECT_TRUE(page.ends_with("<html>index</html>\n")) << page;

  // A client that sends nothing is dropped at its deadline by the server's timer.
  const auto idle = net.ConnectToPort(server.Port());
  ASSERT_TRUE(net.RunUntilIdle());
  ASSERT_TRUE(window_->TimerArmed(web::kWebTimer));
  // The virtual clock passes the request deadline. Firing the server's timer closes the idle
  // client.
  clock_->Advance(options.requestDeadlineMs);
  ASSERT_TRUE(window_->FireTimer(web::kWebTimer));
  ASSERT_TRUE(net.RunUntilIdle());
  EXPECT_TRUE(net.ServerClosed(idle));

  // The frame stops and goes before server_ is cleared. The server itself is local and ends with
  // the test body.
  frame_->StopSequence();
  frame_.reset();
  server_ = nullptr;
}

}  // namespace
}  // namespace ap::controller
