// The shader list file's lines, as the plugin reads them: the file opened in text mode (a
// carriage return before a line feed dropped, a Ctrl-Z ending the text) and read with fgets
// into a 260-character buffer, so a line longer than 259 characters comes in pieces.
#pragma once
#include <string>
#include <vector>

namespace lyrex {

class ShaderListLines {
 public:
  static constexpr size_t kBufferSize = 260;

  // Takes the next bytes of the file; appends the lines they complete to `lines`, each without
  // its last character when that is a line feed or a carriage return.
  void Feed(const char* bytes, size_t size, std::vector<std::string>& lines);
  // The end of the file: appends the last line when the file does not end with a line feed.
  void Finish(std::vector<std::string>& lines);

 private:
  void Put(char c, std::vector<std::string>& lines);
  void Complete(std::vector<std::string>& lines);

  std::string line_;
  bool carriageReturn_ = false;  // a carriage return that may precede a line feed
  bool ended_ = false;           // a Ctrl-Z was read
};

}  // namespace lyrex
