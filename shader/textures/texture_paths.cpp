/*
 * Joins a script texture name onto "data\textures\" and flags a name that is over the length limit
 * or could reach outside that folder; the path is returned even when flagged.
 */
#include "shader/textures/texture_paths.h"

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
    // Two or more dots, with any blanks, count as the parent: "a/.. /b" is refused, while a lone
    // "." or ". " part is allowed.
    if (dotsOnly && std::count(part.begin(), part.end(), '.') >= 2) return true;
    start = end + 1;
  }
  return false;
}

}  // namespace

TexturePath ScriptTexturePath(std::string_view name) {
  TexturePath result{"data\\textures\\" + std::string(name), std::nullopt};
  if (name.size() > kMaxTextureNameLength)
    result.problem = TexturePathProblem::TooLong;
  else if (LeavesFolder(name))
    result.problem = TexturePathProblem::LeavesFolder;
  return result;
}

}  // namespace lyrex
