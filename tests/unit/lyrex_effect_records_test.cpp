// The script-loaded effects' save records: what is written and what loading hands back.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shader/effects/effect_records.h"
#include "tests/unit/lyrex_records_fake.h"

namespace {

using namespace lyrex;

using fake::Log;
using fake::logged;
using fake::Records;

// Restores every effect except those owned by a form of mod 0x05 (gone).
struct Restorer : EffectRestorer {
  // Holds a copy of each effect that Begin accepted; Parameter appends to the last of these.
  std::vector<SavedEffect> restored;
  bool Begin(const SavedEffect& effect) override {
    // The top byte of the owner form ID picks the mod: 0x05000D00 >> 24 is 0x05 and is refused,
    // while 0x01000D00 gives 0x01 and is kept. The round trip below expects three parameters, so
    // after a refusal the loader must not pass that effect's parameters on; otherwise they would
    // land on the previous effect.
    if (effect.ownerFormID >> 24 == 0x05) return false;
    restored.push_back(effect);
    return true;
  }
  // back() needs an earlier accepted Begin, so a parameter may only arrive while an effect is
  // open.
  void Parameter(const SavedParameter& parameter) override { restored.back().parameters.push_back(parameter); }
  void End() override {}
};

// count is taken from the number of values, so callers must keep the values within the floats
// array.
SavedParameter Floats(const char* name, std::vector<float> values) {
  SavedParameter p{SavedParameter::Float, name};
  p.count = int32_t(values.size());
  std::copy(values.begin(), values.end(), p.floats);
  return p;
}

TEST(EffectRecords, EffectsWithTheirParametersRoundTrip) {
  Records records;
  SavedParameter ints{SavedParameter::Int, "iPasses"};
  ints.count = 2;
  ints.ints[0] = 3;
  ints.ints[1] = -4;
  SavedParameter texture{SavedParameter::Texture, "tNoise"};
  texture.textureIndex = 0;
  // Shader index 9 and two effects, in the order index, file name, enabled, owner form ID,
  // parameters; the second effect belongs to mod 0x05, which the Restorer refuses.
  WriteEffectRecords(records, 9,
                     {{2, "blur.fx", 1, 0x01000D00, {ints, Floats("fStrength", {0.5f}), texture}},
                      {7, "gone.fx", 0, 0x05000D00, {Floats("x", {1.0f})}}});
  // SIDX comes once, then each effect writes SNUM, SPAT, SENB and SREF, one record per parameter
  // and SEOD; SEOF closes the list.
  EXPECT_EQ(records.Types(), (std::vector<std::string>{"SIDX", "SNUM", "SPAT", "SENB", "SREF", "SINT", "SFLT",
                                                       "STEX", "SEOD", "SNUM", "SPAT", "SENB", "SREF", "SFLT",
                                                       "SEOD", "SEOF"}));
  // list[5] is the SINT record and list[7] the STEX record; the SINT record has this size although
  // only two ints are in use.
  EXPECT_EQ(records.list[5].data.size(), 168u);
  EXPECT_EQ(records.list[7].data.size(), 104u);
  EXPECT_EQ(records.list[2].data.size(), 8u);  // "blur.fx" and its NUL

  Restorer restorer;
  RecordReader reader(records);
  // logged is shared by all tests, so it is cleared to make front() the first line of this load.
  logged.clear();
  // The loader returns the shader index it read from SIDX.
  EXPECT_EQ(ReadEffectRecords(reader, Log, restorer), 9);
  ASSERT_EQ(restorer.restored.size(), 1u);
  const SavedEffect& blur = restorer.restored[0];
  EXPECT_EQ(blur.index, 2);
  EXPECT_EQ(blur.fileName, "blur.fx");
  EXPECT_EQ(blur.enabled, 1);
  ASSERT_EQ(blur.parameters.size(), 3u);
  EXPECT_EQ(blur.parameters[0].name, "iPasses");
  EXPECT_EQ(blur.parameters[0].count, 2);
  EXPECT_EQ(blur.parameters[0].ints[1], -4);
  EXPECT_EQ(blur.parameters[1].floats[0], 0.5f);
  EXPECT_EQ(blur.parameters[2].kind, SavedParameter::Texture);
  EXPECT_EQ(blur.parameters[2].textureIndex, 0);
  EXPECT_EQ(logged.front(), "Shader Index = 9");
  EXPECT_FALSE(reader.Next());  // SEOF was read
}

// Each case writes its types with four zero bytes each, so an SIDX reads as index 0, and the
// loader returns that index even when a later record is wrong.
TEST(EffectRecords, MissingOrOutOfOrderRecordsEndLoadingWithTheirLine) {
  struct Case {
    const char* what;
    std::vector<uint32_t> types;
    std::optional<int32_t> nextIndex;
    const char* lastLine;
  };
  // A stream that does not start with SIDX gives nullopt, while SEOF right after SIDX is an empty
  // list that only logs the index. The other cases put a wrong record where SNUM, SPAT, SENB or
  // SREF was expected, and the error line names the type that was expected.
  const Case cases[] = {
      {"none", {}, std::nullopt, "No shader data in save file."},
      {"textures only", {RecordCode("TIDX")}, std::nullopt, "No shader data in save file."},
      {"nothing after SIDX", {kSIDX}, 0, "Error loading shader list. type!=SNUM"},
      {"only SIDX and SEOF", {kSIDX, kSEOF}, 0, "Shader Index = 0"},
      {"no SPAT", {kSIDX, kSNUM, kSENB}, 0, "Error loading shader list. type!=SPAT"},
      {"no SENB", {kSIDX, kSNUM, kSPAT, kSREF}, 0, "Error loading shader list. type!=SENB"},
      {"no SREF", {kSIDX, kSNUM, kSPAT, kSENB, kSEOD}, 0, "Error loading shader list. type!=SREF"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Records records;
    const uint8_t data[4] = {0, 0, 0, 0};
    for (uint32_t type : c.types) records.Write(type, 1, data, 4);
    Restorer restorer;
    RecordReader reader(records);
    logged.clear();
    EXPECT_EQ(ReadEffectRecords(reader, Log, restorer), c.nextIndex);
    // Only the last line matters: it is the line on which loading ended.
    EXPECT_EQ(logged.back(), c.lastLine);
  }
}

TEST(EffectRecords, ACountBeyondSixteenValuesIsCut) {
  Records records;
  SavedParameter p = Floats("f", {1, 2});
  WriteEffectRecords(records, 1, {{0, "a.fx", 1, 0, {p}}});
  // With one effect holding one parameter the records are SIDX, SNUM, SPAT, SENB, SREF, SFLT, so
  // index 5 is the SFLT record.
  records.list[5].data[100] = 200;  // the count field of SFLT
  Restorer restorer;
  RecordReader reader(records);
  ReadEffectRecords(reader, Log, restorer);
  ASSERT_EQ(restorer.restored.size(), 1u);
  // The stored count of 200 is cut to 16.
  EXPECT_EQ(restorer.restored[0].parameters[0].count, 16);
}

// Hand-made records around one effect "a.fx": what the restorer gets from each.
TEST(EffectRecords, RecordsOfTheWrongSizeAreCutOrRefusedWithoutReadingPastTheirEnd) {
  struct Case {
    const char* what;
    uint32_t type;             // the record placed between SREF and SEOD (0: none)
    std::vector<uint8_t> data;
    std::string spat;          // SPAT's bytes (no NUL added)
    size_t parameters;         // what the restorer receives
    std::string fileName;
  };
  const std::string longName(300, 'n');
  std::vector<uint8_t> shortValues(120, 0), longValues(400, 0), shortTexture(2, 0), longTexture(300, 0);
  // The name field thus has 100 bytes and no NUL, and the loader cuts it to 99 characters, as
  // checked below.
  std::fill(longValues.begin(), longValues.begin() + 100, 'x');  // a name without its NUL
  const Case cases[] = {
      {"an SPAT of 300 bytes without NUL is cut to 255 characters", 0, {}, longName, 0, std::string(255, 'n')},
      {"an empty SPAT", 0, {}, "", 0, ""},
      {"a short SFLT is refused", kSFLT, shortValues, "a.fx", 0, "a.fx"},
      {"a short STEX is refused", kSTEX, shortTexture, "a.fx", 0, "a.fx"},
      {"a long SINT is read to its size", kSINT, longValues, "a.fx", 1, "a.fx"},
      {"a long STEX is read to its size", kSTEX, longTexture, "a.fx", 1, "a.fx"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Records records;
    records.AddInt(kSIDX, 1);
    records.AddInt(kSNUM, 0);
    records.Write(kSPAT, 1, c.spat.data(), uint32_t(c.spat.size()));
    records.Write(kSENB, 1, "\1", 1);
    // The owner's top byte is 0x01, so the Restorer accepts the effect in every case.
    records.AddInt(kSREF, 0x01000D00);
    if (c.type) records.Write(c.type, 1, c.data.data(), uint32_t(c.data.size()));
    // SEOD and SEOF each carry one byte: the NUL of the empty string.
    records.Write(kSEOD, 1, "", 1);
    records.Write(kSEOF, 1, "", 1);
    Restorer restorer;
    RecordReader reader(records);
    EXPECT_EQ(ReadEffectRecords(reader, Log, restorer), 1);
    ASSERT_EQ(restorer.restored.size(), 1u);
    // An SPAT without NUL keeps at most 255 characters; an empty SPAT gives an empty name.
    EXPECT_EQ(restorer.restored[0].fileName, c.fileName);
    // A refused short record leaves the effect restored with no parameter, while an oversized one
    // still yields one.
    ASSERT_EQ(restorer.restored[0].parameters.size(), c.parameters);
    if (c.parameters) {
      // The SINT name is the 100 'x' bytes cut to 99; the all-zero STEX bytes give an empty name.
      EXPECT_EQ(restorer.restored[0].parameters[0].name.size(), c.type == kSINT ? 99u : 0u);
    }
  }
}

TEST(EffectRecords, AStreamEndingInsideAnEffectKeepsWhatWasRead) {
  Records records;
  WriteEffectRecords(records, 3, {{2, "a.fx", 1, 0x01000D00, {Floats("f", {0.5f})}}});
  // The last two records dropped are SEOD and SEOF.
  records.list.resize(records.list.size() - 2);  // no SEOD, no SEOF
  Restorer restorer;
  RecordReader reader(records);
  // The index and the effect read before the stream ran out are kept.
  EXPECT_EQ(ReadEffectRecords(reader, Log, restorer), 3);
  ASSERT_EQ(restorer.restored.size(), 1u);
  EXPECT_EQ(restorer.restored[0].parameters.size(), 1u);
}

}  // namespace
