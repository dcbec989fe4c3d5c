// The script texture list's save records: what is written, what loading restores, and where
// loading stops so that the records after it stay readable.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shader/textures/texture_records.h"
#include "tests/unit/lyrex_records_fake.h"

namespace {

using namespace lyrex;

using fake::Log;
using fake::logged;
using fake::Records;

// count is what the loader returns, and restored gets each texture in the order the callback
// receives it.
struct Loaded {
  std::optional<int32_t> count;
  std::vector<SavedTexture> restored;
};

// The log is cleared so that it holds only this load's lines.
Loaded Load(RecordReader& reader) {
  logged.clear();
  Loaded loaded;
  loaded.count = ReadTextureRecords(reader, Log, [&](const SavedTexture& t) { loaded.restored.push_back(t); });
  return loaded;
}

TEST(TextureRecords, EntriesZeroAndTwoOfThreeRoundTrip) {
  Records records;
  // A size of 3 with entries 0 and 2 gives TIDX plus TNUM, TPAT and TFFL for each entry: 1 + 2 × 3
  // = 7 records.
  WriteTextureRecords(records, 3, {{0, "a.dds", 0}, {2, "sub\\b.png", 1}});
  ASSERT_EQ(records.list.size(), 7u);
  EXPECT_EQ(records.list[0].type, 0x54494458u);  // TIDX
  // The size is stored as four bytes, low byte first.
  EXPECT_EQ(records.list[0].data, (std::vector<uint8_t>{3, 0, 0, 0}));
  EXPECT_EQ(records.list[1].type, 0x544E554Du);  // TNUM
  EXPECT_EQ(records.list[2].type, 0x54504154u);  // TPAT, with its NUL
  EXPECT_EQ(records.list[2].data, (std::vector<uint8_t>{'a', '.', 'd', 'd', 's', 0}));
  EXPECT_EQ(records.list[6].type, 0x5446464Cu);  // TFFL
  // TFFL is a single byte holding the flag.
  EXPECT_EQ(records.list[6].data, (std::vector<uint8_t>{1}));

  RecordReader reader(records);
  Loaded loaded = Load(reader);
  EXPECT_EQ(loaded.count, 3);
  ASSERT_EQ(loaded.restored.size(), 2u);
  EXPECT_EQ(loaded.restored[1].index, 2);
  EXPECT_EQ(loaded.restored[1].fileName, "sub\\b.png");
  EXPECT_EQ(loaded.restored[1].flag, 1);
  // Each record read logs one line, the size line first.
  EXPECT_EQ(logged, (std::vector<std::string>{"Save file links 3 textures.", "Found TNUM record = 0.",
                                              "Found TPAT record = a.dds", "Found TFFL record = 0",
                                              "Found TNUM record = 2.", "Found TPAT record = sub\\b.png",
                                              "Found TFFL record = 1"}));
}

// After entry 1 the next record is SIDX rather than TNUM. Loading then ends with "too small",
// still returns the size and leaves SIDX unread for the effect loader.
TEST(TextureRecords, TrailingEmptyEntriesLeaveTheFollowingRecordToItsLoader) {
  Records records;
  WriteTextureRecords(records, 4, {{1, "a.dds", 0}});  // entries 2 and 3 were empty
  records.AddInt(RecordCode("SIDX"), 7);
  RecordReader reader(records);
  Loaded loaded = Load(reader);
  EXPECT_EQ(loaded.count, 4);
  EXPECT_EQ(loaded.restored.size(), 1u);
  EXPECT_EQ(logged.back(), "Error loading texture list: too small.");
  auto next = reader.Next();
  ASSERT_TRUE(next);
  EXPECT_EQ(next->type, RecordCode("SIDX"));
  int32_t value = 0;
  EXPECT_TRUE(reader.ReadInt(value));
  EXPECT_EQ(value, 7);
}

// Each case is followed by the effect records (SIDX 7), which must stay readable: the texture
// records left after the damage are passed over.
TEST(TextureRecords, DamagedOrMissingRecordsStopLoadingWithTheirLogLineAndLeaveTheEffectRecords) {
  struct Case {
    const char* what;
    void (*build)(Records&);
    std::optional<int32_t> count;
    size_t restored;
    const char* lastLine;
  };
  // A one-byte TIDX counts as no texture data. A size of 65537 is refused and returns 0. An index
  // that passes the size or does not rise is refused, and only the entries before it are kept. A
  // missing TNUM reads as a list that is too small, while a missing TPAT or TFFL logs the type
  // that was expected.
  const Case cases[] = {
      {"no records", [](Records&) {}, std::nullopt, 0, "No texture data found in save file."},
      {"a short TIDX",
       [](Records& r) {
         r.Write(kTIDX, 1, "\x01", 1);
         WriteTextureRecords(r, 1, {{0, "a", 0}});
       },
       std::nullopt, 0, "No texture data found in save file."},
      {"huge size",
       [](Records& r) { WriteTextureRecords(r, 65537, {{0, "a", 0}, {1, "b", 0}}); }, 0, 0,
       "Error loading texture list: bad size 65537."},
      {"index past the size",
       [](Records& r) {
         r.AddInt(kTIDX, 2);
         r.AddInt(kTNUM, 1000000);
         r.Write(kTPAT, 1, "a", 2);
         r.Write(kTFFL, 1, "\x00", 1);
       },
       2, 0, "Error loading texture list: bad index 1000000."},
      {"index going back",
       [](Records& r) { WriteTextureRecords(r, 4, {{1, "a", 0}, {0, "b", 0}, {2, "c", 0}}); }, 4, 1,
       "Error loading texture list: bad index 0."},
      {"no TNUM",
       [](Records& r) {
         r.AddInt(kTIDX, 2);
         r.Write(kTPAT, 1, "a", 2);
         r.Write(kTFFL, 1, "\x00", 1);
       },
       2, 0, "Error loading texture list: too small."},
      {"no TPAT",
       [](Records& r) {
         r.AddInt(kTIDX, 1);
         r.AddInt(kTNUM, 0);
         r.AddInt(kTFFL, 0);
       },
       1, 0, "Error loading texture list. type!=TPAT"},
      {"no TFFL",
       [](Records& r) {
         r.AddInt(kTIDX, 1);
         r.AddInt(kTNUM, 0);
         r.Write(kTPAT, 1, "a", 2);
       },
       1, 0, "Error loading texture list. type!=TFFL"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Records records;
    c.build(records);
    // Every case ends with SIDX 7, so the checks below prove that the loader stopped before it or
    // passed over the texture records that were left.
    records.AddInt(RecordCode("SIDX"), 7);
    RecordReader reader(records);
    Loaded loaded = Load(reader);
    EXPECT_EQ(loaded.count, c.count);
    EXPECT_EQ(loaded.restored.size(), c.restored);
    EXPECT_EQ(logged.back(), c.lastLine);
    const std::optional<RecordHeader> next = reader.Next();
    ASSERT_TRUE(next);
    EXPECT_EQ(next->type, RecordCode("SIDX"));
    int32_t value = 0;
    EXPECT_TRUE(reader.ReadInt(value));
    EXPECT_EQ(value, 7);
  }
}

TEST(TextureRecords, AFileNameIsCutAt255CharactersAndAtItsFirstNul) {
  Records records;
  records.AddInt(kTIDX, 1);
  records.AddInt(kTNUM, 0);
  const std::string longName(600, 'x');
  // 600 characters plus the NUL: the name is cut to 255 characters.
  records.Write(kTPAT, 1, longName.c_str(), uint32_t(longName.size() + 1));
  records.Write(kTFFL, 1, "\x01", 1);
  RecordReader reader(records);
  Loaded loaded = Load(reader);
  ASSERT_EQ(loaded.restored.size(), 1u);
  EXPECT_EQ(loaded.restored[0].fileName, std::string(255, 'x'));
}

}  // namespace
