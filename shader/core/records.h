// The plugin's save records: four-character type codes and the record calls of the host's
// serialization interface, behind small interfaces that tests can fake.
#pragma once
#include <cstdint>
#include <optional>
#include <string>

namespace lyrex {

// A four-character record code: the first character is the most significant byte.
constexpr uint32_t RecordCode(const char (&code)[5]) {
  return uint32_t(uint8_t(code[0])) << 24 | uint32_t(uint8_t(code[1])) << 16 | uint32_t(uint8_t(code[2])) << 8 |
         uint32_t(uint8_t(code[3]));
}

constexpr uint32_t kRecordVersion = 1;

class RecordWriter {
 public:
  virtual bool Write(uint32_t type, uint32_t version, const void* data, uint32_t length) = 0;

 protected:
  ~RecordWriter() = default;
};

// The host's record calls.
class RecordSource {
 public:
  virtual bool NextRecordInfo(uint32_t& type, uint32_t& version, uint32_t& length) = 0;
  virtual uint32_t ReadRecordData(void* buffer, uint32_t length) = 0;

 protected:
  ~RecordSource() = default;
};

struct RecordHeader {
  uint32_t type = 0;
  uint32_t version = 0;
  uint32_t length = 0;
};

// Reads the plugin's records in order. A loader that meets a record belonging to the next
// loader puts its header back, so that the next loader finds it first (its data is unread).
class RecordReader {
 public:
  explicit RecordReader(RecordSource& source) : source_(source) {}
  std::optional<RecordHeader> Next();
  void PutBack(const RecordHeader& header) { pending_ = header; }
  // The current record's data: a 32-bit number (false when the record is shorter), or a
  // text of at most `maxLength` characters, cut at its first NUL.
  uint32_t ReadData(void* buffer, uint32_t length) { return source_.ReadRecordData(buffer, length); }
  bool ReadInt(int32_t& value);
  bool ReadByte(uint8_t& value);
  std::string ReadText(uint32_t length, uint32_t maxLength);

 private:
  RecordSource& source_;
  std::optional<RecordHeader> pending_;
};

// printf-style log lines of the loaders.
using LogFn = void (*)(const char* format, ...);

}  // namespace lyrex
