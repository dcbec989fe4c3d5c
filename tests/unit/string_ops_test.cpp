/*
 * Table-driven tests of the string helpers, which count positions from 1 and return 0 for "none".
 * They cover comparison that reports where two texts differ, range-limited search forwards or
 * backwards, copying and inserting parts, resizing, and replacement with a case-folding routine
 * passed in by the caller. Positions of 0, negative or past the end, -1 meaning "to the end",
 * lengths of INT32_MAX and embedded zero bytes are all exercised, so that edge handling in the
 * helpers can be changed only on purpose.
 */
#include "scripting/strings/string_ops.h"

#include <gtest/gtest.h>

namespace varnik {
namespace {

using namespace std::string_literals;

TEST(StringOps, CompareTexts) {
  const struct {
    std::string a, b;
    bool caseSensitive;
    int32_t result;
  } cases[] = {
      {"abc", "ABC", false, 0},  {"abc", "ABC", true, 1},   {"abc", "abcd", false, 4},
      {"", "", false, 0},        {"abd", "abc", false, 3},  {"a{", "A[", false, 2},  // only letters are raised
      {"\xE9", "\xC9", false, 1},  // accented letters differ
      {"a\0b"s, "a\0c"s, true, 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.a + " / " + c.b);
    // The result is the 1-based position of the first differing byte, or 0 when equal. If one text
    // is a prefix of the other, it is one past the shorter, so "abc" against "abcd" gives 4.
    // Without case sensitivity only A-Z match their lower case, so '{' and '[' still differ at 2.
    EXPECT_EQ(CompareTexts(c.a, c.b, c.caseSensitive), c.result);
  }
}

TEST(StringOps, FindPosition) {
  const struct {
    std::string sub, text;
    int32_t start, end;
    bool ignoreCase, findLast;
    int32_t result;
  } cases[] = {
      {"a", "banana", 1, -1, false, false, 2},
      {"a", "banana", 1, -1, false, true, 6},
      {"a", "banana", 3, 5, false, true, 4},
      {"a", "banana", 1, 1, false, false, 0},
      {"ana", "banana", 1, -1, false, true, 4},  // overlapping matches count
      {"ana", "banana", 3, -1, false, false, 4},
      {"ana", "banana", 5, -1, false, false, 0},  // cannot begin that late
      {"a", "banana", 7, -1, false, false, 0},
      {"a", "banana", 0, -1, false, false, 0},
      {"", "banana", 1, -1, false, false, 0},
      {"b", "banana", 2, -1, false, true, 0},  // the last match lies before Start
      {"NAN", "banana", 1, -1, true, false, 3},
      {"NAN", "banana", 1, -1, false, false, 0},
      {"\xC9", "\xE9", 1, -1, true, false, 0},  // only A-Z are lowered
      {"a", "banana", 1, 100, false, true, 6},
      {"\0"s, "x\0y\0"s, 1, -1, false, true, 4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sub + " in " + c.text + " from " + std::to_string(c.start) + " to " + std::to_string(c.end));
    // A match must begin at or after Start and end by End, so in "banana" with 3..5 the last "a"
    // is at 4. A Start of 0, an empty needle or no room left for the needle gives 0, and an End
    // past the text is clamped.
    EXPECT_EQ(FindPosition(c.sub, c.text, c.start, c.end, c.ignoreCase, c.findLast), c.result);
  }
}

TEST(StringOps, CopyPart) {
  const struct {
    int32_t position, number;
    std::string result;
  } cases[] = {
      {0, -1, "abcdef"}, {1, -1, "abcdef"}, {3, 2, "cd"},   {3, -1, "cdef"}, {9, -1, ""},
      {7, 5, ""},        {2, 0, ""},        {5, 100, "ef"}, {-5, 2, "ab"},   {6, 2147483647, "f"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.position) + "," + std::to_string(c.number));
    // Positions below 1 count as 1 (so -5 with 2 gives "ab"), a count of -1 means the rest, and a
    // count reaching past the end is cut without overflow, as INT32_MAX from 6 shows.
    EXPECT_EQ(CopyPart("abcdef", c.position, c.number), c.result);
  }
}

TEST(StringOps, InsertText) {
  const struct {
    int32_t start, length;
    std::string result;
  } cases[] = {
      {2, 0, "aXYbc"}, {2, 1, "aXYc"}, {10, 0, "abcXY"}, {1, 0, "XYabc"},
      {2, 9, "aXY"},   {4, 0, "abcXY"}, {3, 2147483647, "abXY"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.start) + "," + std::to_string(c.length));
    // Length is how many characters at Start are removed before the insertion. A Start past the
    // end appends, and a length past the end removes the rest, so (3, INT32_MAX) keeps "ab" and
    // adds "XY".
    EXPECT_EQ(InsertText("abc", "XY", c.start, c.length), c.result);
  }
  // Start and length both at INT32_MAX must not overflow into a position inside the text, so the
  // text comes back unchanged.
  EXPECT_EQ(InsertText("2147483647", "", 2147483647, 2147483647), "2147483647");
}

TEST(StringOps, ResizeText) {
  std::string text = "abcdef";
  ResizeText(text, 3);
  EXPECT_EQ(text, "abc");
  text = "ab";
  ResizeText(text, 5);
  // Growing pads with zero bytes, which the "s" literal keeps in the expected text.
  EXPECT_EQ(text, "ab\0\0\0"s);
}

// An upper-casing of Windows-1252 letters as the system routine does it, for the tests.
void UpperLatin1(char* text, size_t length) {
  for (size_t i = 0; i < length; ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    // Byte 0xF7 is skipped because it is not a letter in Windows-1252. The range stops at 0xFE
    // because the remaining byte has no capital 0x20 below it.
    if ((c >= 'a' && c <= 'z') || (c >= 0xE0 && c <= 0xFE && c != 0xF7)) text[i] = char(c - 0x20);
  }
}

TEST(StringOps, ReplaceSubstring) {
  const struct {
    std::string old, replacement, target;
    int32_t start, end;
    bool ignoreCase, replaceAll;
    std::string result;
  } cases[] = {
      {"a", "o", "banana", 1, -1, false, false, "bonana"},
      {"a", "o", "banana", 1, -1, false, true, "bonono"},
      {"a", "o", "banana", 3, -1, false, true, "banono"},
      {"a", "o", "banana", 2, 4, false, false, "bonana"},
      {"a", "o", "banana", 2, 4, false, true, "bonona"},
      {"aa", "a", "aaaa", 1, -1, false, true, "aa"},  // no overlapping re-match
      {"a", "aa", "aaa", 1, -1, false, true, "aaaaaa"},  // replaced text is not searched again
      {"", "x", "banana", 1, -1, false, true, "banana"},
      {"a", "o", "banana", 0, -1, false, true, "banana"},
      {"a", "o", "banana", 5, 4, false, true, "banana"},
      {"a", "o", "banana", 9, -1, false, true, "banana"},
      {"a", "o", "banana", 6, 100, false, true, "banano"},
      {"AN", "_", "bAnana", 1, -1, true, true, "b__a"},
      {"AN", "_", "bAnana", 1, -1, false, true, "bAnana"},
      {"\xC9t\xE9", "x", "\xE9T\xC9!", 1, -1, true, false, "x!"},  // accented letters match their other case
      {"ab", "-", "xxab", 1, 3, false, true, "xxab"},  // an occurrence must lie wholly in the range
      {"\0"s, "0", "a\0b\0"s, 1, -1, false, true, "a0b0"},
      {"a", "", "banana", 1, -1, false, true, "bnn"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.old + " -> " + c.replacement + " in " + c.target);
    std::string target = c.target;
    // The folding routine is passed only when case is ignored; nullptr makes matching exact. Each
    // occurrence must lie wholly in Start..End, and the search resumes after the inserted text, so
    // "aa" in "aaaa" becomes "aa" and not "a".
    ReplaceSubstring(target, c.old, c.replacement, c.start, c.end, c.replaceAll, c.ignoreCase ? UpperLatin1 : nullptr);
    EXPECT_EQ(target, c.result);
  }
}

}  // namespace
}  // namespace varnik
