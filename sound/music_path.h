// Music file names of PlayMusicFile (no game, no Windows).
#pragma once
#include <optional>
#include <string>

namespace wendrel {

// The game's paths hold at most 259 characters and a terminating zero.
constexpr size_t kMusicPathSize = 260;

// Music names are relative to the game folder and stay below it as every other name: the
// console line of a name that leaves it or names a device ("Refused music path (NUL): it names
// a device."), nothing for a name that stays below it.
std::optional<std::string> MusicPathRefusal(const std::string& name);

// A name with '*' or '?' is a pattern from which one matching file is chosen.
bool HasWildcards(const std::string& name);

// The pattern with its file part (everything after the last folder separator, or all of it
// when there is none) replaced by `fileName`, cut to fit kMusicPathSize.
std::string WithFileName(const std::string& pattern, const std::string& fileName);

}  // namespace wendrel
