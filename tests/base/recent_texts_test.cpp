#include "base/recent_texts.h"

#include <gtest/gtest.h>

#include <string>

namespace crg {
namespace {

// Every length that the word-wise comparison treats apart (none, bytes, one
// or two 4-byte words, one or two 8-byte words, longer), with one byte changed
// at every place in turn.
TEST(SameTextTest, FindsADifferenceAtEveryPlaceOfEveryLength) {
  for (std::size_t size = 0; size <= 20; ++size) {
    std::string a(size, 'x');
    for (std::size_t i = 0; i < size; ++i) a[i] = static_cast<char>('a' + i);
    const std::string equal = a;  // another block of characters
    EXPECT_TRUE(SameText(a, equal)) << size;
    for (std::size_t at = 0; at < size; ++at) {
      std::string other = a;
      other[at] = '#';
      EXPECT_FALSE(SameText(a, other)) << size << " at " << at;
      EXPECT_FALSE(SameText(other, a)) << size << " at " << at;
    }
    EXPECT_FALSE(SameText(a, a + "x")) << size;
    if (size > 0) {
      EXPECT_FALSE(SameText(std::string_view(a).substr(0, size - 1), a)) << size;
    }
  }
}

}  // namespace
}  // namespace crg
