// Keys, pass phrases and passwords: wiped when dropped and compared in constant time.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace common {

// Overwrites `size` bytes with zeros in a way the compiler cannot drop.
void Wipe(void* data, size_t size);

// Wipes the whole buffer of `s` (its capacity, not only its size) and empties it.
void Wipe(std::string* s);
void Wipe(std::vector<uint8_t>* v);
template <size_t N>
void Wipe(std::array<uint8_t, N>* a) {
  Wipe(a->data(), N);
}

// True when both hold the same bytes; the time taken depends only on the sizes.
bool ConstantTimeEqual(std::span<const uint8_t> a, std::span<const uint8_t> b);
bool ConstantTimeEqual(std::string_view a, std::string_view b);

// A string that wipes its buffer when it goes away or is overwritten. Growing it may leave a
// copy in a freed buffer, so reserve first where that matters.
class SecretString {
 public:
  SecretString() = default;
  explicit SecretString(std::string_view text) : s_(text) {}
  SecretString(const SecretString& other) : s_(other.s_) {}
  SecretString(SecretString&& other) noexcept : s_(std::move(other.s_)) { Wipe(&other.s_); }
  SecretString& operator=(const SecretString& other) {
    if (this != &other) {
      Wipe(&s_);
      s_ = other.s_;
    }
    return *this;
  }
  SecretString& operator=(SecretString&& other) noexcept {
    if (this != &other) {
      Wipe(&s_);
      s_ = std::move(other.s_);
      Wipe(&other.s_);
    }
    return *this;
  }
  ~SecretString() { Wipe(&s_); }

  const std::string& str() const { return s_; }
  std::string_view view() const { return s_; }
  bool empty() const { return s_.empty(); }
  size_t size() const { return s_.size(); }

 private:
  std::string s_;
};

// Wipes the bytes it names when the scope ends (a stack buffer holding a key).
class WipeOnExit {
 public:
  WipeOnExit(void* data, size_t size) : data_(data), size_(size) {}
  WipeOnExit(const WipeOnExit&) = delete;
  WipeOnExit& operator=(const WipeOnExit&) = delete;
  ~WipeOnExit() { Wipe(data_, size_); }

 private:
  void* data_;
  size_t size_;
};

}  // namespace common
