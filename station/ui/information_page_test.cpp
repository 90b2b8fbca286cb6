// The information page's model: the hyperlink's error texts and which links it opens (through the
// scripted window system), the program's version and date from a program file with its ".vinfo"
// sidecar, the board model and driver version of boards in the in-process simulator, and the
// texts and the logo from a language file.
#include "station/ui/information_page.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "adapter/current_adapter.h"
#include "adapter/zadapter.h"
#include "common/language_file.h"
#include "platform/fileinfo.h"
#include "platform/files.h"
#include "platform/machine.h"
#include "platform/testing/temp_machine.h"
#include "sim/testing.h"
#include "station/ui/testing/dialog_testing.h"

namespace station::ui {
namespace {

namespace fs = std::filesystem;
using platform::MessageBoxIcon;
using platform::MessageBoxKind;
using Link = InformationPage::LinkResult;
using station::ui::testing::FakeServices;

// The built-in title, which is also the default title of the page's message boxes.
constexpr const char* kTitle = "Tarsel Wireless LAN Utility";

// ---- The error texts ----

TEST(HyperlinkErrors, EveryCodeHasItsTextAndOthersAreUnknown) {
  struct Row {
    int code;
    const char* text;
  };
  // Besides every mapped code, the rows probe neighbours of mapped codes (1, 4, 33), a negative
  // code and INT_MIN. These check the fallback's formatting and that its buffer holds the longest
  // number.
  const Row rows[] = {
      {0, "The operating system is out\nof memory or resources."},
      {2, "The specified file was not found."},
      {3, "The specified path was not found."},
      {5, "The operating system denied\naccess to the specified file."},
      {8, "There was not enough memory to complete the operation."},
      {11, "The .EXE file is invalid\n(non-Win32 .EXE or error in .EXE image)."},
      {26, "A sharing violation occurred. "},
      {27, "The filename association is\nincomplete or invalid."},
      {28, "The DDE transaction could not\nbe completed because the request timed out."},
      {29, "The DDE transaction failed."},
      {30,
       "The DDE transaction could not\nbe completed because other DDE transactions\nwere being "
       "processed."},
      {31, "There is no application associated\nwith the given filename extension."},
      {32, "The specified dynamic-link library was not found."},
      {1, "Unknown Error (1) occurred."},
      {4, "Unknown Error (4) occurred."},
      {33, "Unknown Error (33) occurred."},
      {-1, "Unknown Error (-1) occurred."},
      {-2147483647 - 1, "Unknown Error (-2147483648) occurred."},
  };
  // Streaming the code into the failure message names the row that failed.
  for (const Row& row : rows) EXPECT_EQ(HyperlinkErrorText(row.code), row.text) << row.code;
}

// ---- Opening links ----

class InformationLink : public ::testing::Test {
 protected:
  FakeServices services_;
  // The program path does not exist. Link tests never call Open, so the path only keeps the page
  // off the running program.
  InformationPage page_{services_, "/nonexistent/linkwell"};
};

TEST_F(InformationLink, OnlyWebLinksWithAHostGoToTheUrlCall) {
  struct Row {
    const char* link;
    bool web;
  };
  // The true rows cover mixed-case schemes, user info with a port, an IPv6 literal and a plain
  // address. The false rows cover other schemes, missing "//", empty hosts reached through each
  // branch of IsWebLink, a backslash, whitespace and control characters, and the empty string.
  const Row rows[] = {
      {"http://www.brevant.example/", true},
      {"HTTPS://WWW.Brevant.Example/Support?lang=de#top", true},
      {"HtTp://host", true},
      {"https://user@host:8443/path", true},
      {"http://[::1]:8080/", true},
      {"http://192.0.2.7", true},
      {"ftp://www.brevant.example/", false},
      {"file:///etc/passwd", false},
      {"javascript:alert(1)", false},
      {"mailto:support@brevant.example", false},
      {"/usr/bin/xterm", false},
      {"www.brevant.example", false},
      {"http:www.brevant.example", false},
      {"http://", false},
      {"https://", false},
      {"http:///path", false},
      {"http://?q", false},
      {"http://user@/", false},
      {"http://:80/", false},
      {"http://[]/", false},
      {"http://[::1", false},
      {"http://\\\\host/", false},
      {"http://www.brevant.example/a b", false},
      {" http://www.brevant.example/", false},
      {"http://www.brevant.example/\nxterm", false},
      {"http://www.brevant.example/\r", false},
      {"http://www.brevant.example/\t", false},
      {"http://www.brevant.example/\x7f", false},
      {"", false},
  };
  // Each row gets fresh services and a fresh page, so the URL list and the message-box list show
  // only that row's effect.
  for (const Row& row : rows) {
    SCOPED_TRACE(::testing::Message() << '"' << row.link << '"');
    // The free function and the page must agree, so a link IsWebLink accepts is also one OpenLink
    // opens.
    EXPECT_EQ(IsWebLink(row.link), row.web);
    FakeServices services;
    InformationPage page(services, "/nonexistent/linkwell");
    EXPECT_EQ(page.OpenLink(row.link), row.web ? Link::Opened : Link::Refused);
    if (row.web) {
      // An accepted link reaches the URL call byte for byte, with no box shown.
      EXPECT_EQ(services.window.Urls(), std::vector<std::string>{row.link});
      EXPECT_TRUE(services.window.MessageBoxes().empty());
    } else {
      EXPECT_TRUE(services.window.Urls().empty());
      // A refused link shows exactly one box with the access-denied text, and the URL call is
      // never made.
      ASSERT_EQ(services.window.MessageBoxes().size(), 1u);
      const auto& box = services.window.MessageBoxes()[0];
      EXPECT_EQ(box.text,
                "Unable to open hyperlink:\n\nThe operating system denied\naccess to the "
                "specified file.");
      EXPECT_EQ(box.icon, MessageBoxIcon::Exclamation);
    }
  }
}

TEST_F(InformationLink, AFailedUrlCallShowsOneExclamationBox) {
  // The scripted window now reports failure for the URL call, driving OpenLink into its Failed
  // branch.
  services_.window.SetOpenUrlResult(false);
  EXPECT_EQ(page_.OpenLink("https://www.brevant.example/drivers"), Link::Failed);
  // The URL call is still made once; only its result is false.
  EXPECT_EQ(services_.window.Urls(),
            std::vector<std::string>{"https://www.brevant.example/drivers"});
  ASSERT_EQ(services_.window.MessageBoxes().size(), 1u);
  const auto& box = services_.window.MessageBoxes()[0];
  EXPECT_EQ(box.text,
            "Unable to open hyperlink:\n\nThere is no application associated\nwith the given "
            "filename extension.");
  // With no language file the box title is the built-in title.
  EXPECT_EQ(box.title, kTitle);
  EXPECT_EQ(box.kind, MessageBoxKind::Ok);
  EXPECT_EQ(box.icon, MessageBoxIcon::Exclamation);
}

TEST_F(InformationLink, TheLinkShownIsPassedUnchanged) {
  // Without a language file the link control holds the built-in address from kLabels, and the
  // no-argument OpenLink passes exactly that text.
  EXPECT_EQ(page_.State().link.text, "http://www.brevant.example/");
  EXPECT_EQ(page_.OpenLink(), Link::Opened);
  EXPECT_EQ(services_.window.Urls(), std::vector<std::string>{"http://www.brevant.example/"});
  EXPECT_TRUE(services_.window.MessageBoxes().empty());
}

// ---- The program's version and date ----

// Sets the local time zone for a test and puts the old one back.
class TimeZone {
 public:
  // Remembers TZ only when it was set, so the destructor can tell "was unset" apart from "was
  // empty".
  TimeZone() {
    if (const char* tz = std::getenv("TZ")) saved_ = tz;
  }
  ~TimeZone() {
    if (saved_) {
      setenv("TZ", saved_->c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    // tzset makes the C library read TZ again. Without it localtime_r could keep using the old
    // zone for later tests.
    tzset();
  }
  TimeZone(const TimeZone&) = delete;
  TimeZone& operator=(const TimeZone&) = delete;
  void Set(const char* tz) {
    // Each Set also calls tzset so the next ProgramDateText sees the new zone.
    setenv("TZ", tz, 1);
    tzset();
  }

 private:
  std::optional<std::string> saved_;
};

class InformationProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    // The program lives under the temporary machine's root, so its sidecar and dates never touch
    // real files.
    program_ = platform::MachineRoot() / "programs" / "linkwell" / "linkwell";
    std::error_code ec;
    fs::create_directories(program_.parent_path(), ec);
    // Not a version text itself: the version comes from the sidecar.
    ASSERT_TRUE(platform::WriteFileWhole(program_, std::string("\x7f"
                                                               "ELF\x02\x01\x01",
                                                               7)));
  }
  void WriteSidecar(platform::FileVersion version) {
    platform::VersionInfo info;
    info.fileVersion = version;
    // A product version different from the file version proves ProgramVersionText picks the file
    // version.
    info.productVersion = {9, 9, 9, 9};  // the page shows the file version, not this one
    info.strings["FileDescription"] = "Tarsel Wireless LAN Utility";
    ASSERT_TRUE(platform::WriteVersionFile(platform::VersionSidecar(program_), info));
  }
  void SetWritten(std::chrono::sys_seconds when) {
    // Sets the file's write time exactly, converting from system time to the file clock.
    fs::last_write_time(program_, std::chrono::file_clock::from_sys(when));
  }
  static std::chrono::sys_seconds At(int y, unsigned m, unsigned d, int hour) {
    using namespace std::chrono;
    // At(2024, 3, 9, 5) is 05:00 UTC on 9 March 2024.
    return sys_days{year{y} / month{m} / day{d}} + hours{hour};
  }

  platform::testing::TempMachine machine_;
  fs::path program_;
  // zone_ is destroyed before the machine, putting TZ back after each test.
  TimeZone zone_;
  FakeServices services_;
};

TEST_F(InformationProgram, VersionComesFromTheSidecarAndDateIsTheLocalWriteDate) {
  WriteSidecar({3, 1, 20, 417});
  struct Row {
    const char* tz;
    std::chrono::sys_seconds written;
    const char* date;
  };
  // POSIX TZ offsets are negated. "<-10>10" is UTC-10, so 05:00 UTC is 19:00 on 8 March.
  // "<+1130>-11:30" is UTC+11:30, so 13:00 on 31 December is 00:30 on 1 January.
  const Row rows[] = {
      {"UTC0", At(2024, 3, 9, 12), "2024/03/09"},
      {"<-10>10", At(2024, 3, 9, 5), "2024/03/08"},           // 19:00 the day before, local
      {"<+1130>-11:30", At(2023, 12, 31, 13), "2024/01/01"},  // after midnight, local
      {"UTC0", At(1999, 1, 2, 0), "1999/01/02"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.tz);
    zone_.Set(row.tz);
    SetWritten(row.written);
    InformationPage page(services_, program_);
    // The constructor reads nothing from the program file; both values wait for Open.
    EXPECT_EQ(page.State().appletVersion.text, "");  // nothing before Open
    EXPECT_EQ(page.State().appletDate.text, "");
    page.Open();
    // The sidecar's four file-version numbers come back joined by dots.
    EXPECT_EQ(page.State().appletVersion.text, "3.1.20.417");
    EXPECT_EQ(page.State().appletDate.text, row.date);
  }
}

TEST_F(InformationProgram, UnknownValuesStayEmpty) {
  zone_.Set("UTC0");
  SetWritten(At(2022, 7, 14, 8));
  {
    // No sidecar: no version, the date all the same.
    InformationPage page(services_, program_);
    page.Open();
    EXPECT_EQ(page.State().appletVersion.text, "");
    EXPECT_EQ(page.State().appletDate.text, "2022/07/14");
  }
  {
    // A sidecar that is not a version text.
    ASSERT_TRUE(platform::WriteFileWhole(platform::VersionSidecar(program_),
                                         "TARSEL-VERSIONINFO 1\nFileVersion=3.1.70000.2\n"));
    InformationPage page(services_, program_);
    page.Open();
    EXPECT_EQ(page.State().appletVersion.text, "");
  }
  {
    // No program file at all.
    InformationPage page(services_, program_.parent_path() / "missing");
    page.Open();
    EXPECT_EQ(page.State().appletVersion.text, "");
    EXPECT_EQ(page.State().appletDate.text, "");
  }
}

TEST_F(InformationProgram, WithoutAProgramFileTheRunningProgramIsShown) {
  std::error_code ec;
  // /proc/self/exe names the running test binary on Linux; the test stops if it cannot be read.
  const fs::path self = fs::read_symlink("/proc/self/exe", ec);
  ASSERT_FALSE(ec);
  InformationPage page(services_);
  page.Open();
  // The default page must show the same texts the free functions give for the running binary.
  EXPECT_EQ(page.State().appletDate.text, ProgramDateText(self));
  EXPECT_EQ(page.State().appletVersion.text, ProgramVersionText(self));
  // The running binary exists, so its date is never empty, which keeps the comparison above from
  // passing on two empty texts.
  EXPECT_FALSE(page.State().appletDate.text.empty());
}

// ---- The board ----

class InformationBoard : public ::testing::Test {
 protected:
  // The current adapter is shared across tests, so it is cleared after each one.
  void TearDown() override { adapter::SetCurrentAdapter(nullptr); }
  // Plugs a board of `product` and makes it the current adapter.
  void UseBoard(int product) {
    // Plug returns the new board's number, which is negative when plugging fails.
    const int number = machine_.Plug(product);
    ASSERT_GE(number, 0);
    adapter::SetCurrentAdapter(std::make_unique<adapter::ZAdapterRef>(
        static_cast<uint32_t>(product), adapter::AdapterNumberText(number)));
  }

  sim::testing::SimMachine machine_;
  FakeServices services_;
};

TEST_F(InformationBoard, ModelAndDriverVersionOfTheCurrentBoard) {
  struct Row {
    int product;
    const char* model;
    const char* driver;
  };
  // Products 0 and 5 are the two ends of the index range the header gives for BoardModelText.
  const Row rows[] = {{0, "MQ41N", "3.2.0.118"}, {5, "NX5101B", "4.0.1.12"}};
  // Each row plugs another board and replaces the current adapter before a fresh page opens.
  for (const Row& row : rows) {
    SCOPED_TRACE(row.product);
    UseBoard(row.product);
    InformationPage page(services_, "/nonexistent/linkwell");
    page.Open();
    EXPECT_EQ(page.State().boardModel.text, row.model);
    EXPECT_EQ(page.State().driverVersion.text, row.driver);
  }
}

TEST_F(InformationBoard, OpenFillsTheValuesOnce) {
  InformationPage page(services_, "/nonexistent/linkwell");
  // With no adapter the board values stay empty, yet the page still counts as opened.
  page.Open();  // no adapter yet
  EXPECT_EQ(page.State().boardModel.text, "");
  EXPECT_EQ(page.State().driverVersion.text, "");
  EXPECT_TRUE(page.Opened());
  UseBoard(0);
  // A board that appears after the first Open is never picked up, because the second call does
  // nothing.
  page.Open();
  EXPECT_EQ(page.State().boardModel.text, "");

  // A page opened while the board is current gets its model. Clearing the adapter, calling Open
  // again or calling Relabel does not wipe it.
  InformationPage second(services_, "/nonexistent/linkwell");
  second.Open();
  EXPECT_EQ(second.State().boardModel.text, "MQ41N");
  adapter::SetCurrentAdapter(nullptr);
  second.Open();
  second.Relabel();
  EXPECT_EQ(second.State().boardModel.text, "MQ41N");
  EXPECT_EQ(second.State().driverVersion.text, "3.2.0.118");
}

TEST_F(InformationBoard, ADriverFileWithoutVersionShowsAnEmptyDriverVersion) {
  UseBoard(0);
  std::error_code ec;
  // Removing the driver file the simulator installs for product 0 makes DriverFileVersion fail.
  // This leaves the driver version empty while the model still shows.
  ASSERT_TRUE(fs::remove(platform::SystemDirectory() / "drivers" / "qv50.sys", ec)) << ec;
  InformationPage page(services_, "/nonexistent/linkwell");
  page.Open();
  EXPECT_EQ(page.State().boardModel.text, "MQ41N");
  EXPECT_EQ(page.State().driverVersion.text, "");
}

// ---- Texts and the logo ----

class InformationTexts : public ::testing::Test {
 protected:
  // The language file is shared across tests, so an empty one is put back after each test.
  void TearDown() override { common::Languages() = common::LanguageFile(); }
  // A language file listing English and Germany, with the given sections.
  void UseLanguageFile(const std::string& sections) {
    const fs::path path = machine_.Root() / "Wlan.ini";
    // English is listed first. The tests rely on it being the current language until SetCurrent
    // changes it.
    ASSERT_TRUE(platform::WriteFileWhole(
        path, "[Languages]\nLanguage-1=English\nLanguage-2=Germany\n" + sections));
    ASSERT_TRUE(common::Languages().Open(path, common::kLanguageListSection));
  }

  platform::testing::TempMachine machine_;
  FakeServices services_;
};

// Only the constructor runs here, so these texts all come from kLabels' built-in values and the
// logo's default.
TEST_F(InformationTexts, DefaultsWithoutALanguageFile) {
  InformationPage page(services_);
  const InformationPage::Controls& c = page.State();
  EXPECT_EQ(c.title.text, kTitle);
  EXPECT_EQ(c.subtitle.text, "for 802.11b/g wireless adapters");
  EXPECT_EQ(c.hardwareHeading.text, "Hardware Information:");
  EXPECT_EQ(c.boardModelLabel.text, "Board Model:");
  EXPECT_EQ(c.softwareHeading.text, "Software Information:");
  EXPECT_EQ(c.driverVersionLabel.text, "Driver Version:");
  EXPECT_EQ(c.appletVersionLabel.text, "Applet Version:");
  EXPECT_EQ(c.appletDateLabel.text, "Applet Date:");
  EXPECT_EQ(c.link.text, "http://www.brevant.example/");
  EXPECT_TRUE(c.logo.visible);
}

TEST_F(InformationTexts, ShowLogoYesShowsNoHidesAndAnythingElseLeavesItShown) {
  struct Row {
    const char* line;  // the SHOW_LOGO line of the language, "" for none
    bool shown;
  };
  // Only "NO" hides the logo. An unknown value, an empty value and a missing line all leave it
  // shown.
  const Row rows[] = {
      {"SHOW_LOGO=YES\n", true},
      {"SHOW_LOGO=NO\n", false},
      {"SHOW_LOGO=MAYBE\n", true},
      {"SHOW_LOGO=\n", true},
      {"", true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.line);
    // Each row writes and opens the language file again, so no row sees an earlier row's
    // SHOW_LOGO.
    UseLanguageFile(std::string("[English]\n") + row.line);
    InformationPage page(services_);
    EXPECT_EQ(page.State().logo.visible, row.shown);
  }
}

TEST_F(InformationTexts, RelabelFollowsTheLanguageAndTheLinkItGives) {
  UseLanguageFile(
      "[English]\nSHOW_LOGO=NO\n"
      "[Germany]\nINSTATIC2=fuer 802.11b/g-Drahtlosadapter\nINSTATIC4=Kartenmodell:\n"
      "HTTP_ADDR=https://www.brevant.example/de/\nSHOW_LOGO=YES\n");
  InformationPage page(services_, "/nonexistent/linkwell");
  // The English section hides the logo when the page is built.
  EXPECT_FALSE(page.State().logo.visible);
  common::Languages().SetCurrent("Germany");
  // Relabel picks up the German texts and the German SHOW_LOGO=YES.
  page.Relabel();
  EXPECT_TRUE(page.State().logo.visible);
  EXPECT_EQ(page.State().subtitle.text, "fuer 802.11b/g-Drahtlosadapter");
  EXPECT_EQ(page.State().boardModelLabel.text, "Kartenmodell:");
  // The German section gives no INSTATIC1, so the title keeps the built-in text.
  EXPECT_EQ(page.State().title.text, kTitle);
  // The no-argument OpenLink uses the link text Relabel just set, so the German address is the one
  // opened.
  EXPECT_EQ(page.OpenLink(), Link::Opened);
  EXPECT_EQ(services_.window.Urls(), std::vector<std::string>{"https://www.brevant.example/de/"});
}

TEST_F(InformationTexts, ALanguageFileCannotMakeTheLinkStartAProgram) {
  UseLanguageFile("[English]\nHTTP_ADDR=file:///usr/bin/xterm\nINSTATIC1=Linkwell\n");
  InformationPage page(services_);
  // The file scheme fails IsWebLink, so a language file cannot turn the link into a program
  // launch.
  EXPECT_EQ(page.OpenLink(), Link::Refused);
  EXPECT_TRUE(services_.window.Urls().empty());
  ASSERT_EQ(services_.window.MessageBoxes().size(), 1u);
  // The box title is the INSTATIC1 from the language file, showing that ShowLinkError takes the
  // title control's current text.
  EXPECT_EQ(services_.window.MessageBoxes()[0].title, "Linkwell");
}

}  // namespace
}  // namespace station::ui
