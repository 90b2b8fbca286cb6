/*
 * Zeroes buffers that hold secrets, and compares byte sequences in time that depends only on their
 * lengths. The string and vector overloads wipe their whole allocation and then empty the
 * container. The string_view comparison reinterprets both texts as bytes and calls the span
 * overload.
 */
#include "common/secret.h"

#include <string.h>

namespace common {

void Wipe(void* data, size_t size) {
  // A null pointer or a size of zero does nothing.
  if (data != nullptr && size > 0) explicit_bzero(data, size);
}

void Wipe(std::string* s) {
  // The buffer holds capacity() characters and the terminator.
  Wipe(s->data(), s->capacity() + 1);
  s->clear();
}

void Wipe(std::vector<uint8_t>* v) {
  Wipe(v->data(), v->capacity());
  v->clear();
}

bool ConstantTimeEqual(std::span<const uint8_t> a, std::span<const uint8_t> b) {
  if (a.size() != b.size()) return false;
  volatile uint8_t diff = 0;
  // ORs together the XOR of every pair, with no early exit. Only a difference in size returns
  // before the loop.
  for (size_t i = 0; i < a.size(); ++i) diff = diff | (a[i] ^ b[i]);
  return diff == 0;
}

bool ConstantTimeEqual(std::string_view a, std::string_view b) {
  return ConstantTimeEqual(std::span(reinterpret_cast<const uint8_t*>(a.data()), a.size()),
                           std::span(reinterpret_cast<const uint8_t*>(b.data()), b.size()));
}

}  // namespace common
