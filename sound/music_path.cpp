#include "sound/music_path.h"

namespace wendrel {

bool HasWildcards(const std::string& name) { return name.find_first_of("*?") != std::string::npos; }

std::string WithFileName(const std::string& pattern, const std::string& fileName) {
  const size_t separator = pattern.find_last_of("\\/");
  std::string path = separator == std::string::npos ? fileName : pattern.substr(0, separator + 1) + fileName;
  if (path.size() > kMusicPathSize - 1) path.resize(kMusicPathSize - 1);
  return path;
}

}  // namespace wendrel
