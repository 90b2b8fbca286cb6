/*
 * Checks the secret helpers: Wipe must zero a string's or vector's whole allocation, the bytes
 * past size() included, and leave it empty. ConstantTimeEqual must tell any difference in contents
 * or length apart. A SecretString that has been moved from must end up empty.
 */
#include "common/secret.h"

#include <gtest/gtest.h>

namespace common {
namespace {

TEST(SecretTest, WipingAStringClearsItsWholeBuffer) {
  std::string s = "a pass phrase long enough to live on the heap";
  s.resize(5);  // the tail stays in the buffer beyond size()
  const char* buffer = s.data();
  // The capacity is saved before Wipe, so that the loop below can check every byte of the old
  // allocation.
  const size_t capacity = s.capacity();
  Wipe(&s);
  EXPECT_TRUE(s.empty());
  EXPECT_EQ(s.data(), buffer);  // still the same allocation, now zeros
  // The saved pointer is read after Wipe, which the test expects to keep that same allocation.
  for (size_t i = 0; i < capacity; ++i) ASSERT_EQ(buffer[i], '\0') << i;
}

TEST(SecretTest, WipingAVectorClearsItsCapacity) {
  std::vector<uint8_t> v(40, 0x5A);
  v.resize(3);
  const uint8_t* buffer = v.data();
  Wipe(&v);
  EXPECT_TRUE(v.empty());
  // The 40 is the size before resize(3), so bytes 3 to 39, which are past size(), must be zero as
  // well.
  for (size_t i = 0; i < 40; ++i) ASSERT_EQ(buffer[i], 0) << i;
}

TEST(SecretTest, ConstantTimeEqualComparesWholeContents) {
  struct Case {
    const char* a;
    const char* b;
    bool equal;
  };
  // A byte that differs at the end, a shorter prefix and a case difference at the front must all
  // compare unequal.
  const Case cases[] = {
      {"", "", true},
      {"secret", "secret", true},
      {"secret", "secreT", false},
      {"secret", "secre", false},
      {"Secret", "secret", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.a << " / " << c.b);
    EXPECT_EQ(ConstantTimeEqual(std::string_view(c.a), std::string_view(c.b)), c.equal);
  }
}

TEST(SecretTest, ASecretStringMovedFromIsEmpty) {
  SecretString a("linkwell-demo");
  SecretString b(std::move(a));
  EXPECT_EQ(b.view(), "linkwell-demo");
  EXPECT_TRUE(a.empty());  // NOLINT(bugprone-use-after-move): the move leaves nothing behind
  SecretString c;
  // Copy assignment leaves b's text in place, so both views hold the same text.
  c = b;
  EXPECT_EQ(c.view(), b.view());
}

}  // namespace
}  // namespace common
