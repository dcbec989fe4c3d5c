/*
 * Tests the global string store through its three kinds of ID. Built-in negative IDs hold fixed or
 * clock-derived texts, a band of temporary IDs can be written by any script, and stored IDs from 0
 * up belong to a mod and may be protected. SetUp builds a two-mod table, empties the list and
 * installs a fixed clock so date texts are predictable. TearDown empties the list and removes the
 * clock, so no test leaks state into the next through the shared Strings and ModTable.
 */
#include "scripting/strings/string_store.h"

#include <gtest/gtest.h>

#include <vector>

namespace varnik {
namespace {

using namespace std::string_literals;

constexpr int kModA = 0, kModB = 1;
// The two script IDs differ only in the top byte, and the access tests show that byte picks the
// owning mod. The zero ID belongs to no mod.
constexpr uint32_t kScriptOfA = 0x00000D00, kScriptOfB = 0x01000D00, kNoScript = 0;

// Each date test sets this before reading, and FixedClock hands it to the store in place of the
// system time.
ClockReading fixedClock;
ClockReading FixedClock() { return fixedClock; }

class StringStoreTest : public testing::Test {
 protected:
  void SetUp() override {
    ModTable.Build({"A.esm", "B.esp"});
    Strings.ResetList();
    SetStringClock(FixedClock);
  }
  void TearDown() override {
    Strings.ResetList();
    SetStringClock(nullptr);
  }
};

TEST_F(StringStoreTest, BuiltInTexts) {
  const struct {
    int32_t id;
    std::string text;
  } cases[] = {
      {-1, ""},
      {-2, "\x02"},
      {-65, "A"},
      {-255, "\xFF"},
      {-256, "\0"s},
      {-257, "\x01"},
      {-1310, "\r\n"},
      {-10000, "abcdefghijklmnopqrstuvwxyz"},
      {-10001, "ABCDEFGHIJKLMNOPQRSTUVWXYZ"},
      {-10002, "0123456789"},
      {-10003, "().!?,; ':\""},
      {-100000, "Clutter\\Books\\folio03.nif"},
      {-100008, "Choice0"},
      {-100017, "Choice9"},
      {-100021, "RevealHidden"},
      {-2000000000, "(\\__/)\r\n(='.'=)\r\n(\")_(\")"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    const TStringToken token = GetBuiltInString(c.id);
    EXPECT_TRUE(token.Found);
    EXPECT_EQ(token.Text, c.text);
    EXPECT_EQ(ReadText(c.id), c.text);
  }
  // Each ID sits one step outside a range above or in a gap between ranges, for example -9002
  // between the time IDs -9001 and -9010. 1 and 0 are unused in an empty store.
  for (int32_t id : {1, 0, -258, -1309, -1999, -2100, -9002, -9009, -9019, -10004, -100022, -2000000001}) {
    SCOPED_TRACE(id);
    EXPECT_FALSE(GetBuiltInString(id).Found);
    EXPECT_FALSE(ReadText(id));
  }
}

TEST_F(StringStoreTest, DateAndTimeFollowTheClockAndSeparators) {
  const struct {
    ClockReading clock;
    std::vector<std::pair<int32_t, std::string>> texts;
  } cases[] = {
      {{2024, 3, 5, 0, 30, 7, 45, ".", "h"},
       {{-9000, "05.03.2024"}, {-9001, "00h30h07"}, {-9010, "045"}, {-9011, "07"}, {-9012, "30"},
        {-9013, "00"}, {-9014, "05"}, {-9015, "03"}, {-9016, "2024"}, {-9017, "12"}, {-9018, "AM"}}},
      {{987, 12, 31, 12, 5, 0, 999, "/", ":"},
       {{-9000, "31/12/0987"}, {-9001, "12:05:00"}, {-9010, "999"}, {-9017, "12"}, {-9018, "PM"}}},
      {{2024, 1, 1, 23, 59, 59, 0, "-", ":"}, {{-9013, "23"}, {-9017, "11"}, {-9018, "PM"}, {-9010, "000"}}},
      {{2024, 1, 1, 11, 0, 0, 0, "-", ":"}, {{-9017, "11"}, {-9018, "AM"}}},
  };
  for (const auto& c : cases) {
    fixedClock = c.clock;
    for (const auto& [id, text] : c.texts) {
      SCOPED_TRACE(id);
      EXPECT_EQ(ReadText(id), text);
    }
  }
}

TEST_F(StringStoreTest, TemporaryStringsAreFreeForAllAndEmptiedByReset) {
  // Temporary IDs run from -2000 to -2099 and read as empty before any write. -2100 lies outside
  // that band, and -10000 is a built-in ID that cannot be written.
  EXPECT_EQ(ReadText(-2050), "");
  EXPECT_TRUE(WriteText(-2050, kNoScript, 0, "x"));
  EXPECT_TRUE(WriteText(-2099, kScriptOfB, 0, "first"));
  EXPECT_TRUE(WriteText(-2000, kScriptOfA, 0, "last"));
  EXPECT_EQ(ReadText(-2050), "x");
  EXPECT_EQ(ReadText(-2099), "first");
  EXPECT_EQ(ReadText(-2000), "last");
  EXPECT_FALSE(WriteText(-10000, kScriptOfA, 1, "no"));
  EXPECT_EQ(ReadText(-10000), "abcdefghijklmnopqrstuvwxyz");
  EXPECT_FALSE(WriteText(-2100, kScriptOfA, 1, "no"));

  AddString(kModA, "kept?", false, false);
  // A reset empties the temporary strings and removes stored ones, after which the empty list
  // reports -2 as its highest ID.
  Strings.ResetList();
  EXPECT_EQ(ReadText(-2050), "");
  EXPECT_FALSE(ReadText(0));
  EXPECT_EQ(Strings.HighestID(), -2);
}

TEST_F(StringStoreTest, StoreStringsKeepEveryByte) {
  const std::string bytes = "a\0b\xFF\x80"s;
  const int32_t id = AddString(kModA, bytes, false, false);
  // The first stored string takes ID 0, and its text, zero bytes included, is kept byte for byte.
  EXPECT_EQ(id, 0);
  EXPECT_EQ(ReadText(id), bytes);
  EXPECT_TRUE(WriteText(id, kScriptOfA, 0, "\0\0"s));
  EXPECT_EQ(ReadText(id), "\0\0"s);
}

TEST_F(StringStoreTest, CreationRefusesUnknownModsAndKeepsZeroFreeOnRequest) {
  // Mod indexes outside the two-entry table give -1 and create nothing.
  EXPECT_EQ(AddString(-1, "x", false, false), -1);
  EXPECT_EQ(AddString(2, "x", false, false), -1);
  // The last argument keeps ID 0 free, so this string gets 1. The next plain add then fills 0, and
  // the third argument marks it protected.
  EXPECT_EQ(AddString(kModA, "one", false, true), 1);
  EXPECT_FALSE(ReadText(0));
  EXPECT_EQ(AddString(kModB, "zero", true, false), 0);
  EXPECT_EQ(Strings.At(0).owner, kModB);
  EXPECT_EQ(Strings.At(0).Protected, 1);
}

TEST_F(StringStoreTest, WritingNeedsAccessReadingDoesNot) {
  const int32_t open = AddString(kModA, "open", false, false);
  const int32_t locked = AddString(kModA, "locked", true, false);
  // With access 0 only the owning mod may write. Access 1 lets other scripts write unprotected
  // strings, but never a protected one.
  EXPECT_FALSE(WriteText(open, kScriptOfB, 0, "b"));
  EXPECT_TRUE(WriteText(open, kScriptOfB, 1, "b"));
  EXPECT_FALSE(WriteText(locked, kScriptOfB, 1, "b"));
  EXPECT_FALSE(WriteText(locked, kNoScript, 1, "b"));  // a script without a form ID owns nothing
  EXPECT_TRUE(WriteText(locked, kScriptOfA, 0, "a"));
  EXPECT_EQ(ReadText(open), "b");
  EXPECT_EQ(ReadText(locked), "a");
  EXPECT_EQ(Strings.At(open).owner, kModA);  // writing keeps the owner
  // After release the ID neither reads nor accepts writes.
  Strings.ReleaseID(open);
  EXPECT_FALSE(ReadText(open));
  EXPECT_FALSE(WriteText(open, kScriptOfA, 1, "gone"));
}

TEST_F(StringStoreTest, AppendTextsReadsEverySourceBeforeChanging) {
  const int32_t x = AddString(kModA, "ab", false, false);
  const int32_t y = AddString(kModA, "cd", false, false);
  const std::vector<int32_t> doubled = {x, x, -1, -65};
  // Every source is read before the target changes, so x listed twice adds "ab" twice to the
  // original "ab". -1 adds nothing and -65 adds "A".
  EXPECT_TRUE(AppendTexts(kScriptOfA, x, doubled, 0));
  EXPECT_EQ(ReadText(x), "ababab" "A");

  const std::vector<int32_t> withMissing = {y, 77};
  // An unknown source (77) fails the whole call and leaves the target as it was.
  EXPECT_FALSE(AppendTexts(kScriptOfA, x, withMissing, 0));
  EXPECT_EQ(ReadText(x), "abababA");

  WriteText(-2001, kNoScript, 0, "t");
  const std::vector<int32_t> mixed = {-2001, y, -256};
  // A temporary target may also be a source and may be changed by any script. -256 adds a zero
  // byte.
  EXPECT_TRUE(AppendTexts(kScriptOfB, -2001, mixed, 0));
  EXPECT_EQ(ReadText(-2001), "ttcd\0"s);
  EXPECT_FALSE(AppendTexts(kScriptOfB, y, mixed, 0));  // B may not change A's string
  // A built-in target is read-only, so appending to it fails.
  EXPECT_FALSE(AppendTexts(kScriptOfA, -10000, mixed, 0));
}

}  // namespace
}  // namespace varnik
