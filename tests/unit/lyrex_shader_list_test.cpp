// The shader list file's lines: text mode and a 260-character fgets buffer.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shader/effects/shader_list.h"

namespace {

using lyrex::ShaderListLines;

// Feeding the file in pieces of a given size checks that the lines do not depend on where a piece
// ends; Finish hands over a last line that has no line end.
std::vector<std::string> Lines(const std::string& file, size_t chunk) {
  ShaderListLines reader;
  std::vector<std::string> lines;
  for (size_t at = 0; at < file.size(); at += chunk)
    reader.Feed(file.data() + at, std::min(chunk, file.size() - at), lines);
  reader.Finish(lines);
  return lines;
}

TEST(ShaderListLines, TextModeLinesInA260CharacterBuffer) {
  const std::string long259(259, 'x');
  struct Case {
    const char* what;
    std::string file;
    std::vector<std::string> lines;
  };
  // The buffer holds 259 characters plus the NUL, like fgets: a 259-character line leaves its line
  // feed to form an empty line, and 300 characters split into 259 and 41.
  const Case cases[] = {
      {"empty file", "", {}},
      {"CR LF lines", "a.fx\r\nb.fx\r\n", {"a.fx", "b.fx"}},
      {"LF lines, last without end", "a.fx\nb.fx", {"a.fx", "b.fx"}},
      {"an empty line", "a.fx\r\n\r\nb.fx\r\n", {"a.fx", "", "b.fx"}},
      {"a lone CR stays and only the last character goes", "a\rb\r\r\n", {"a\rb\r"}},
      {"a CR at the end of the file", "a.fx\r", {"a.fx"}},
      {"Ctrl-Z ends the text", "a.fx\n\x1A" "b.fx\n", {"a.fx"}},
      {"259 characters, then the line feed alone", long259 + "\n", {long259, ""}},
      {"a longer line in pieces", std::string(300, 'y') + "\n", {std::string(259, 'y'), std::string(41, 'y')}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A chunk of 4096 hands each file over in one piece.
    for (size_t chunk : {size_t(1), size_t(2), size_t(4096)}) EXPECT_EQ(Lines(c.file, chunk), c.lines);
  }
}

}  // namespace
