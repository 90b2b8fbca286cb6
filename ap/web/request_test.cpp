// The request reader over raw request bytes: what it fills in, where it stops, what it refuses,
// and that the way the bytes are cut into receives never changes the outcome.
#include "ap/web/request.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "common/bytes.h"

namespace ap::web {
namespace {

// Used to build the long runs of header lines or escapes that reach the caps; `times` of zero
// gives "".
std::string Repeat(std::string_view piece, size_t times) {
  std::string out;
  for (size_t i = 0; i < times; ++i) out += piece;
  return out;
}

// A header line "X-Pad: aaa..." of exactly `size` bytes before its CR LF.
std::string PadHeader(size_t size) {
  // The seven-byte name counts toward `size`, so `size` must be at least seven. PadHeader(10)
  // gives "X-Pad: aaa\r\n", and its value is `size` - 7 letters.
  const std::string name = "X-Pad: ";
  return name + std::string(size - name.size(), 'a') + "\r\n";
}

// What a run of Feed calls left behind.
struct Outcome {
  // FeedPieces always calls Feed at least once, so these defaults never survive into a result.
  ParseResult result = ParseResult::NeedMore;
  ParseState state = ParseState::RequestLine;
  size_t consumed = 0;  // Consumed() summed over the calls
  CRequest request;
};

// Feeds `bytes` in pieces ending at each of `cuts` (ascending) and then the rest; stops at the
// first Complete or Bad, as the server does.
Outcome FeedPieces(std::string_view bytes, const std::vector<size_t>& cuts) {
  // Appending bytes.size() makes the last piece the rest of the bytes; with no cuts there is one
  // Feed of everything. A cut at 0 or at the size feeds an empty piece, so the reader must accept
  // empty input.
  Outcome out;
  RequestParser parser;
  size_t from = 0;
  std::vector<size_t> ends = cuts;
  ends.push_back(bytes.size());
  for (size_t end : ends) {
    // Cuts must be ascending and no larger than the size. Two equal cuts feed an empty piece.
    out.result = parser.Feed(common::AsBytes(bytes.substr(from, end - from)), out.request);
    // Consumed() is read after each call and summed. The total equals the one-call figure only if
    // each call reports just its own bytes, and TableFinalAfterCompleteOrBad checks that it
    // reports 0 after a decision.
    out.consumed += parser.Consumed();
    from = end;
    // Pieces after a decision are never fed, so bytes beyond the request never reach the reader.
    if (out.result != ParseResult::NeedMore) break;
  }
  out.state = parser.State();
  return out;
}

// Cuts fall at `step`, 2*`step` and so on, strictly below the size, so there is no empty last
// piece. Ten bytes at step 3 give cuts 3, 6 and 9 and pieces of 3, 3, 3 and 1. A step that is zero
// never advances, so the step must be positive.
Outcome FeedInSteps(std::string_view bytes, size_t step) {
  std::vector<size_t> cuts;
  for (size_t at = step; at < bytes.size(); at += step) cuts.push_back(at);
  return FeedPieces(bytes, cuts);
}

// Everything the reader fills in, compared as a whole.
auto ParsedFields(const CRequest& r) {
  // std::tie builds a tuple of references, so == compares field by field in this order. A field
  // the reader newly fills must be added here, or the split tests will not see it differ.
  return std::tie(r.method, r.url, r.version, r.headers, r.body, r.contentLength, r.args, r.page,
                  r.credential);
}

// A quiet test, so the split loop can try hundreds of cuts and report only the first that differs.
bool SameOutcome(const Outcome& a, const Outcome& b) {
  return a.result == b.result && a.state == b.state && a.consumed == b.consumed &&
         ParsedFields(a.request) == ParsedFields(b.request);
}

// Reports each differing part on its own once SameOutcome has found a difference.
void ExpectSameOutcome(const Outcome& a, const Outcome& b) {
  EXPECT_EQ(a.result, b.result);
  EXPECT_EQ(a.state, b.state);
  EXPECT_EQ(a.consumed, b.consumed);
  EXPECT_TRUE(ParsedFields(a.request) == ParsedFields(b.request));
}

// Defaults are empty, so a case names only the fields it expects filled. Designated initializers
// must follow this declaration order.
struct Want {
  std::string method;
  std::string url;
  std::string version;
  std::map<std::string, std::string> headers;
  std::string body;
  uint32_t contentLength = 0;
  std::string args;
  bool page = false;
  std::string credential;
};

// `state` defaults to Complete, `tail` matters only when the result is not Bad, and `want` is read
// only for Complete cases.
struct Case {
  std::string name;
  std::string bytes;
  ParseResult result;
  ParseState state = ParseState::Complete;
  size_t tail = 0;  // bytes after a complete request, left untaken
  Want want{};      // checked for a complete request
};

// Built fresh for each test, so a test cannot change the cases another test sees.
std::vector<Case> Cases() {
  using R = ParseResult;
  using S = ParseState;
  // Sixteen bytes long, which the header-bytes arithmetic below relies on.
  const std::string get = "GET / HTTP/1.0\r\n";
  // Tails come from the bytes left after the request is read. In "bytes after the request left
  // alone", 16 + 2 bytes are taken and "GET /next HTTP/1.0\r\n\r\n" (22 bytes) is left.
  // Content-Length 3 over "hello" leaves "lo", a zero length leaves "xy", and a final length of 1
  // over "ab" leaves "b". In the cap cases, "GET /" is five bytes, so kMaxRequestLine - 5 letters
  // make a line of exactly kMaxRequestLine bytes before its end.
  return {
      // Request lines.
      {"plain",
       "GET /index.asp HTTP/1.0\r\n\r\n",
       R::Complete,
       S::Complete,
       0,
       {.method = "GET", .url = "/index.asp", .version = "HTTP/1.0"}},
      {"no version, still has headers",
       "GET /a.htm\r\nHost: hub\r\n\r\n",
       R::Complete,
       S::Complete,
       0,
       {.method = "GET", .url = "/a.htm", .headers = {{"host", "hub"}}}},
      {"runs of spaces; version only left-trimmed",
       "get   /x    HTTP/1.0  \r\n\r\n",
       R::Complete,
       S::Complete,
       0,
       {.method = "get", .url = "/x", .version = "HTTP/1.0  "}},
      {"one space after the URL",
       "GET /x \r\n\r\n",
       R::Complete,
       S::Complete,
       0,
       {.method = "GET", .url = "/x"}},
      {"no second space: rest right-trimmed",
       "GET /x\t\r\n\r\n",
       R::Complete,
       S::Complete,
       0,
       {.method = "GET", .url = "/x"}},
      {"query string",
       "GET /apply.asp?a=1&b=%41+c HTTP/1.0\r\n\r\n",
       R::Complete,
       S::Complete,
       0,
       {.method = "GET",
        .url = "/apply.asp",
        .version = "HTTP/1.0",
        .args = "a=1&b=%41+c",
        .page = true}},
      {"split at the first question mark",
       "GET /x?a?b HTTP/1.0\r\n\r\n",
       R::Complete,
       S::Complete,
       0,
       {.method = "GET", .url = "/x", .version = "HTTP/1.0", .args = "a?b", .page = true}},
      {"empty query still a page",
       "GET /x? HTTP/1.0\r\n\r\n",
       R::Complete,
       S::Complete,
       0,
       {.method = "GET", .url = "/x", .version = "HTTP/1.0", .page = true}},
      {"percent escapes",
       "GET /%41%2f%%41%zz+%4 HTTP/1.0\r\n\r\n",
       R::Complete,
       S::Complete,
       0,
       {.method = "GET", .url = "/A/%41%zz+%4", .version = "HTTP/1.0"}},
      {"an escaped question mark does not split",
       "GET /a%3Fb HTTP/1.0\r\n\r\n",
       R::Complete,
       S::Complete,
       0,
       {.method = "GET", .url = "/a?b", .version = "HTTP/1.0"}},
      {"bytes above 127 pass",
       "GET /caf%C3%A9 HTTP/1.0\r\n\r\n",
       R::Complete,
       S::Complete,
       0,
       {.method = "GET", .url = "/caf\xC3\xA9", .version = "HTTP/1.0"}},
      {"line feeds alone end lines",
       "GET / HTTP/1.0\nHost: a\n\n",
       R::Complete,
       S::Complete,
       0,
       {.method = "GET", .url = "/", .version = "HTTP/1.0", .headers = {{"host", "a"}}}},
      {"carriage returns dropped anywhere",
       "GE\rT / HTTP/1.0\r\r\n\r\n",
       R::Complete,
       S::Complete,
       0,
       {.method = "GET", .url = "/", .version = "HTTP/1.0"}},
      {"empty lines before the request line skipped",
       "\r\n\n\r\n" + get + "\r\n",
       R::Complete,
       S::Complete,
       0,
       {.method = "GET", .url = "/", .version = "HTTP/1.0"}},
      {"bytes after the request left alone",
       get + "\r\nGET /next HTTP/1.0\r\n\r\n",
       R::Complete,
       S::Complete,
       22,
       {.method = "GET", .url = "/", .version = "HTTP/1.0"}},

      // Header lines.
      {"names lower-cased, values left-trimmed only",
       get + "Content-Type: \t text/plain \r\nX-Empty:\r\n\r\n",
       R::Complete,
       S::Complete,
       0,
       {.method = "GET",
        .url = "/",
        .version = "HTTP/1.0",
        .headers = {{"content-type", "text/plain "}, {"x-empty", ""}}}},
      {"repeated name replaces; colon-less line ignored",
       get + "X-A: 1\r\ngarbage line\r\nx-a: 2\r\n\r\n",
       R::Complete,
       S::Complete,
       0,
       {.method = "GET", .url = "/", .version = "HTTP/1.0", .headers = {{"x-a", "2"}}}},
      {"split at the first colon; name kept as sent",
       get + "Referer: http://hub:8080/x\r\nHost : a\r\n\r\n",
       R::Complete,
       S::Complete,
       0,
       {.method = "GET",
        .url = "/",
        .version = "HTTP/1.0",
        .headers = {{"referer", "http://hub:8080/x"}, {"host ", "a"}}}},
      {"credential from this request's header",
       get + "AUTHORIZATION: Basic one\r\nauthorization:  Basic cnV2b2s6cnV2b2s=\r\n\r\n",
       R::Complete,
       S::Complete,
       0,
       {.method = "GET",
        .url = "/",
        .version = "HTTP/1.0",
        .headers = {{"authorization", "Basic cnV2b2s6cnV2b2s="}},
        .credential = "Basic cnV2b2s6cnV2b2s="}},

      // Bodies.
      {"body of Content-Length bytes",
       "POST /apply.asp HTTP/1.0\r\nContent-Length: 5\r\n\r\nhello",
       R::Complete,
       S::Complete,
       0,
       {.method = "POST",
        .url = "/apply.asp",
        .version = "HTTP/1.0",
        .headers = {{"content-length", "5"}},
        .body = "hello",
        .contentLength = 5}},
      {"body cut to Content-Length",
       "POST /p HTTP/1.0\r\ncontent-LENGTH: 3\r\n\r\nhello",
       R::Complete,
       S::Complete,
       2,
       {.method = "POST",
        .url = "/p",
        .version = "HTTP/1.0",
        .headers = {{"content-length", "3"}},
        .body = "hel",
        .contentLength = 3}},
      {"body bytes taken raw",
       "POST /p HTTP/1.0\r\nContent-Length: 4\r\n\r\n\r\n\r\n",
       R::Complete,
       S::Complete,
       0,
       {.method = "POST",
        .url = "/p",
        .version = "HTTP/1.0",
        .headers = {{"content-length", "4"}},
        .body = "\r\n\r\n",
        .contentLength = 4}},
      {"Content-Length blanks trimmed",
       "POST /p HTTP/1.0\r\nContent-Length:\t 2 \t\r\n\r\nab",
       R::Complete,
       S::Complete,
       0,
       {.method = "POST",
        .url = "/p",
        .version = "HTTP/1.0",
        .headers = {{"content-length", "2 \t"}},
        .body = "ab",
        .contentLength = 2}},
      {"Content-Length zero",
       "POST /p HTTP/1.0\r\nContent-Length: 000\r\n\r\nxy",
       R::Complete,
       S::Complete,
       2,
       {.method = "POST",
        .url = "/p",
        .version = "HTTP/1.0",
        .headers = {{"content-length", "000"}}}},
      {"last Content-Length counts",
       "POST /p HTTP/1.0\r\nContent-Length: 9\r\nContent-Length: 1\r\n\r\nab",
       R::Complete,
       S::Complete,
       1,
       {.method = "POST",
        .url = "/p",
        .version = "HTTP/1.0",
        .headers = {{"content-length", "1"}},
        .body = "a",
        .contentLength = 1}},

      // Not whole yet.
      {"nothing", "", R::NeedMore, S::RequestLine},
      {"only empty lines", "\r\n\r\n\n", R::NeedMore, S::RequestLine},
      {"inside the request line", "GET /ind", R::NeedMore, S::RequestLine},
      {"inside the headers", get + "Host: a\r\n", R::NeedMore, S::Headers},
      {"inside the body", "POST /p HTTP/1.0\r\nContent-Length: 5\r\n\r\nhel", R::NeedMore, S::Body},

      // Malformed.
      {"empty method", " / HTTP/1.0\r\n\r\n", R::Bad, S::RequestLine},
      {"no URL", "GET\r\n\r\n", R::Bad, S::RequestLine},
      {"blank URL", "GET   \r\n\r\n", R::Bad, S::RequestLine},
      {"URL empty before the query", "GET ?a=1 HTTP/1.0\r\n\r\n", R::Bad, S::RequestLine},
      {"URL decodes to NUL", "GET /a%00.htm HTTP/1.0\r\n\r\n", R::Bad, S::RequestLine},
      {"URL decodes to a line feed", "GET /a%0a HTTP/1.0\r\n\r\n", R::Bad, S::RequestLine},
      {"URL decodes to DEL", "GET /a%7F HTTP/1.0\r\n\r\n", R::Bad, S::RequestLine},
      {"raw control byte in the URL", "GET /a\x01 HTTP/1.0\r\n\r\n", R::Bad, S::RequestLine},
      {"raw tab inside the URL", "GET /a\tb HTTP/1.0\r\n\r\n", R::Bad, S::RequestLine},
      {"negative Content-Length", "POST /p HTTP/1.0\r\nContent-Length: -1\r\n\r\n", R::Bad,
       S::Headers},
      {"non-numeric Content-Length", "POST /p HTTP/1.0\r\nContent-Length: abc\r\n\r\n", R::Bad,
       S::Headers},
      {"empty Content-Length", "POST /p HTTP/1.0\r\nContent-Length:  \r\n\r\n", R::Bad, S::Headers},
      {"sign before Content-Length", "POST /p HTTP/1.0\r\nContent-Length: +5\r\n\r\n", R::Bad,
       S::Headers},
      {"hex Content-Length", "POST /p HTTP/1.0\r\nContent-Length: 0x10\r\n\r\n", R::Bad,
       S::Headers},
      {"digits then junk", "POST /p HTTP/1.0\r\nContent-Length: 12a\r\n\r\n", R::Bad, S::Headers},
      {"blank between digits", "POST /p HTTP/1.0\r\nContent-Length: 1 2\r\n\r\n", R::Bad,
       S::Headers},
      {"Content-Length wrapping 32 bits to 0",
       "POST /p HTTP/1.0\r\nContent-Length: 4294967296\r\n\r\n", R::Bad, S::Headers},
      {"Content-Length wrapping 64 bits to 5",
       "POST /p HTTP/1.0\r\nContent-Length: 18446744073709551621\r\n\r\n", R::Bad, S::Headers},
      {"Content-Length over the body cap",
       "POST /p HTTP/1.0\r\nContent-Length: " + std::to_string(kMaxBody + 1) + "\r\n\r\n", R::Bad,
       S::Headers},

      // Caps, each at its limit and one byte over.
      {"request line at its cap",
       "GET /" + std::string(kMaxRequestLine - 5, 'a') + "\r\n\r\n",
       R::Complete,
       S::Complete,
       0,
       {.method = "GET", .url = "/" + std::string(kMaxRequestLine - 5, 'a')}},
      {"request line over its cap", "GET /" + std::string(kMaxRequestLine - 4, 'a') + "\r\n\r\n",
       R::Bad, S::RequestLine},
      {"request line cap counts before decoding",
       "GET /" + Repeat("%41", kMaxRequestLine / 3) + "\r\n\r\n", R::Bad, S::RequestLine},
      {"request line cap acts without a line end", "GET /" + std::string(3000, 'a'), R::Bad,
       S::RequestLine},
      {"header line at its cap",
       get + PadHeader(kMaxHeaderLine) + "\r\n",
       R::Complete,
       S::Complete,
       0,
       {.method = "GET",
        .url = "/",
        .version = "HTTP/1.0",
        .headers = {{"x-pad", std::string(kMaxHeaderLine - 7, 'a')}}}},
      {"header line over its cap", get + PadHeader(kMaxHeaderLine + 1) + "\r\n", R::Bad,
       S::Headers},
      {"header count at its cap",
       get + Repeat("X: y\r\n", kMaxHeaderCount) + "\r\n",
       R::Complete,
       S::Complete,
       0,
       {.method = "GET", .url = "/", .version = "HTTP/1.0", .headers = {{"x", "y"}}}},
      {"header count over its cap", get + Repeat("X: y\r\n", kMaxHeaderCount + 1) + "\r\n", R::Bad,
       S::Headers},
      {"colon-less lines count as header lines",
       get + Repeat("junk\r\n", kMaxHeaderCount + 1) + "\r\n", R::Bad, S::Headers},
      // 16 + 4 * 4002 + 358 + 2 = 16384 bytes before the body.
      {"header bytes at their cap",
       get + Repeat(PadHeader(4000), 4) + PadHeader(356) + "\r\n",
       R::Complete,
       S::Complete,
       0,
       {.method = "GET",
        .url = "/",
        .version = "HTTP/1.0",
        .headers = {{"x-pad", std::string(349, 'a')}}}},
      {"header bytes over their cap", get + Repeat(PadHeader(4000), 4) + PadHeader(357) + "\r\n",
       R::Bad, S::Headers},
      {"endless empty lines before the request", Repeat("\r\n", kMaxHeaderBytes / 2 + 1) + get,
       R::Bad, S::RequestLine},
      {"endless carriage returns in a header", get + "X: " + std::string(kMaxHeaderBytes, '\r'),
       R::Bad, S::Headers},
      {"body at its cap",
       "POST /p HTTP/1.0\r\nContent-Length: " + std::to_string(kMaxBody) + "\r\n\r\n" +
           std::string(kMaxBody, 'b'),
       R::Complete,
       S::Complete,
       0,
       {.method = "POST",
        .url = "/p",
        .version = "HTTP/1.0",
        .headers = {{"content-length", std::to_string(kMaxBody)}},
        .body = std::string(kMaxBody, 'b'),
        .contentLength = kMaxBody}},
  };
}

// ASSERT_EQ returns from the whole test, so a wrong result on one case stops the later cases too.
TEST(RequestParser, TableWholeRequests) {
  for (const Case& c : Cases()) {
    SCOPED_TRACE(c.name);
    const Outcome got = FeedPieces(c.bytes, {});
    ASSERT_EQ(got.result, c.result);
    EXPECT_EQ(got.state, c.state);
    // Bad cases skip the taken-byte check; BadStopsAtTheOffendingByte covers one such count.
    if (c.result == ParseResult::Bad) continue;
    // NeedMore cases have no tail, so the reader must have taken every byte, even halfway through
    // a line ("GET /ind" takes 8). For a Complete case with 40 bytes and a tail of 22, 18 bytes
    // are taken.
    EXPECT_EQ(got.consumed, c.bytes.size() - c.tail);
    if (c.result != ParseResult::Complete) continue;
    const Want& w = c.want;
    const CRequest& r = got.request;
    EXPECT_EQ(r.method, w.method);
    EXPECT_EQ(r.url, w.url);
    EXPECT_EQ(r.version, w.version);
    EXPECT_EQ(r.headers, w.headers);
    EXPECT_EQ(r.body, w.body);
    EXPECT_EQ(r.contentLength, w.contentLength);
    EXPECT_EQ(r.args, w.args);
    EXPECT_EQ(r.page, w.page);
    EXPECT_EQ(r.credential, w.credential);
  }
}

// Where to cut a request of `size` bytes whose reading was decided after `decided` bytes:
// everywhere, except in the few requests built to reach the 16 KB caps, where cutting at every
// offset would cost minutes under the sanitizers (each cut reads the whole request again).
// There every offset within a window of the start, the end and the deciding byte is cut, and
// every 127th elsewhere (a stride prime to every line length of the table).
std::vector<size_t> CutOffsets(size_t size, size_t decided) {
  // Below this size every offset is cut.
  constexpr size_t kEveryOffsetUpTo = 5000;
  constexpr size_t kWindow = 64;
  constexpr size_t kStride = 127;
  std::vector<size_t> cuts;
  // Written as `at + kWindow >= mark` so that `mark - kWindow` is never computed, since it would
  // wrap for marks below the window. With size 20000 and decided 16400, the cuts are 0..64,
  // 16336..16464, 19936..20000 and every multiple of 127.
  const auto near = [&](size_t at, size_t mark) {
    return at + kWindow >= mark && at <= mark + kWindow;
  };
  // Runs up to and including `size`, so 0 and `size` are both cut, giving an empty first or last
  // piece.
  for (size_t at = 0; at <= size; ++at) {
    if (size <= kEveryOffsetUpTo || near(at, 0) || near(at, size) || near(at, decided) ||
        at % kStride == 0) {
      cuts.push_back(at);
    }
  }
  return cuts;
}

// However the bytes are cut into receives, the outcome, the bytes taken and every field are
// those of the request read in one piece.
TEST(RequestParser, TableSplitAtEveryOffset) {
  for (const Case& c : Cases()) {
    SCOPED_TRACE(c.name);
    const Outcome whole = FeedPieces(c.bytes, {});
    // whole.consumed marks where the reader decided. For NeedMore cases it is the full size.
    for (size_t at : CutOffsets(c.bytes.size(), whole.consumed)) {
      // One cut gives two pieces, [0, at) and [at, size).
      const Outcome split = FeedPieces(c.bytes, {at});
      if (!SameOutcome(split, whole)) {
        ADD_FAILURE() << "cut at " << at;
        ExpectSameOutcome(split, whole);
        // Returns from the whole test at the first differing cut, so one case cannot flood the log
        // with hundreds of failures.
        return;
      }
    }
  }
}

TEST(RequestParser, TableByteByByteAndInReceives) {
  for (const Case& c : Cases()) {
    SCOPED_TRACE(c.name);
    const Outcome whole = FeedPieces(c.bytes, {});
    // Seven is a stride that shares no factor with the short line lengths; kReceiveChunk is the
    // size a single receive can fill.
    for (size_t step : {size_t{1}, size_t{2}, size_t{3}, size_t{7}, kReceiveChunk}) {
      SCOPED_TRACE(step);
      ExpectSameOutcome(FeedInSteps(c.bytes, step), whole);
    }
  }
}

// Once the reader has decided, more bytes change nothing.
TEST(RequestParser, TableFinalAfterCompleteOrBad) {
  for (const Case& c : Cases()) {
    // NeedMore cases have not decided, so more bytes would legitimately change them.
    if (c.result == ParseResult::NeedMore) continue;
    SCOPED_TRACE(c.name);
    RequestParser parser;
    CRequest request;
    // The case's whole bytes, tail included, go in one call; the three inputs below then come
    // after a decision.
    ASSERT_EQ(parser.Feed(common::AsBytes(c.bytes), request), c.result);
    // A copy is taken before the extra feeds, so any write to the request shows up in the
    // comparison.
    const CRequest before = request;
    const ParseState state = parser.State();
    // These are a whole new request, a bare line end and junk. Each must leave the result, the
    // taken count of 0, the state and the fields unchanged.
    for (std::string_view more : {"GET /other HTTP/1.0\r\nX: 1\r\n\r\n", "\r\n", "zzz"}) {
      EXPECT_EQ(parser.Feed(common::AsBytes(more), request), c.result);
      EXPECT_EQ(parser.Consumed(), 0u);
      EXPECT_EQ(parser.State(), state);
      EXPECT_TRUE(ParsedFields(request) == ParsedFields(before));
    }
  }
}

TEST(RequestParser, BadStopsAtTheOffendingByte) {
  // "GET /" plus kMaxRequestLine - 5 letters is a request line of exactly the cap, with no line
  // end.
  const std::string line = "GET /" + std::string(kMaxRequestLine - 5, 'a');
  RequestParser parser;
  CRequest request;
  // 'b' is the first byte over the cap and 'c' comes after the decision.
  EXPECT_EQ(parser.Feed(common::AsBytes(line + "bc"), request), ParseResult::Bad);
  // The offending byte itself is counted as taken, and nothing after it is.
  EXPECT_EQ(parser.Consumed(), line.size() + 1);
}

// The credential belongs to the request that carried it: a later request on another connection
// without the header has none.
TEST(RequestParser, CredentialIsPerRequest) {
  // Separate parsers and requests, so nothing can carry over between them.
  RequestParser first;
  CRequest withHeader;
  ASSERT_EQ(first.Feed(common::AsBytes("GET / HTTP/1.0\r\nAuthorization: Basic eDp5\r\n\r\n"),
                       withHeader),
            ParseResult::Complete);
  RequestParser second;
  CRequest without;
  ASSERT_EQ(second.Feed(common::AsBytes("GET /index.asp HTTP/1.0\r\n\r\n"), without),
            ParseResult::Complete);
  EXPECT_EQ(withHeader.credential, "Basic eDp5");
  EXPECT_EQ(without.credential, "");
}

// DecodeUrl decodes once, keeps escapes it cannot read as literal text, leaves '+' alone, and lets
// bytes above 127 through. It returns nullopt for a control byte below 0x20 or 0x7F, whether raw
// or decoded.
TEST(DecodeUrl, Table) {
  struct Row {
    std::string raw;
    std::optional<std::string> decoded;
  };
  // "%%" is read as one escaped percent sign, so "%%%41" gives "%" followed by "A".
  const Row rows[] = {
      {"", ""},
      {"/plain/path.htm", "/plain/path.htm"},
      {"%41", "A"},
      {"%61%4a%4A%6f", "aJJo"},
      {"%2F", "/"},
      {"%2f", "/"},
      {"%%", "%"},
      {"%%41", "%41"},  // decoded once: the escape is not read again
      {"%%%41", "%A"},
      {"%zz", "%zz"},
      {"%4g", "%4g"},
      {"%", "%"},
      {"a%", "a%"},
      {"%4", "%4"},
      {"+", "+"},
      {"a+b%20c", "a+b c"},
      {"%C3%A9%FF", "\xC3\xA9\xFF"},
      {"%7E", "~"},
      {"%00", std::nullopt},
      {"%1f", std::nullopt},
      {"%0D%0A", std::nullopt},
      {"%7f", std::nullopt},
      {std::string("a\0b", 3), std::nullopt},
      {"\t", std::nullopt},
      {"\x7F", std::nullopt},
  };
  // The embedded-NUL row is built with an explicit length of 3, so its trailing "b" is not lost.
  for (const Row& row : rows) {
    SCOPED_TRACE(row.raw);
    EXPECT_EQ(DecodeUrl(row.raw), row.decoded);
  }
}

}  // namespace
}  // namespace ap::web
