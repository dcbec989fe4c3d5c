#include "shader/textures/texture_records.h"

#include "shader/effects/effect_records.h"

namespace lyrex {
namespace {

void WriteInt(RecordWriter& writer, uint32_t type, int32_t value) {
  const uint8_t bytes[4] = {uint8_t(value), uint8_t(value >> 8), uint8_t(value >> 16), uint8_t(uint32_t(value) >> 24)};
  writer.Write(type, kRecordVersion, bytes, 4);
}

// The next record if it has the type expected; any other is put back.
std::optional<RecordHeader> Expect(RecordReader& reader, uint32_t type) {
  std::optional<RecordHeader> header = reader.Next();
  if (header && header->type != type) {
    reader.PutBack(*header);
    return std::nullopt;
  }
  return header;
}

// After damage the rest of the texture records cannot be trusted: they are passed over up to
// the effect records (SIDX), which are left for their loader.
void SkipToEffectRecords(RecordReader& reader) {
  while (std::optional<RecordHeader> header = reader.Next()) {
    if (header->type == kSIDX) {
      reader.PutBack(*header);
      return;
    }
  }
}

// Reads the triples of a list of `count` entries; false when a record is damaged or missing
// before the list's end (the records of trailing empty entries are never written).
bool ReadTriples(RecordReader& reader, LogFn log, int32_t count,
                 const std::function<void(const SavedTexture&)>& restore) {
  for (int32_t last = -1; last < count - 1;) {
    SavedTexture texture{};
    std::optional<RecordHeader> header = Expect(reader, kTNUM);
    if (!header || !reader.ReadInt(texture.index)) {
      log("Error loading texture list: too small.");
      return false;
    }
    log("Found TNUM record = %i.", texture.index);
    if (texture.index <= last || texture.index >= count) {
      log("Error loading texture list: bad index %i.", texture.index);
      return false;
    }
    if (!(header = Expect(reader, kTPAT))) {
      log("Error loading texture list. type!=TPAT");
      return false;
    }
    texture.fileName = reader.ReadText(header->length, kMaxTextureName);
    log("Found TPAT record = %s", texture.fileName.c_str());
    if (!Expect(reader, kTFFL) || !reader.ReadByte(texture.flag)) {
      log("Error loading texture list. type!=TFFL");
      return false;
    }
    log("Found TFFL record = %i", texture.flag);
    restore(texture);
    last = texture.index;
  }
  return true;
}

}  // namespace

void WriteTextureRecords(RecordWriter& writer, int32_t count, const std::vector<SavedTexture>& textures) {
  WriteInt(writer, kTIDX, count);
  for (const SavedTexture& texture : textures) {
    WriteInt(writer, kTNUM, texture.index);
    writer.Write(kTPAT, kRecordVersion, texture.fileName.c_str(), uint32_t(texture.fileName.size() + 1));
    writer.Write(kTFFL, kRecordVersion, &texture.flag, 1);
  }
}

std::optional<int32_t> ReadTextureRecords(RecordReader& reader, LogFn log,
                                          const std::function<void(const SavedTexture&)>& restore) {
  std::optional<RecordHeader> header = Expect(reader, kTIDX);
  int32_t count = 0;
  if (!header || !reader.ReadInt(count)) {
    log("No texture data found in save file.");
    if (header) SkipToEffectRecords(reader);
    return std::nullopt;
  }
  log("Save file links %i textures.", count);
  if (count < 0 || count > kMaxSavedTextures) {
    log("Error loading texture list: bad size %i.", count);
    SkipToEffectRecords(reader);
    return 0;
  }
  if (!ReadTriples(reader, log, count, restore)) SkipToEffectRecords(reader);
  return count;
}

}  // namespace lyrex
