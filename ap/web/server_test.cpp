// The administration server end to end on the scripted sockets: raw request bytes in, exact
// answer bytes out (status line, headers, body), over a small web root in a temporary machine,
// on a virtual clock. Every exchange also checks that the connection was closed cleanly (no
// reset, no socket left open, the housekeeping timer stopped).
#include "ap/web/hit_doc.h"
#include "ap/web/testing/server_host.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "ap/config/admin_password.h"
#include "ap/web/request_socket.h"
#include "ap/web/web_settings.h"
#include "platform/clock.h"
#include "platform/machine.h"
#include "platform/process.h"
#include "platform/registry.h"
#include "platform/testing/fake_sockets.h"
#include "platform/testing/fake_window_system.h"
#include "platform/testing/temp_machine.h"

namespace ap::web {
namespace {

namespace fs = std::filesystem;
using platform::testing::ClientId;
using platform::testing::FakeSocketSystem;
using platform::testing::FakeWindowSystem;

constexpr uint16_t kPort = 8080;
constexpr int64_t kFileTime = 1748779200;  // every file of the web root was last written then
constexpr char kFileDate[] = "Sun, 01 Jun 2025 12:00:00 GMT";
constexpr char kListingDate[] = "06/01/25 12:00";         // the same in the listing's form (TZ=UTC)
constexpr char kNow[] = "Thu, 01 Jan 2026 00:00:00 GMT";  // the virtual clock's calendar start
constexpr char kAuth[] = "Authorization: Basic cnV2b2s6cnV2b2s=\r\n";  // ruvok:ruvok

const char kPage[] = "<html><body>static page</body></html>\n";
const char kCss[] = "body { color: black; }\n";
const char kJs[] = "var menu = 1;\n";
const char kGif[] = "GIF89a-image";
const char kJpg[] = "JFIF-image";
const char kForm[] = "<html>form</html>\n";
const char kIndexAsp[] = "<html>index</html>\n";
const char kLogout[] = "<html>logged out</html>\n";

std::string Head(std::string_view status) {
  return "HTTP/1.0 " + std::string(status) + "\r\nServer: Tarsel-ASP-Server/1.0\r\nDate: " + kNow +
         "\r\n";
}

std::string Bodiless(std::string_view status) {
  return Head(status) + "\r\n";
}

std::string Unauthorized(std::string_view realm = "Wireless Access Point") {
  return Head("401 Unauthorized") + "WWW-Authenticate: Basic realm=\"" + std::string(realm) +
         "\"\r\n\r\n";
}

std::string Redirect(std::string_view location) {
  return Head("302 Redirection") + "Location: " + std::string(location) + "\r\n\r\n";
}

std::string FileAnswer(std::optional<std::string_view> type, std::string_view content,
                       bool head = false) {
  std::string a = Head("200 OK");
  if (type) a += "Content-type: " + std::string(*type) + "\r\n";
  a += "Content-length: " + std::to_string(content.size()) + "\r\n";
  a += "Last-Modified: " + std::string(kFileDate) + "\r\n\r\n";
  if (!head) a += content;
  return a;
}

// A page answer: the page's header lines, then the length of the body sent.
std::string PageAnswer(std::string_view status, std::string_view headers, std::string_view body) {
  return Head(status) + std::string(headers) + "Content-length: " + std::to_string(body.size()) +
         "\r\n\r\n" + std::string(body);
}

std::string Base64(std::string_view text) {
  std::string out(4 * ((text.size() + 2) / 3) + 1, '\0');
  const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                reinterpret_cast<const unsigned char*>(text.data()),
                                static_cast<int>(text.size()));
  out.resize(static_cast<size_t>(n));
  return out;
}

std::string Get(std::string_view url, std::string_view headers = kAuth) {
  return "GET " + std::string(url) + " HTTP/1.0\r\n" + std::string(headers) + "\r\n";
}

std::string Post(std::string_view url, std::string_view body, std::string_view headers = kAuth) {
  return "POST " + std::string(url) + " HTTP/1.0\r\n" + std::string(headers) +
         "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + std::string(body);
}

void WriteFile(const fs::path& file, std::string_view content) {
  fs::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary).write(content.data(), std::streamsize(content.size()));
}

std::string Pattern(size_t size) {
  std::string s(size, '\0');
  for (size_t i = 0; i < size; ++i) s[i] = static_cast<char>('a' + (i * 7 + i / 26) % 26);
  return s;
}

// The web root every test serves, with all times set to kFileTime.
void MakeWebRoot(const fs::path& root) {
  WriteFile(root / "index.html", "<html>home</html>\n");
  WriteFile(root / "page.htm", kPage);
  WriteFile(root / "style.css", kCss);
  WriteFile(root / "menu.js", kJs);
  WriteFile(root / "logo.gif", kGif);
  WriteFile(root / "x.JPG", kJpg);
  WriteFile(root / "index.asp", kIndexAsp);
  WriteFile(root / "logout.asp", kLogout);
  WriteFile(root / "form.asp", kForm);
  WriteFile(root / "tool.dll", "MZ-library");
  WriteFile(root / "run.exe", "MZ-program");
  WriteFile(root / "run.bat", "@echo off\r\n");
  WriteFile(root / ".hidden.htm", "hidden");
  WriteFile(root / "noext", "no extension");
  WriteFile(root / "100%.txt", "percent");
  WriteFile(root / "A.txt", "letter A");
  WriteFile(root / "big.bin", Pattern(200000));
  WriteFile(root / "docs" / "a b.txt", Pattern(3000));
  WriteFile(root / "docs" / "<b>&.txt", "ten bytes!");
  WriteFile(root / "docs" / ".secret", "hidden");
  WriteFile(root / "docs" / "sub" / "index.htm", "<html>sub</html>\n");
  WriteFile(root / "progs" / "default.exe", "MZ");
  WriteFile(root / "SvrAdmin" / "Blank.gif", kGif);
  fs::create_directories(root / "emptydir");
  WriteFile(root.parent_path() / "outside.txt", "outside the root");
  fs::create_symlink("../outside.txt", root / "link.txt");
  fs::create_symlink("page.htm", root / "inlink.htm");
  const auto t =
      std::chrono::file_clock::from_sys(std::chrono::sys_seconds(std::chrono::seconds(kFileTime)));
  for (const auto& item : fs::recursive_directory_iterator(root)) {
    if (!item.is_symlink()) fs::last_write_time(item.path(), t);
  }
}

using Host = ap::web::testing::ServerHost;

// A page handler that writes a scripted page and records what it was asked.
class ScriptedPage final : public PageHandler {
 public:
  std::string page;
  bool ok = true;
  std::vector<CRequest> requests;
  bool HandlePage(const CRequest& request, platform::ScratchFile& output) override {
    requests.push_back(request);
    if (!ok) return false;
    return output.Write(
        std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(page.data()), page.size()));
  }
};

// Claims two URLs no file stands behind: /made.png, generated with the scripted answer, and
// /claimed.asp, a form answered with a page; records what it was asked.
class ClaimingHandler final : public PageHandler {
 public:
  GeneratedAnswer answer;
  std::vector<CRequest> generated;
  std::vector<CRequest> pages;
  Claim Claims(std::string_view url) const override {
    if (url == "/made.png") return Claim::Generated;
    if (url == "/claimed.asp") return Claim::Form;
    return Claim::None;
  }
  GeneratedAnswer Generate(const CRequest& request) override {
    generated.push_back(request);
    return answer;
  }
  bool HandlePage(const CRequest& request, platform::ScratchFile& output) override {
    pages.push_back(request);
    const std::string page = "\r\nform " + request.args;
    return output.Write(
        std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(page.data()), page.size()));
  }
};

// Repeats every byte `factor` times and counts what it was given, so a byte scanned twice or
// dropped shows in the answer.
class RepeatingScanner final : public ChunkScanner {
 public:
  explicit RepeatingScanner(size_t factor) : factor_(factor) {}
  size_t scanned = 0;
  size_t scans = 0;
  void Scan(ScanState&, std::span<const uint8_t> in, std::vector<uint8_t>* out) override {
    scanned += in.size();
    ++scans;
    for (uint8_t b : in) out->insert(out->end(), factor_, b);
  }
  void Finish(ScanState&, std::vector<uint8_t>*) override {}

 private:
  size_t factor_;
};

// Records whether each scan was restricted, passing the text through.
class RestrictionRecorder final : public ChunkScanner {
 public:
  std::vector<bool> seen;
  void Scan(ScanState& state, std::span<const uint8_t> in, std::vector<uint8_t>* out) override {
    seen.push_back(state.restricted);
    out->insert(out->end(), in.begin(), in.end());
  }
  void Finish(ScanState&, std::vector<uint8_t>*) override {}
};

// An answer without its Date header line.
std::string WithoutDate(std::string answer) {
  const size_t at = answer.find("\r\nDate: ");
  if (at != std::string::npos) answer.erase(at, answer.find("\r\n", at + 2) - at);
  return answer;
}

// Writes a file of the web root with the root's file time.
void SetFileTime(const fs::path& file, std::string_view content) {
  WriteFile(file, content);
  fs::last_write_time(file, std::chrono::file_clock::from_sys(
                                std::chrono::sys_seconds(std::chrono::seconds(kFileTime))));
}

std::string Repeated(std::string_view s, size_t factor) {
  std::string out;
  for (char c : s) out.append(factor, c);
  return out;
}

class ServerTest : public ::testing::Test {
 protected:
  ServerTest() {
    setenv("TZ", "UTC", 1);
    tzset();
    root_ = machine_.Root() / "web";
    MakeWebRoot(root_);
    window_.SetHandler(&host_);
  }
  ~ServerTest() override {
    host_.server = nullptr;
    server_.reset();
  }

  ServerOptions Options() {
    ServerOptions o;
    o.root = root_;
    o.port = kPort;
    return o;
  }

  CHitDoc& StartServer(const ServerOptions& options) {
    server_ = std::make_unique<CHitDoc>(net_, window_);
    host_.server = server_.get();
    EXPECT_TRUE(server_->Start(options));
    return *server_;
  }
  CHitDoc& StartServer() { return StartServer(Options()); }

  // Runs the sockets and the host window (page hand-offs) until the client has its whole answer
  // or the server closed the connection. A hand-off's worker posts from its own thread, so this
  // waits (in real time, briefly) for its command when nothing else is due.
  void Settle(ClientId c) {
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    for (;;) {
      ASSERT_TRUE(net_.RunUntilIdle());
      if (window_.DeliverCommands() > 0) continue;
      if (net_.ClientSawEnd(c) || net_.ServerClosed(c)) return;
      if (std::chrono::steady_clock::now() > giveUp) {
        ADD_FAILURE() << "no answer came";
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }

  // The client ends its side; the server must close without a reset and leave nothing open.
  void Finish(ClientId c) {
    net_.ClientEnd(c);
    ASSERT_TRUE(net_.RunUntilIdle());
    EXPECT_TRUE(net_.ServerClosed(c));
    EXPECT_FALSE(net_.ServerReset(c));
    ExpectNothingOpen();
  }

  void ExpectNothingOpen() {
    EXPECT_EQ(net_.OpenSockets(), server_ && server_->Listening() ? 1u : 0u);
    if (server_) {
      EXPECT_EQ(server_->OpenConnections(), 0u);
    }
    EXPECT_FALSE(window_.TimerArmed(kWebTimer));
  }

  // One client, one request in one piece, the whole answer.
  std::string Exchange(std::string_view request, uint16_t port = kPort) {
    ClientId c = net_.ConnectToPort(port);
    EXPECT_TRUE(net_.ClientWrite(c, request));
    Settle(c);
    std::string answer = net_.ClientRead(c);
    Finish(c);
    return answer;
  }

  // The same request cut into two receives at `at`.
  std::string ExchangeSplit(std::string_view request, size_t at) {
    ClientId c = net_.ConnectToPort(kPort);
    EXPECT_TRUE(net_.ClientWrite(c, request.substr(0, at)));
    EXPECT_TRUE(net_.RunUntilIdle());
    EXPECT_TRUE(net_.ClientWrite(c, request.substr(at)));
    Settle(c);
    std::string answer = net_.ClientRead(c);
    Finish(c);
    return answer;
  }

  platform::testing::TempMachine machine_;
  platform::ScopedVirtualClock clock_;
  fs::path root_;
  FakeSocketSystem net_;
  Host host_;
  FakeWindowSystem window_;
  std::unique_ptr<CHitDoc> server_;
};

struct Case {
  const char* name;
  std::string request;
  std::string answer;
};

void RunCases(const std::vector<Case>& cases,
              const std::function<std::string(std::string_view)>& exchange) {
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(exchange(c.request), c.answer);
  }
}

// ---- Dispatch over the web root ----

TEST_F(ServerTest, AnswersRequestsExactly) {
  StartServer();
  const std::vector<Case> cases = {
      {"static file with credentials", Get("/page.htm"), FileAnswer("text/html", kPage)},
      {"static file without credentials", Get("/page.htm", ""), Unauthorized()},
      {"wrong password", Get("/page.htm", "Authorization: Basic cnV2b2s6d3Jvbmc=\r\n"),
       Unauthorized()},
      {"wrong user", Get("/page.htm", "Authorization: Basic b3RoZXI6cnV2b2s=\r\n"), Unauthorized()},
      {"lower-case scheme word", Get("/page.htm", "Authorization: basic cnV2b2s6cnV2b2s=\r\n"),
       Unauthorized()},
      {"empty password part", Get("/page.htm", "Authorization: Basic cnV2b2s6\r\n"),
       Unauthorized()},
      {"method in lower case", "get /page.htm HTTP/1.0\r\n" + std::string(kAuth) + "\r\n",
       FileAnswer("text/html", kPage)},
      {"request line without version", "GET /page.htm\r\n" + std::string(kAuth) + "\r\n",
       FileAnswer("text/html", kPage)},
      {"HEAD sends only the headers", "HEAD /page.htm HTTP/1.0\r\n" + std::string(kAuth) + "\r\n",
       FileAnswer("text/html", kPage, true)},
      {"style sheet without credentials", Get("/style.css", ""), FileAnswer("text/css", kCss)},
      {"upper-case JPG without credentials", Get("/x.JPG", ""), FileAnswer("image/jpeg", kJpg)},
      {"script without credentials", Get("/menu.js", ""),
       FileAnswer("application/x-javascript", kJs)},
      {"image without credentials", Get("/logo.gif", ""), FileAnswer("image/gif", kGif)},
      {"file without extension has no type", Get("/noext"),
       FileAnswer(std::nullopt, "no extension")},
      {"a library is a static file without a query", Get("/tool.dll"),
       FileAnswer(std::nullopt, "MZ-library")},
      {"symbolic link inside the root", Get("/inlink.htm"), FileAnswer("text/html", kPage)},
      {"root with index.html redirects", Get("/"), Redirect("http://127.0.0.1:8080/index.html")},
      {"subfolder with index.htm redirects", Get("/docs/sub"),
       Redirect("http://127.0.0.1:8080/docs/sub/index.htm")},
      {"program default document redirects with ?", Get("/progs/"),
       Redirect("http://127.0.0.1:8080/progs/default.exe?")},
      {"missing file", Get("/missing.htm"), Bodiless("404 Not Found")},
      {"hidden file", Get("/.hidden.htm"), Bodiless("403 Forbidden")},
      {"query string on a static file", Get("/page.htm?x=1"), Bodiless("400 Bad Request")},
      {"POST with Content-Length 0", Post("/form.asp", ""), Bodiless("501 Not Implemented")},
      {"GET with a body",
       "GET /page.htm HTTP/1.0\r\n" + std::string(kAuth) + "Content-Length: 3\r\n\r\nabc",
       Bodiless("501 Not Implemented")},
      {"other method", "PUT /page.htm HTTP/1.0\r\n" + std::string(kAuth) + "\r\n",
       Bodiless("501 Not Implemented")},
      {"percent escape of a letter", Get("/%41.txt"), FileAnswer("text/plain", "letter A")},
      {"percent escape of a slash", Get("/docs%2Fsub"),
       Redirect("http://127.0.0.1:8080/docs/sub/index.htm")},
      {"doubled percent sign", Get("/100%%.txt"), FileAnswer("text/plain", "percent")},
  };
  RunCases(cases, [&](std::string_view r) { return Exchange(r); });
}

TEST_F(ServerTest, PagesAreHandedOffAndAnsweredFromTheirFile) {
  StartServer();
  // The default page handler copies the target file; a file with no header block is all body.
  const std::vector<Case> cases = {
      {"asp page", Get("/form.asp"), PageAnswer("200 OK", "", kForm)},
      {"query string", Get("/form.asp?a=1&b=2"), PageAnswer("200 OK", "", kForm)},
      {"POST with a body", Post("/form.asp", "a=1"), PageAnswer("200 OK", "", kForm)},
      {"page with path info", Get("/form.asp/more/info"), PageAnswer("200 OK", "", kForm)},
      {"HEAD of a page", "HEAD /form.asp HTTP/1.0\r\n" + std::string(kAuth) + "\r\n",
       Head("200 OK") + "Content-length: " + std::to_string(std::string_view(kForm).size()) +
           "\r\n\r\n"},
      {"logout page without credentials", Get("/logout.asp", ""),
       PageAnswer("200 OK", "", kLogout)},
  };
  RunCases(cases, [&](std::string_view r) { return Exchange(r); });
}

// The faults mended in the server, each with the answer that shows it.
TEST_F(ServerTest, MendedFaults) {
  WriteFile(root_ / ".private" / "notes.txt", "hidden folder");
  WriteFile(root_ / ".private" / "look.css", kCss);
  fs::create_symlink("page.htm", root_ / "alias.css");
  StartServer();
  const std::vector<Case> cases = {
      // The exemption follows the resolved file, not the URL's last letters.
      {"path info after a style sheet needs credentials", Get("/style.css/x", ""), Unauthorized()},
      {"a missing image needs credentials", Get("/missing.gif", ""), Unauthorized()},
      {"a page named like an image needs credentials", Get("/logo.gif?x=1", ""), Unauthorized()},
      {"a folder ending in js needs credentials", Get("/docs/a.js/", ""), Unauthorized()},
      // Path info only for pages.
      {"path info on a static file", Get("/page.htm/extra"), Bodiless("404 Not Found")},
      {"path info on a library", Get("/tool.dll/extra"), Bodiless("404 Not Found")},
      // Page targets with no meaning here.
      {"library as a page", Get("/tool.dll?x=1"), Bodiless("404 Not Found")},
      {"program as a page", Get("/run.exe?x=1"), Bodiless("404 Not Found")},
      {"batch file as a page", Get("/run.bat?x"), Bodiless("404 Not Found")},
      {"missing library tail", Get("/nothing/x.dll"), Bodiless("404 Not Found")},
      // Traversal.
      {"climbing out of the root", Get("/../outside.txt"), Bodiless("400 Bad Request")},
      {"climbing with backslashes", Get("/..\\outside.txt"), Bodiless("400 Bad Request")},
      {"climbing through a subfolder", Get("/docs/../../outside.txt"), Bodiless("400 Bad Request")},
      {"climbing percent-encoded", Get("/%2e%2e/outside.txt"), Bodiless("400 Bad Request")},
      {"climbing and coming back", Get("/docs/..\\page.htm"), FileAnswer("text/html", kPage)},
      {"symbolic link out of the root", Get("/link.txt"), Bodiless("400 Bad Request")},
      // Hidden items: the folders on the way count too.
      {"a file in a hidden folder", Get("/.private/notes.txt"), Bodiless("403 Forbidden")},
      {"a style sheet in a hidden folder", Get("/.private/look.css", ""),
       Bodiless("403 Forbidden")},
      // A link named like a style sheet is judged by the file it leads to.
      {"a link to a page named like a style sheet needs credentials", Get("/alias.css", ""),
       Unauthorized()},
      {"a link named like a style sheet with credentials", Get("/alias.css"),
       FileAnswer("text/css", kPage)},
      {"climbing without credentials", Get("/../outside.txt", ""), Unauthorized()},
      // Location: the client's Host when it is a plain host[:port], else the listen address.
      {"Host header", Get("/", std::string(kAuth) + "Host: localhost:8080\r\n"),
       Redirect("http://localhost:8080/index.html")},
      {"IPv6 Host header", Get("/", std::string(kAuth) + "Host: [::1]:8080\r\n"),
       Redirect("http://[::1]:8080/index.html")},
      {"Host header with a path", Get("/", std::string(kAuth) + "Host: evil.example/x\r\n"),
       Redirect("http://127.0.0.1:8080/index.html")},
      {"Host header with a user", Get("/", std::string(kAuth) + "Host: a@evil.example\r\n"),
       Redirect("http://127.0.0.1:8080/index.html")},
      {"Host header too long",
       Get("/", std::string(kAuth) + "Host: " + std::string(300, 'h') + "\r\n"),
       Redirect("http://127.0.0.1:8080/index.html")},
      {"empty Host header", Get("/", std::string(kAuth) + "Host:\r\n"),
       Redirect("http://127.0.0.1:8080/index.html")},
  };
  RunCases(cases, [&](std::string_view r) { return Exchange(r); });
}

TEST_F(ServerTest, BadRequestsAreAnswered400AndClosed) {
  StartServer();
  const std::string bad = Bodiless("400 Bad Request");
  std::string manyHeaders = "GET /page.htm HTTP/1.0\r\n";
  for (int i = 0; i < 80; ++i) manyHeaders += "X-H" + std::to_string(i) + ": v\r\n";
  manyHeaders += "\r\n";
  std::string bigHeaders = "GET /page.htm HTTP/1.0\r\n";
  for (int i = 0; i < 20; ++i) bigHeaders += "X-Pad: " + std::string(1000, 'p') + "\r\n";
  bigHeaders += "\r\n";
  const std::vector<Case> cases = {
      {"request line over the cap", "GET /" + std::string(5000, 'a') + " HTTP/1.0\r\n\r\n", bad},
      {"header line over the cap",
       "GET / HTTP/1.0\r\nX-Long: " + std::string(5000, 'b') + "\r\n\r\n", bad},
      {"too many headers", manyHeaders, bad},
      {"too many header bytes", bigHeaders, bad},
      {"negative Content-Length", "POST /form.asp HTTP/1.0\r\nContent-Length: -1\r\n\r\n", bad},
      {"non-numeric Content-Length", "POST /form.asp HTTP/1.0\r\nContent-Length: 1x\r\n\r\nab",
       bad},
      {"overflowing Content-Length",
       "POST /form.asp HTTP/1.0\r\nContent-Length: 99999999999999999999\r\n\r\n", bad},
      {"body over the cap",
       "POST /form.asp HTTP/1.0\r\nContent-Length: 20000\r\n\r\n" + std::string(20000, 'x'), bad},
      {"NUL in the URL", "GET /page%00.htm HTTP/1.0\r\n\r\n", bad},
      {"control byte in the URL", "GET /page%0a.htm HTTP/1.0\r\n\r\n", bad},
  };
  RunCases(cases, [&](std::string_view r) { return Exchange(r); });
}

TEST_F(ServerTest, RequestsSplitAtEveryOffsetGetTheSameAnswer) {
  StartServer();
  const std::vector<std::string> requests = {
      Get("/page.htm", std::string(kAuth) + "Host: localhost:8080\r\nReferer: http://x/\r\n"),
      Post("/form.asp", "name=value&x=1"),
      "GET /docs/sub\r\n" + std::string(kAuth) + "\r\n",
  };
  for (const std::string& request : requests) {
    const std::string whole = Exchange(request);
    ASSERT_TRUE(whole.starts_with("HTTP/1.0 ")) << whole;
    for (size_t at = 1; at < request.size(); ++at) {
      SCOPED_TRACE(request.substr(0, at));
      ASSERT_EQ(ExchangeSplit(request, at), whole);
    }
    // And one byte per receive.
    ClientId c = net_.ConnectToPort(kPort);
    for (char ch : request) {
      ASSERT_TRUE(net_.ClientWrite(c, std::string_view(&ch, 1)));
      ASSERT_TRUE(net_.RunUntilIdle());
    }
    Settle(c);
    EXPECT_EQ(net_.ClientRead(c), whole);
    Finish(c);
  }
}

// ---- Folder listings ----

std::string Icon(std::string_view name) {
  return "<img src=\"/SvrAdmin/" + std::string(name) +
         "\" align=bottom alt=\"     \" border=0 width=16 height=16>";
}

const char kListingEnd[] =
    "<hr><em>Do your part to beautify the web! Turn <strong>off</strong> link "
    "underlining!</em>\n\r\n";

TEST_F(ServerTest, ListsAFolderWithEscapedNamesAndEncodedLinks) {
  StartServer();
  const std::string d = std::string(" ") + kListingDate + "  ";
  const std::string expected =
      Head("200 OK") + "\r\n" + "<html><h1>http://127.0.0.1:8080/docs</h1><p>\n" +
      "<pre> Last Modified       Size " + Icon("Blank.gif") + "Name\n<hr>\n" + d +
      "    &lt; 1K <a href=\"/docs/%3Cb%3E%26.txt\">" + Icon("File.gif") +
      "&lt;b&gt;&amp;.txt</a>\n" + d + "      2K <a href=\"/docs/a%20b.txt\">" + Icon("File.gif") +
      "a b.txt</a>\n" + d + "  Folder <a href=\"/docs/sub\">" + Icon("Folder.gif") + "sub</a>\n" +
      "</pre>\n" + "<hr><h3><a href=\".\">" + Icon("Prev.gif") + " Parent Folder</a></h3>\n" +
      kListingEnd;
  EXPECT_EQ(Exchange(Get("/docs")), expected);

  const std::string empty =
      Head("200 OK") + "\r\n" + "<html><h1>http://127.0.0.1:8080/emptydir/</h1><p>\n" +
      "<pre> Last Modified       Size " + Icon("Blank.gif") +
      "Name\n<hr>\n<strong>empty</strong>\n</pre>\n" + "<hr><h3><a href=\".\">" + Icon("Prev.gif") +
      " Parent Folder</a></h3>\n" + kListingEnd;
  EXPECT_EQ(Exchange(Get("/emptydir/")), empty);
  // HEAD: the header block alone.
  EXPECT_EQ(Exchange("HEAD /docs HTTP/1.0\r\n" + std::string(kAuth) + "\r\n"),
            Head("200 OK") + "\r\n");
  // A hidden folder is never listed.
  fs::create_directories(root_ / ".git");
  EXPECT_EQ(Exchange(Get("/.git")), Bodiless("403 Forbidden"));
}

TEST_F(ServerTest, ListsTheRootWithItsIntroductionAndNoIconsWithoutSvrAdmin) {
  ServerOptions o = Options();
  o.root = root_ / "docs";  // no default document, no SvrAdmin folder
  StartServer(o);
  const std::string d = std::string(" ") + kListingDate + "  ";
  const std::string expected =
      Head("200 OK") + "\r\n" + "<html><h1>http://localhost/</h1><p>\n" +
      "The URL specified is a folder that does not contain a default document or application. "
      "The following is a listing of what documents and subfolders it does have; please select "
      "one:<p>\n" +
      "<pre> Last Modified       Size Name\n<hr>\n" + d +
      "    &lt; 1K <a href=\"/%3Cb%3E%26.txt\">&lt;b&gt;&amp;.txt</a>\n" + d +
      "      2K <a href=\"/a%20b.txt\">a b.txt</a>\n" + d +
      "  Folder <a href=\"/sub\">sub</a>\n</pre>\n" + kListingEnd;
  EXPECT_EQ(Exchange(Get("/", std::string(kAuth) + "Host: localhost\r\n")), expected);
}

TEST_F(ServerTest, FoldersAreForbiddenWhenListingIsOff) {
  ServerOptions o = Options();
  o.allowListing = false;
  StartServer(o);
  EXPECT_EQ(Exchange(Get("/docs")), Bodiless("403 Forbidden"));
  EXPECT_EQ(Exchange(Get("/docs/sub")), Redirect("http://127.0.0.1:8080/docs/sub/index.htm"));
}

TEST_F(ServerTest, RedirectionOnPort80HasNoPort) {
  ServerOptions o = Options();
  o.port = 80;
  StartServer(o);
  EXPECT_EQ(Exchange(Get("/"), 80), Redirect("http://127.0.0.1/index.html"));
}

// ---- Authentication ----

TEST_F(ServerTest, LogoutMakesTheNextHomePageAskForCredentialsEvenAfterAssets) {
  StartServer();
  EXPECT_EQ(Exchange(Get("/logout.asp", "")), PageAnswer("200 OK", "", kLogout));
  // What the logout page pulls in, and the icon a browser fetches by itself, do not count.
  EXPECT_EQ(Exchange(Get("/style.css", "")), FileAnswer("text/css", kCss));
  EXPECT_EQ(Exchange(Get("/logo.gif", "")), FileAnswer("image/gif", kGif));
  EXPECT_EQ(Exchange(Get("/favicon.ico")), Bodiless("404 Not Found"));
  EXPECT_EQ(Exchange(Get("/index.asp")), Unauthorized());
  EXPECT_EQ(Exchange(Get("/index.asp")), PageAnswer("200 OK", "", kIndexAsp));

  // The gateway's logout page, and another page in between ends the rule.
  server_->SetGatewayMode(true);
  EXPECT_EQ(Exchange(Get("/logoutG.asp", "")), Bodiless("404 Not Found"));
  EXPECT_EQ(Exchange(Get("/INDEX.ASP")), Unauthorized("Wireless Gateway"));
  EXPECT_EQ(Exchange(Get("/logout.asp", "")), PageAnswer("200 OK", "", kLogout));
  EXPECT_EQ(Exchange(Get("/page.htm")), FileAnswer("text/html", kPage));
  EXPECT_EQ(Exchange(Get("/index.asp")), PageAnswer("200 OK", "", kIndexAsp));
}

TEST_F(ServerTest, TheCredentialIsTheRequestsOwn) {
  StartServer();
  // A's credential has arrived but its request is not whole; B sends none.
  ClientId a = net_.ConnectToPort(kPort);
  ASSERT_TRUE(net_.ClientWrite(a, "GET /page.htm HTTP/1.0\r\n" + std::string(kAuth)));
  ASSERT_TRUE(net_.RunUntilIdle());
  ClientId b = net_.ConnectToPort(kPort);
  ASSERT_TRUE(net_.ClientWrite(b, Get("/page.htm", "")));
  Settle(b);
  EXPECT_EQ(net_.ClientRead(b), Unauthorized());
  ASSERT_TRUE(net_.ClientWrite(a, "\r\n"));
  Settle(a);
  EXPECT_EQ(net_.ClientRead(a), FileAnswer("text/html", kPage));
  net_.ClientEnd(a);
  Finish(b);
}

TEST_F(ServerTest, ThePasswordFollowsTheProfile) {
  StartServer();
  ap::ReplaceAdminPassword("s3cret");
  EXPECT_EQ(Exchange(Get("/page.htm")), Unauthorized());
  EXPECT_EQ(Exchange(Get("/page.htm", "Authorization: Basic cnV2b2s6czNjcmV0\r\n")),
            FileAnswer("text/html", kPage));
  // The decoded credential may hold 500 bytes, no more, even when it names the password.
  for (size_t length : {494u, 495u}) {
    const std::string password(length, 'p');
    ap::ReplaceAdminPassword(password);
    const std::string credential = Base64("ruvok:" + password);
    EXPECT_EQ(Exchange(Get("/page.htm", "Authorization: Basic " + credential + "\r\n")),
              length == 494 ? FileAnswer("text/html", kPage) : Unauthorized());
  }
  // An empty password lets every request through.
  ap::ReplaceAdminPassword("");
  EXPECT_EQ(Exchange(Get("/page.htm", "")), FileAnswer("text/html", kPage));
  EXPECT_EQ(Exchange(Get("/page.htm", "Authorization: basic garbage\r\n")),
            FileAnswer("text/html", kPage));
  // The server leaves as the sink when it goes.
  server_.reset();
  host_.server = nullptr;
  ap::ReplaceAdminPassword("after");
}

TEST_F(ServerTest, GatewayModeNamesItsRealm) {
  StartServer();
  server_->SetGatewayMode(true);
  EXPECT_TRUE(server_->GatewayMode());
  EXPECT_EQ(Exchange(Get("/page.htm", "")), Unauthorized("Wireless Gateway"));
  server_->SetGatewayMode(false);
  EXPECT_EQ(Exchange(Get("/page.htm", "")), Unauthorized("Wireless Access Point"));
}

// ---- Page hand-off ----

TEST_F(ServerTest, PageHandOffGoesThroughThePostedCommand) {
  StartServer();
  ScriptedPage page;
  page.page = "X-Test: 1\r\nContent-type: text/html\r\n\r\n<p>body</p>";
  server_->SetPageHandler(&page);
  ClientId c = net_.ConnectToPort(kPort);
  ASSERT_TRUE(net_.ClientWrite(c, Post("/form.asp?a=1", "field=2")));
  ASSERT_TRUE(net_.RunUntilIdle());
  // Nothing is answered until the worker's command reaches the window.
  EXPECT_EQ(net_.ClientRead(c), "");
  EXPECT_EQ(net_.Selected(net_.ServerSocket(c)), 0u);
  const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (window_.PostedCommands().empty() && std::chrono::steady_clock::now() < giveUp)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  const std::vector<platform::WindowCommand> posted = window_.PostedCommands();
  ASSERT_EQ(posted.size(), 1u);
  EXPECT_EQ(posted[0].id, kPageHandOffCommand);
  EXPECT_EQ(window_.DeliverCommands(), 1u);
  ASSERT_EQ(page.requests.size(), 1u);
  EXPECT_EQ(page.requests[0].url, "/form.asp");
  EXPECT_EQ(page.requests[0].args, "a=1");
  EXPECT_EQ(page.requests[0].body, "field=2");
  EXPECT_TRUE(page.requests[0].page);
  EXPECT_EQ(page.requests[0].localPath.filename(), "form.asp");
  EXPECT_EQ(page.requests[0].peerAddress, "127.0.0.1");
  // The credential is not kept in the request the page handler sees.
  EXPECT_EQ(page.requests[0].credential, "");
  EXPECT_EQ(page.requests[0].headers.at("authorization"), "");
  Settle(c);
  EXPECT_EQ(net_.ClientRead(c),
            PageAnswer("200 OK", "X-Test: 1\r\nContent-type: text/html\r\n", "<p>body</p>"));
  Finish(c);
  // A command for a hand-off that is over changes nothing.
  server_->OnPageCommand(posted[0].param);
  ExpectNothingOpen();
  server_->SetPageHandler(nullptr);
}

TEST_F(ServerTest, PageHeaderBlocks) {
  StartServer();
  ScriptedPage page;
  server_->SetPageHandler(&page);
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"Status: 404 Not Found\r\nX-A: 1\r\n\r\nbody",
       PageAnswer("404 Not Found", "X-A: 1\r\n", "body")},
      {"status :  201 Created  \n\nbody", PageAnswer("201 Created", "", "body")},
      {"Location: /index.asp\r\n\r\n",
       PageAnswer("302 Redirection", "Location: /index.asp\r\n", "")},
      {"Status: 401 Unauthorized\r\n\r\n",
       PageAnswer("401 Unauthorized", "WWW-Authenticate: Basic realm=\"Wireless Access Point\"\r\n",
                  "")},
      // Carriage returns inside lines are dropped.
      {"X-B: a\rb\r\n\r\nrest", PageAnswer("200 OK", "X-B: ab\r\n", "rest")},
      // The block ends at the first line that is not "name: value": it starts the body.
      {"<html>\nStatus: 500 no\n\nx", PageAnswer("200 OK", "", "<html>\nStatus: 500 no\n\nx")},
      {"X-C: 1\nnot a header\n\nx", PageAnswer("200 OK", "X-C: 1\r\n", "not a header\n\nx")},
      {"Bad Name: 1\n\nx", PageAnswer("200 OK", "", "Bad Name: 1\n\nx")},
      // No empty line: the body is empty.
      {"X-D: 1\r\nX-E: 2", PageAnswer("200 OK", "X-D: 1\r\nX-E: 2\r\n", "")},
      {"", PageAnswer("200 OK", "", "")},
      // The page's own length is replaced by the length sent.
      {"Content-Length: 99\r\nX-G: 1\r\n\r\nabc", PageAnswer("200 OK", "X-G: 1\r\n", "abc")},
  };
  for (const auto& [written, answer] : cases) {
    SCOPED_TRACE(written);
    page.page = written;
    EXPECT_EQ(Exchange(Get("/form.asp")), answer);
  }
  // A long page: the part behind the header block comes whole.
  page.page = "X-F: 1\r\n\r\n" + Pattern(100000);
  EXPECT_EQ(Exchange(Get("/form.asp")), PageAnswer("200 OK", "X-F: 1\r\n", Pattern(100000)));
  page.page = Pattern(40000);  // no header block at all, longer than the block's cap
  EXPECT_EQ(Exchange(Get("/form.asp")), PageAnswer("200 OK", "", Pattern(40000)));
  page.page = Pattern(kMaxExpandedText + 1);  // more than a page may be
  EXPECT_EQ(Exchange(Get("/form.asp")), Bodiless("500 Internal Server Error"));
  server_->SetPageHandler(nullptr);
}

TEST_F(ServerTest, AFailedPageOrHandOffAnswers500) {
  StartServer();
  ScriptedPage page;
  page.ok = false;
  server_->SetPageHandler(&page);
  EXPECT_EQ(Exchange(Get("/form.asp")), Bodiless("500 Internal Server Error"));
  server_->SetPageHandler(nullptr);

  // The page's output file cannot be made: the temporary folder is not a folder.
  const fs::path temp = platform::TempDirectory();
  fs::remove_all(temp);
  WriteFile(temp, "not a folder");
  EXPECT_EQ(Exchange(Get("/form.asp")), Bodiless("500 Internal Server Error"));
  EXPECT_TRUE(window_.PostedCommands().empty());
  fs::remove(temp);
  fs::create_directories(temp);
}

// A generated resource goes through the hand-off and out with its own type, byte for byte:
// never scanned, never cached, never read from a file of the same name; GET and HEAD only.
TEST_F(ServerTest, GeneratedResourcesAreAnsweredByTheHandler) {
  SetFileTime(root_ / "made.png", "a file that is never sent");
  StartServer();
  RepeatingScanner scanner(2);
  server_->SetScanner(&scanner);
  ClaimingHandler handler;
  server_->SetPageHandler(&handler);
  // Bytes a scanner would take for a tag, a NUL and bytes above 127.
  const std::string bytes("\x89PNG\r\n\x1a\n<%SSID%>\0\xff", 18);
  handler.answer = {200, "image/png", std::vector<uint8_t>(bytes.begin(), bytes.end())};
  const std::string headers =
      "Content-type: image/png\r\nContent-length: 18\r\n"
      "Cache-Control: no-store\r\n";
  const std::vector<Case> cases = {
      {"GET", Get("/made.png"), Head("200 OK") + headers + "\r\n" + bytes},
      {"a query string changes nothing", Get("/made.png?t=1"),
       Head("200 OK") + headers + "\r\n" + bytes},
      {"HEAD sends the headers", "HEAD /made.png HTTP/1.0\r\n" + std::string(kAuth) + "\r\n",
       Head("200 OK") + headers + "\r\n"},
      {"the password is needed", Get("/made.png", ""), Unauthorized()},
      {"POST is not for it", Post("/made.png", "a=1"), Bodiless("501 Not Implemented")},
      {"the claim is exact", Get("/MADE.png"), Bodiless("404 Not Found")},
  };
  RunCases(cases, [&](std::string_view r) { return Exchange(r); });
  ASSERT_EQ(handler.generated.size(), 3u);
  EXPECT_EQ(handler.generated[1].args, "t=1");
  EXPECT_TRUE(handler.pages.empty());
  EXPECT_EQ(scanner.scans, 0u);

  // Not available now: the status alone.
  handler.answer = {503, {}, {}};
  EXPECT_EQ(Exchange(Get("/made.png")), Bodiless("503 Service Unavailable"));
  server_->SetPageHandler(nullptr);
  server_->SetScanner(nullptr);
  // Without the handler's claim the file is what the URL names.
  EXPECT_EQ(Exchange(Get("/made.png")), FileAnswer("image/png", "a file that is never sent"));
}

// A claimed form URL is a page at its own place in the root, though no file is there.
TEST_F(ServerTest, ClaimedFormUrlsAreHandedOffWithoutAFile) {
  StartServer();
  ClaimingHandler handler;
  server_->SetPageHandler(&handler);
  const std::vector<Case> cases = {
      {"GET with a query string", Get("/claimed.asp?mac=1"),
       PageAnswer("200 OK", "", "form mac=1")},
      {"POST with a body", Post("/claimed.asp", "mac=2"), PageAnswer("200 OK", "", "form ")},
      {"the password is needed", Get("/claimed.asp?mac=3", ""), Unauthorized()},
      {"another missing page is not found", Get("/other.asp"), Bodiless("404 Not Found")},
  };
  RunCases(cases, [&](std::string_view r) { return Exchange(r); });
  ASSERT_EQ(handler.pages.size(), 2u);
  for (const CRequest& r : handler.pages) {
    EXPECT_TRUE(r.page);
    EXPECT_FALSE(r.generated);
    EXPECT_EQ(r.localPath, fs::weakly_canonical(root_) / "claimed.asp");
  }
  EXPECT_EQ(handler.pages[1].body, "mac=2");
  EXPECT_TRUE(handler.generated.empty());
  server_->SetPageHandler(nullptr);
}

TEST_F(ServerTest, DestroyingTheServerDuringAHandOffWaitsForTheWorker) {
  StartServer();
  ClientId c = net_.ConnectToPort(kPort);
  ASSERT_TRUE(net_.ClientWrite(c, Get("/form.asp")));
  ASSERT_TRUE(net_.RunUntilIdle());
  host_.server = nullptr;
  server_.reset();
  EXPECT_EQ(net_.OpenSockets(), 0u);
  EXPECT_TRUE(net_.ServerClosed(c));
  window_.DeliverCommands();  // a late command reaches nobody
}

// ---- Sending ----

TEST_F(ServerTest, PartialSendsKeepTheirUnsentRemainder) {
  StartServer();
  RepeatingScanner scanner(2);
  server_->SetScanner(&scanner);
  SetFileTime(root_ / "big.txt", Pattern(200000));
  // A text expanded whole and a binary file sent as it is, both through sends cut short.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"/big.txt", FileAnswer("text/plain", Repeated(Pattern(200000), 2))},
      {"/big.bin", FileAnswer(std::nullopt, Pattern(200000))},
  };
  for (const auto& [url, want] : cases) {
    SCOPED_TRACE(url);
    ClientId c = net_.ConnectToPort(kPort);
    net_.LimitSend(c, 777);
    ASSERT_TRUE(net_.ClientWrite(c, Get(url)));
    std::string got;
    for (int round = 0; round < 2000 && !net_.ClientSawEnd(c); ++round) {
      ASSERT_TRUE(net_.RunUntilIdle());
      got += net_.ClientRead(c);
      net_.LimitSend(c, 777 + static_cast<size_t>(round * 131) % 4000);
    }
    got += net_.ClientRead(c);
    EXPECT_TRUE(got == want) << got.size() << " bytes";
    Finish(c);
  }
  // The binary file was never scanned; the text once, whole.
  EXPECT_EQ(scanner.scanned, 200000u);
  EXPECT_EQ(scanner.scans, 1u);
  server_->SetScanner(nullptr);
}

TEST_F(ServerTest, TextAnswersAreExpandedWholeWithTheirRealLength) {
  StartServer();
  RepeatingScanner scanner(100);  // the expansion is far larger than the file
  server_->SetScanner(&scanner);
  const std::string text = Pattern(3000);
  EXPECT_TRUE(Exchange(Get("/docs/a%20b.txt")) == FileAnswer("text/plain", Repeated(text, 100)));
  // HEAD announces the same length without the body.
  EXPECT_EQ(Exchange("HEAD /docs/a%20b.txt HTTP/1.0\r\n" + std::string(kAuth) + "\r\n"),
            FileAnswer("text/plain", Repeated(text, 100), true));
  // Images are sent byte for byte; pages are expanded whole behind their header block.
  EXPECT_EQ(Exchange(Get("/logo.gif")), FileAnswer("image/gif", kGif));
  RepeatingScanner doubling(2);
  server_->SetScanner(&doubling);
  ScriptedPage page;
  page.page = "X-A: 1\r\n\r\nab";
  server_->SetPageHandler(&page);
  EXPECT_EQ(Exchange(Get("/form.asp")), PageAnswer("200 OK", "XX--AA::  11\r\n", "aabb"));
  server_->SetPageHandler(nullptr);
  server_->SetScanner(nullptr);
}

TEST_F(ServerTest, AnswersWithoutThePasswordAreScannedRestricted) {
  StartServer();
  RestrictionRecorder scanner;
  server_->SetScanner(&scanner);
  const std::vector<std::pair<std::string, bool>> cases = {
      {Get("/style.css", ""), true},   // an asset without credentials
      {Get("/style.css"), false},      // the same with them
      {Get("/logout.asp", ""), true},  // a logout page without credentials
      {Get("/page.htm"), false},
  };
  for (const auto& [request, restricted] : cases) {
    SCOPED_TRACE(request);
    scanner.seen.clear();
    Exchange(request);
    ASSERT_FALSE(scanner.seen.empty());
    for (bool r : scanner.seen) EXPECT_EQ(r, restricted);
  }
  server_->SetScanner(nullptr);
}

TEST_F(ServerTest, WouldBlockWaitsForRoomAndLosesNothing) {
  StartServer();
  ClientId c = net_.ConnectToPort(kPort);
  net_.LimitSend(c, 0);
  ASSERT_TRUE(net_.ClientWrite(c, Get("/big.bin")));
  ASSERT_TRUE(net_.RunUntilIdle());
  EXPECT_EQ(net_.ClientRead(c), "");
  EXPECT_FALSE(net_.ClientSawEnd(c));
  net_.UnlimitSend(c);
  Settle(c);
  EXPECT_EQ(net_.ClientRead(c), FileAnswer(std::nullopt, Pattern(200000)));
  Finish(c);
}

// A client that takes everything at once still gets a file far larger than one Write event's
// share: the rest goes out on the events that follow.
TEST_F(ServerTest, AnswersLargerThanOneTurnsShareGoOutWhole) {
  const std::string content = Pattern(4 * kSendBudget + 12345);
  WriteFile(root_ / "huge.bin", content);
  fs::last_write_time(
      root_ / "huge.bin",
      std::chrono::file_clock::from_sys(std::chrono::sys_seconds(std::chrono::seconds(kFileTime))));
  StartServer();
  ClientId c = net_.ConnectToPort(kPort);
  ASSERT_TRUE(net_.ClientWrite(c, Get("/huge.bin")));
  Settle(c);
  EXPECT_TRUE(net_.ClientRead(c) == FileAnswer(std::nullopt, content));
  Finish(c);
}

TEST_F(ServerTest, AFailedSendEndsTheConnection) {
  StartServer();
  ClientId c = net_.ConnectToPort(kPort);
  net_.FailNextSend(c);
  ASSERT_TRUE(net_.ClientWrite(c, Get("/page.htm")));
  ASSERT_TRUE(net_.RunUntilIdle());
  EXPECT_TRUE(net_.ServerClosed(c));
  EXPECT_EQ(net_.ClientRead(c), "");
  ExpectNothingOpen();
}

// ---- Closing ----

TEST_F(ServerTest, UnreadInputIsDrainedSoTheAnswerIsNotReset) {
  StartServer();
  // Bytes behind the request, and a request line far over its cap: the answer goes out, sending
  // is shut down and the rest is read before the close.
  for (const std::string& request : {Get("/page.htm") + std::string(3000, 'x'),
                                     "GET /" + std::string(20000, 'a') + " HTTP/1.0\r\n\r\n"}) {
    ClientId c = net_.ConnectToPort(kPort);
    ASSERT_TRUE(net_.ClientWrite(c, request));
    ASSERT_TRUE(net_.RunUntilIdle());
    EXPECT_TRUE(net_.ClientSawEnd(c));
    EXPECT_FALSE(net_.ServerClosed(c));
    EXPECT_TRUE(net_.ClientRead(c).starts_with("HTTP/1.0 "));
    Finish(c);
  }
  // A client that never ends its side is closed after the drain time.
  ClientId c = net_.ConnectToPort(kPort);
  ASSERT_TRUE(net_.ClientWrite(c, Get("/page.htm")));
  ASSERT_TRUE(net_.RunUntilIdle());
  ASSERT_TRUE(net_.ClientSawEnd(c));
  clock_->Advance(Options().drainMs - 1);
  ASSERT_TRUE(window_.FireTimer(kWebTimer));
  EXPECT_FALSE(net_.ServerClosed(c));
  clock_->Advance(1);
  ASSERT_TRUE(window_.FireTimer(kWebTimer));
  EXPECT_TRUE(net_.ServerClosed(c));
  EXPECT_EQ(net_.ClientRead(c), FileAnswer("text/html", kPage));
  ExpectNothingOpen();
}

TEST_F(ServerTest, EndOrFailureBeforeTheRequestClosesWithoutAnswer) {
  StartServer();
  {
    ClientId c = net_.ConnectToPort(kPort);
    ASSERT_TRUE(net_.ClientWrite(c, "GET /page.htm HTTP/1.0\r\n"));
    net_.ClientEnd(c);
    ASSERT_TRUE(net_.RunUntilIdle());
    EXPECT_TRUE(net_.ServerClosed(c));
    EXPECT_EQ(net_.ClientRead(c), "");
  }
  {
    ClientId c = net_.ConnectToPort(kPort);
    ASSERT_TRUE(net_.ClientWrite(c, "GET /page.htm HTTP/1.0\r\n"));
    net_.FailNextReceive(c);
    ASSERT_TRUE(net_.RunUntilIdle());
    EXPECT_TRUE(net_.ServerClosed(c));
  }
  {
    ClientId c = net_.ConnectToPort(kPort);
    ASSERT_TRUE(net_.ClientWrite(c, "GET /page.htm"));
    ASSERT_TRUE(net_.RunUntilIdle());
    net_.ClientReset(c);
    ASSERT_TRUE(net_.RunUntilIdle());
    EXPECT_TRUE(net_.ServerClosed(c));
  }
  ExpectNothingOpen();
}

TEST_F(ServerTest, SlowClientsMeetTheRequestAndSendDeadlines) {
  StartServer();
  const ServerOptions o = Options();
  // A request that never completes.
  ClientId slow = net_.ConnectToPort(kPort);
  ASSERT_TRUE(net_.ClientWrite(slow, "GET /page.htm HTTP/1.0\r\nX-A: 1\r\n"));
  ASSERT_TRUE(net_.RunUntilIdle());
  EXPECT_TRUE(window_.TimerArmed(kWebTimer));
  clock_->Advance(o.requestDeadlineMs - 1);
  ASSERT_TRUE(net_.ClientWrite(slow, "X-B: 2\r\n"));  // bytes arriving do not extend it
  ASSERT_TRUE(net_.RunUntilIdle());
  ASSERT_TRUE(window_.FireTimer(kWebTimer));
  EXPECT_FALSE(net_.ServerClosed(slow));
  clock_->Advance(1);
  ASSERT_TRUE(window_.FireTimer(kWebTimer));
  EXPECT_TRUE(net_.ServerClosed(slow));
  EXPECT_EQ(net_.ClientRead(slow), "");
  ExpectNothingOpen();

  // An answer the client never takes.
  ClientId stuck = net_.ConnectToPort(kPort);
  net_.LimitSend(stuck, 100);
  ASSERT_TRUE(net_.ClientWrite(stuck, Get("/big.bin")));
  ASSERT_TRUE(net_.RunUntilIdle());
  clock_->Advance(o.sendDeadlineMs - 1);
  ASSERT_TRUE(window_.FireTimer(kWebTimer));
  EXPECT_FALSE(net_.ServerClosed(stuck));
  clock_->Advance(1);
  ASSERT_TRUE(window_.FireTimer(kWebTimer));
  EXPECT_TRUE(net_.ServerClosed(stuck));
  EXPECT_EQ(net_.ClientRead(stuck).size(), 100u);
  ExpectNothingOpen();
}

TEST_F(ServerTest, ClientsWaitInTheBacklogWhileEveryPlaceIsBeingAnswered) {
  ServerOptions o = Options();
  o.maxConnections = 2;
  StartServer(o);
  const platform::SocketId listener = net_.ListenerOnPort(kPort);
  // Two answers taken slowly hold both places: they are never dropped for a new client.
  std::vector<ClientId> downloads;
  for (int i = 0; i < 2; ++i) {
    downloads.push_back(net_.ConnectToPort(kPort));
    net_.LimitSend(downloads.back(), 100);
    ASSERT_TRUE(net_.ClientWrite(downloads.back(), Get("/big.bin")));
  }
  ASSERT_TRUE(net_.RunUntilIdle());
  ClientId waiting = net_.ConnectToPort(kPort);
  ASSERT_TRUE(net_.ClientWrite(waiting, Get("/page.htm")));
  ASSERT_TRUE(net_.RunUntilIdle());
  EXPECT_EQ(server_->OpenConnections(), 2u);
  EXPECT_EQ(net_.WaitingClients(listener), 1u);
  EXPECT_EQ(net_.Selected(listener), 0u);
  for (ClientId c : downloads) EXPECT_FALSE(net_.ServerClosed(c));

  // One download ends: the waiting client is taken and answered.
  net_.UnlimitSend(downloads[0]);
  Settle(downloads[0]);
  EXPECT_EQ(net_.ClientReceivedAll(downloads[0]), FileAnswer(std::nullopt, Pattern(200000)));
  net_.ClientEnd(downloads[0]);
  Settle(waiting);
  EXPECT_EQ(net_.ClientRead(waiting), FileAnswer("text/html", kPage));
  EXPECT_EQ(net_.WaitingClients(listener), 0u);
  net_.ClientEnd(waiting);
  net_.ClientReset(downloads[1]);
  ASSERT_TRUE(net_.RunUntilIdle());
  ExpectNothingOpen();
  EXPECT_EQ(net_.Selected(listener), platform::kSocketAccept);
}

// One accept event takes at most as many clients as there are places: clients that connect and
// leave at once do not keep the server from the rest of its connections.
TEST_F(ServerTest, OneAcceptPassTakesAtMostTheCapOfClients) {
  ServerOptions o = Options();
  o.maxConnections = 2;
  StartServer(o);
  const platform::SocketId listener = net_.ListenerOnPort(kPort);
  for (int i = 0; i < 6; ++i) net_.ClientEnd(net_.ConnectToPort(kPort));
  ASSERT_EQ(net_.WaitingClients(listener), 6u);
  ASSERT_EQ(net_.Deliver(1), 1u);  // the accept event
  EXPECT_EQ(net_.WaitingClients(listener), 4u);
  EXPECT_EQ(server_->OpenConnections(), 0u);  // each gone before its request
  ASSERT_TRUE(net_.RunUntilIdle());
  EXPECT_EQ(net_.WaitingClients(listener), 0u);
  ExpectNothingOpen();
}

// At the cap, a new client takes the place of the connection that has waited longest for its
// request (or has drained longest after its answer); one being answered keeps its place.
TEST_F(ServerTest, AtTheCapTheLongestWaitingConnectionMakesRoom) {
  ServerOptions o = Options();
  o.maxConnections = 3;
  StartServer(o);
  const platform::SocketId listener = net_.ListenerOnPort(kPort);
  auto connect = [&](std::string_view bytes) {
    ClientId c = net_.ConnectToPort(kPort);
    if (!bytes.empty()) {
      EXPECT_TRUE(net_.ClientWrite(c, bytes));
    }
    EXPECT_TRUE(net_.RunUntilIdle());
    clock_->Advance(100);
    return c;
  };
  const ClientId idle = connect("");                                   // Reading since 0
  const ClientId partial = connect("GET /page.htm HTTP/1.0\r\nX-A:");  // Reading since 100
  ClientId download = net_.ConnectToPort(kPort);                       // Sending
  net_.LimitSend(download, 100);
  ASSERT_TRUE(net_.ClientWrite(download, Get("/big.bin")));
  ASSERT_TRUE(net_.RunUntilIdle());
  clock_->Advance(100);
  EXPECT_EQ(server_->OpenConnections(), 3u);
  EXPECT_EQ(net_.Selected(listener), platform::kSocketAccept);

  // Each client with a whole request is answered at once; the one it displaced is closed.
  struct Step {
    const char* why;
    ClientId dropped;
  };
  std::vector<ClientId> answered;
  const ClientId first = connect(Get("/page.htm"));  // drains from now, its client stays
  answered.push_back(first);
  const ClientId second = connect(Get("/page.htm"));
  answered.push_back(second);
  const ClientId third = connect(Get("/page.htm"));
  answered.push_back(third);
  const std::vector<Step> steps = {
      {"the idle one, waiting longest", idle},
      {"the partial request, waiting longer than the first answer drains", partial},
      {"the answer that has drained longest", first},
  };
  for (size_t i = 0; i < steps.size(); ++i) {
    SCOPED_TRACE(steps[i].why);
    EXPECT_TRUE(net_.ServerClosed(steps[i].dropped));
    EXPECT_EQ(net_.ClientRead(answered[i]), FileAnswer("text/html", kPage));
  }
  EXPECT_EQ(net_.ClientRead(idle), "");
  EXPECT_FALSE(net_.ServerClosed(download));
  EXPECT_FALSE(net_.ServerClosed(second));
  EXPECT_FALSE(net_.ServerClosed(third));
  EXPECT_EQ(server_->OpenConnections(), 3u);
  EXPECT_EQ(net_.WaitingClients(listener), 0u);
}

// Hundreds of clients that connect and send nothing, or trickle a header a byte at a time and
// connect again when dropped, must not keep a client with a whole request waiting until their
// request deadline: it is answered at once, the server never holds more than its cap open, and
// an answer under way keeps its place throughout.
TEST_F(ServerTest, HundredsOfSlowClientsDoNotStarveWholeRequests) {
  ServerOptions o = Options();
  o.maxConnections = 64;  // far fewer places than slow clients
  StartServer(o);
  ClientId download = net_.ConnectToPort(kPort);
  net_.LimitSend(download, 100);
  ASSERT_TRUE(net_.ClientWrite(download, Get("/big.bin")));
  ASSERT_TRUE(net_.RunUntilIdle());

  constexpr size_t kSlow = 500;
  const std::string header = "GET /page.htm HTTP/1.0\r\nX-Slow: ";
  std::vector<ClientId> slow(kSlow);
  std::vector<size_t> trickled(kSlow, 0);
  for (ClientId& c : slow) c = net_.ConnectToPort(kPort);
  size_t dropped = 0;
  // 100 ms steps, fewer than the request deadline holds: the odd clients send one byte each,
  // the even ones nothing; a client the server closed connects again.
  for (int step = 0; step < 30; ++step) {
    SCOPED_TRACE(step);
    ASSERT_TRUE(net_.RunUntilIdle());
    clock_->Advance(100);
    ASSERT_TRUE(window_.FireTimer(kWebTimer));
    for (size_t i = 0; i < kSlow; ++i) {
      if (net_.ServerClosed(slow[i])) {
        ++dropped;
        slow[i] = net_.ConnectToPort(kPort);
        trickled[i] = 0;
      } else if (i % 2 == 1 && net_.ServerSocket(slow[i]) != platform::kNoSocket) {
        const char c = trickled[i] < header.size() ? header[trickled[i]] : 'a';
        ASSERT_TRUE(net_.ClientWrite(slow[i], std::string_view(&c, 1)));
        ++trickled[i];
      }
    }
    ClientId normal = net_.ConnectToPort(kPort);
    ASSERT_TRUE(net_.ClientWrite(normal, Get("/page.htm")));
    Settle(normal);
    // The answer of the moment (its Date moves with the clock).
    ASSERT_EQ(WithoutDate(net_.ClientRead(normal)), WithoutDate(FileAnswer("text/html", kPage)));
    net_.ClientEnd(normal);
    ASSERT_TRUE(net_.RunUntilIdle());
    EXPECT_TRUE(net_.ServerClosed(normal));
    EXPECT_LE(server_->OpenConnections(), o.maxConnections);
    EXPECT_LE(net_.OpenConnections(), o.maxConnections);
  }
  EXPECT_GE(dropped, kSlow);
  EXPECT_FALSE(net_.ServerClosed(download));
  EXPECT_EQ(net_.ClientRead(download).size(), 100u);
}

TEST_F(ServerTest, StopClosesEverything) {
  StartServer();
  ClientId c = net_.ConnectToPort(kPort);
  ASSERT_TRUE(net_.ClientWrite(c, "GET /"));
  ASSERT_TRUE(net_.RunUntilIdle());
  server_->Stop();
  EXPECT_FALSE(server_->Listening());
  EXPECT_EQ(server_->Port(), 0u);
  EXPECT_EQ(net_.OpenSockets(), 0u);
  EXPECT_FALSE(window_.TimerArmed(kWebTimer));
}

// ---- Start ----

TEST_F(ServerTest, ListenFailuresShowTheirMessageWithAStopIcon) {
  struct Failure {
    platform::ListenResult result;
    std::string text;
  };
  const std::vector<Failure> failures = {
      {platform::ListenResult::NoSocket, "Can't start server!"},
      {platform::ListenResult::AddressInUse,
       "Port 8080 is already in use!\n\nMake sure there is no other applications or instances of "
       "the administration server running that are already bound to that port."},
      {platform::ListenResult::Failed,
       "Can't listen on port 8080!\n\nMake sure the TCP/IP transport is set up correctly and that "
       "no other applications are already listening on that port."},
      {platform::ListenResult::BadAddress,
       "Can't listen on port 8080!\n\nMake sure the TCP/IP transport is set up correctly and that "
       "no other applications are already listening on that port."},
  };
  for (const Failure& f : failures) {
    net_.ScriptListenResult(f.result);
    CHitDoc server(net_, window_);
    EXPECT_FALSE(server.Start(Options()));
    EXPECT_FALSE(server.Listening());
    ASSERT_FALSE(window_.MessageBoxes().empty());
    const auto& box = window_.MessageBoxes().back();
    EXPECT_EQ(box.text, f.text);
    EXPECT_EQ(box.icon, platform::MessageBoxIcon::Stop);
    EXPECT_EQ(box.kind, platform::MessageBoxKind::Ok);
    EXPECT_EQ(net_.OpenSockets(), 0u);
  }
  // A real second server on the same port.
  CHitDoc first(net_, window_);
  ASSERT_TRUE(first.Start(Options()));
  CHitDoc second(net_, window_);
  EXPECT_FALSE(second.Start(Options()));
  EXPECT_EQ(window_.MessageBoxes().back().text, failures[1].text);
}

TEST_F(ServerTest, ListensAsTheOptionsSay) {
  ServerOptions o = Options();
  o.port = 0;
  o.address = "127.0.0.1";
  o.backlog = 512;
  StartServer(o);
  ASSERT_EQ(net_.ListenCalls().size(), 1u);
  EXPECT_EQ(net_.ListenCalls()[0].backlog, 512);
  EXPECT_EQ(net_.ListenCalls()[0].address, "127.0.0.1");
  EXPECT_NE(server_->Port(), 0u);
  EXPECT_EQ(server_->Port(), net_.LocalPort(net_.ListenCalls()[0].socket));
  EXPECT_EQ(Exchange(Get("/page.htm"), server_->Port()), FileAnswer("text/html", kPage));
}

// ---- Hits ----

TEST_F(ServerTest, HitsAreRecordedAndCapped) {
  StartServer();
  clock_->Advance(5000);
  Exchange(Get("/page.htm", std::string(kAuth) + "Referer: http://a/\r\n"));
  Exchange(Get("/docs/../page.htm"));
  ASSERT_EQ(server_->Hits().size(), 1u);
  const HitRecord& h = server_->Hits().back();
  EXPECT_EQ(h.name, "page.htm");
  EXPECT_EQ(h.folder, "/");
  EXPECT_EQ(h.count, 2u);
  EXPECT_EQ(h.lastReferrer, "");
  EXPECT_EQ(h.lastUrl, "/docs/../page.htm");
  EXPECT_EQ(h.lastHitUnixMs, platform::VirtualClock::kStartUnixMs + 5000);

  for (size_t i = 0; i < kMaxHitRecords + 50; ++i) {
    ClientId c = net_.ConnectToPort(kPort);
    ASSERT_TRUE(net_.ClientWrite(c, Get("/f" + std::to_string(i))));
    Settle(c);
    net_.ClientEnd(c);
    ASSERT_TRUE(net_.RunUntilIdle());
  }
  ASSERT_EQ(server_->Hits().size(), kMaxHitRecords);
  EXPECT_EQ(server_->Hits().front().name, "f50");  // the least recently hit went first
  EXPECT_EQ(server_->Hits().back().name, "f305");
  ExpectNothingOpen();
}

// ---- Settings ----

TEST_F(ServerTest, WebSettingsComeFromMachineIni) {
  const fs::path ini = platform::MachineRoot() / "machine.ini";
  EXPECT_EQ(LoadWebSettings().address, "127.0.0.1");
  EXPECT_EQ(LoadWebSettings().port, 8080);
  WriteFile(ini, "[os]\nversion=5.1\n[web]\naddress=192.168.5.1\nport=9090\n");
  EXPECT_EQ(LoadWebSettings().address, "192.168.5.1");
  EXPECT_EQ(LoadWebSettings().port, 9090);
  for (const char* bad : {"address=localhost\nport=0\n", "address=1.2.3\nport=70000\n",
                          "address=\nport=80x\n", "address= 010.1.1.1\nport=-80\n"}) {
    SCOPED_TRACE(bad);
    WriteFile(ini, std::string("[web]\n") + bad);
    EXPECT_EQ(LoadWebSettings().address, "127.0.0.1");
    EXPECT_EQ(LoadWebSettings().port, 8080);
  }
}

TEST_F(ServerTest, TheWebRootIsTheInstallFolderElseTheProgramsFolder) {
  EXPECT_EQ(WebRootFolder(), platform::OwnProgramDirectory() / "html");
  ASSERT_TRUE(platform::RegPutString(platform::RegRoot::LocalMachine, "Software\\Brevant\\Hubwell",
                                     "InstallDir", "/opt/hubwell/"));
  EXPECT_EQ(WebRootFolder(), fs::path("/opt/hubwell/html"));
}

}  // namespace
}  // namespace ap::web
