#include "ap/web/request_socket.h"

#include <algorithm>
#include <array>
#include <system_error>
#include <utility>

#include "ap/web/hit_doc.h"
#include "ap/web/http_text.h"
#include "common/text.h"
#include "platform/clock.h"

namespace ap::web {

namespace {

constexpr std::string_view kServerHeader = "Tarsel-ASP-Server/1.0";
constexpr std::string_view kUnauthorized = "401 Unauthorized";
// Receives per Read event while draining; the rest waits for the next event.
constexpr int kDrainReceivesPerEvent = 16;
// The most of a page's output read as its header block.
constexpr size_t kMaxPageHeaderBlock = 16384;

size_t RoundUpToChunk(size_t n) {
  return std::max(kReceiveChunk, (n + kReceiveChunk - 1) / kReceiveChunk * kReceiveChunk);
}

std::string_view TrimBlanks(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// A header name's characters (RFC 7230 token).
bool IsTokenChar(char c) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
  return std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

// "name: value" with a token as the name (blanks around it allowed); the block of a page's
// headers ends at the first line that is not one.
bool SplitHeaderLine(std::string_view line, std::string_view* name, std::string_view* value) {
  const size_t colon = line.find(':');
  if (colon == std::string_view::npos) return false;
  std::string_view n = TrimBlanks(line.substr(0, colon));
  if (n.empty() || !std::all_of(n.begin(), n.end(), IsTokenChar)) return false;
  *name = n;
  *value = TrimBlanks(line.substr(colon + 1));
  return true;
}

int LeadingNumber(std::string_view text) {
  int n = 0;
  for (char c : text) {
    if (c < '0' || c > '9' || n > 99999) break;
    n = n * 10 + (c - '0');
  }
  return n;
}

void Append(std::vector<uint8_t>* v, std::string_view s) {
  v->insert(v->end(), s.begin(), s.end());
}

// A header line of a page with its tags expanded (a Location may name the access point's
// address); line breaks and NULs an expansion brings are dropped so it stays one header.
std::string ExpandHeaderLine(std::string_view line, ChunkScanner* scanner, bool restricted) {
  if (!scanner) return std::string(line);
  const std::vector<uint8_t> expanded = ExpandWhole(
      *scanner,
      std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(line.data()), line.size()),
      restricted);
  std::string out;
  for (uint8_t c : expanded)
    if (c != '\r' && c != '\n' && c != 0) out += static_cast<char>(c);
  return out;
}

}  // namespace

CRequestSocket::CRequestSocket(platform::SocketSystem& sockets, platform::SocketId socket,
                               std::string peerAddress, uint64_t nowMs)
    : sockets_(sockets), socket_(socket), phaseStartMs_(nowMs) {
  request_.peerAddress = std::move(peerAddress);
}

CRequestSocket::~CRequestSocket() {
  JoinWorker();
  sockets_.Close(socket_);
}

void CRequestSocket::Enter(ConnectionPhase phase, uint64_t nowMs) {
  phase_ = phase;
  phaseStartMs_ = nowMs;
}

// ---- Reading ----

CRequestSocket::ReadOutcome CRequestSocket::Receive() {
  uint8_t buffer[kReceiveChunk];
  const platform::IoResult r = sockets_.Receive(socket_, buffer);
  switch (r.status) {
    case platform::IoStatus::Ok:
      break;
    case platform::IoStatus::WouldBlock:
      return ReadOutcome::NeedMore;
    case platform::IoStatus::Closed:
    case platform::IoStatus::Error:
      // The client gave up (or failed) before its request was whole: nothing to answer.
      phase_ = ConnectionPhase::Done;
      return ReadOutcome::Gone;
  }
  switch (parser_.Feed(std::span<const uint8_t>(buffer, r.bytes), request_)) {
    case ParseResult::NeedMore:
      return ReadOutcome::NeedMore;
    case ParseResult::Complete:
      return ReadOutcome::Complete;
    case ParseResult::Bad:
      return ReadOutcome::Bad;
  }
  return ReadOutcome::Bad;
}

// ---- Answers ----

void CRequestSocket::StartResponse(int status, bool gatewayMode) {
  const char* text = StatusText(status);
  StartResponseText(text ? text : "500 Internal Server Error", gatewayMode);
}

void CRequestSocket::StartResponseText(std::string_view statusText, bool gatewayMode) {
  io_.clear();
  request_.status = LeadingNumber(statusText);
  Append(&io_, "HTTP/1.0 ");
  Append(&io_, statusText);
  Append(&io_, "\r\n");
  AddHeader("Server", kServerHeader);
  AddHeader("Date", HttpDate(platform::UnixMs() / 1000));
  if (statusText == kUnauthorized) {
    AddHeader("WWW-Authenticate", gatewayMode ? "Basic realm=\"Wireless Gateway\""
                                              : "Basic realm=\"Wireless Access Point\"");
  }
}

void CRequestSocket::AddHeader(std::string_view name, std::string_view value) {
  Append(&io_, name);
  Append(&io_, ": ");
  Append(&io_, value);
  Append(&io_, "\r\n");
}

void CRequestSocket::EndHeaders() {
  Append(&io_, "\r\n");
}

void CRequestSocket::AddBody(std::string_view bytes) {
  Append(&io_, bytes);
}

void CRequestSocket::AnswerBodiless(int status, bool gatewayMode) {
  DropSource();
  StartResponse(status, gatewayMode);
  EndHeaders();
}

void CRequestSocket::SetBodyFile(platform::ReadOnlyFile file) {
  file_ = std::move(file);
  fileLeft_ = file_->Size();
  // The first chunk goes behind the header block, in the buffer grown to hold it.
  ioSize_ = RoundUpToChunk(io_.size());
}

// ---- Page hand-off ----

bool CRequestSocket::StartHandOff(platform::WindowSystem& window, uint32_t number, uint64_t nowMs) {
  std::optional<platform::ScratchFile> output = platform::ScratchFile::Create("CGI");
  if (!output) return false;
  page_ = std::move(*output);
  try {
    // The worker touches nothing but the command it posts.
    worker_ = std::thread([&window, number] { window.PostCommand(kPageHandOffCommand, number); });
  } catch (const std::system_error&) {
    page_.reset();
    return false;
  }
  Enter(ConnectionPhase::AwaitingPage, nowMs);
  sockets_.Select(socket_, 0);
  return true;
}

void CRequestSocket::JoinWorker() {
  if (worker_.joinable()) worker_.join();
}

void CRequestSocket::PageFailed(bool gatewayMode) {
  AnswerBodiless(500, gatewayMode);
}

void CRequestSocket::AnswerGenerated(const GeneratedAnswer& answer, bool gatewayMode, bool head) {
  DropSource();
  if (answer.status != 200) {
    AnswerBodiless(answer.status, gatewayMode);
    return;
  }
  StartResponse(200, gatewayMode);
  AddHeader("Content-type", answer.contentType);
  AddHeader("Content-length", std::to_string(answer.body.size()));
  AddHeader("Cache-Control", "no-store");
  EndHeaders();
  if (!head) io_.insert(io_.end(), answer.body.begin(), answer.body.end());
  ioSize_ = RoundUpToChunk(io_.size());
}

void CRequestSocket::PageDone(bool gatewayMode, bool head, ChunkScanner* scanner, bool restricted) {
  // The page is read whole: its header block is parsed and its body expanded before the
  // answer's length is announced.
  std::vector<uint8_t> page;
  if (!page_ || !page_->Rewind()) {
    PageFailed(gatewayMode);
    return;
  }
  std::array<uint8_t, 16384> chunk;
  for (;;) {
    std::optional<size_t> got = page_->Read(chunk);
    if (!got || page.size() + *got > kMaxExpandedText) {
      PageFailed(gatewayMode);
      return;
    }
    if (*got == 0) break;
    page.insert(page.end(), chunk.begin(), chunk.begin() + static_cast<std::ptrdiff_t>(*got));
  }
  page_.reset();

  // The header block: "name: value" lines up to an empty line. A line that is no header starts
  // the body (a page written without a header block is all body).
  std::string statusText = "200 OK";
  std::string copied;
  const std::string_view text(reinterpret_cast<const char*>(page.data()), page.size());
  const size_t blockEnd = std::min(text.size(), kMaxPageHeaderBlock);
  size_t pos = 0;
  size_t bodyStart = text.size();
  while (pos < text.size()) {
    const size_t lf = text.find('\n', pos);
    const bool tooLong = lf == std::string_view::npos ? text.size() > blockEnd : lf >= blockEnd;
    if (tooLong) {
      bodyStart = pos;  // a line longer than the block is no header
      break;
    }
    const size_t end = lf == std::string_view::npos ? text.size() : lf;
    const size_t next = lf == std::string_view::npos ? text.size() : lf + 1;
    std::string line;
    for (char c : text.substr(pos, end - pos))
      if (c != '\r') line += c;
    if (line.empty()) {
      bodyStart = next;
      break;
    }
    std::string_view name, value;
    if (!SplitHeaderLine(line, &name, &value)) {
      bodyStart = pos;
      break;
    }
    if (common::EqualNoCase(name, "Status")) {
      statusText = std::string(value);
    } else if (!common::EqualNoCase(name, "Content-length")) {
      // The page's own length would be wrong once its tags are expanded; the real one follows.
      if (common::EqualNoCase(name, "Location")) statusText = "302 Redirection";
      copied += ExpandHeaderLine(line, scanner, restricted);
      copied += "\r\n";
    }
    pos = next;
  }

  const std::span<const uint8_t> rawBody = std::span<const uint8_t>(page).subspan(bodyStart);
  std::vector<uint8_t> body = scanner ? ExpandWhole(*scanner, rawBody, restricted)
                                      : std::vector<uint8_t>(rawBody.begin(), rawBody.end());
  StartResponseText(statusText, gatewayMode);
  Append(&io_, copied);
  AddHeader("Content-length", std::to_string(body.size()));
  EndHeaders();
  if (!head) io_.insert(io_.end(), body.begin(), body.end());
  ioSize_ = RoundUpToChunk(io_.size());
}

// ---- Sending ----

void CRequestSocket::BeginSending(uint64_t nowMs) {
  Enter(ConnectionPhase::Sending, nowMs);
  sockets_.Select(socket_, platform::kSocketWrite | platform::kSocketClose);
}

std::optional<size_t> CRequestSocket::ReadSource(std::span<uint8_t> buffer) {
  if (file_) {
    // Never more than the size the headers announced, should the file grow meanwhile.
    if (buffer.size() > fileLeft_) buffer = buffer.first(static_cast<size_t>(fileLeft_));
    if (buffer.empty()) return 0;
    std::optional<size_t> got = file_->Read(buffer);
    if (got) fileLeft_ -= *got;
    return got;
  }
  if (page_) return page_->Read(buffer);
  return 0;
}

void CRequestSocket::DropSource() {
  file_.reset();
  page_.reset();
  fileLeft_ = 0;
}

bool CRequestSocket::Refill() {
  while (out_.size() < kOutputArea) {
    if (HasSource() && io_.size() < ioSize_) {
      const size_t have = io_.size();
      io_.resize(ioSize_);
      std::optional<size_t> got = ReadSource(std::span<uint8_t>(io_).subspan(have));
      if (!got) {
        io_.resize(have);
        return false;
      }
      io_.resize(have + *got);
      if (*got == 0 || (file_ && fileLeft_ == 0)) DropSource();
    }
    if (io_.empty()) break;
    if (out_.empty()) {
      out_.swap(io_);
    } else {
      out_.insert(out_.end(), io_.begin(), io_.end());
      io_.clear();
    }
  }
  return true;
}

void CRequestSocket::OnWritable(uint64_t nowMs) {
  if (phase_ != ConnectionPhase::Sending) return;
  size_t budget = kSendBudget;
  for (;;) {
    if (outSent_ == out_.size()) {
      out_.clear();
      outSent_ = 0;
      if (!Refill()) {
        Abort();  // the file failed under us: the announced length cannot be kept
        return;
      }
      if (out_.empty()) {
        FinishAnswer(nowMs);
        return;
      }
    }
    if (budget == 0) {
      // Selecting Write again reports it once more while there is room: the rest goes out on
      // the next turn of the loop, after other connections had theirs.
      sockets_.Select(socket_, platform::kSocketWrite | platform::kSocketClose);
      return;
    }
    const platform::IoResult r =
        sockets_.Send(socket_, std::span<const uint8_t>(out_).subspan(outSent_));
    if (r.status == platform::IoStatus::Ok && r.bytes > 0) {
      outSent_ += std::min(r.bytes, out_.size() - outSent_);
      request_.bytesSent += r.bytes;
      budget -= std::min(budget, r.bytes);
      continue;
    }
    if (r.status == platform::IoStatus::WouldBlock || r.status == platform::IoStatus::Ok) return;
    Abort();
    return;
  }
}

void CRequestSocket::FinishAnswer(uint64_t nowMs) {
  // Shut sending down first and read whatever the client still sends: closing with unread input
  // would reset the connection and could cost the client the answer.
  sockets_.Shutdown(socket_, platform::ShutdownHow::Send);
  Enter(ConnectionPhase::Draining, nowMs);
  sockets_.Select(socket_, platform::kSocketRead | platform::kSocketClose);
}

void CRequestSocket::OnDrainReadable() {
  if (phase_ != ConnectionPhase::Draining) return;
  uint8_t sink[kReceiveChunk];
  for (int i = 0; i < kDrainReceivesPerEvent; ++i) {
    const platform::IoResult r = sockets_.Receive(socket_, sink);
    switch (r.status) {
      case platform::IoStatus::Ok:
        continue;
      case platform::IoStatus::WouldBlock:
        return;
      case platform::IoStatus::Closed:
      case platform::IoStatus::Error:
        phase_ = ConnectionPhase::Done;
        return;
    }
  }
}

void CRequestSocket::OnPeerClosed(uint64_t nowMs) {
  switch (phase_) {
    case ConnectionPhase::Reading:
    case ConnectionPhase::Draining:
      phase_ = ConnectionPhase::Done;
      return;
    case ConnectionPhase::Sending:
      // The client may only have ended its own side: the answer goes on while the socket takes
      // it, and a failed send ends the connection. No further Close comes, so a drain that
      // starts now reads the end at once.
      OnWritable(nowMs);
      if (phase_ == ConnectionPhase::Draining) OnDrainReadable();
      return;
    case ConnectionPhase::AwaitingPage:
    case ConnectionPhase::Done:
      return;
  }
}

void CRequestSocket::Abort() {
  if (phase_ == ConnectionPhase::Done) return;
  sockets_.Shutdown(socket_, platform::ShutdownHow::Both);
  DropSource();
  phase_ = ConnectionPhase::Done;
}

}  // namespace ap::web
