/*
 * Builds folder-relative paths for script-named files, classifies why a name is refused, words the
 * log line for a refusal and compares file names ignoring ASCII letter case.
 */
#include "shader/core/data_paths.h"

#include <algorithm>

#include "common/paths/path_segments.h"

namespace lyrex {
namespace {

// Changes ASCII capitals only; every other byte, above 127 included, stays as it is.
char Lower(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

}  // namespace

DataPath PathBelow(const char* folder, std::string_view name) {
  DataPath result{folder + std::string(name), std::nullopt};
  // Length is tested first, so an overlong name reports TooLong even if it also leaves the folder;
  // the path is filled in whatever the outcome.
  if (name.size() > kMaxDataFileNameLength)
    result.problem = DataPathProblem::TooLong;
  else if (const std::optional<common::NameProblem> problem = common::ProblemOfRelativeName(name))
    result.problem = *problem == common::NameProblem::LeavesFolder ? DataPathProblem::LeavesFolder
                                                                   : DataPathProblem::NamesDevice;
  return result;
}

std::optional<std::string> RefusalLine(const DataPath& path, const char* kind, const char* folder) {
  // A name refused only for its length gets no line.
  if (!path.problem || *path.problem == DataPathProblem::TooLong) return std::nullopt;
  const std::string reason = *path.problem == DataPathProblem::LeavesFolder
                                 ? std::string("it leaves the ") + folder
                                 : std::string("it names a device");
  return std::string("Refused ") + kind + " path (" + path.path + "): " + reason + ".";
}

bool SameFileName(std::string_view a, std::string_view b) {
  // The four-iterator form also requires equal lengths, so "abc" and "ab" differ.
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) { return Lower(x) == Lower(y); });
}

}  // namespace lyrex
