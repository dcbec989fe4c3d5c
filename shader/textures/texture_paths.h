// Where a script's texture file lies: below the game's "data\textures\" folder.
#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace lyrex {

// A longer name is refused (the path must fit 255 characters).
constexpr size_t kMaxTextureNameLength = 240;

enum class TexturePathProblem { TooLong, LeavesFolder };

struct TexturePath {
  std::string path;  // "data\textures\" + the name, as the name was given
  std::optional<TexturePathProblem> problem;
};

// The path of a script texture. A name longer than 240 characters, an absolute name (a drive,
// a leading separator) and a name with a ".." part are refused: a script's file names stay
// below the textures folder.
TexturePath ScriptTexturePath(std::string_view name);

}  // namespace lyrex
