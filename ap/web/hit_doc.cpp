#include "ap/web/hit_doc.h"

#include <algorithm>
#include <atomic>
#include <optional>
#include <system_error>
#include <utility>
#include <vector>

#include "ap/web/basic_auth.h"
#include "ap/web/folder_listing.h"
#include "ap/web/http_text.h"
#include "ap/web/request_socket.h"
#include "ap/web/resolve.h"
#include "ap/web/web_settings.h"
#include "common/secret.h"
#include "common/text.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/registry.h"

namespace ap::web {

namespace fs = std::filesystem;

namespace {

// The housekeeping timer's period: deadlines are checked this often while connections are open.
constexpr uint32_t kTimerPeriodMs = 250;
// Content types are read from the registry at most this often per extension.
constexpr uint64_t kContentTypeTtlMs = 5000;
constexpr size_t kMaxContentTypes = 64;
// The longest Host header used for redirections, and the longest texts a hit record keeps.
constexpr size_t kMaxHostLength = 255;
constexpr size_t kMaxHitText = 512;

bool IsLogoutUrl(std::string_view url) {
  return common::EqualNoCase(url, "/logout.asp") || common::EqualNoCase(url, "/logout2.asp") ||
         common::EqualNoCase(url, "/logoutG.asp");
}

bool IsHomeUrl(std::string_view url) {
  return common::EqualNoCase(url, "/index.asp") || common::EqualNoCase(url, "/indexG.asp");
}

// The images, style sheets and scripts a page pulls in, and the icon browsers ask for by
// themselves: they come between a logout page and the next page and must not hide the logout.
bool IsAssetUrl(std::string_view url) {
  const size_t slash = url.rfind('/');
  const std::string_view name = slash == std::string_view::npos ? url : url.substr(slash + 1);
  if (common::EqualNoCase(name, "favicon.ico")) return true;
  return IsAssetExtension(ExtensionOf(name));
}

// host[:port] as a Location may carry it: letters, digits, '.', '-', ':' and the brackets of an
// IPv6 literal, nothing else (no blanks, slashes, '@' or control bytes).
bool IsValidHost(std::string_view host) {
  if (host.empty() || host.size() > kMaxHostLength) return false;
  return std::all_of(host.begin(), host.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
           c == '-' || c == ':' || c == '[' || c == ']';
  });
}

std::string Cut(std::string_view text, size_t max) {
  return std::string(text.substr(0, max));
}

// The extensions of text the tag scanner expands; everything else is sent byte for byte.
bool IsTextExtension(std::string_view ext) {
  for (const char* text : {"asp", "htm", "html", "css", "js", "txt", "xml"})
    if (common::EqualNoCase(ext, text)) return true;
  return false;
}

// Where a claimed URL stands in the web root: a form URL is a page at its own place there (its
// answer page is found beside it); a generated resource has no place and needs the password.
Resolution Claimed(const fs::path& root, std::string_view url, PageHandler::Claim claim) {
  Resolution r;
  r.relativeUrl = std::string(url);
  if (claim == PageHandler::Claim::Form) {
    r.outcome = ResolveOutcome::Page;
    r.page = true;
    r.localPath = root / fs::path(std::string(url)).relative_path();
    r.openPath = r.localPath;
  }
  return r;
}

std::optional<std::vector<uint8_t>> ReadWhole(platform::ReadOnlyFile& file) {
  std::vector<uint8_t> bytes(static_cast<size_t>(file.Size()));
  size_t have = 0;
  while (have < bytes.size()) {
    std::optional<size_t> got = file.Read(std::span<uint8_t>(bytes).subspan(have));
    if (!got) return std::nullopt;
    if (*got == 0) break;  // the file shrank meanwhile: send what it holds
    have += *got;
  }
  bytes.resize(have);
  return bytes;
}

}  // namespace

struct CHitDoc::Impl {
  Impl(CHitDoc& owner, platform::SocketSystem& s, platform::WindowSystem& w)
      : self(owner), sockets(s), window(w) {}

  CHitDoc& self;
  platform::SocketSystem& sockets;
  platform::WindowSystem& window;

  ServerOptions options;
  fs::path root;
  bool showIcons = true;
  platform::SocketId listener = platform::kNoSocket;
  uint16_t port = 0;
  bool acceptSelected = false;
  bool timerArmed = false;
  bool sinkInstalled = false;

  std::atomic<bool> gateway{false};
  std::mutex passwordMutex;
  common::SecretString password{kDefaultAdminPassword};

  FilePageHandler defaultHandler;
  PageHandler* handler = &defaultHandler;
  ChunkScanner* scanner = nullptr;  // none: text is sent as it is

  std::map<platform::SocketId, std::unique_ptr<CRequestSocket>> connections;
  std::map<uint32_t, platform::SocketId> handOffs;  // hand-off number -> connection
  uint32_t nextHandOff = 1;

  std::string previousUrl;  // one for all connections, as the logout rule wants
  std::deque<HitRecord> hits;

  struct CachedType {
    std::optional<std::string> type;
    uint64_t readMs = 0;
  };
  std::map<std::string, CachedType> contentTypes;  // lower-cased ".ext"

  // ---- Listening ----
  bool Start(const ServerOptions& opts);
  void Stop();
  void AcceptClients();
  platform::SocketId LongestWaiting(const std::vector<platform::SocketId>& fresh) const;
  bool AnyDroppable() const;
  void UpdateSelections();

  // ---- Connections ----
  void OnConnectionEvent(CRequestSocket& conn, platform::SocketEvent event);
  void Reap(platform::SocketId id);
  void CheckDeadlines();

  // ---- Answering ----
  void Dispatch(CRequestSocket& conn);
  // True when a page hand-off was started (the answer comes later).
  bool Answer(CRequestSocket& conn, const Resolution& res, bool head);
  bool StartPage(CRequestSocket& conn);
  void FileAnswer(CRequestSocket& conn, const Resolution& res, bool head);
  void FolderAnswer(CRequestSocket& conn, const Resolution& res, bool head);
  void SendNow(CRequestSocket& conn);
  bool PasswordAccepts(std::string_view credential);
  std::string HostFor(const CRequest& request) const;
  std::optional<std::string> ContentTypeFor(const fs::path& file);
  void RecordHit(const CRequest& request, std::string_view documentUrl);
  void OnPageCommand(uint32_t number);
};

// ---- Listening ----

bool CHitDoc::Impl::Start(const ServerOptions& opts) {
  Stop();
  options = opts;
  std::error_code ec;
  const fs::path wanted = opts.root.empty() ? WebRootFolder() : opts.root;
  root = fs::weakly_canonical(fs::absolute(wanted, ec), ec);
  if (ec) root = wanted.lexically_normal();
  showIcons = fs::is_directory(root / "SvrAdmin", ec);
  contentTypes.clear();

  platform::SocketId id = platform::kNoSocket;
  const platform::ListenResult r =
      sockets.Listen(opts.address, opts.port, opts.backlog, &self, &id);
  std::string message;
  switch (r) {
    case platform::ListenResult::Ok:
      break;
    case platform::ListenResult::NoSocket:
      message = "Can't start server!";
      break;
    case platform::ListenResult::AddressInUse:
      message = "Port " + std::to_string(opts.port) +
                " is already in use!\n\nMake sure there is no other applications or instances of "
                "the administration server running that are already bound to that port.";
      break;
    case platform::ListenResult::BadAddress:
    case platform::ListenResult::Failed:
      message = "Can't listen on port " + std::to_string(opts.port) +
                "!\n\nMake sure the TCP/IP transport is set up correctly and that no other "
                "applications are already listening on that port.";
      break;
  }
  if (r != platform::ListenResult::Ok) {
    window.MessageBox(message, kMessageTitle, platform::MessageBoxKind::Ok,
                      platform::MessageBoxIcon::Stop);
    return false;
  }
  listener = id;
  port = sockets.LocalPort(id);
  acceptSelected = true;
  if (!sinkInstalled) {
    ap::SetAdminPasswordSink(&self);
    sinkInstalled = true;
  }
  return true;
}

void CHitDoc::Impl::Stop() {
  if (listener != platform::kNoSocket) sockets.Close(listener);
  listener = platform::kNoSocket;
  port = 0;
  acceptSelected = false;
  handOffs.clear();
  connections.clear();  // each joins its worker and closes its socket
  UpdateSelections();
}

void CHitDoc::Impl::AcceptClients() {
  const uint64_t now = platform::NowMs();
  // Taken in this pass: never the ones dropped for the next client, whose requests the pass
  // may not have read yet. A pass takes at most as many clients as there are places, so clients
  // that connect and leave at once cannot keep it going while the other connections wait.
  std::vector<platform::SocketId> fresh;
  while (listener != platform::kNoSocket && fresh.size() < options.maxConnections) {
    platform::SocketId drop = platform::kNoSocket;
    if (connections.size() >= options.maxConnections) {
      drop = LongestWaiting(fresh);
      if (drop == platform::kNoSocket) break;  // every place is being answered: the backlog
    }
    platform::SocketId id = platform::kNoSocket;
    std::string peer;
    if (sockets.Accept(listener, &self, &id, &peer) != platform::IoStatus::Ok) break;
    if (drop != platform::kNoSocket) {
      connections[drop]->Abort();
      connections.erase(drop);
    }
    connections.emplace(id, std::make_unique<CRequestSocket>(sockets, id, std::move(peer), now));
    sockets.Select(id, platform::kSocketRead | platform::kSocketClose);
    fresh.push_back(id);
    // A request usually arrives with the connection: read it now, so that a client already
    // waiting behind this one cannot take its place before it is read.
    auto it = connections.find(id);
    OnConnectionEvent(*it->second, platform::SocketEvent::Read);
    if (it->second->Phase() == ConnectionPhase::Done) connections.erase(it);
  }
  UpdateSelections();
}

// The connection to drop for a new client at the cap: of those without a whole request or
// draining after their answer, the one in that phase longest (the first accepted on a tie), not
// one of `fresh`. kNoSocket when there is none.
platform::SocketId CHitDoc::Impl::LongestWaiting(
    const std::vector<platform::SocketId>& fresh) const {
  platform::SocketId found = platform::kNoSocket;
  uint64_t since = 0;
  for (const auto& [id, conn] : connections) {
    if (!conn->Droppable() || std::find(fresh.begin(), fresh.end(), id) != fresh.end()) continue;
    if (found == platform::kNoSocket || conn->PhaseStartMs() < since) {
      found = id;
      since = conn->PhaseStartMs();
    }
  }
  return found;
}

bool CHitDoc::Impl::AnyDroppable() const {
  return std::any_of(connections.begin(), connections.end(),
                     [](const auto& c) { return c.second->Droppable(); });
}

// Accept is selected below the connection cap, and at the cap while a connection may be dropped
// for a new client (the rest wait in the backlog); the housekeeping timer runs only while
// connections are open.
void CHitDoc::Impl::UpdateSelections() {
  if (listener != platform::kNoSocket) {
    const bool wantAccept = connections.size() < options.maxConnections || AnyDroppable();
    if (wantAccept != acceptSelected) {
      sockets.Select(listener, wantAccept ? platform::kSocketAccept : 0);
      acceptSelected = wantAccept;
    }
  }
  const bool wantTimer = !connections.empty();
  if (wantTimer != timerArmed) {
    if (wantTimer) {
      window.SetTimer(kWebTimer, kTimerPeriodMs);
    } else {
      window.KillTimer(kWebTimer);
    }
    timerArmed = wantTimer;
  }
}

// ---- Connections ----

void CHitDoc::Impl::OnConnectionEvent(CRequestSocket& conn, platform::SocketEvent event) {
  const uint64_t now = platform::NowMs();
  switch (event) {
    case platform::SocketEvent::Read:
      if (conn.Phase() == ConnectionPhase::Draining) {
        conn.OnDrainReadable();
        return;
      }
      if (conn.Phase() != ConnectionPhase::Reading) return;
      switch (conn.Receive()) {
        case CRequestSocket::ReadOutcome::NeedMore:
        case CRequestSocket::ReadOutcome::Gone:
          return;
        case CRequestSocket::ReadOutcome::Complete:
          Dispatch(conn);
          return;
        case CRequestSocket::ReadOutcome::Bad:
          conn.AnswerBodiless(400, gateway);
          SendNow(conn);
          return;
      }
      return;
    case platform::SocketEvent::Write:
      conn.OnWritable(now);
      return;
    case platform::SocketEvent::Close:
      conn.OnPeerClosed(now);
      return;
    case platform::SocketEvent::Accept:
      return;
  }
}

void CHitDoc::Impl::Reap(platform::SocketId id) {
  auto it = connections.find(id);
  if (it != connections.end() && it->second->Phase() == ConnectionPhase::Done)
    connections.erase(it);
  UpdateSelections();
}

void CHitDoc::Impl::CheckDeadlines() {
  const uint64_t now = platform::NowMs();
  std::vector<platform::SocketId> done;
  for (auto& [id, conn] : connections) {
    const uint64_t age = now - conn->PhaseStartMs();
    switch (conn->Phase()) {
      case ConnectionPhase::Reading:
        if (age >= options.requestDeadlineMs) conn->Abort();
        break;
      case ConnectionPhase::AwaitingPage:
      case ConnectionPhase::Sending:
        if (age >= options.sendDeadlineMs) conn->Abort();
        break;
      case ConnectionPhase::Draining:
        if (age >= options.drainMs) conn->Abort();
        break;
      case ConnectionPhase::Done:
        break;
    }
    if (conn->Phase() == ConnectionPhase::Done) done.push_back(id);
  }
  for (platform::SocketId id : done) connections.erase(id);
  UpdateSelections();
}

// ---- Answering ----

void CHitDoc::Impl::SendNow(CRequestSocket& conn) {
  const uint64_t now = platform::NowMs();
  conn.BeginSending(now);
  conn.OnWritable(now);
}

bool CHitDoc::Impl::PasswordAccepts(std::string_view credential) {
  std::lock_guard<std::mutex> lock(passwordMutex);
  return CheckBasic(credential, password.view());
}

void CHitDoc::Impl::Dispatch(CRequestSocket& conn) {
  CRequest& req = conn.Request();
  req.timeUnixMs = platform::UnixMs();
  const bool get = common::EqualNoCase(req.method, "GET");
  const bool head = common::EqualNoCase(req.method, "HEAD");
  const bool post = common::EqualNoCase(req.method, "POST");

  // A URL the page handler claims is answered by it whatever the web root holds.
  const PageHandler::Claim claim = handler->Claims(req.url);
  req.generated = claim == PageHandler::Claim::Generated;
  const Resolution res = claim == PageHandler::Claim::None
                             ? Resolve(root, req.url, req.page || (post && req.contentLength > 0))
                             : Claimed(root, req.url, claim);
  req.page = res.page;
  req.localPath = res.localPath;
  req.pathInfo = res.pathInfo;
  req.translatedPath = res.translatedPath;
  req.isFolder = res.outcome == ResolveOutcome::Folder || res.outcome == ResolveOutcome::Redirect;
  req.isHidden = res.hidden;

  // Only the logout pages and the resolved static images, style sheets and scripts themselves
  // are served without credentials; the credential is this request's own.
  const bool exempt = IsLogoutUrl(req.url) || res.staticAsset;
  // An answer given without the password expands no tag that shows a setting.
  req.authenticated = PasswordAccepts(req.credential);
  bool handOff = false;
  if (!exempt && !req.authenticated) {
    conn.AnswerBodiless(401, gateway);
  } else if (IsHomeUrl(req.url) &&
             (previousUrl == "/logoutG.asp" || previousUrl == "/logout.asp")) {
    // After a logout page the browser must ask for the credentials again.
    conn.AnswerBodiless(401, gateway);
  } else if ((get || head) && req.contentLength == 0) {
    handOff = req.generated ? StartPage(conn) : Answer(conn, res, head);
  } else if (post && req.contentLength > 0 && !req.generated) {
    handOff = Answer(conn, res, false);
  } else {
    conn.AnswerBodiless(501, gateway);
  }
  common::Wipe(&req.credential);
  if (auto it = req.headers.find("authorization"); it != req.headers.end())
    common::Wipe(&it->second);

  if (!IsAssetUrl(req.url)) previousUrl = req.url;
  RecordHit(req, res.relativeUrl.empty() ? req.url : res.relativeUrl + res.pathInfo);
  if (!handOff) SendNow(conn);
}

bool CHitDoc::Impl::Answer(CRequestSocket& conn, const Resolution& res, bool head) {
  switch (res.outcome) {
    case ResolveOutcome::BadRequest:
      conn.AnswerBodiless(400, gateway);
      return false;
    case ResolveOutcome::NotFound:
      conn.AnswerBodiless(404, gateway);
      return false;
    case ResolveOutcome::Redirect: {
      conn.StartResponse(302, gateway);
      conn.AddHeader("Location", "http://" + HostFor(conn.Request()) + res.redirectPath);
      conn.EndHeaders();
      return false;
    }
    case ResolveOutcome::Page:
      return StartPage(conn);
    case ResolveOutcome::Folder:
      FolderAnswer(conn, res, head);
      return false;
    case ResolveOutcome::File:
      FileAnswer(conn, res, head);
      return false;
  }
  return false;
}

bool CHitDoc::Impl::StartPage(CRequestSocket& conn) {
  const uint32_t number = nextHandOff++;
  if (nextHandOff == 0) nextHandOff = 1;
  if (!conn.StartHandOff(window, number, platform::NowMs())) {
    conn.AnswerBodiless(500, gateway);
    return false;
  }
  handOffs[number] = conn.Socket();
  return true;
}

void CHitDoc::Impl::FolderAnswer(CRequestSocket& conn, const Resolution& res, bool head) {
  if (res.hidden || !options.allowListing) {
    conn.AnswerBodiless(403, gateway);
    return;
  }
  conn.StartResponse(200, gateway);
  conn.EndHeaders();
  if (!head) {
    conn.AddBody(FolderListing(res.openPath, HostFor(conn.Request()), conn.Request().url,
                               res.relativeUrl, showIcons));
  }
}

void CHitDoc::Impl::FileAnswer(CRequestSocket& conn, const Resolution& res, bool head) {
  if (res.hidden) {
    conn.AnswerBodiless(403, gateway);
    return;
  }
  std::optional<platform::ReadOnlyFile> file = platform::ReadOnlyFile::Open(res.openPath);
  if (!file) {
    conn.AnswerBodiless(503, gateway);
    return;
  }
  // Text is expanded whole, so that the length announced is the length sent; other files
  // (images) go out byte for byte.
  std::optional<std::vector<uint8_t>> text;
  if (scanner && IsTextExtension(ExtensionOf(res.localPath.native())) &&
      file->Size() <= kMaxExpandedText) {
    text = ReadWhole(*file);
    if (!text) {
      conn.AnswerBodiless(503, gateway);
      return;
    }
    *text = ExpandWhole(*scanner, *text, !conn.Request().authenticated);
  }
  conn.StartResponse(200, gateway);
  if (std::optional<std::string> type = ContentTypeFor(res.localPath))
    conn.AddHeader("Content-type", *type);
  conn.AddHeader("Content-length", std::to_string(text ? text->size() : file->Size()));
  conn.AddHeader("Last-Modified", HttpDate(file->LastWriteUnixSeconds()));
  conn.EndHeaders();
  if (head) return;
  if (text) {
    conn.AddBody(std::string_view(reinterpret_cast<const char*>(text->data()), text->size()));
  } else {
    conn.SetBodyFile(std::move(*file));
  }
}

// The authority of redirections and listing titles: the client's own Host header when it is a
// plain host[:port], else the address and port listened on. Never this machine's host name,
// which the client may not be able to resolve.
std::string CHitDoc::Impl::HostFor(const CRequest& request) const {
  auto it = request.headers.find("host");
  if (it != request.headers.end() && IsValidHost(it->second)) return it->second;
  std::string host = options.address;
  if (port != 80) host += ":" + std::to_string(port);
  return host;
}

std::optional<std::string> CHitDoc::Impl::ContentTypeFor(const fs::path& file) {
  const std::string_view ext = ExtensionOf(file.native());
  if (ext.empty()) return std::nullopt;
  const std::string key = "." + std::string(ext);
  const std::string lower = common::LowerAscii(key);
  const uint64_t now = platform::NowMs();
  auto it = contentTypes.find(lower);
  if (it != contentTypes.end() && now - it->second.readMs < kContentTypeTtlMs)
    return it->second.type;
  if (contentTypes.size() >= kMaxContentTypes) contentTypes.clear();
  CachedType& entry = contentTypes[lower];
  entry.type = platform::RegGetString(platform::RegRoot::ClassesRoot, key, "Content Type");
  entry.readMs = now;
  return entry.type;
}

void CHitDoc::Impl::RecordHit(const CRequest& request, std::string_view documentUrl) {
  const size_t slash = documentUrl.rfind('/');
  const std::string folder(slash == std::string_view::npos ? std::string_view()
                                                           : documentUrl.substr(0, slash + 1));
  const std::string name(slash == std::string_view::npos ? documentUrl
                                                         : documentUrl.substr(slash + 1));
  auto it = std::find_if(hits.begin(), hits.end(),
                         [&](const HitRecord& h) { return h.name == name && h.folder == folder; });
  HitRecord record;
  if (it != hits.end()) {
    record = std::move(*it);
    hits.erase(it);
  } else {
    record.name = Cut(name, kMaxHitText);
    record.folder = Cut(folder, kMaxHitText);
    if (hits.size() >= kMaxHitRecords) hits.pop_front();  // the least recently hit
  }
  ++record.count;
  record.lastHitUnixMs = request.timeUnixMs;
  auto referer = request.headers.find("referer");
  // Without its query string: a form's referrer may carry a key or a password.
  record.lastReferrer =
      referer == request.headers.end()
          ? ""
          : Cut(std::string_view(referer->second).substr(0, referer->second.find('?')),
                kMaxHitText);
  record.lastUrl = Cut(request.url, kMaxHitText);
  hits.push_back(std::move(record));
}

void CHitDoc::Impl::OnPageCommand(uint32_t number) {
  auto h = handOffs.find(number);
  if (h == handOffs.end()) return;  // the connection went away meanwhile
  const platform::SocketId id = h->second;
  handOffs.erase(h);
  auto c = connections.find(id);
  if (c == connections.end() || c->second->Phase() != ConnectionPhase::AwaitingPage) return;
  CRequestSocket& conn = *c->second;
  conn.JoinWorker();
  const bool head = common::EqualNoCase(conn.Request().method, "HEAD");
  platform::ScratchFile* output = conn.PageOutput();
  if (conn.Request().generated) {
    conn.AnswerGenerated(handler->Generate(conn.Request()), gateway, head);
  } else if (output && handler->HandlePage(conn.Request(), *output)) {
    conn.PageDone(gateway, head, scanner, !conn.Request().authenticated);
  } else {
    conn.PageFailed(gateway);
  }
  SendNow(conn);
  Reap(id);
}

// ---- CHitDoc ----

CHitDoc::CHitDoc(platform::SocketSystem& sockets, platform::WindowSystem& window)
    : impl_(std::make_unique<Impl>(*this, sockets, window)) {}

CHitDoc::~CHitDoc() {
  impl_->Stop();
  if (impl_->sinkInstalled) ap::SetAdminPasswordSink(nullptr);
}

bool CHitDoc::Start(const ServerOptions& options) {
  return impl_->Start(options);
}

void CHitDoc::Stop() {
  impl_->Stop();
}

bool CHitDoc::Listening() const {
  return impl_->listener != platform::kNoSocket;
}

uint16_t CHitDoc::Port() const {
  return impl_->port;
}

std::string CHitDoc::Address() const {
  return impl_->options.address;
}

void CHitDoc::SetGatewayMode(bool gateway) {
  impl_->gateway = gateway;
}

bool CHitDoc::GatewayMode() const {
  return impl_->gateway;
}

void CHitDoc::SetPageHandler(PageHandler* handler) {
  impl_->handler = handler ? handler : &impl_->defaultHandler;
}

void CHitDoc::SetScanner(ChunkScanner* scanner) {
  impl_->scanner = scanner;
}

void CHitDoc::ReplaceCurrentPassword(std::string_view password) {
  std::lock_guard<std::mutex> lock(impl_->passwordMutex);
  impl_->password = common::SecretString(password);
}

void CHitDoc::OnPageCommand(uint32_t param) {
  impl_->OnPageCommand(param);
}

void CHitDoc::OnTimer(uint32_t id) {
  if (id == kWebTimer) impl_->CheckDeadlines();
}

void CHitDoc::OnSocketEvent(platform::SocketId socket, platform::SocketEvent event) {
  if (socket == impl_->listener && impl_->listener != platform::kNoSocket) {
    if (event == platform::SocketEvent::Accept) impl_->AcceptClients();
    return;
  }
  auto it = impl_->connections.find(socket);
  if (it == impl_->connections.end()) return;
  impl_->OnConnectionEvent(*it->second, event);
  impl_->Reap(socket);
}

const std::deque<HitRecord>& CHitDoc::Hits() const {
  return impl_->hits;
}

size_t CHitDoc::OpenConnections() const {
  return impl_->connections.size();
}

}  // namespace ap::web
