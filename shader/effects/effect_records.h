// The script-loaded effects in the save game: SIDX with the next effect index; per effect
// SNUM, SPAT, SENB, SREF, its SINT/SFLT/STEX parameter records and SEOD; then SEOF.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "shader/core/records.h"

namespace lyrex {

constexpr uint32_t kSIDX = RecordCode("SIDX");
constexpr uint32_t kSNUM = RecordCode("SNUM");
constexpr uint32_t kSPAT = RecordCode("SPAT");
constexpr uint32_t kSENB = RecordCode("SENB");
constexpr uint32_t kSREF = RecordCode("SREF");
constexpr uint32_t kSINT = RecordCode("SINT");
constexpr uint32_t kSFLT = RecordCode("SFLT");
constexpr uint32_t kSTEX = RecordCode("STEX");
constexpr uint32_t kSEOD = RecordCode("SEOD");
constexpr uint32_t kSEOF = RecordCode("SEOF");

constexpr int kMaxSavedValues = 16;       // values of one parameter record
constexpr size_t kSavedNameSize = 100;    // a parameter name with its NUL
constexpr uint32_t kMaxEffectName = 255;  // characters of an effect's file name read back

struct SavedParameter {
  enum Kind : uint8_t { Int, Float, Texture } kind;
  std::string name;
  int32_t count = 0;                      // Int, Float: meaningful values (at most 16)
  int32_t ints[kMaxSavedValues] = {};
  float floats[kMaxSavedValues] = {};
  int32_t textureIndex = -1;              // Texture: an index of the script texture list
};

struct SavedEffect {
  int32_t index;
  std::string fileName;  // relative to data\shaders
  uint8_t enabled;
  uint32_t ownerFormID;
  std::vector<SavedParameter> parameters;
};

void WriteEffectRecords(RecordWriter& writer, int32_t nextIndex, const std::vector<SavedEffect>& effects);

// What loading does with each saved effect.
class EffectRestorer {
 public:
  // The effect's header was read (its parameters are empty): answers whether it is restored;
  // when not, its parameter records are skipped.
  virtual bool Begin(const SavedEffect& effect) = 0;
  virtual void Parameter(const SavedParameter& parameter) = 0;
  // The effect's records end (SEOD).
  virtual void End() = 0;

 protected:
  ~EffectRestorer() = default;
};

// Reads the effect records; answers the saved next index, or none when the save has no effect
// records. A missing or out-of-order record is logged and ends loading.
std::optional<int32_t> ReadEffectRecords(RecordReader& reader, LogFn log, EffectRestorer& restorer);

}  // namespace lyrex
