// The script texture list in the save game: TIDX with the list's size (empty entries
// included), then a TNUM, TPAT, TFFL triple for each loaded entry in ascending index order.
#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "shader/core/records.h"

namespace lyrex {

constexpr uint32_t kTIDX = RecordCode("TIDX");
constexpr uint32_t kTNUM = RecordCode("TNUM");
constexpr uint32_t kTPAT = RecordCode("TPAT");
constexpr uint32_t kTFFL = RecordCode("TFFL");

// A longer list or index in a save game is damage, not a list to rebuild.
constexpr int32_t kMaxSavedTextures = 65536;
// A script texture's file name holds at most this many characters.
constexpr uint32_t kMaxTextureName = 255;

struct SavedTexture {
  int32_t index;
  std::string fileName;
  uint8_t flag;
};

void WriteTextureRecords(RecordWriter& writer, int32_t count, const std::vector<SavedTexture>& textures);

// Reads the texture records, handing each entry to `restore` as it is read. Answers the
// saved list size, or nothing when the save holds no texture records. The records end early
// when the list ended in empty entries (they have no triple); a record that is not the one
// expected next is put back for the loader of the records that follow. After a damaged record
// the rest of the texture records is passed over up to the effect records.
std::optional<int32_t> ReadTextureRecords(RecordReader& reader, LogFn log,
                                          const std::function<void(const SavedTexture&)>& restore);

}  // namespace lyrex
