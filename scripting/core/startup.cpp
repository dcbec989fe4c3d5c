/*
 * Backslash-separated path helpers and the fixed-width lines of the command list that
 * RegisterCommands writes to the log.
 */
#include "scripting/core/startup.h"

#include <cstdio>

namespace varnik {
namespace {

// The text filled up with spaces to `width`; a longer text stays whole.
std::string PadRight(std::string_view text, size_t width) {
  std::string out(text);
  if (out.size() < width) out.append(width - out.size(), ' ');
  return out;
}

constexpr size_t kNameWidth = 19;
constexpr size_t kHelpWidth = 70;
constexpr size_t kLogWidth = 100;

}  // namespace

std::string EnsureTrailingBackslash(std::string path) {
  // An empty path stays empty rather than becoming a lone backslash.
  if (!path.empty() && path.back() != '\\') path += '\\';
  return path;
}

std::string FolderOf(std::string_view path) {
  // Keeps the trailing backslash: "C:\Game\x.dll" gives "C:\Game\", and a bare name gives an empty
  // string.
  size_t slash = path.rfind('\\');
  return slash == std::string_view::npos ? std::string() : std::string(path.substr(0, slash + 1));
}

std::string FileNameOf(std::string_view path) {
  size_t slash = path.rfind('\\');
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

std::string LowerAscii(std::string text) {
  // Only A to Z change; every other byte, including non-ASCII ones, passes through.
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return text;
}

std::string CommandLogHeader() {
  // "Name" in column 1, "HelpText" from column 20, "Opcode(h) Opcode" from column 85.
  return PadRight("Name", kNameWidth) + PadRight("HelpText", 84 - kNameWidth) + "Opcode(h) Opcode";
}

std::string CommandLogRule() { return std::string(kLogWidth, '-'); }

std::string CommandLogLine(std::string_view name, std::string_view help, uint32_t opcode) {
  char number[32];
  // Hex then decimal: opcode 0x2330 prints as "2330h  9008".
  std::snprintf(number, sizeof number, "%04Xh  %u", opcode, opcode);
  return PadRight(name, kNameWidth) + PadRight(help, kHelpWidth) + number;
}

}  // namespace varnik
