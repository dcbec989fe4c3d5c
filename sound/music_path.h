// Music file names of PlayMusicFile (no game, no Windows).
#pragma once
#include <string>

namespace wendrel {

// The game's paths hold at most 259 characters and a terminating zero.
constexpr size_t kMusicPathSize = 260;

// A name with '*' or '?' is a pattern from which one matching file is chosen.
bool HasWildcards(const std::string& name);

// The pattern with its file part (everything after the last folder separator, or all of it
// when there is none) replaced by `fileName`, cut to fit kMusicPathSize.
std::string WithFileName(const std::string& pattern, const std::string& fileName);

}  // namespace wendrel
