#include "common/log/log_writer.h"

#include <cstdarg>
#include <cstdio>

namespace common {
namespace {

HANDLE OpenDenyingWriters(const char* path) {
  return CreateFileA(path, GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
}

}  // namespace

LogWriter::LogWriter(const char* fileName) {
  file_ = OpenDenyingWriters(fileName);
  for (int i = 0; file_ == INVALID_HANDLE_VALUE && i < kAttempts; ++i) {
    char fallback[MAX_PATH];
    std::snprintf(fallback, sizeof fallback, "%s%d", fileName, i);
    file_ = OpenDenyingWriters(fallback);
  }
}

LogWriter::~LogWriter() {
  if (file_ != INVALID_HANDLE_VALUE) CloseHandle(file_);
}

void LogWriter::Log(int level, const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  LogV(level, format, arguments);
  va_end(arguments);
}

void LogWriter::LogV(int level, const char* format, va_list arguments) {
  if (level > kLogThreshold && level > kEchoThreshold) return;
  int length = std::vsnprintf(buffer_, sizeof buffer_, format, arguments);
  if (length < 0) return;
  if (length >= int(sizeof buffer_)) length = int(sizeof buffer_) - 1;
  // A control character from a file or a script (an escape sequence, a bell) shows as "?":
  // the log stays plain text for an editor and the console. Tabs and line ends stay.
  for (int i = 0; i < length; ++i) {
    const unsigned char c = static_cast<unsigned char>(buffer_[i]);
    if ((c < 0x20 && c != '\t' && c != '\n' && c != '\r') || c == 0x7F) buffer_[i] = '?';
  }
  if (level <= kLogThreshold) WriteLine(buffer_, length);
  if (level <= kEchoThreshold) {
    std::fwrite(buffer_, 1, size_t(length), stdout);
    std::fputc('\n', stdout);
  }
}

void LogWriter::WriteLine(const char* text, int length) {
  if (file_ == INVALID_HANDLE_VALUE) return;
  DWORD written = 0;
  WriteFile(file_, text, DWORD(length), &written, nullptr);
  WriteFile(file_, "\r\n", 2, &written, nullptr);
  FlushFileBuffers(file_);  // auto-flush: a line is on disk even if the game dies next
}

}  // namespace common
