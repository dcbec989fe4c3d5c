// Script-given file names and the three folders they are resolved against.
//
// A name is cut at its first zero byte (the Windows calls see no further), cleaned by
// `CleanUserPath`'s rewrites (slashes become backslashes, "..\" segments are dropped) and
// must then stay below its folder: a name that could still leave it (a ".." segment, a drive
// or stream colon, a UNC or device prefix) or that names a Windows device (CON, COM1.txt,
// ...) is refused on every folder, and the command behaves as on any other failure.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/paths/path_segments.h"

namespace varnik {

// The user-file root below the documents folder (which ends with a backslash).
inline constexpr const char* kUserFileFolder = "My Games\\Oblivion\\Varnik\\User Files\\";

// The folders of one process, each with a trailing backslash.
struct UserFolders {
  std::string game;          // `GamePath`
  std::string data;          // `DataPath`
  std::string userFileRoot;  // `DocumentsPath` + kUserFileFolder
};

// `RootID` values that name a folder; every other low byte names the user-file root.
constexpr int32_t kRootData = 1;
constexpr int32_t kRootGame = 2;

// `RootFolder`: only the low byte of `RootID` counts: 1 the Data folder, 2 the game folder,
// anything else the user-file root.
const std::string& RootFolder(const UserFolders& folders, int32_t rootID);

// `CleanUserPath`: the name up to its first zero byte; "/" becomes "\"; then, until nothing
// changes, every "\..\" becomes "\" and a leading "..\" is removed.
std::string CleanUserPath(std::string_view name);

// True when a cleaned name cannot leave the folder it is appended to and names no device.
bool StaysBelowRoot(std::string_view cleaned);

// A path segment that Windows opens as a device (CON, nul.txt, ...), on every folder.
using common::IsDeviceName;

// `UserPath`: the folder of `rootID` followed by the cleaned name; empty when the name is refused.
std::optional<std::string> UserPath(const UserFolders& folders, std::string_view name, int32_t rootID);
// The path below the user-file root where writes, renames and deletions go.
std::optional<std::string> UserWritePath(const UserFolders& folders, std::string_view name);

// The folder part of a cleaned name, up to and including its last "\" (empty when none).
std::string UserFolderPart(std::string_view cleaned);

}  // namespace varnik
