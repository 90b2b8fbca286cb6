// Bounded reading and writing of byte layouts: the one place where the tree turns outside bytes
// into integers and back.
//
// ByteReader walks a span. Every read checks what remains; a failed read consumes nothing and
// leaves the reader usable, so a caller may try another layout or stop. Counts read from the
// bytes are bounded by the bytes present (CountU32), so a claimed count never drives a loop
// past the data. ByteWriter appends to a vector; FixedWriter fills a span it never overruns.
// Integers are little-endian unless the name says Be (network order, as in EAPOL).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace common {

using Mac = std::array<uint8_t, 6>;

// ---- loads and stores at a pointer; the caller has checked the size ----
inline uint16_t LoadU16(const uint8_t* p) {
  return static_cast<uint16_t>(p[0] | p[1] << 8);
}
inline uint32_t LoadU32(const uint8_t* p) {
  return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}
inline uint64_t LoadU64(const uint8_t* p) {
  return uint64_t{LoadU32(p)} | uint64_t{LoadU32(p + 4)} << 32;
}
inline uint16_t LoadU16Be(const uint8_t* p) {
  return static_cast<uint16_t>(p[0] << 8 | p[1]);
}
inline uint32_t LoadU32Be(const uint8_t* p) {
  return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
}
inline uint64_t LoadU64Be(const uint8_t* p) {
  uint64_t v = 0;
  for (int i = 0; i < 8; ++i) v = v << 8 | p[i];
  return v;
}
inline void StoreU16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
inline void StoreU32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
inline void StoreU64(uint8_t* p, uint64_t v) {
  for (int i = 0; i < 8; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
inline void StoreU16Be(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v >> 8);
  p[1] = static_cast<uint8_t>(v);
}
inline void StoreU32Be(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * (3 - i)));
}
inline void StoreU64Be(uint8_t* p, uint64_t v) {
  for (int i = 0; i < 8; ++i) p[i] = static_cast<uint8_t>(v >> (8 * (7 - i)));
}

// Bounded loads at an offset of a span: nothing when the field does not fit.
std::optional<uint32_t> U32At(std::span<const uint8_t> bytes, size_t at);

class ByteReader {
 public:
  ByteReader() = default;
  explicit ByteReader(std::span<const uint8_t> bytes) : bytes_(bytes) {}

  size_t Position() const { return pos_; }
  size_t Remaining() const { return bytes_.size() - pos_; }
  bool AtEnd() const { return pos_ == bytes_.size(); }
  std::span<const uint8_t> Rest() const { return bytes_.subspan(pos_); }

  bool U8(uint8_t* v);
  bool U16(uint16_t* v);
  bool U32(uint32_t* v);
  bool U64(uint64_t* v);
  bool U16Be(uint16_t* v);
  bool U64Be(uint64_t* v);
  // `n` bytes as a view into the input.
  bool Take(size_t n, std::span<const uint8_t>* out);
  template <size_t N>
  bool Array(std::array<uint8_t, N>* out) {
    std::span<const uint8_t> s;
    if (!Take(N, &s)) return false;
    std::copy(s.begin(), s.end(), out->begin());
    return true;
  }
  bool Skip(size_t n);
  // Moves to an absolute position within the input.
  bool Seek(size_t pos);
  // A u32 length and that many bytes.
  bool BlockU32(std::span<const uint8_t>* out);
  // A u32 count of items each at least `minItemSize` (> 0) bytes long: fails, consuming
  // nothing, when the remaining bytes cannot hold that many.
  bool CountU32(size_t minItemSize, uint32_t* count);
  // A reader over the next `n` bytes, which this reader steps past.
  bool Sub(size_t n, ByteReader* out);

 private:
  std::span<const uint8_t> bytes_;
  size_t pos_ = 0;
};

// Appends to a vector.
class ByteWriter {
 public:
  explicit ByteWriter(std::vector<uint8_t>* out) : out_(out) {}
  size_t Size() const { return out_->size(); }
  void U8(uint8_t v) { out_->push_back(v); }
  void U16(uint16_t v);
  void U32(uint32_t v);
  void U64(uint64_t v);
  void U16Be(uint16_t v);
  void U64Be(uint64_t v);
  void Bytes(std::span<const uint8_t> bytes) {
    out_->insert(out_->end(), bytes.begin(), bytes.end());
  }
  void Text(std::string_view text);  // the bytes of `text`, no terminator
  void Zeros(size_t n) { out_->insert(out_->end(), n, 0); }
  // A u32 length and the bytes.
  void BlockU32(std::span<const uint8_t> bytes);
  // Overwrites a u32 written earlier (a length known only later); false when out of range.
  bool PatchU32(size_t at, uint32_t v);

 private:
  std::vector<uint8_t>* out_;
};

// Fills a fixed span from its start. A write that does not fit writes nothing and marks the
// writer failed; later writes are refused too, so one check of Ok() at the end suffices.
class FixedWriter {
 public:
  explicit FixedWriter(std::span<uint8_t> out) : out_(out) {}
  bool Ok() const { return ok_; }
  size_t Position() const { return pos_; }
  size_t Remaining() const { return out_.size() - pos_; }
  void U8(uint8_t v);
  void U16(uint16_t v);
  void U32(uint32_t v);
  void U64(uint64_t v);
  void Bytes(std::span<const uint8_t> bytes);
  void Zeros(size_t n);
  bool Seek(size_t pos);

 private:
  uint8_t* Claim(size_t n);
  std::span<uint8_t> out_;
  size_t pos_ = 0;
  bool ok_ = true;
};

inline std::span<const uint8_t> AsBytes(std::string_view s) {
  return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}
// Text up to the first NUL (the C string a fixed field holds).
std::string CText(std::span<const uint8_t> bytes);

// ---- hex and MAC addresses ----
// -1 for a character that is not a hex digit.
int HexDigitValue(char c);
// Two digits per byte.
std::string HexEncode(std::span<const uint8_t> bytes, bool upper = false);
// An even number of hex digits (either case); nothing for anything else.
std::optional<std::vector<uint8_t>> HexDecode(std::string_view text);

// "00:0E:2E:5A:00:01"
std::string FormatMac(const Mac& mac);
// Six two-digit hex bytes separated by ':' or '-'.
bool ParseMac(std::string_view text, Mac* mac);

}  // namespace common
