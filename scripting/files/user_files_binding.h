// File primitives below the three folders, on the Windows "A" calls. Names are script-given
// and resolved by user_paths.h: a name that could leave its folder makes the primitive fail.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "scripting/files/user_paths.h"

namespace varnik {

// The folders of this process (`GamePath`, `DataPath`, the user-file root in `DocumentsPath`).
const UserFolders& ProcessFolders();

// `FileExistsAt`: an existing file, not a folder.
bool FileExistsAt(std::string_view name, int32_t rootID);
// `EnsureUserFolder`: the folder (relative to the user-file root, already cleaned) exists or
// was created with its missing parents.
bool EnsureUserFolder(std::string_view relativeFolder);
bool DeleteUserFile(std::string_view name);
// Fails when the target exists or its folder is missing.
bool RenameUserFile(std::string_view oldName, std::string_view newName);
// Adds the text (and CR LF when eol) at the end of the file, creating it and its folder.
void AppendUserText(std::string_view name, std::string_view text, bool eol);
// The whole content of the file; empty when it cannot be opened, sized or held.
std::optional<std::string> ReadUserFile(std::string_view name, int32_t rootID);

// `FileSearch`: the one directory search of the process. Each answers the name found (files
// only, or folders only with `directories`), or the empty text when the search has run out
// and is closed.
std::string FindFirstUserFile(std::string_view mask, int32_t rootID, bool directories);
std::string FindNextUserFile();

// The size of the first entry matching the name: -1 when none, -2 when 2 GiB or more.
int32_t UserFileSize(std::string_view name, int32_t rootID);

}  // namespace varnik
