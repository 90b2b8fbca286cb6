/*
 * Implements the bounded readers and writers. ByteReader checks Remaining() before each load and
 * advances pos_ only on success. BlockU32 and CountU32 save the position and restore it when a
 * later step fails, so a failed call leaves the reader where it was. ByteWriter appends through
 * the shared Store helpers into a vector the caller owns, which must outlive the writer.
 * FixedWriter sends every write through Claim, which turns the first overrun into a lasting ok_ =
 * false. The hex and MAC helpers share HexDigitValue for parsing digits.
 */
#include "common/bytes.h"

#include <algorithm>
#include <cstdio>

namespace common {

std::optional<uint32_t> U32At(std::span<const uint8_t> bytes, size_t at) {
  // Two comparisons instead of at + 4, so a huge `at` cannot wrap: for 5 bytes, at = 1 loads bytes
  // 1..4, while at = 2 leaves 3 < 4 and gives nullopt.
  if (at > bytes.size() || bytes.size() - at < 4) return std::nullopt;
  return LoadU32(bytes.data() + at);
}

// ---- ByteReader ----

bool ByteReader::U8(uint8_t* v) {
  if (Remaining() < 1) return false;
  *v = bytes_[pos_++];
  return true;
}

bool ByteReader::U16(uint16_t* v) {
  if (Remaining() < 2) return false;
  *v = LoadU16(bytes_.data() + pos_);
  pos_ += 2;
  return true;
}

bool ByteReader::U32(uint32_t* v) {
  if (Remaining() < 4) return false;
  *v = LoadU32(bytes_.data() + pos_);
  pos_ += 4;
  return true;
}

bool ByteReader::U64(uint64_t* v) {
  if (Remaining() < 8) return false;
  *v = LoadU64(bytes_.data() + pos_);
  pos_ += 8;
  return true;
}

bool ByteReader::U16Be(uint16_t* v) {
  if (Remaining() < 2) return false;
  *v = LoadU16Be(bytes_.data() + pos_);
  pos_ += 2;
  return true;
}

bool ByteReader::U64Be(uint64_t* v) {
  if (Remaining() < 8) return false;
  *v = LoadU64Be(bytes_.data() + pos_);
  pos_ += 8;
  return true;
}

// The view points into the reader's input and is valid only while that input lives; n = 0 succeeds
// with an empty span.
bool ByteReader::Take(size_t n, std::span<const uint8_t>* out) {
  if (n > Remaining()) return false;
  *out = bytes_.subspan(pos_, n);
  pos_ += n;
  return true;
}

bool ByteReader::Skip(size_t n) {
  if (n > Remaining()) return false;
  pos_ += n;
  return true;
}

bool ByteReader::Seek(size_t pos) {
  // A position equal to the size is allowed and leaves the reader at its end; this is the only way
  // pos_ moves backwards.
  if (pos > bytes_.size()) return false;
  pos_ = pos;
  return true;
}

bool ByteReader::BlockU32(std::span<const uint8_t>* out) {
  const size_t saved = pos_;
  uint32_t n = 0;
  // When U32 succeeds but Take fails, the four length bytes are already consumed, hence the
  // restore: length 5 with 4 bytes behind it ends back at position 0.
  if (U32(&n) && Take(n, out)) return true;
  pos_ = saved;
  return false;
}

bool ByteReader::CountU32(size_t minItemSize, uint32_t* count) {
  const size_t saved = pos_;
  uint32_t n = 0;
  // Division instead of n * minItemSize, so the product cannot wrap: count 0x20000001 with 8-byte
  // items and 8 bytes left gives 8 / 8 = 1 < n and fails. Size 0 is refused before dividing, and
  // Remaining() is taken after the count, so it measures only the item bytes.
  if (minItemSize == 0 || !U32(&n) || n > Remaining() / minItemSize) {
    pos_ = saved;
    return false;
  }
  *count = n;
  return true;
}

bool ByteReader::Sub(size_t n, ByteReader* out) {
  std::span<const uint8_t> s;
  if (!Take(n, &s)) return false;
  *out = ByteReader(s);
  return true;
}

// ---- ByteWriter ----

void ByteWriter::U16(uint16_t v) {
  uint8_t b[2];
  StoreU16(b, v);
  // Encoding into a local array lets every fixed width share the single append path in Bytes.
  Bytes(b);
}

void ByteWriter::U32(uint32_t v) {
  uint8_t b[4];
  StoreU32(b, v);
  Bytes(b);
}

void ByteWriter::U64(uint64_t v) {
  uint8_t b[8];
  StoreU64(b, v);
  Bytes(b);
}

void ByteWriter::U16Be(uint16_t v) {
  uint8_t b[2];
  StoreU16Be(b, v);
  Bytes(b);
}

void ByteWriter::U64Be(uint64_t v) {
  uint8_t b[8];
  StoreU64Be(b, v);
  Bytes(b);
}

void ByteWriter::Text(std::string_view text) {
  Bytes(AsBytes(text));
}

void ByteWriter::BlockU32(std::span<const uint8_t> bytes) {
  U32(static_cast<uint32_t>(bytes.size()));
  Bytes(bytes);
}

bool ByteWriter::PatchU32(size_t at, uint32_t v) {
  // The same wrap-free bound as U32At; `at` is normally Size() taken before writing a placeholder
  // U32.
  if (at > out_->size() || out_->size() - at < 4) return false;
  StoreU32(out_->data() + at, v);
  return true;
}

// ---- FixedWriter ----

uint8_t* FixedWriter::Claim(size_t n) {
  // Once ok_ is false every later claim is refused, even one that would fit, so nothing is written
  // after the first failure, and a refused claim writes nothing.
  if (!ok_ || n > Remaining()) {
    ok_ = false;
    return nullptr;
  }
  uint8_t* p = out_.data() + pos_;
  pos_ += n;
  return p;
}

void FixedWriter::U8(uint8_t v) {
  if (uint8_t* p = Claim(1)) *p = v;
}
void FixedWriter::U16(uint16_t v) {
  if (uint8_t* p = Claim(2)) StoreU16(p, v);
}
void FixedWriter::U32(uint32_t v) {
  if (uint8_t* p = Claim(4)) StoreU32(p, v);
}
void FixedWriter::U64(uint64_t v) {
  if (uint8_t* p = Claim(8)) StoreU64(p, v);
}
void FixedWriter::Bytes(std::span<const uint8_t> bytes) {
  if (uint8_t* p = Claim(bytes.size())) std::copy(bytes.begin(), bytes.end(), p);
}
void FixedWriter::Zeros(size_t n) {
  if (uint8_t* p = Claim(n)) std::fill_n(p, n, uint8_t{0});
}
bool FixedWriter::Seek(size_t pos) {
  // Unlike ByteReader::Seek, a bad seek also fails the writer.
  if (!ok_ || pos > out_.size()) {
    ok_ = false;
    return false;
  }
  pos_ = pos;
  return true;
}

std::string CText(std::span<const uint8_t> bytes) {
  // With no NUL the whole span becomes the string.
  auto end = std::find(bytes.begin(), bytes.end(), uint8_t{0});
  return std::string(bytes.begin(), end);
}

// ---- hex and MAC addresses ----

int HexDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string HexEncode(std::span<const uint8_t> bytes, bool upper) {
  const char* digits = upper ? "0123456789ABCDEF" : "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (uint8_t b : bytes) {
    // High nibble first, so 0x0A encodes as "0a".
    out.push_back(digits[b >> 4]);
    out.push_back(digits[b & 15]);
  }
  return out;
}

std::optional<std::vector<uint8_t>> HexDecode(std::string_view text) {
  // An odd length is refused before any digit is looked at; an empty string gives an empty vector.
  if (text.size() % 2 != 0) return std::nullopt;
  std::vector<uint8_t> out;
  out.reserve(text.size() / 2);
  for (size_t i = 0; i < text.size(); i += 2) {
    const int hi = HexDigitValue(text[i]);
    const int lo = HexDigitValue(text[i + 1]);
    if (hi < 0 || lo < 0) return std::nullopt;
    // For "7a": 7 << 4 | 10 = 0x7A.
    out.push_back(static_cast<uint8_t>(hi << 4 | lo));
  }
  return out;
}

std::string FormatMac(const Mac& m) {
  // Six pairs and five colons make 17 characters, plus the terminator.
  char text[18];
  std::snprintf(text, sizeof(text), "%02X:%02X:%02X:%02X:%02X:%02X", m[0], m[1], m[2], m[3], m[4],
                m[5]);
  return text;
}

bool ParseMac(std::string_view text, Mac* mac) {
  if (text.size() != 17) return false;
  Mac out{};
  for (size_t i = 0; i < 6; ++i) {
    // Separators sit at 2, 5, 8, 11 and 14; each is checked on its own, so ':' and '-' may be
    // mixed.
    if (i > 0 && text[i * 3 - 1] != ':' && text[i * 3 - 1] != '-') return false;
    const int hi = HexDigitValue(text[i * 3]);
    const int lo = HexDigitValue(text[i * 3 + 1]);
    if (hi < 0 || lo < 0) return false;
    out[i] = static_cast<uint8_t>(hi << 4 | lo);
  }
  *mac = out;
  return true;
}

}  // namespace common
