// The administration server on real loopback sockets: tarsel_admin_server (CHitDoc on the Qt
// sockets and event loop) serves a temporary web root on a free port of 127.0.0.1. It asks for
// Basic credentials with its realm, serves pages and a binary file byte for byte with their type
// and length, redirects the root to its default document, answers or drops a batch of malformed,
// oversized, slow and vanishing clients without stopping, closes the slow ones at its deadline,
// and ends with exit 0 on SIGTERM. Every wait polls with a bound of a few seconds.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>

#include <chrono>
#include <cstdint>
#include <fstream>
#include <functional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "platform/process.h"
#include "tests/e2e/http_client.h"
#include "tests/e2e/process_fixture.h"

namespace e2e {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr const char* kPassword = "s3cret:pw";  // a colon in the password is the password's
constexpr int kDeadlineMs = 300;                // both deadlines given on the command line
constexpr milliseconds kBound{5000};            // cap of every wait for the server

// "ruvok:" + kPassword in Base64.
const std::string kGoodAuth = "Authorization: Basic cnV2b2s6czNjcmV0OnB3\r\n";

// Waits (real time, polling) until `done` holds, at most `bound`.
bool AwaitWithin(const std::function<bool()>& done, milliseconds bound = kBound) {
  const auto end = Clock::now() + bound;
  while (Clock::now() < end) {
    if (done()) return true;
    std::this_thread::sleep_for(milliseconds(20));
  }
  return done();
}

std::string Get(const std::string& path, bool credentials = true) {
  return "GET " + path + " HTTP/1.0\r\nHost: 127.0.0.1\r\n" + (credentials ? kGoodAuth : "") +
         "\r\n";
}

void WriteFile(const std::filesystem::path& file, const std::string& bytes) {
  std::ofstream out(file, std::ios::binary);
  out << bytes;
}

class AdminServerScenario : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    web_ = s_.Root() / "www";
    std::filesystem::create_directories(web_);
    WriteFile(web_ / "index.html", "<html><body>index</body></html>\n");
    page_ = "<html><head><link rel=stylesheet href=style.css></head><body>";
    for (int i = 0; i < 60; ++i) page_ += "line " + std::to_string(i) + " of the page<br>\n";
    page_ += "</body></html>\n";
    WriteFile(web_ / "page.htm", page_);
    WriteFile(web_ / "style.css", "body { font-family: sans-serif; }\n");
    // A binary file: NUL, 0xFF, CR LF and "%>" must all pass unchanged.
    gif_ = std::string("GIF89a\x01\x00\x01\x00\x80\x00\x00\xff\xff\xff\x00\x00\x00", 19);
    for (int i = 0; i < 3000; ++i) gif_ += static_cast<char>((i * 37) & 0xFF);
    gif_ += "\r\n<%x%>\0\xff";
    WriteFile(web_ / "pic.gif", gif_);

    const std::filesystem::path program = platform::testing::BinDir() / "tarsel_admin_server";
    log_ = platform::ProcessLogFile(program);
    const std::string line = "\"" + program.string() + "\" --root \"" + web_.string() +
                             "\" --port 0 --password \"" + kPassword + "\" --request-deadline-ms " +
                             std::to_string(kDeadlineMs) + " --send-deadline-ms " +
                             std::to_string(kDeadlineMs);
    const platform::ProcessStart started =
        platform::StartProcess(line, platform::ShowWindow::Hidden);
    ASSERT_TRUE(started.started) << line;
    pid_ = started.pid;
    const std::regex listening("listening on 127\\.0\\.0\\.1:(\\d+)\n");
    std::smatch m;
    // Qt's start under the sanitizers takes a while: a longer bound for this one wait.
    ASSERT_TRUE(AwaitWithin(
        [&] {
          output_ = ReadFile(log_);
          return std::regex_search(output_, m, listening);
        },
        milliseconds(20000)))
        << output_;
    port_ = static_cast<uint16_t>(std::stoi(m[1]));
    ASSERT_NE(port_, 0);
  }
  void TearDown() override {
    if (pid_ > 0 && platform::IsProcessRunning(pid_)) {
      ::kill(pid_, SIGKILL);
      platform::WaitForProcessExit(pid_, 5000);
    }
  }

  // The good requests: the page with the password, the binary file, the stylesheet.
  void ExpectServing() {
    Answer page = Exchange(port_, Get("/page.htm"));
    EXPECT_EQ(page.statusLine, "HTTP/1.0 200 OK") << page.headerBlock;
    EXPECT_EQ(page.body, page_);
    Answer gif = Exchange(port_, Get("/pic.gif"));
    EXPECT_EQ(gif.statusLine, "HTTP/1.0 200 OK") << gif.headerBlock;
    EXPECT_TRUE(gif.body == gif_) << "the binary file changed on the way (" << gif.body.size()
                                  << " bytes of " << gif_.size() << ")";
    Answer css = Exchange(port_, Get("/style.css", false));
    EXPECT_EQ(css.statusLine, "HTTP/1.0 200 OK") << css.headerBlock;
  }

  Scenario s_;
  std::filesystem::path web_;
  std::filesystem::path log_;
  std::string page_;
  std::string gif_;
  std::string output_;
  int pid_ = 0;
  uint16_t port_ = 0;
};

TEST_F(AdminServerScenario, AsksForCredentialsServesFilesAndRedirectsTheRoot) {
  // No credentials, a wrong password, a lower-case scheme word: 401 with the realm, no body.
  const std::string wrong = "Authorization: Basic cnV2b2s6d3Jvbmc=\r\n";  // ruvok:wrong
  const std::string lower = "Authorization: basic cnV2b2s6czNjcmV0OnB3\r\n";
  for (const std::string& auth : {std::string(), wrong, lower}) {
    Answer a = Exchange(port_, "GET /page.htm HTTP/1.0\r\n" + auth + "\r\n");
    EXPECT_EQ(a.statusLine, "HTTP/1.0 401 Unauthorized") << auth;
    EXPECT_EQ(a.headers["www-authenticate"], "Basic realm=\"Wireless Access Point\"") << auth;
    EXPECT_EQ(a.body, "") << auth;
    EXPECT_TRUE(a.closed);
  }

  Answer page = Exchange(port_, Get("/page.htm"));
  EXPECT_EQ(page.statusLine, "HTTP/1.0 200 OK") << page.headerBlock;
  EXPECT_EQ(page.headers["server"], "Tarsel-ASP-Server/1.0");
  EXPECT_TRUE(std::regex_match(page.headers["date"],
                               std::regex("[A-Z][a-z]{2}, \\d\\d [A-Z][a-z]{2} \\d{4} "
                                          "\\d\\d:\\d\\d:\\d\\d GMT")))
      << page.headers["date"];
  EXPECT_EQ(page.headers["content-length"], std::to_string(page_.size()));
  EXPECT_EQ(page.body, page_);

  // The binary file byte for byte, with its type, length and time.
  Answer gif = Exchange(port_, Get("/pic.gif"));
  EXPECT_EQ(gif.statusLine, "HTTP/1.0 200 OK") << gif.headerBlock;
  EXPECT_EQ(gif.headers["content-type"], "image/gif") << gif.headerBlock;
  EXPECT_EQ(gif.headers["content-length"], std::to_string(gif_.size()));
  EXPECT_NE(gif.headers["last-modified"].find(" GMT"), std::string::npos) << gif.headerBlock;
  EXPECT_TRUE(gif.body == gif_) << gif.body.size() << " bytes of " << gif_.size();

  // The root: its default document by a redirection.
  Answer root = Exchange(port_, Get("/"));
  EXPECT_EQ(root.statusLine, "HTTP/1.0 302 Redirection") << root.headerBlock;
  const std::string location = root.headers["location"];
  EXPECT_EQ(location.rfind("http://", 0), 0u) << location;
  ASSERT_GE(location.size(), 11u);
  EXPECT_EQ(location.substr(location.size() - 11), "/index.html") << location;
  EXPECT_EQ(root.body, "");

  // HEAD: the headers only.
  Answer head = Exchange(port_, "HEAD /page.htm HTTP/1.0\r\n" + kGoodAuth + "\r\n");
  EXPECT_EQ(head.statusLine, "HTTP/1.0 200 OK");
  EXPECT_EQ(head.headers["content-length"], std::to_string(page_.size()));
  EXPECT_EQ(head.body, "");
}

// A client that sends its bytes and then waits for the server's answer or close.
struct BadClient {
  const char* what;
  std::string bytes;
  const char* status;  // the expected status line; nullptr: any 4xx answer or a plain close
};

TEST_F(AdminServerScenario, KeepsServingThroughMalformedOversizedSlowAndVanishingClients) {
  std::string longHeader = "GET /page.htm HTTP/1.0\r\nX-Filler: ";
  longHeader.append(64 * 1024, 'a');
  longHeader += "\r\n" + kGoodAuth + "\r\n";
  std::string manyHeaders = "GET /page.htm HTTP/1.0\r\n";
  for (int i = 0; i < 200; ++i) manyHeaders += "X-" + std::to_string(i) + ": v\r\n";
  manyHeaders += "\r\n";
  std::string longLine = "GET /" + std::string(8 * 1024, 'b') + " HTTP/1.0\r\n\r\n";
  const std::string post = "POST /form.asp HTTP/1.0\r\n" + kGoodAuth;
  const std::vector<BadClient> bad = {
      {"64 KB header line", longHeader, "HTTP/1.0 400 Bad Request"},
      {"200 header lines", manyHeaders, "HTTP/1.0 400 Bad Request"},
      {"8 KB request line", longLine, "HTTP/1.0 400 Bad Request"},
      {"negative Content-Length", post + "Content-Length: -5\r\n\r\n", "HTTP/1.0 400 Bad Request"},
      {"non-numeric Content-Length", post + "Content-Length: 12abc\r\n\r\n",
       "HTTP/1.0 400 Bad Request"},
      {"overflowing Content-Length", post + "Content-Length: 99999999999999999999\r\n\r\n",
       "HTTP/1.0 400 Bad Request"},
      {"Content-Length over the body cap", post + "Content-Length: 1000000\r\n\r\n",
       "HTTP/1.0 400 Bad Request"},
      {"NUL in the URL", "GET /page%00.htm HTTP/1.0\r\n" + kGoodAuth + "\r\n",
       "HTTP/1.0 400 Bad Request"},
      {"escape from the root", "GET /../../etc/passwd HTTP/1.0\r\n" + kGoodAuth + "\r\n",
       "HTTP/1.0 400 Bad Request"},
      {"backslash escape", "GET /..\\..\\etc\\passwd HTTP/1.0\r\n" + kGoodAuth + "\r\n",
       "HTTP/1.0 400 Bad Request"},
      {"unknown method", "BREW /page.htm HTTP/1.0\r\n" + kGoodAuth + "\r\n",
       "HTTP/1.0 501 Not Implemented"},
      {"missing file", Get("/nothing.htm"), "HTTP/1.0 404 Not Found"},
      {"binary junk line", std::string("\x16\x03\x01\x02\x00\x01\xff\xfe\r\n\r\n", 12), nullptr},
      {"bare line feeds and no URL", "GET\n\n", nullptr},
      {"only blank lines", "\r\n\r\n\r\n", nullptr},
  };

  // All at once: 100 connections opened, the bad clients, the stalled ones and a reset.
  std::vector<Fd> crowd;
  for (int i = 0; i < 100; ++i) {
    crowd.push_back(Connect(port_));
    ASSERT_GE(crowd.back().get(), 0) << "connection " << i;
  }
  const auto stallStart = Clock::now();
  Fd halfRequest = Connect(port_);
  Fd silent = Connect(port_);
  ASSERT_GE(halfRequest.get(), 0);
  ASSERT_GE(silent.get(), 0);
  ASSERT_TRUE(SendAll(halfRequest.get(), "GET /page.htm HTTP/1.0\r\nHost: 127.0."));
  {
    Fd reset = Connect(port_);
    ASSERT_GE(reset.get(), 0);
    ASSERT_TRUE(SendAll(reset.get(), "GET /page.htm HTTP/1.0\r\n" + kGoodAuth));
    linger abort{1, 0};  // close with a reset, not a FIN
    ::setsockopt(reset.get(), SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
  }
  std::vector<Fd> clients;
  for (const BadClient& c : bad) {
    clients.push_back(Connect(port_));
    ASSERT_GE(clients.back().get(), 0) << c.what;
    EXPECT_TRUE(SendAll(clients.back().get(), c.bytes)) << c.what;
  }
  for (size_t i = 0; i < crowd.size(); ++i) {
    if (i % 2) SendAll(crowd[i].get(), "GET /page.htm HT");  // half of them with a start
    crowd[i].Reset();
  }

  for (size_t i = 0; i < bad.size(); ++i) {
    Ending e = ReadToClose(clients[i].get());
    EXPECT_TRUE(e.closed) << bad[i].what << ": not closed within the bound";
    Answer a = Parse(e);
    if (bad[i].status) {
      EXPECT_EQ(a.statusLine, bad[i].status) << bad[i].what;
      EXPECT_EQ(a.body, "") << bad[i].what;
    } else if (!e.bytes.empty()) {
      EXPECT_EQ(a.statusLine.rfind("HTTP/1.0 4", 0), 0u) << bad[i].what << ": " << a.statusLine;
    }
  }

  // The good requests are answered while the stalled clients still hang on.
  ExpectServing();

  // The stalled clients are closed by the server at its request deadline: not before it, and
  // well within the bound.
  for (Fd* stalled : {&halfRequest, &silent}) {
    Ending e = ReadToClose(stalled->get());
    ASSERT_TRUE(e.closed) << "a stalled client was not closed within " << kBound.count() << " ms";
    EXPECT_GE(std::chrono::duration_cast<milliseconds>(e.at - stallStart).count(),
              kDeadlineMs - 50);
    if (!e.bytes.empty()) {
      EXPECT_EQ(e.bytes.rfind("HTTP/1.0 4", 0), 0u) << e.bytes;
    }
  }

  ExpectServing();
  EXPECT_TRUE(platform::IsProcessRunning(pid_)) << ReadFile(log_);

  // SIGTERM ends it with exit 0.
  ASSERT_EQ(::kill(pid_, SIGTERM), 0);
  int code = -1;
  ASSERT_TRUE(platform::WaitForProcessExit(pid_, static_cast<uint32_t>(kBound.count()), &code));
  EXPECT_EQ(code, 0) << ReadFile(log_);
  // Only its one line and no message box or sanitizer report.
  EXPECT_EQ(ReadFile(log_).find("ERROR"), std::string::npos) << ReadFile(log_);
  EXPECT_EQ(ReadFile(log_).find("msgbox:"), std::string::npos) << ReadFile(log_);
}

TEST_F(AdminServerScenario, SecondServerOnTheSamePortSaysTheAddressIsInUse) {
  // Start's failure reaches the window system's message box (printed headless) and exit 1.
  // Bounded: a second server that did listen would run until timeout's SIGTERM (status 124).
  Result second =
      s_.RunAt("timeout",
               "10 " + ShellQuote((platform::testing::BinDir() / "tarsel_admin_server").string()) +
                   " --root " + ShellQuote(web_.string()) + " --port " + std::to_string(port_));
  EXPECT_EQ(second.status, 1);
  EXPECT_NE(second.out.find("msgbox: "), std::string::npos) << second.out;
  EXPECT_NE(second.out.find("Port " + std::to_string(port_) + " is already in use!"),
            std::string::npos)
      << second.out;
  EXPECT_EQ(second.out.find("listening on"), std::string::npos) << second.out;
  // The first one still serves.
  ExpectServing();
}

}  // namespace
}  // namespace e2e
