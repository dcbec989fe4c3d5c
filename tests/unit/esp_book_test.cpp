// The book plugin writer, checked by reading its output back as a TES4 plugin.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "scripting/files/esp_book.h"

namespace varnik {
namespace {

// The tag text the template's script source and quest editor ID carry before any writing; lines
// checking the quest's EDID show the writer leaves that one unchanged.
constexpr std::string_view kPlaceholder = "0123456789ABCDEF";
// Same length as the placeholder, so swapping one for the other changes no size; the defaults case
// relies on this when it expects exactly 16 bytes fewer.
constexpr std::string_view kTag = "89ABCDEF01234567";

// Reads the whole template from the source tree; a missing file yields an empty vector, which the
// size assertion in the first test then reports.
std::vector<uint8_t> Template() {
  const auto path = std::filesystem::path(VARNIK_SOURCE_DIR) / "scripting/files/varnik_created_book.bin";
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// Copies four bytes in host order, which on little-endian machines matches the plugin's field
// order; the caller must make sure four bytes exist at `at`.
uint32_t U32(std::string_view bytes, size_t at) {
  uint32_t value = 0;
  std::memcpy(&value, bytes.data() + at, 4);
  return value;
}

// One subrecord as read back: its four-character type and its payload bytes, copied out of the
// file.
struct Subrecord {
  std::string type;
  std::string data;
};
// Only the header fields the tests compare, plus the subrecords in file order.
struct Record {
  std::string type, group;  // the group is empty for the file header
  uint32_t flags = 0, formId = 0;
  std::vector<Subrecord> subs;
  // Returns the first subrecord of the type; a missing one yields a static "(missing)", so the
  // comparison fails with a readable value and the returned reference stays valid.
  const std::string& Data(std::string_view type) const {
    for (const Subrecord& s : subs)
      if (s.type == type) return s.data;
    static const std::string none = "(missing)";
    return none;
  }
};

// Reads a plugin of top groups holding records; every size must account for its bytes exactly.
std::vector<Record> ReadPlugin(std::string_view file) {
  std::vector<Record> records;
  // A record header is 20 bytes (type, data size, flags, form ID, then four more); its size counts
  // only the data after it, and each subrecord is a four-byte type, a two-byte size, then its
  // data. Returns where the record's data ends so the caller can continue there.
  auto readRecord = [&](size_t at, size_t end, const std::string& group) {
    EXPECT_LE(at + 20, end);
    Record r{std::string(file.substr(at, 4)), group, U32(file, at + 8), U32(file, at + 12), {}};
    const size_t dataEnd = at + 20 + U32(file, at + 4);
    EXPECT_LE(dataEnd, end) << r.type;
    for (size_t p = at + 20; p < dataEnd;) {
      // Two little-endian bytes, so a subrecord holds at most 65,535 bytes; one of size 10 at p
      // ends at p + 16.
      const size_t size = uint8_t(file[p + 4]) | size_t(uint8_t(file[p + 5])) << 8;
      EXPECT_LE(p + 6 + size, dataEnd) << r.type;
      r.subs.push_back({std::string(file.substr(p, 4)), std::string(file.substr(p + 6, size))});
      p += 6 + size;
    }
    records.push_back(r);
    return dataEnd;
  };
  // The file header is read first with an empty group label, bounded only by the file's end.
  size_t at = readRecord(0, file.size(), "");
  // The walk stops at the first failure, since a wrong size read earlier would send it through
  // unrelated bytes.
  while (at < file.size() && !testing::Test::HasFailure()) {
    EXPECT_EQ(file.substr(at, 4), "GRUP");
    // Unlike a record's, a group's size includes its own 20-byte header, which is why its records
    // start at at + 20.
    const size_t groupEnd = at + U32(file, at + 4);
    EXPECT_LE(groupEnd, file.size());
    EXPECT_EQ(U32(file, at + 12), 0u);  // a top group
    const std::string label(file.substr(at + 8, 4));
    for (size_t p = at + 20; p < groupEnd && !testing::Test::HasFailure();) {
      p = readRecord(p, groupEnd, label);
      // A top group holds records of just the type its label names.
      EXPECT_EQ(records.back().type, label);
    }
    at = groupEnd;
  }
  // The last group must end exactly at the file's end, so trailing bytes fail the test.
  EXPECT_EQ(at, file.size());
  return records;
}

// The script text with the tag appended to the script, book and quest names, CRLF line ends and no
// closing zero byte, since SCTX is compared without Z.
std::string Source(std::string_view tag) {
  const std::string t(tag);
  return "scn VarnikCreatedBookScript" + t + "\r\n\r\nBegin GameMode\r\n\tPlayer.AddItem VarnikCreatedBook" + t +
         " 1\r\n\tStopQuest VarnikCreatedBookQuest" + t + "\r\nEnd";
}

// Adds the zero byte that the string subrecords end with.
std::string Z(std::string_view text) { return std::string(text) + '\0'; }

TEST(EspBook, TemplateHoldsTheBookQuestAndScript) {
  const std::vector<uint8_t> bytes = Template();
  ASSERT_EQ(bytes.size(), kBookTemplateSize);
  const auto records = ReadPlugin({reinterpret_cast<const char*>(bytes.data()), bytes.size()});
  ASSERT_EQ(records.size(), 4u);
  EXPECT_EQ(records[0].type, "TES4");
  EXPECT_EQ(records[0].Data("CNAM"), Z("Varnik"));
  EXPECT_EQ(records[0].Data("SNAM"), Z("Plugin generated from Varnik by script request."));
  EXPECT_EQ(records[0].Data("HEDR"), std::string("\x00\x00\x80\x3F\x06\x00\x00\x00\x7C\x1C\x00\x00", 12));
  // records[3]'s SCRI bytes are records[1]'s form ID 0x01000ED3 in little-endian order, so the
  // quest points at the script.
  EXPECT_EQ(records[1].formId, 0x01000ED3u);
  EXPECT_EQ(records[1].Data("SCTX"), Source(kPlaceholder));
  // Only the length of SCDA is compared, not its bytes.
  EXPECT_EQ(records[1].Data("SCDA").size(), 45u);
  EXPECT_EQ(records[2].formId, 0x01000ED5u);
  EXPECT_EQ(records[2].flags, 0x400u);
  EXPECT_EQ(records[2].Data("MODL"), Z("Clutter\\Books\\folio03.nif"));
  EXPECT_EQ(records[3].formId, 0x01000ED4u);
  EXPECT_EQ(records[3].Data("SCRI"), std::string("\xD3\x0E\x00\x01", 4));
}

TEST(EspBook, WritesTagsAndTextsWithConsistentSizes) {
  const std::vector<uint8_t> bytes = Template();
  // Exactly kMaxBookText characters, the longest accepted; the refusal test shows one more is
  // refused.
  const std::string longName(kMaxBookText, 'n'), longText(kMaxBookText, 't');
  // BookTexts fields in order name, text, model, icon, as the FULL, DESC, MODL and ICON checks
  // read them.
  const struct {
    BookTexts texts;
  } cases[] = {
      {{"The Lost Journal", "Day one.\r\nIt rained.", "Clutter\\Books\\Octavo01.nif", "Clutter\\icon.dds"}},
      {{"", "", "Clutter\\Books\\folio03.nif", "Clutter\\iconbook2.dds"}},  // the command's defaults
      {{longName, longText, "", ""}},
  };
  for (const auto& c : cases) {
    // An empty result means refusal; these cases must all succeed.
    const auto out = WriteBookPlugin(bytes, kTag, c.texts);
    ASSERT_TRUE(out);
    const auto records = ReadPlugin(*out);
    ASSERT_EQ(records.size(), 4u);
    const std::string tag(kTag);
    EXPECT_EQ(records[1].Data("EDID"), Z("VarnikCreatedBookScript" + tag));
    EXPECT_EQ(records[1].Data("SCTX"), Source(kTag));
    EXPECT_EQ(records[2].Data("EDID"), Z("VarnikCreatedBook" + tag));
    // Only the script and book take the new tag; the quest's editor ID stays the template's
    // placeholder.
    EXPECT_EQ(records[3].Data("EDID"), Z("VarnikCreatedBookQuest" + std::string(kPlaceholder)));
    EXPECT_EQ(records[2].Data("FULL"), Z(c.texts.name));
    EXPECT_EQ(records[2].Data("DESC"), Z(c.texts.text));
    EXPECT_EQ(records[2].Data("MODL"), Z(c.texts.model));
    EXPECT_EQ(records[2].Data("ICON"), Z(c.texts.icon));
    // The book's DATA subrecord is the same in every case, whatever the texts.
    EXPECT_EQ(records[2].Data("DATA"), std::string("\x00\xFF\x00\x00\x00\x00\x00\x00\x00\x00", 10));
    // Everything around the book is the template's.
    EXPECT_EQ(out->substr(0, 188), std::string(bytes.begin(), bytes.begin() + 188));
    // Both ends are measured in template bytes, so any change in text length must be taken up
    // between them.
    EXPECT_EQ(out->substr(out->size() - 103), std::string(bytes.end() - 103, bytes.end()));
  }
  const auto defaults = WriteBookPlugin(bytes, kTag, cases[1].texts);
  EXPECT_EQ(defaults->size(), kBookTemplateSize - 16);  // "Bookname" and "BookText" gone
}

TEST(EspBook, RefusesTooLongTextsAndOtherTemplates) {
  const std::vector<uint8_t> bytes = Template();
  const std::string tooLong(kMaxBookText + 1, 'x');
  EXPECT_FALSE(WriteBookPlugin(bytes, kTag, {tooLong, "", "", ""}));
  EXPECT_FALSE(WriteBookPlugin(bytes, kTag, {"", tooLong, "", ""}));
  EXPECT_FALSE(WriteBookPlugin(bytes, kTag, {"", "", tooLong, ""}));
  EXPECT_FALSE(WriteBookPlugin(bytes, kTag, {"", "", "", tooLong}));
  // A shortened template is refused even with empty texts, so this refusal comes from the
  // template, not the texts.
  EXPECT_FALSE(WriteBookPlugin(std::span(bytes).first(786), kTag, {}));
}

TEST(EspBook, TagAndPluginName) {
  // The second number's eight uppercase hex digits come first, then the first's, zero-padded:
  // 0x12345678 and 0x0000ABCD give "123456780000ABCD".
  EXPECT_EQ(BookTag(0x0000ABCD, 0x12345678), "123456780000ABCD");
  // Per these cases, a directory before "\\", "/" or a drive colon is dropped, as is the last
  // extension only ("My.Book.esp" gives "My.Book"); device names in any case, even with an
  // extension or trailing space, give an empty name, while "CONSOLE" passes.
  const struct {
    const char* plugin;
    const char* base;
  } cases[] = {
      {"sub\\Book.txt", "Book"}, {"Book", "Book"},   {"My.Book.esp", "My.Book"}, {"C:Book.esp", "Book"},
      {"../../Book.esp", "Book"}, {"sub\\", ""},     {".esp", ""},              {"", ""},
      {"CON.esp", ""},            {"sub\\lpt1", ""}, {"Aux .x.esp", ""},         {"CONSOLE.esp", "CONSOLE"},
  };
  for (const auto& c : cases) EXPECT_EQ(BookPluginBaseName(c.plugin), c.base) << c.plugin;
  // The Windows calls would see the name only up to its zero byte, extension and all.
  EXPECT_EQ(BookPluginBaseName(std::string("ab\0cd.esp", 9)), "ab");
  // "nul" before the zero byte is a device name, so the result is empty.
  EXPECT_EQ(BookPluginBaseName(std::string("nul\0.esp", 8)), "");
}

}  // namespace
}  // namespace varnik
