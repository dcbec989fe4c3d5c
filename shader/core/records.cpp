/*
 * Reads the plugin's save records through RecordSource: Next returns a put-back header before
 * asking the host for another, and the Read calls take data from the current record.
 */
#include "shader/core/records.h"

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

namespace lyrex {

std::optional<RecordHeader> RecordReader::Next() {
  if (pending_) return std::exchange(pending_, std::nullopt);
  RecordHeader header;
  if (!source_.NextRecordInfo(header.type, header.version, header.length)) return std::nullopt;
  return header;
}

bool RecordReader::ReadInt(int32_t& value) {
  uint8_t bytes[4];
  if (source_.ReadRecordData(bytes, 4) != 4) return false;
  // Little-endian: bytes 01 00 00 00 give 1.
  value = int32_t(uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 | uint32_t(bytes[3]) << 24);
  return true;
}

bool RecordReader::ReadByte(uint8_t& value) { return source_.ReadRecordData(&value, 1) == 1; }

std::string RecordReader::ReadText(uint32_t length, uint32_t maxLength) {
  // At most maxLength + 1 bytes are read, plus a zero terminator; with length 10 and maxLength 4
  // the buffer holds 6, 5 bytes are read and the text is cut to 4.
  std::vector<char> text(std::min(length, maxLength + 1) + 1, '\0');
  const uint32_t read = source_.ReadRecordData(text.data(), uint32_t(text.size() - 1));
  std::string result(text.data(), strnlen(text.data(), read));
  if (result.size() > maxLength) result.resize(maxLength);
  return result;
}

}  // namespace lyrex
