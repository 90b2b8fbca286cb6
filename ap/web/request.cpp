// The request reader: lines assembled across receives however they are cut, then the body.
//
// Bounds, all checked before a byte is kept or anything is decoded:
//  - the request line holds at most kMaxRequestLine bytes and a header line kMaxHeaderLine
//    (carriage returns are dropped and do not count; the line feed ends the line);
//  - kMaxHeaderBytes bounds every byte taken before the body on the wire: empty lines before the
//    request line, the request line, the header lines and the empty line that ends them, line
//    ends included, so a stream of bare line ends cannot run forever either;
//  - at most kMaxHeaderCount header lines (a line without a colon counts too, it was sent);
//  - Content-Length must be decimal digits (blanks around them allowed) and at most kMaxBody.
// Empty lines before the request line are skipped, as HTTP servers do for a client that ends
// its previous request with an extra line end.
#include "ap/web/request.h"

#include <algorithm>

#include "common/bytes.h"
#include "common/secret.h"
#include "common/text.h"

namespace ap::web {
namespace {

constexpr std::string_view kBlanks = " \t\v\f";

std::string_view TrimLeft(std::string_view s) {
  const size_t first = s.find_first_not_of(kBlanks);
  return first == std::string_view::npos ? std::string_view() : s.substr(first);
}

std::string_view TrimRight(std::string_view s) {
  const size_t last = s.find_last_not_of(kBlanks);
  return last == std::string_view::npos ? std::string_view() : s.substr(0, last + 1);
}

bool IsControl(unsigned char c) {
  return c < 0x20 || c == 0x7F;
}

// "METHOD URL VERSION": the method up to the first space; after the spaces that follow, the URL
// up to the next space and the version the rest, left-trimmed. Without a second space the rest,
// right-trimmed, is the URL. The text after the first "?" is kept raw as the args. False when
// the method or the URL is empty or the URL decodes to a control byte.
bool ParseRequestLine(std::string_view line, CRequest& request) {
  const size_t methodEnd = line.find(' ');
  request.method = std::string(line.substr(0, methodEnd));
  std::string_view rest;
  if (methodEnd != std::string_view::npos) {
    rest = line.substr(methodEnd + 1);
    rest.remove_prefix(std::min(rest.find_first_not_of(' '), rest.size()));
  }
  std::string_view rawUrl;
  const size_t urlEnd = rest.find(' ');
  if (urlEnd == std::string_view::npos) {
    rawUrl = TrimRight(rest);
    request.version.clear();
  } else {
    rawUrl = rest.substr(0, urlEnd);
    request.version = std::string(TrimLeft(rest.substr(urlEnd + 1)));
  }
  const size_t query = rawUrl.find('?');
  if (query != std::string_view::npos) {
    request.args = std::string(rawUrl.substr(query + 1));
    request.page = true;
    rawUrl = rawUrl.substr(0, query);
  }
  std::optional<std::string> url = DecodeUrl(rawUrl);
  if (!url || url->empty() || request.method.empty()) return false;
  request.url = std::move(*url);
  return true;
}

// "Name: value": the name lower-cased, the value left-trimmed; a repeated name replaces the
// earlier value. A line without a colon is ignored. Returns true when the line carried the
// credential (the caller then wipes its copy of the line).
bool StoreHeader(std::string_view line, CRequest& request) {
  const size_t colon = line.find(':');
  if (colon == std::string_view::npos) return false;
  std::string name = common::LowerAscii(line.substr(0, colon));
  const std::string_view value = TrimLeft(line.substr(colon + 1));
  const bool credential = name == "authorization";
  // Assigned in place: a temporary string would leave a short credential behind unwiped.
  if (credential) {
    common::Wipe(&request.credential);
    request.credential.assign(value);
  }
  std::string& slot = request.headers[std::move(name)];
  if (credential) common::Wipe(&slot);
  slot.assign(value);
  return credential;
}

// The body length the header block announces: 0 without a "content-length" header, nullopt
// when its value is not decimal digits or is above kMaxBody. Digits are bounded as they are
// read, so the value cannot overflow.
std::optional<uint32_t> AnnouncedLength(const CRequest& request) {
  const auto it = request.headers.find("content-length");
  if (it == request.headers.end()) return 0;
  const std::string_view digits = TrimRight(TrimLeft(it->second));
  if (digits.empty()) return std::nullopt;
  uint32_t n = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    n = n * 10 + static_cast<uint32_t>(c - '0');
    if (n > kMaxBody) return std::nullopt;
  }
  return n;
}

// Takes a complete line (its line feed just read) in the current state: the request line
// (empty lines before it skipped), a header line, or the empty line that ends the headers and
// decides whether a body follows. Empties `line`; false when the request is bad.
bool EndLine(std::string& line, ParseState& state, size_t& headerCount, CRequest& request) {
  if (state == ParseState::RequestLine) {
    if (line.empty()) return true;
    if (!ParseRequestLine(line, request)) return false;
    state = ParseState::Headers;
  } else if (line.empty()) {
    const std::optional<uint32_t> length = AnnouncedLength(request);
    if (!length) return false;
    request.contentLength = *length;
    request.body.clear();
    request.body.reserve(*length);
    state = *length == 0 ? ParseState::Complete : ParseState::Body;
  } else {
    if (++headerCount > kMaxHeaderCount) return false;
    if (StoreHeader(line, request)) common::Wipe(&line);
  }
  line.clear();
  return true;
}

}  // namespace

std::optional<std::string> DecodeUrl(std::string_view raw) {
  std::string out;
  out.reserve(raw.size());
  size_t i = 0;
  while (i < raw.size()) {
    const char c = raw[i];
    if (c == '%' && i + 1 < raw.size() && raw[i + 1] == '%') {
      out.push_back('%');
      i += 2;
      continue;
    }
    if (c == '%' && i + 2 < raw.size()) {
      const int high = common::HexDigitValue(raw[i + 1]);
      const int low = common::HexDigitValue(raw[i + 2]);
      if (high >= 0 && low >= 0) {
        out.push_back(static_cast<char>(high * 16 + low));
        i += 3;
        continue;
      }
    }
    out.push_back(c);
    ++i;
  }
  for (char c : out) {
    if (IsControl(static_cast<unsigned char>(c))) return std::nullopt;
  }
  return out;
}

ParseResult RequestParser::Feed(std::span<const uint8_t> bytes, CRequest& request) {
  consumed_ = 0;
  if (bad_) return ParseResult::Bad;
  if (state_ == ParseState::Complete) return ParseResult::Complete;

  // Room for the longest line up front: a line holding a credential is never reallocated, so
  // no copy of it is left in freed memory.
  line_.reserve(kMaxHeaderLine);
  const uint8_t* data = bytes.data();
  size_t i = 0;
  // Ends the reading for good: the pending line may hold part of a credential.
  const auto finish = [&](ParseResult result) {
    common::Wipe(&line_);
    consumed_ = i;
    if (result == ParseResult::Bad) bad_ = true;
    return result;
  };

  while (i < bytes.size() && (state_ == ParseState::RequestLine || state_ == ParseState::Headers)) {
    // The bytes up to the next CR or LF join the line as one run. Both caps hold before the
    // run is kept; the first byte over either one ends the reading and counts as taken.
    const size_t lineCap = state_ == ParseState::RequestLine ? kMaxRequestLine : kMaxHeaderLine;
    const size_t room = std::min(lineCap - line_.size(), kMaxHeaderBytes - headerBytes_);
    size_t end = i;
    while (end < bytes.size() && data[end] != '\r' && data[end] != '\n') ++end;
    if (end - i > room) {
      i += room + 1;
      return finish(ParseResult::Bad);
    }
    if (end > i) {
      line_.append(reinterpret_cast<const char*>(data + i), end - i);
      headerBytes_ += end - i;
      i = end;
    }
    if (i == bytes.size()) break;

    const uint8_t b = data[i++];
    if (++headerBytes_ > kMaxHeaderBytes) return finish(ParseResult::Bad);
    if (b == '\r') continue;
    if (!EndLine(line_, state_, headerCount_, request)) return finish(ParseResult::Bad);
  }
  if (state_ == ParseState::Body) {
    const size_t wanted = request.contentLength - request.body.size();
    const size_t take = std::min(wanted, bytes.size() - i);
    if (take > 0) request.body.append(reinterpret_cast<const char*>(data + i), take);
    i += take;
    if (request.body.size() == request.contentLength) state_ = ParseState::Complete;
  }
  if (state_ == ParseState::Complete) return finish(ParseResult::Complete);
  consumed_ = i;
  return ParseResult::NeedMore;
}

}  // namespace ap::web
