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

enum class DataPathProblem { TooLong, LeavesFolder, NamesDevice };

struct DataPath {
  std::string path;  // the folder + the name, as the name was given
  std::optional<DataPathProblem> problem;
};

// The path of a file named relative to `folder`. A name longer than 240 characters, an
// absolute name (a drive, a leading separator), a name with a ".." part and a name with a
// Windows device part (CON, nul.fx) are refused: a script's file names open files below
// their folder.
DataPath PathBelow(const char* folder, std::string_view name);

// The log line of a refused path, as "Refused shader path (data\shaders\con.fx): it names a
// device." for `kind` "shader", or "Refused shader path (data\shaders\..\x.fx): it leaves the
// shaders folder." for `folder` "shaders folder"; none for an accepted path and a name refused
// for its length.
std::optional<std::string> RefusalLine(const DataPath& path, const char* kind, const char* folder);

// File names compare as Windows compares them: ignoring the case of ASCII letters.
bool SameFileName(std::string_view a, std::string_view b);

}  // namespace lyrex
