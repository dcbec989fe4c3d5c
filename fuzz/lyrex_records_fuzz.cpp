// The shader plugin's save records on arbitrary input, read as a load reads them: the texture
// records, then the effect records. The input is a record stream: per record one byte choosing
// its type (one of the plugin's codes, or any other), two bytes of length and its data. Nothing
// may crash, hang or read beyond a record.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "shader/effects/effect_records.h"
#include "shader/textures/texture_records.h"

namespace {

using namespace lyrex;

constexpr uint32_t kTypes[] = {kTIDX, kTNUM, kTPAT, kTFFL, kSIDX, kSNUM, kSPAT,
                               kSENB, kSREF, kSINT, kSFLT, kSTEX, kSEOD, kSEOF};

class Stream final : public RecordSource {
 public:
  Stream(const uint8_t* data, size_t size) {
    size_t at = 0;
    while (at + 3 <= size) {
      const uint8_t kind = data[at];
      const uint32_t type = kind < std::size(kTypes) ? kTypes[kind] : kind;
      const size_t length = std::min<size_t>(size_t(data[at + 1]) | size_t(data[at + 2]) << 8, size - at - 3);
      records_.push_back({type, std::vector<uint8_t>(data + at + 3, data + at + 3 + length)});
      at += 3 + length;
    }
  }
  bool NextRecordInfo(uint32_t& type, uint32_t& version, uint32_t& length) override {
    if (next_ >= records_.size()) return false;
    current_ = &records_[next_++];
    offset_ = 0;
    type = current_->type;
    version = kRecordVersion;
    length = uint32_t(current_->data.size());
    return true;
  }
  uint32_t ReadRecordData(void* buffer, uint32_t length) override {
    if (!current_) return 0;
    const uint32_t count = std::min<uint32_t>(length, uint32_t(current_->data.size() - offset_));
    if (count) std::memcpy(buffer, current_->data.data() + offset_, count);
    offset_ += count;
    return count;
  }

 private:
  struct Record {
    uint32_t type;
    std::vector<uint8_t> data;
  };
  std::vector<Record> records_;
  size_t next_ = 0;
  const Record* current_ = nullptr;
  uint32_t offset_ = 0;
};

// Restores every other effect.
struct Restorer final : EffectRestorer {
  bool restore = false;
  bool Begin(const SavedEffect&) override { return restore = !restore; }
  void Parameter(const SavedParameter& parameter) override {
    if (parameter.count < 0 || parameter.count > kMaxSavedValues) __builtin_trap();
  }
  void End() override {}
};

void Quiet(const char*, ...) {}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Stream stream(data, size);
  RecordReader reader(stream);
  ReadTextureRecords(reader, Quiet, [](const SavedTexture& texture) {
    if (texture.index < 0 || texture.index >= kMaxSavedTextures) __builtin_trap();
  });
  Restorer restorer;
  ReadEffectRecords(reader, Quiet, restorer);
  return 0;
}
