/*
 * Tests the keyboard-table and filtering helpers. ScanCodeEntry returns the first table index
 * holding the character at a 1-based position of a text, PutCharacter either appends or replaces
 * the whole target, and Sanitise keeps only allowed characters up to a length limit, optionally
 * letting A-Z match either case.
 */
#include "scripting/strings/scan_codes.h"

#include <gtest/gtest.h>

#include <array>

namespace varnik {
namespace {

using namespace std::string_literals;

TEST(ScanCodes, EntryOfACharacterIsItsFirstPlaceInTheTable) {
  std::array<uint8_t, kKeyboardTableSize> table{};
  table[0x1E] = 'a';
  // A character found only in the table's upper half reports an index above 0xFF, as "A" gives
  // 0x11E.
  table[0x1E + 256] = 'A';
  table[0x02] = '1';
  // Both slots hold '1', and the lower index 0x02 wins because the table is searched from the
  // start.
  table[0x4F] = '1';  // the keypad's 1 comes later
  const struct {
    std::string text;
    int32_t position, entry;
  } cases[] = {
      {"a", 1, 0x1E}, {"xA", 2, 0x11E}, {"11", 2, 0x02}, {"\xE9", 1, 0},  {"abc", 5, 0},
      {"abc", 4, 0},  {"abc", 0, 0},    {"abc", -1, 0},  {"\0"s, 1, 0x00}, {"", 1, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text + " at " + std::to_string(c.position));
    // A position of 0, a negative one or one past the text gives 0. So does a character absent
    // from the table, which is indistinguishable from a zero byte found at index 0, since every
    // unset slot is 0.
    EXPECT_EQ(ScanCodeEntry(c.text, c.position, table), c.entry);
  }
}

TEST(ScanCodes, PutCharacterAppendsOrReplaces) {
  std::string target = "ab";
  PutCharacter(target, 'c', true);
  EXPECT_EQ(target, "abc");
  // With false the target is replaced by the single character, even a zero byte.
  PutCharacter(target, '\0', false);
  EXPECT_EQ(target, "\0"s);
}

TEST(ScanCodes, Sanitise) {
  const std::string lower = "abcdefghijklmnopqrstuvwxyz";
  const struct {
    std::string target, allowed;
    int32_t maxLength;
    bool ignoreCase;
    std::string result;
  } cases[] = {
      {"Hello, World!", lower, -1, false, "elloorld"},
      {"Hello, World!", lower, -1, true, "HelloWorld"},
      {"Hello, World!", lower, 4, true, "Hell"},
      {"Hello, World!", lower, 0, true, ""},
      {"Hello, World!", "", -1, true, ""},
      {"Hello, World!", "LO", -1, true, "llool"},
      {"Hello, World!", "LO", -1, false, ""},
      {"a\0b\xE9\xC9"s, "\0\xE9"s, -1, true, "\0\xE9"s},  // only A-Z have another case here
      {"abc", lower, 100, false, "abc"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.target + " with " + c.allowed);
    // Characters not in the allowed set are dropped. With ignoreCase, A-Z in the target match
    // either case of an allowed letter, so "Hello, World!" keeps its capitals. A maxLength of -1
    // means no limit, 0 gives an empty result, and a limit above the length changes nothing.
    EXPECT_EQ(Sanitise(c.target, c.allowed, c.maxLength, c.ignoreCase), c.result);
  }
}

}  // namespace
}  // namespace varnik
