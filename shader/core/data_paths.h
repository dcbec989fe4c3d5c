// Where the plugin's files lie: below the game's "data\textures\" and "data\shaders\" folders.
#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace lyrex {

constexpr const char* kTexturesFolder = "data\\textures\\";
constexpr const char* kShadersFolder = "data\\shaders\\";

// A longer name is refused (the path must fit 255 characters).
constexpr size_t kMaxDataFileNameLength = 240;

enum class DataPathProblem { TooLong, LeavesFolder };

struct DataPath {
  std::string path;  // the folder + the name, as the name was given
  std::optional<DataPathProblem> problem;
};

// The path of a file named relative to `folder`. A name longer than 240 characters, an
// absolute name (a drive, a leading separator) and a name with a ".." part are refused: a
// script's file names stay below their folder.
DataPath PathBelow(const char* folder, std::string_view name);

// File names compare as Windows compares them: ignoring the case of ASCII letters.
bool SameFileName(std::string_view a, std::string_view b);

}  // namespace lyrex
