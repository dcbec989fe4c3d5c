/*
 * Writes and reads the effects' save-game records. WriteEffectRecords emits SIDX, then for each
 * effect SNUM, SPAT, SENB, SREF, its parameter records and SEOD, and ends with SEOF.
 * ReadEffectRecords walks the same sequence and hands each effect's header and parameters to an
 * EffectRestorer. Numbers are stored as four bytes, lowest first, and parameter names as fixed
 * 100-byte fields. Reading checks the order of records through Expect and stops at the first
 * missing or misplaced record; it skips the parameters of effects that the restorer declines.
 */
#include "shader/effects/effect_records.h"

#include <algorithm>
#include <cstring>
#include <optional>

namespace lyrex {
namespace {

// Lowest byte first: 0x01020304 goes out as 04 03 02 01.
void Put32(std::vector<uint8_t>& out, uint32_t value) {
  for (int i = 0; i < 4; ++i) out.push_back(uint8_t(value >> (8 * i)));
}

void WriteInt(RecordWriter& writer, uint32_t type, uint32_t value) {
  std::vector<uint8_t> bytes;
  Put32(bytes, value);
  writer.Write(type, kRecordVersion, bytes.data(), 4);
}

void PutName(std::vector<uint8_t>& out, const std::string& name) {
  char field[kSavedNameSize] = {};
  // A name longer than 99 characters is cut to 99, so the field's last byte stays zero and the
  // field always ends in a NUL.
  std::memcpy(field, name.data(), std::min(name.size(), kSavedNameSize - 1));
  out.insert(out.end(), field, field + kSavedNameSize);
}

void WriteParameter(RecordWriter& writer, const SavedParameter& parameter) {
  std::vector<uint8_t> bytes;
  // A texture record is the index then the name, 104 bytes in all.
  if (parameter.kind == SavedParameter::Texture) {
    Put32(bytes, uint32_t(parameter.textureIndex));
    PutName(bytes, parameter.name);
    writer.Write(kSTEX, kRecordVersion, bytes.data(), uint32_t(bytes.size()));
    return;
  }
  PutName(bytes, parameter.name);
  // An Int or Float record is the name, the count, and then all 16 values whatever the count: 100
  // + 4 + 64 = 168 bytes.
  Put32(bytes, uint32_t(parameter.count));
  for (int i = 0; i < kMaxSavedValues; ++i) {
    uint32_t value = uint32_t(parameter.ints[i]);
    // A float is written as its bit pattern, so reading it back gives the same value exactly.
    if (parameter.kind == SavedParameter::Float) std::memcpy(&value, &parameter.floats[i], 4);
    Put32(bytes, value);
  }
  writer.Write(parameter.kind == SavedParameter::Int ? kSINT : kSFLT, kRecordVersion, bytes.data(),
               uint32_t(bytes.size()));
}

// The current record's bytes, at most `length`.
std::vector<uint8_t> ReadBytes(RecordReader& reader, const RecordHeader& header, uint32_t length) {
  // Asks for the smaller of the record's length and `length`; the resize trims the buffer when
  // ReadData returns fewer bytes.
  std::vector<uint8_t> bytes(std::min(header.length, length));
  bytes.resize(reader.ReadData(bytes.data(), uint32_t(bytes.size())));
  return bytes;
}

// The sizes of the parameter records: SINT and SFLT, STEX.
constexpr uint32_t kValuesRecordSize = kSavedNameSize + 4 + 4 * kMaxSavedValues;
constexpr uint32_t kTextureRecordSize = 4 + kSavedNameSize;

uint32_t Get32(const std::vector<uint8_t>& bytes, size_t at) {
  uint32_t value = 0;
  // A read past the end of the buffer gives 0 instead of touching memory outside it.
  if (at + 4 <= bytes.size()) std::memcpy(&value, bytes.data() + at, 4);
  return value;
}

std::string GetName(const std::vector<uint8_t>& bytes, size_t at) {
  if (at >= bytes.size()) return "";
  const char* text = reinterpret_cast<const char*>(bytes.data() + at);
  // strnlen is bounded by 99 and by the bytes left, so a field without a NUL is cut short rather
  // than read past its end.
  return std::string(text, strnlen(text, std::min(kSavedNameSize - 1, bytes.size() - at)));
}

// A parameter record; one shorter than its layout is refused, a longer one read to its size.
std::optional<SavedParameter> ReadParameter(RecordReader& reader, const RecordHeader& header) {
  SavedParameter parameter{};
  if (header.type == kSTEX) {
    const std::vector<uint8_t> bytes = ReadBytes(reader, header, kTextureRecordSize);
    if (bytes.size() < kTextureRecordSize) return std::nullopt;
    parameter.kind = SavedParameter::Texture;
    parameter.textureIndex = int32_t(Get32(bytes, 0));
    parameter.name = GetName(bytes, 4);
    return parameter;
  }
  const std::vector<uint8_t> bytes = ReadBytes(reader, header, kValuesRecordSize);
  if (bytes.size() < kValuesRecordSize) return std::nullopt;
  parameter.kind = header.type == kSINT ? SavedParameter::Int : SavedParameter::Float;
  parameter.name = GetName(bytes, 0);
  // A stored count outside 0..16 is pulled into range: 40 becomes 16, and 0xFFFFFFFF (-1) becomes
  // 0.
  parameter.count = std::clamp(int32_t(Get32(bytes, kSavedNameSize)), 0, kMaxSavedValues);
  for (int i = 0; i < kMaxSavedValues; ++i) {
    const uint32_t value = Get32(bytes, kSavedNameSize + 4 + 4 * i);
    // Both arrays get the same bits, whatever the record's kind.
    parameter.ints[i] = int32_t(value);
    std::memcpy(&parameter.floats[i], &value, 4);
  }
  return parameter;
}

// The next record when it has the type expected; else logs `error` (the record is put back).
std::optional<RecordHeader> Expect(RecordReader& reader, uint32_t type, LogFn log, const char* error) {
  std::optional<RecordHeader> header = reader.Next();
  if (header && header->type == type) return header;
  // The record is put back so that the caller's next Next returns it again.
  if (header) reader.PutBack(*header);
  log("%s", error);
  return std::nullopt;
}

}  // namespace

void WriteEffectRecords(RecordWriter& writer, int32_t nextIndex, const std::vector<SavedEffect>& effects) {
  // The next index comes first, ahead of every effect.
  WriteInt(writer, kSIDX, uint32_t(nextIndex));
  for (const SavedEffect& effect : effects) {
    WriteInt(writer, kSNUM, uint32_t(effect.index));
    // The file name is written with its terminating NUL, hence size + 1.
    writer.Write(kSPAT, kRecordVersion, effect.fileName.c_str(), uint32_t(effect.fileName.size() + 1));
    writer.Write(kSENB, kRecordVersion, &effect.enabled, 1);
    WriteInt(writer, kSREF, effect.ownerFormID);
    for (const SavedParameter& parameter : effect.parameters) WriteParameter(writer, parameter);
    // SEOD closes each effect with a one-byte zero payload.
    const uint8_t end = 0;
    writer.Write(kSEOD, kRecordVersion, &end, 1);
  }
  const uint8_t end = 0;
  writer.Write(kSEOF, kRecordVersion, &end, 1);
}

std::optional<int32_t> ReadEffectRecords(RecordReader& reader, LogFn log, EffectRestorer& restorer) {
  std::optional<RecordHeader> header = reader.Next();
  int32_t nextIndex = 0;
  // The first record must be SIDX with a readable int; otherwise the save is treated as having no
  // effect records.
  if (!header || header->type != kSIDX || !reader.ReadInt(nextIndex)) {
    log("No shader data in save file.");
    return std::nullopt;
  }
  log("Shader Index = %i", nextIndex);
  for (;;) {
    header = reader.Next();
    if (header && header->type == kSEOF) break;
    // Any record other than SEOF is put back, so the Expect for SNUM below reads it.
    if (header) reader.PutBack(*header);
    SavedEffect effect{};
    // On any break the loop ends, but the saved next index is still returned, and the effects
    // restored before the break are kept.
    if (!Expect(reader, kSNUM, log, "Error loading shader list. type!=SNUM") || !reader.ReadInt(effect.index)) break;
    log("Shader num = %i", effect.index);
    if (!(header = Expect(reader, kSPAT, log, "Error loading shader list. type!=SPAT"))) break;
    effect.fileName = reader.ReadText(header->length, kMaxEffectName);
    log("Filename = %s", effect.fileName.c_str());
    if (!Expect(reader, kSENB, log, "Error loading shader list. type!=SENB") || !reader.ReadByte(effect.enabled)) break;
    log("Enabled = %i", effect.enabled);
    int32_t owner = 0;
    if (!Expect(reader, kSREF, log, "Error loading shader list. type!=SREF") || !reader.ReadInt(owner)) break;
    effect.ownerFormID = uint32_t(owner);
    log("RefID = %X", effect.ownerFormID);
    const bool restoring = restorer.Begin(effect);
    while ((header = reader.Next()) && header->type != kSEOD) {
      // The records of a declined effect, and any unknown record types, are passed over without
      // being read.
      if (!restoring || (header->type != kSINT && header->type != kSFLT && header->type != kSTEX)) continue;
      if (const std::optional<SavedParameter> parameter = ReadParameter(reader, *header))
        restorer.Parameter(*parameter);
    }
    // End is called only for the effects that Begin accepted.
    if (restoring) restorer.End();
    // No header means the records ran out before SEOD, so loading stops.
    if (!header) break;
  }
  return nextIndex;
}

}  // namespace lyrex
