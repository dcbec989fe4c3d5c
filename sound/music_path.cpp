/*
 * Checks and builds the music names of PlayMusicFile: a console refusal for a name that leaves the
 * game folder or names a device, the wildcard test, and the path of a file chosen from a pattern.
 */
#include "sound/music_path.h"

#include "common/paths/path_segments.h"

namespace wendrel {

std::optional<std::string> MusicPathRefusal(const std::string& name) {
  const std::optional<common::NameProblem> problem = common::ProblemOfRelativeName(name);
  if (!problem) return std::nullopt;
  const char* reason =
      *problem == common::NameProblem::LeavesFolder ? "it leaves the game folder" : "it names a device";
  return "Refused music path (" + name + "): " + reason + ".";
}

bool HasWildcards(const std::string& name) { return name.find_first_of("*?") != std::string::npos; }

std::string WithFileName(const std::string& pattern, const std::string& fileName) {
  const size_t separator = pattern.find_last_of("\\/");
  // Music\*.mp3 with a.mp3 gives Music\a.mp3, and *.mp3 gives a.mp3.
  std::string path = separator == std::string::npos ? fileName : pattern.substr(0, separator + 1) + fileName;
  if (path.size() > kMusicPathSize - 1) path.resize(kMusicPathSize - 1);
  return path;
}

}  // namespace wendrel
