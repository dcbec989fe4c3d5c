// Where a save's co-save lies: "S.ess" has "S.varnik", a backup "S.bak" has "S.bak.varnik".
#pragma once
#include <string>
#include <string_view>

namespace varnik {

inline constexpr const char* kCoSaveExtension = ".varnik";

// The lower-cased extension of a Windows path, with its dot ("" when the file name has none).
std::string LowerExtension(std::string_view path);
// The path with its extension (if any) replaced by `extension`.
std::string WithExtension(std::string_view path, std::string_view extension);
// The co-save of a save (".ess") or of a backup (".bak"); empty for any other file.
std::string CoSavePathOf(std::string_view path);

}  // namespace varnik
