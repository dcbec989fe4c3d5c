// Where a save's co-save lies: "S.ess" has "S.varnik", a backup "S.bak" has "S.bak.varnik".
#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace varnik {

inline constexpr const char* kCoSaveExtension = ".varnik";

// The lower-cased extension of a Windows path, with its dot ("" when the file name has none).
std::string LowerExtension(std::string_view path);
// The path with its extension (if any) replaced by `extension`.
std::string WithExtension(std::string_view path, std::string_view extension);
// The co-save of a save (".ess") or of a backup (".bak"); empty for any other file.
std::string CoSavePathOf(std::string_view path);
// The files whose co-save this is: "S.bak.varnik" is the co-save of the save "S.bak.ess" and
// of the backup "S.bak"; "S.varnik" only of the save "S.ess".
std::vector<std::string> OwnersOfCoSave(std::string_view coSave);

}  // namespace varnik
