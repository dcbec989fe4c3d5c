#include "shader/core/data_paths.h"

#include <algorithm>

namespace lyrex {
namespace {

bool LeavesFolder(std::string_view name) {
  if (name.empty()) return false;
  if (name[0] == '\\' || name[0] == '/' || name.find(':') != std::string_view::npos) return true;
  size_t start = 0;
  while (start <= name.size()) {
    size_t end = name.find_first_of("\\/", start);
    if (end == std::string_view::npos) end = name.size();
    std::string_view part = name.substr(start, end - start);
    // Windows drops trailing dots and blanks of a name: "...", ".. " are the parent folder too.
    const bool dotsOnly = !part.empty() && part.find_first_not_of(". ") == std::string_view::npos;
    if (dotsOnly && std::count(part.begin(), part.end(), '.') >= 2) return true;
    start = end + 1;
  }
  return false;
}

char Lower(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

}  // namespace

DataPath PathBelow(const char* folder, std::string_view name) {
  DataPath result{folder + std::string(name), std::nullopt};
  if (name.size() > kMaxDataFileNameLength)
    result.problem = DataPathProblem::TooLong;
  else if (LeavesFolder(name))
    result.problem = DataPathProblem::LeavesFolder;
  return result;
}

bool SameFileName(std::string_view a, std::string_view b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) { return Lower(x) == Lower(y); });
}

}  // namespace lyrex
