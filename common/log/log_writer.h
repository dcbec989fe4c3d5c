// The line log of the shader and sound plugins: opened when the library is loaded, one line
// per message, echoed to standard output.
#pragma once
#include <windows.h>

#include <cstdarg>

namespace common {

class LogWriter {
 public:
  enum Level : int { kError = 1, kMessage = 3 };

  // Opens `fileName` (relative to the current folder, the game folder) for writing with
  // truncation, other writers denied. When another opener holds it, "<name>0" to "<name>4"
  // are tried in turn; when all fail, messages are only echoed.
  explicit LogWriter(const char* fileName);
  ~LogWriter();
  LogWriter(const LogWriter&) = delete;
  LogWriter& operator=(const LogWriter&) = delete;

  // printf-style; a message longer than the buffer is cut to fit, and control characters
  // other than tabs and line ends are written as "?".
  void Log(int level, const char* format, ...) __attribute__((format(printf, 3, 4)));
  void LogV(int level, const char* format, va_list arguments) __attribute__((format(printf, 3, 0)));

 private:
  static constexpr int kLogThreshold = 5;   // levels up to this go to the file
  static constexpr int kEchoThreshold = 3;  // levels up to this go to standard output
  static constexpr int kAttempts = 5;       // the fallback names "<name>0" to "<name>4"

  void WriteLine(const char* text, int length);

  HANDLE file_ = INVALID_HANDLE_VALUE;
  char buffer_[8192];
};

}  // namespace common
