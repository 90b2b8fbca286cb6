// The site's QR code: its text from the profile's values, and /qr.png as the server answers it
// with the form handlers installed and an access point of the in-process simulator running:
// behind the password, generated per request as image/png, never cached, and a picture Debian's
// zbarimg reads back to the same "WIFI:" text (when zbar-tools is installed).
#include "ap/web/site_qr.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "ap/config/admin_password.h"
#include "ap/config/ap_adapter.h"
#include "ap/config/boards.h"
#include "ap/config/driver_switch.h"
#include "ap/config/process_state.h"
#include "ap/config/profile_registry.h"
#include "ap/config/wep_keys.h"
#include "ap/web/form_handlers.h"
#include "ap/web/hit_doc.h"
#include "ap/web/tag_scanner.h"
#include "ap/web/testing/server_host.h"
#include "common/secret.h"
#include "platform/clock.h"
#include "platform/command.h"
#include "platform/files.h"
#include "platform/machine.h"
#include "platform/registry.h"
#include "platform/testing/fake_sockets.h"
#include "platform/testing/fake_window_system.h"
#include "platform/testing/qr_reader.h"
#include "sim/driver_common.h"
#include "sim/testing.h"

namespace ap::web {
namespace {

namespace fs = std::filesystem;
using platform::testing::ClientId;

constexpr char kAuth[] = "Authorization: Basic cnV2b2s6cnV2b2s=\r\n";  // ruvok:ruvok
// The first bytes of each 200 answer's body are compared with this, so a body that is not a PNG
// fails before any reading back.
constexpr uint8_t kPngSignature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

// ---- the text ----

AdminSnapshot Network(const char* ssid, uint32_t wepStatus, int keyInUse) {
  // In the table below, wepStatus 1 gives the open text and 0 the WEP text. Slot 2 holds an empty
  // key, and no slot after it is filled here, so these give the empty-key and no-key rows.
  AdminSnapshot s;
  s.haveAdapter = true;
  s.ssid = ssid;
  s.wepStatus = wepStatus;
  s.keyInUse = keyInUse;
  s.wepKeys[0] = common::SecretString("abcde");
  s.wepKeys[1] = common::SecretString("0A1B2C3D4E");
  s.wepKeys[2] = common::SecretString("");
  return s;
}

TEST(SiteQrText, FromTheProfilesValues) {
  struct Row {
    const char* what;
    AdminSnapshot snapshot;
    std::optional<std::string> text;
  };
  // Each of these starts from a valid snapshot and resets one optional field, so its row removes
  // exactly one input.
  AdminSnapshot noSsid = Network("x", 1, 0);
  noSsid.ssid.reset();
  AdminSnapshot noKeyInUse = Network("x", 0, 0);
  noKeyInUse.keyInUse.reset();
  AdminSnapshot noWepState = Network("x", 0, 0);
  noWepState.wepStatus.reset();
  const Row rows[] = {
      {"open", Network("Harbour", 1, 0), "WIFI:T:nopass;S:Harbour;;"},
      {"open, the keys left out", Network("Harbour", 1, 1), "WIFI:T:nopass;S:Harbour;;"},
      {"WEP, key 1 in use", Network("Harbour", 0, 0), "WIFI:T:WEP;S:Harbour;P:abcde;;"},
      {"WEP, key 2 in use (hexadecimal as entered)", Network("Harbour", 0, 1),
       "WIFI:T:WEP;S:Harbour;P:0A1B2C3D4E;;"},
      {"the SSID escaped", Network("Tom's;\"Lab\":1,\\", 1, 0),
       "WIFI:T:nopass;S:Tom's\\;\\\"Lab\\\"\\:1\\,\\\\;;"},
      {"WEP with an empty key in use", Network("Harbour", 0, 2), std::nullopt},
      {"WEP with no key stored in the slot in use", Network("Harbour", 0, 3), std::nullopt},
      {"WEP with no key in use", noKeyInUse, std::nullopt},
      {"no WEP state", noWepState, std::nullopt},
      {"another WEP state", Network("Harbour", 7, 0), std::nullopt},
      {"no SSID", noSsid, std::nullopt},
      {"an empty SSID", Network("", 1, 0), std::nullopt},
  };
  for (const Row& row : rows) {
    // For the PNG only its presence is checked: each row with text must also fit a QR symbol, and
    // each nullopt row must give no PNG.
    EXPECT_EQ(SiteQrText(row.snapshot), row.text) << row.what;
    EXPECT_EQ(SiteQrPng(row.snapshot).has_value(), row.text.has_value()) << row.what;
  }
}

// ---- /qr.png through the server ----

using Host = ap::web::testing::ServerHost;

class NoSink : public AdminPasswordSink {
 public:
  // Replacing the password does nothing here. It only gives the form handlers a sink to call.
  void ReplaceCurrentPassword(std::string_view) override {}
};

// One parsed HTTP/1.0 answer. Header names keep the spelling the server sent, so lookups must use
// forms such as "Content-type".
struct Reply {
  std::string status;                          // "200 OK"
  std::map<std::string, std::string> headers;  // as sent
  std::string body;
};

class SiteQrServer : public ::testing::Test {
 protected:
  SiteQrServer() {
    // State is reset in both the constructor and the destructor, so a board or holder left by
    // another test does not carry over.
    State().Reset();
    SetAdminPasswordSink(&sink_);
    root_ = platform::MachineRoot() / "html";
    fs::create_directories(root_);
    window_.SetHandler(&host_);
    server_ = std::make_unique<CHitDoc>(net_, window_);
    host_.server = server_.get();
    server_->SetPageHandler(&forms_);
    server_->SetScanner(&tags_);
    ServerOptions options;
    options.root = root_;
    options.port = 8080;
    // Exchange connects to this same port.
    EXPECT_TRUE(server_->Start(options));
  }
  ~SiteQrServer() override {
    // The host loses its pointer before the server is destroyed, so it never reaches a freed
    // server.
    host_.server = nullptr;
    server_.reset();
    // Drops the ApAdapter that StartAccessPoint installed, if there is one.
    ClearCurrentHolder();
    SetAdminPasswordSink(nullptr);
    State().Reset();
  }

  // A board running the access point with `seed` as its profile, as the controller brings it up.
  int StartAccessPoint(const std::map<std::string, std::string>& seed) {
    // The board number returned here names the driver key below and the card string.
    const int n = sim_.Plug(1);
    EXPECT_GE(n, 0);
    const std::string key = ProfileKeyPathOf(sim::DriverKeyPath(n));
    // The seed is written to the profile key before the adapter loads, so LoadConfiguration reads
    // these values.
    for (const auto& [name, text] : seed) {
      EXPECT_TRUE(platform::RegPutString(platform::RegRoot::LocalMachine, key, name, text));
    }
    char card[8];
    // The card name is the board number padded to four digits; for example, board 3 gives "0003".
    std::snprintf(card, sizeof(card), "%04d", n);
    State().SetBoard(BoardRow(1)->hardwareId, 1);
    auto holder = std::make_unique<ApAdapter>(1, card);
    // The order is switch, then load, then hand over, so the holder becomes current only with its
    // configuration loaded.
    EXPECT_TRUE(SwitchToAccessPoint(holder->Config()));
    EXPECT_TRUE(holder->Config().LoadConfiguration());
    EXPECT_TRUE(SetCurrentHolder(std::move(holder)));
    return n;
  }

  // One request, its whole answer: the hand-off's command is delivered when the worker posts it.
  Reply Exchange(const std::string& request) {
    ClientId c = net_.ConnectToPort(8080);
    EXPECT_TRUE(net_.ClientWrite(c, request));
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // Pumps the sockets and delivers posted window commands until the client sees the end or the
    // server closes. A delivered command restarts the loop at once. Only a pass with nothing
    // delivered sleeps 1 ms, and the whole wait is limited to 10 seconds of wall-clock time.
    while (!net_.ClientSawEnd(c) && !net_.ServerClosed(c)) {
      EXPECT_TRUE(net_.RunUntilIdle());
      if (window_.DeliverCommands() > 0) continue;
      if (std::chrono::steady_clock::now() > giveUp) {
        ADD_FAILURE() << "no answer came";
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    const std::string raw = net_.ClientRead(c);
    // Ends the client side and pumps again, so the server sees the close before the next exchange.
    net_.ClientEnd(c);
    EXPECT_TRUE(net_.RunUntilIdle());
    Reply r;
    const size_t end = raw.find("\r\n\r\n");
    // Only answers that start with "HTTP/1.0 " and have a blank line after the headers are parsed.
    // Anything else fails and returns an empty Reply.
    if (raw.rfind("HTTP/1.0 ", 0) != 0 || end == std::string::npos) {
      ADD_FAILURE() << "not an answer: " << raw.substr(0, 200);
      return r;
    }
    size_t at = raw.find("\r\n");
    // The status is what follows the 9-character prefix; for example, "HTTP/1.0 200 OK" gives "200
    // OK".
    r.status = raw.substr(9, at - 9);
    // Walks each CRLF-ended line between the status line and the blank line. A line without ": "
    // is skipped, and a repeated name keeps its last value. With no headers, at already equals end
    // and the loop does not run.
    while (at < end) {
      const size_t next = raw.find("\r\n", at + 2);
      const std::string line = raw.substr(at + 2, next - at - 2);
      const size_t colon = line.find(": ");
      if (colon != std::string::npos) r.headers[line.substr(0, colon)] = line.substr(colon + 2);
      at = next;
    }
    // The body is everything after the blank line, so it is empty for HEAD and for refusals.
    r.body = raw.substr(end + 4);
    return r;
  }

  // What zbarimg reads in a picture; nullopt when zbar-tools is not installed.
  static std::optional<std::string> Decode(const std::string& png) {
    // Without a reader, the picture check is skipped instead of failed.
    if (!platform::testing::HaveQrReader()) return std::nullopt;
    const fs::path file = platform::MachineRoot() / "qr.png";
    EXPECT_TRUE(platform::WriteFileWhole(file, png));
    const std::optional<std::string> text = platform::testing::ReadQrCode(file);
    EXPECT_TRUE(text) << "zbarimg read nothing";
    // When the reader finds nothing, the empty string makes the caller's comparison fail too
    // instead of being skipped.
    return text.value_or("");
  }

  void ExpectPictureOf(const std::string& text) {
    // Without the password: refused, nothing generated.
    const Reply refused = Exchange("GET /qr.png HTTP/1.0\r\n\r\n");
    EXPECT_EQ(refused.status, "401 Unauthorized");
    EXPECT_EQ(refused.body, "");

    Reply r = Exchange("GET /qr.png HTTP/1.0\r\n" + std::string(kAuth) + "\r\n");
    ASSERT_EQ(r.status, "200 OK");
    EXPECT_EQ(r.headers["Content-type"], "image/png");
    EXPECT_EQ(r.headers["Cache-Control"], "no-store");
    // The declared length must match the bytes actually received after the headers.
    EXPECT_EQ(r.headers["Content-length"], std::to_string(r.body.size()));
    ASSERT_GT(r.body.size(), sizeof(kPngSignature));
    EXPECT_EQ(r.body.substr(0, sizeof(kPngSignature)),
              std::string(reinterpret_cast<const char*>(kPngSignature), sizeof(kPngSignature)));
    // When the reader is missing, the body is checked only for its PNG start.
    if (std::optional<std::string> decoded = Decode(r.body)) {
      EXPECT_EQ(*decoded, text);
    } else {
      std::printf("note: %s is missing; the picture was not read back\n",
                  platform::testing::kZbarimg);
    }
    // HEAD: the same headers, no picture.
    Reply head = Exchange("HEAD /qr.png HTTP/1.0\r\n" + std::string(kAuth) + "\r\n");
    EXPECT_EQ(head.status, "200 OK");
    EXPECT_EQ(head.headers["Content-type"], "image/png");
    // A HEAD answer must carry the same type header as GET but no bytes.
    EXPECT_EQ(head.body, "");
  }

  // Fields are built in declaration order, so the clock, simulator and socket and window fakes
  // exist before the constructor body starts the server.
  platform::ScopedVirtualClock clock_;
  sim::testing::SimMachine sim_;
  NoSink sink_;
  fs::path root_;
  platform::testing::FakeSocketSystem net_;
  Host host_;
  platform::testing::FakeWindowSystem window_;
  // Both handlers use default environments and are attached to the server in the constructor.
  FormPageHandler forms_{FormEnvironment{}};
  TagScanner tags_{TagEnvironment{}};
  std::unique_ptr<CHitDoc> server_;
};

TEST_F(SiteQrServer, AnOpenNetwork) {
  StartAccessPoint({{"SSID", "Harbour"}, {"Encryption", "0"}});
  ExpectPictureOf("WIFI:T:nopass;S:Harbour;;");
}

TEST_F(SiteQrServer, AWepNetworkWithTheKeyInUse) {
  // WEPKeyUse 2 selects the second key, which is stored as hexadecimal text. The expected P: value
  // is that text as entered, while the semicolon in the SSID is escaped.
  StartAccessPoint({{"SSID", "Tom's;Lab"},
                    {"Encryption", "1"},
                    {"WEPKeyUse", "2"},
                    {"WEPKey1", AsciiToHex("abcde")},
                    {"WEPKey1_TYPE", "AL"},
                    {"WEPKey2", "0A1B2C3D4E"},
                    {"WEPKey2_TYPE", "HS"}});
  ExpectPictureOf("WIFI:T:WEP;S:Tom's\\;Lab;P:0A1B2C3D4E;;");
}

// Made for each request: a changed profile shows in the next picture.
TEST_F(SiteQrServer, EachRequestReadsTheProfileAgain) {
  const int n = StartAccessPoint({{"SSID", "Harbour"}, {"Encryption", "0"}});
  ExpectPictureOf("WIFI:T:nopass;S:Harbour;;");
  // Only the registry value changes, and the holder is not reloaded, so the second picture shows
  // that the profile is read again for each request.
  ASSERT_TRUE(platform::RegPutString(platform::RegRoot::LocalMachine,
                                     ProfileKeyPathOf(sim::DriverKeyPath(n)), "SSID", "Quay"));
  ExpectPictureOf("WIFI:T:nopass;S:Quay;;");
}

TEST_F(SiteQrServer, NotAvailableWithoutARunningNetwork) {
  // No access point at all.
  Reply r = Exchange("GET /qr.png HTTP/1.0\r\n" + std::string(kAuth) + "\r\n");
  EXPECT_EQ(r.status, "503 Service Unavailable");
  EXPECT_EQ(r.body, "");
  // WEP on without a key text in use.
  StartAccessPoint({{"SSID", "Harbour"}, {"Encryption", "1"}, {"WEPKeyUse", "3"}});
  r = Exchange("GET /qr.png HTTP/1.0\r\n" + std::string(kAuth) + "\r\n");
  EXPECT_EQ(r.status, "503 Service Unavailable");
  // Only GET and HEAD.
  r = Exchange("POST /qr.png HTTP/1.0\r\n" + std::string(kAuth) + "Content-Length: 3\r\n\r\na=1");
  EXPECT_EQ(r.status, "501 Not Implemented");
}

}  // namespace
}  // namespace ap::web
