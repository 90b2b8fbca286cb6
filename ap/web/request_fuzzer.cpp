// Fuzzes the request reader with a client's bytes: read whole, cut in two at an offset taken
// from the input's last two bytes, and one byte at a time, the three readings must agree; a
// request the reader accepts keeps every cap, and a decided reader ignores further bytes.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <tuple>
#include <vector>

#include "ap/web/request.h"

using namespace ap::web;

namespace {

struct Reading {
  ParseResult result = ParseResult::NeedMore;
  ParseState state = ParseState::RequestLine;
  size_t consumed = 0;
  CRequest request;
};

Reading Read(std::span<const uint8_t> bytes, const std::vector<size_t>& cuts) {
  Reading out;
  RequestParser parser;
  size_t from = 0;
  std::vector<size_t> ends = cuts;
  ends.push_back(bytes.size());
  for (size_t end : ends) {
    out.result = parser.Feed(bytes.subspan(from, end - from), out.request);
    if (parser.Consumed() > end - from) __builtin_trap();
    out.consumed += parser.Consumed();
    from = end;
    if (out.result != ParseResult::NeedMore) break;
  }
  out.state = parser.State();
  // Decided: more bytes change nothing.
  if (out.result != ParseResult::NeedMore) {
    const CRequest before = out.request;
    static const uint8_t kMore[] = {'\r', '\n', 'G', 'E', 'T', ' ', '/', '\n', '\n'};
    if (parser.Feed(kMore, out.request) != out.result || parser.Consumed() != 0) {
      __builtin_trap();
    }
    if (out.request.body != before.body || out.request.headers != before.headers) {
      __builtin_trap();
    }
  }
  return out;
}

bool Same(const Reading& a, const Reading& b) {
  const auto fields = [](const Reading& r) {
    const CRequest& q = r.request;
    return std::tie(r.result, r.state, r.consumed, q.method, q.url, q.version, q.headers, q.body,
                    q.contentLength, q.args, q.page, q.credential);
  };
  return fields(a) == fields(b);
}

void CheckCaps(const Reading& r) {
  const CRequest& q = r.request;
  if (r.result == ParseResult::NeedMore && r.state == ParseState::RequestLine) return;
  if (r.result == ParseResult::Bad) return;
  // Past the request line: it was accepted.
  if (q.method.empty() || q.url.empty()) __builtin_trap();
  if (q.method.size() + q.url.size() > kMaxRequestLine) __builtin_trap();
  for (unsigned char c : q.url) {
    if (c < 0x20 || c == 0x7F) __builtin_trap();
  }
  if (q.headers.size() > kMaxHeaderCount) __builtin_trap();
  for (const auto& [name, value] : q.headers) {
    if (name.size() + 1 + value.size() > kMaxHeaderLine) __builtin_trap();
    for (char c : name) {
      if (c >= 'A' && c <= 'Z') __builtin_trap();
    }
  }
  if (q.body.size() > kMaxBody || q.contentLength > kMaxBody) __builtin_trap();
  if (q.body.size() > q.contentLength) __builtin_trap();
  if (r.result == ParseResult::Complete && q.body.size() != q.contentLength) __builtin_trap();
  if (r.result == ParseResult::Complete && r.state != ParseState::Complete) __builtin_trap();
  const auto auth = q.headers.find("authorization");
  if (auth == q.headers.end() ? !q.credential.empty() : q.credential != auth->second) {
    __builtin_trap();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // A copy of exactly `size` bytes, so a read past them is caught.
  const std::vector<uint8_t> in(data, data + size);
  const std::span<const uint8_t> bytes(in);
  size_t at = 0;
  if (size >= 2) at = (size_t{in[size - 2]} | size_t{in[size - 1]} << 8) % (size + 1);

  const Reading whole = Read(bytes, {});
  if (whole.consumed > size) __builtin_trap();
  if (whole.result == ParseResult::NeedMore && whole.consumed != size) __builtin_trap();
  CheckCaps(whole);

  if (!Same(Read(bytes, {at}), whole)) __builtin_trap();
  std::vector<size_t> everyByte;
  for (size_t i = 1; i < size; ++i) everyByte.push_back(i);
  if (!Same(Read(bytes, everyByte), whole)) __builtin_trap();
  return 0;
}
