#include "scripting/strings/text_search.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace varnik {
namespace {

// Against the library's search on every small text and needle of a two-letter alphabet
// that a seeded generator gives, where borders and overlaps are frequent.
TEST(TextSearch, AgreesWithTheLibrarySearch) {
  std::mt19937 random(2);
  const auto randomText = [&random](size_t maxLength) {
    std::string text(std::uniform_int_distribution<size_t>(0, maxLength)(random), 'a');
    for (char& c : text) c = "ab"[random() % 2];
    return text;
  };
  for (int round = 0; round < 20000; ++round) {
    const std::string text = randomText(24);
    std::string needle = randomText(5);
    if (needle.empty()) needle = "a";
    const size_t from = random() % (text.size() + 2);
    const TextSearch search(needle);
    EXPECT_EQ(search.FindFirst(text, from), std::string_view(text).find(needle, from)) << text << " " << needle;
    const size_t last = std::string_view(text).rfind(needle);
    EXPECT_EQ(search.FindLast(text, from), last != std::string_view::npos && last >= from ? last : std::string_view::npos)
        << text << " " << needle << " " << from;
  }
}

// A text of 1 MB of "a" and a needle of 64 KB of "a" ending in "b": the case that made the
// library's search compare almost the whole needle at every position.
TEST(TextSearch, HostileNeedleIsFoundOnlyWhereItIs) {
  std::string text(1 << 20, 'a');
  const std::string needle = std::string(64 << 10, 'a').replace((64 << 10) - 1, 1, "b");
  const TextSearch search(needle);
  EXPECT_EQ(search.FindFirst(text), std::string_view::npos);
  EXPECT_EQ(search.FindLast(text), std::string_view::npos);
  text[700000] = 'b';
  EXPECT_EQ(search.FindFirst(text), 700000u - needle.size() + 1);
  EXPECT_EQ(search.FindLast(text, 10), 700000u - needle.size() + 1);
}

}  // namespace
}  // namespace varnik
