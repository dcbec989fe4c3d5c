// The host's record store for one plugin, and a log that keeps its lines: what the shader
// plugin's record writers and loaders are tested against.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "shader/core/records.h"

namespace lyrex::fake {

class Records : public RecordWriter, public RecordSource {
 public:
  struct Record {
    uint32_t type;
    std::vector<uint8_t> data;
  };
  std::vector<Record> list;

  bool Write(uint32_t type, uint32_t version, const void* data, uint32_t length) override {
    EXPECT_EQ(version, 1u);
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
    if (count) std::memcpy(buffer, current_->data.data() + offset_, count);
    offset_ += count;
    return count;
  }
  void AddInt(uint32_t type, int32_t value) { Write(type, 1, &value, 4); }
  // The four-character codes of the records, in order.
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

// The lines logged through Log since the last clear.
inline std::vector<std::string> logged;
inline void Log(const char* format, ...) {
  char text[512];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  logged.push_back(text);
}

}  // namespace lyrex::fake
