// The request record of the administration server and the byte-by-byte reader that fills it.
//
// A client's bytes arrive in receives of at most kReceiveChunk bytes and may be split anywhere.
// The reader assembles lines (carriage returns dropped, a line feed ends a line): first the
// request line, then header lines up to an empty line, then a body of exactly Content-Length
// bytes. Every size is capped before anything is decoded; a request over a cap or malformed in
// a way the server cannot answer sensibly ends with ParseResult::Bad (the server answers 400 and
// closes).
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace ap::web {

inline constexpr size_t kReceiveChunk = 1024;     // one receive (the I/O buffer's size)
inline constexpr size_t kMaxRequestLine = 2048;   // bytes of the request line, without CR LF
inline constexpr size_t kMaxHeaderLine = 4096;    // bytes of one header line
inline constexpr size_t kMaxHeaderBytes = 16384;  // all header lines together
inline constexpr size_t kMaxHeaderCount = 64;     // header lines (repeated names count each time)
inline constexpr size_t kMaxBody = 16384;         // Content-Length accepted

// CRequest: one per connection.
struct CRequest {
  std::string method;   // as sent ("GET", "get" ...); compared case-insensitively
  std::string url;      // percent-decoded, without the query string
  std::string version;  // "HTTP/1.0", or empty when the request line had none
  std::map<std::string, std::string> headers;  // lower-cased name -> left-trimmed value
  std::string body;                            // exactly contentLength bytes once complete
  uint32_t contentLength = 0;                  // from "Content-Length", 0 when absent
  std::string args;                            // the raw text after the first "?" (not decoded)
  bool page = false;  // handled as a page (query string, .asp target or POST)
  // This request's own "Authorization" value (never shared between connections).
  std::string credential;
  // The credential passed the Basic check (or no password is set). Answers given without it
  // expand no tag that shows a setting.
  bool authenticated = false;

  // Filled by the server while it resolves and answers.
  std::filesystem::path localPath;       // file or folder the URL maps to
  std::string pathInfo;                  // URL tail beyond an existing file
  std::filesystem::path translatedPath;  // its local form, when it lies inside the root
  bool isFolder = false;
  bool isHidden = false;
  bool generated = false;   // answered by the page handler's Generate, not from a file
  int status = 0;           // status number of the answer, 0 until one is chosen
  std::string peerAddress;  // dotted address of the client
  uint64_t bytesSent = 0;
  int64_t timeUnixMs = 0;  // when the request was dispatched
};

// The reader's state, numbered as the connection records it.
enum class ParseState : uint8_t { RequestLine = 0, Headers = 1, Body = 2, Complete = 4 };

enum class ParseResult {
  NeedMore,  // every byte taken; the request is not whole yet
  Complete,  // the request is whole (bytes after it in this chunk are ignored: HTTP/1.0)
  Bad,       // over a cap, a bad Content-Length, or a URL that decodes to NUL/control bytes
};

class RequestParser {
 public:
  // Takes the next received bytes into `request`. After Complete or Bad further calls change
  // nothing and return the same result.
  ParseResult Feed(std::span<const uint8_t> bytes, CRequest& request);
  ParseState State() const { return state_; }
  // Bytes taken by the last Feed (up to the end of the request when it completed).
  size_t Consumed() const { return consumed_; }

 private:
  ParseState state_ = ParseState::RequestLine;
  bool bad_ = false;
  std::string line_;
  size_t headerBytes_ = 0;
  size_t headerCount_ = 0;
  size_t consumed_ = 0;
};

// The URL's percent-decoding: "%%" gives "%", "%" and two hexadecimal digits (either case) give
// that byte, anything else (a plus sign too) stays as it is. nullopt when the result holds a
// NUL or another control byte (below 0x20, or 0x7F).
std::optional<std::string> DecodeUrl(std::string_view raw);

}  // namespace ap::web
