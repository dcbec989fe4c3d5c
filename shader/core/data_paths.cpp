#include "shader/core/data_paths.h"

#include <algorithm>

#include "common/paths/path_segments.h"

namespace lyrex {
namespace {

// Calls `test` on every part of `name` between separators; true when one answers true.
template <typename Test>
bool AnyPart(std::string_view name, Test&& test) {
  size_t start = 0;
  while (start <= name.size()) {
    size_t end = name.find_first_of("\\/", start);
    if (end == std::string_view::npos) end = name.size();
    if (test(name.substr(start, end - start))) return true;
    start = end + 1;
  }
  return false;
}

bool LeavesFolder(std::string_view name) {
  if (name.empty()) return false;
  if (name[0] == '\\' || name[0] == '/' || name.find(':') != std::string_view::npos) return true;
  return AnyPart(name, common::IsParentSegment);
}

char Lower(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

}  // namespace

DataPath PathBelow(const char* folder, std::string_view name) {
  DataPath result{folder + std::string(name), std::nullopt};
  if (name.size() > kMaxDataFileNameLength)
    result.problem = DataPathProblem::TooLong;
  else if (LeavesFolder(name))
    result.problem = DataPathProblem::LeavesFolder;
  else if (AnyPart(name, common::IsDeviceName))
    result.problem = DataPathProblem::NamesDevice;
  return result;
}

std::optional<std::string> RefusalLine(const DataPath& path, const char* kind) {
  if (!path.problem || *path.problem == DataPathProblem::TooLong) return std::nullopt;
  const std::string reason = *path.problem == DataPathProblem::LeavesFolder
                                 ? std::string("it leaves the ") + kind + "s folder"
                                 : std::string("it names a device");
  return std::string("Refused ") + kind + " path (" + path.path + "): " + reason + ".";
}

bool SameFileName(std::string_view a, std::string_view b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) { return Lower(x) == Lower(y); });
}

}  // namespace lyrex
