// The script-loaded effects' save records: what is written and what loading hands back.
#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "shader/effects/effect_records.h"

namespace {

using namespace lyrex;

class Records : public RecordWriter, public RecordSource {
 public:
  struct Record {
    uint32_t type;
    std::vector<uint8_t> data;
  };
  std::vector<Record> list;
  bool Write(uint32_t type, uint32_t, const void* data, uint32_t length) override {
    auto* bytes = static_cast<const uint8_t*>(data);
    list.push_back({type, {bytes, bytes + length}});
    return true;
  }
  bool NextRecordInfo(uint32_t& type, uint32_t& version, uint32_t& length) override {
    if (next_ >= list.size()) return false;
    current_ = &list[next_++];
    offset_ = 0;
    type = current_->type;
    version = 1;
    length = uint32_t(current_->data.size());
    return true;
  }
  uint32_t ReadRecordData(void* buffer, uint32_t length) override {
    const uint32_t count = std::min<uint32_t>(length, uint32_t(current_->data.size() - offset_));
    std::memcpy(buffer, current_->data.data() + offset_, count);
    offset_ += count;
    return count;
  }
  std::vector<std::string> Types() const {
    std::vector<std::string> types;
    for (const Record& r : list)
      types.push_back({char(r.type >> 24), char(r.type >> 16), char(r.type >> 8), char(r.type)});
    return types;
  }

 private:
  size_t next_ = 0;
  const Record* current_ = nullptr;
  uint32_t offset_ = 0;
};

std::vector<std::string> logged;
void Log(const char* format, ...) {
  char text[512];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  logged.push_back(text);
}

// Restores every effect except those owned by a form of mod 0x05 (gone).
struct Restorer : EffectRestorer {
  std::vector<SavedEffect> restored;
  bool Begin(const SavedEffect& effect) override {
    if (effect.ownerFormID >> 24 == 0x05) return false;
    restored.push_back(effect);
    return true;
  }
  void Parameter(const SavedParameter& parameter) override { restored.back().parameters.push_back(parameter); }
  void End() override {}
};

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
  WriteEffectRecords(records, 9,
                     {{2, "blur.fx", 1, 0x01000D00, {ints, Floats("fStrength", {0.5f}), texture}},
                      {7, "gone.fx", 0, 0x05000D00, {Floats("x", {1.0f})}}});
  EXPECT_EQ(records.Types(), (std::vector<std::string>{"SIDX", "SNUM", "SPAT", "SENB", "SREF", "SINT", "SFLT",
                                                       "STEX", "SEOD", "SNUM", "SPAT", "SENB", "SREF", "SFLT",
                                                       "SEOD", "SEOF"}));
  EXPECT_EQ(records.list[5].data.size(), 168u);
  EXPECT_EQ(records.list[7].data.size(), 104u);
  EXPECT_EQ(records.list[2].data.size(), 8u);  // "blur.fx" and its NUL

  Restorer restorer;
  RecordReader reader(records);
  logged.clear();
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

TEST(EffectRecords, MissingOrOutOfOrderRecordsEndLoadingWithTheirLine) {
  struct Case {
    const char* what;
    std::vector<uint32_t> types;
    int32_t nextIndex;
    const char* lastLine;
  };
  const Case cases[] = {
      {"none", {}, -1, "No shader data in save file."},
      {"textures only", {RecordCode("TIDX")}, -1, "No shader data in save file."},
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
    EXPECT_EQ(logged.back(), c.lastLine);
  }
}

TEST(EffectRecords, ACountBeyondSixteenValuesIsCut) {
  Records records;
  SavedParameter p = Floats("f", {1, 2});
  WriteEffectRecords(records, 1, {{0, "a.fx", 1, 0, {p}}});
  records.list[5].data[100] = 200;  // the count field of SFLT
  Restorer restorer;
  RecordReader reader(records);
  ReadEffectRecords(reader, Log, restorer);
  ASSERT_EQ(restorer.restored.size(), 1u);
  EXPECT_EQ(restorer.restored[0].parameters[0].count, 16);
}

}  // namespace
