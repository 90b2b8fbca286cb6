// CRequestSocket: one accepted client of the administration server, from the first received byte
// to the close. The server (CHitDoc) routes the socket's events here and decides what to answer;
// this class reads the request, builds the answer's bytes and sends them without ever blocking.
// Text bodies arrive already expanded (AddBody, PageDone); files are sent as they are.
//
// Life of a connection:
//   Reading       Read events feed the request reader (at most kReceiveChunk bytes a time)
//   AwaitingPage  a page hand-off is under way; no socket events are selected
//   Sending       Write events send the answer: the I/O buffer (status line, headers, a body
//                 expanded whole or the first chunk of a file) and then the file chunk by chunk
//   Draining      the answer is out and the sending side shut down; input still arriving is read
//                 and dropped until the client closes or the drain time ends, so closing never
//                 resets a connection whose answer the client has not read yet
//   Done          the server destroys the object, which closes the socket
//
// The object never destroys itself: every call returns with Phase() telling the server what to do.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "ap/web/chunk_scanner.h"
#include "ap/web/page_handler.h"
#include "ap/web/request.h"
#include "platform/files.h"
#include "platform/sockets.h"
#include "platform/window_system.h"

namespace ap::web {

enum class ConnectionPhase { Reading, AwaitingPage, Sending, Draining, Done };

// The output area: the most bytes gathered for sending at a time.
inline constexpr size_t kOutputArea = 64000;
// The most bytes one Write event sends before the connection waits for the next one, so a fast
// client fetching a large file does not hold the user-interface thread.
inline constexpr size_t kSendBudget = 4 * kOutputArea;

class CRequestSocket {
 public:
  CRequestSocket(platform::SocketSystem& sockets, platform::SocketId socket,
                 std::string peerAddress, uint64_t nowMs);
  // Joins a hand-off worker still running and closes the socket.
  ~CRequestSocket();
  CRequestSocket(const CRequestSocket&) = delete;
  CRequestSocket& operator=(const CRequestSocket&) = delete;

  platform::SocketId Socket() const { return socket_; }
  CRequest& Request() { return request_; }
  const CRequest& Request() const { return request_; }
  ConnectionPhase Phase() const { return phase_; }
  // When the current phase began (NowMs), for the server's deadlines.
  uint64_t PhaseStartMs() const { return phaseStartMs_; }
  // A connection the server may drop to make room for a new client: one still waiting for its
  // request to be whole, or one draining after its answer. Never one being answered.
  bool Droppable() const {
    return phase_ == ConnectionPhase::Reading || phase_ == ConnectionPhase::Draining;
  }

  // ---- Reading ----
  enum class ReadOutcome { NeedMore, Complete, Bad, Gone };
  // One receive into the request reader. Gone: the client ended or failed before the request
  // was whole (the connection is Done).
  ReadOutcome Receive();

  // ---- Answers: the status line and fixed headers, then what the server adds ----
  // "HTTP/1.0 <text>", "Server", "Date" and, for "401 Unauthorized", "WWW-Authenticate" with
  // the realm of the mode. Records the status number in the request.
  void StartResponse(int status, bool gatewayMode);
  void StartResponseText(std::string_view statusText, bool gatewayMode);
  void AddHeader(std::string_view name, std::string_view value);
  void EndHeaders();
  // Appends bytes behind the header block (a listing).
  void AddBody(std::string_view bytes);
  // A status line, the fixed headers and the blank line.
  void AnswerBodiless(int status, bool gatewayMode);
  // The file whose bytes follow the header block; its first chunk fills the I/O buffer.
  void SetBodyFile(platform::ReadOnlyFile file);

  // ---- Page hand-off ----
  // Creates the page's output file (prefix "CGI") and a worker that posts
  // kPageHandOffCommand(number) to `window` and ends. False when either cannot be made (the
  // server answers 500). On success the connection waits in AwaitingPage.
  bool StartHandOff(platform::WindowSystem& window, uint32_t number, uint64_t nowMs);
  // Waits for the worker (which has posted or is about to) and ends it.
  void JoinWorker();
  platform::ScratchFile* PageOutput() { return page_ ? &*page_ : nullptr; }
  // Page done: reads the page whole, its header block into the answer (header lines expanded
  // through `scanner`, a "Content-length" of the page's own dropped) and the rest, expanded
  // whole, as the body with its real length (no body for HEAD). See page_handler.h for the
  // header block. A page over kMaxExpandedText bytes is answered 500. No scanner: sent as is.
  void PageDone(bool gatewayMode, bool head, ChunkScanner* scanner, bool restricted);
  // The page could not be made: 500 with no body.
  void PageFailed(bool gatewayMode);
  // A generated resource's answer (page_handler.h): a 200 with its type, its length,
  // "Cache-Control: no-store" and its bytes as they are (no body for HEAD); any other status
  // with no body.
  void AnswerGenerated(const GeneratedAnswer& answer, bool gatewayMode, bool head);

  // ---- Sending and closing ----
  // The answer is queued: selects Write and Close events.
  void BeginSending(uint64_t nowMs);
  // Write event: sends until the socket would block, the budget is spent or all is sent; then
  // shuts sending down and drains.
  void OnWritable(uint64_t nowMs);
  // Read event while draining: reads and drops what the client still sends.
  void OnDrainReadable();
  // Close event: the client ended its side or the connection failed.
  void OnPeerClosed(uint64_t nowMs);
  // Ends the connection now (deadlines, server stop).
  void Abort();

 private:
  void Enter(ConnectionPhase phase, uint64_t nowMs);
  // Fills the output area: the I/O buffer, then further file chunks, until the area holds
  // kOutputArea bytes or the input is exhausted. False on a file read error.
  bool Refill();
  std::optional<size_t> ReadSource(std::span<uint8_t> buffer);
  bool HasSource() const { return file_.has_value() || page_.has_value(); }
  void DropSource();
  void FinishAnswer(uint64_t nowMs);

  platform::SocketSystem& sockets_;
  platform::SocketId socket_;
  ConnectionPhase phase_ = ConnectionPhase::Reading;
  uint64_t phaseStartMs_;

  CRequest request_;
  RequestParser parser_;

  // The I/O buffer: answer bytes not yet scanned; file chunks are read into it up to ioSize_.
  std::vector<uint8_t> io_;
  size_t ioSize_ = kReceiveChunk;
  // The output area: bytes being sent, from outSent_ on. A partial send keeps the rest here, so
  // no byte is dropped.
  std::vector<uint8_t> out_;
  size_t outSent_ = 0;

  std::optional<platform::ReadOnlyFile> file_;
  uint64_t fileLeft_ = 0;  // bytes of file_ still to send (its size when opened)
  std::optional<platform::ScratchFile> page_;
  std::thread worker_;
};

}  // namespace ap::web
