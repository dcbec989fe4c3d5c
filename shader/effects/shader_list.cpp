/*
 * Splits the file's bytes into the lines that a text-mode fgets loop would see. The partial line
 * and any pending carriage return are kept between calls, so Feed may get the file in chunks of
 * any size. Finish flushes whatever remains at the end.
 */
#include "shader/effects/shader_list.h"

namespace lyrex {

void ShaderListLines::Feed(const char* bytes, size_t size, std::vector<std::string>& lines) {
  for (size_t i = 0; i < size && !ended_; ++i) {
    const char c = bytes[i];
    // After a Ctrl-Z, every further byte is ignored, including those of later Feed calls.
    if (c == '\x1A') {
      ended_ = true;
    } else if (carriageReturn_ && c == '\n') {
      carriageReturn_ = false;
      Put('\n', lines);
    } else {
      // A carriage return that is not followed by a line feed is kept as an ordinary character.
      if (carriageReturn_) Put('\r', lines);
      carriageReturn_ = c == '\r';
      if (!carriageReturn_) Put(c, lines);
    }
  }
}

void ShaderListLines::Finish(std::vector<std::string>& lines) {
  if (carriageReturn_) Put('\r', lines);
  carriageReturn_ = false;
  if (!line_.empty()) Complete(lines);
}

void ShaderListLines::Put(char c, std::vector<std::string>& lines) {
  line_ += c;
  // At 259 characters the piece is complete, just as a full fgets buffer would end it.
  if (c == '\n' || line_.size() == kBufferSize - 1) Complete(lines);
}

void ShaderListLines::Complete(std::vector<std::string>& lines) {
  // Only one trailing line feed or carriage return is removed.
  if (line_.back() == '\n' || line_.back() == '\r') line_.pop_back();
  lines.push_back(std::move(line_));
  line_.clear();
}

}  // namespace lyrex
