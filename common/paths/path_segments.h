// The parts of a Windows path that open something other than a file below the folder they
// stand in, whatever that folder is: the rule every plugin applies to the file names that
// scripts give it.
#pragma once
#include <algorithm>
#include <optional>
#include <string>
#include <string_view>

namespace common {

// Windows drops trailing dots and spaces from a path segment, so ". ." or "..." may still
// name the parent folder: any segment made only of dots and spaces with two dots does.
inline bool IsParentSegment(std::string_view segment) {
  return segment.find_first_not_of(". ") == std::string_view::npos &&
         std::count(segment.begin(), segment.end(), '.') >= 2;
}

// A path segment that Windows opens as a device whatever folder it stands in: CON, PRN, AUX,
// NUL, COM0-COM9, LPT0-LPT9 and COM or LPT with a superscript 1, 2 or 3, in any case, with or
// without an extension, trailing spaces aside ("con .txt", "Lpt1.log").
inline bool IsDeviceName(std::string_view segment) {
  std::string_view base = segment.substr(0, segment.find('.'));
  base = base.substr(0, base.find_last_not_of(' ') + 1);
  std::string upper(base);
  for (char& c : upper) c = c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c;
  if (upper == "CON" || upper == "PRN" || upper == "AUX" || upper == "NUL") return true;
  if (upper.size() != 4 || !(upper.starts_with("COM") || upper.starts_with("LPT"))) return false;
  // The last character: a digit, or the superscripts 1, 2 and 3 of the Windows code page.
  const char last = upper[3];
  return (last >= '0' && last <= '9') || last == '\xB9' || last == '\xB2' || last == '\xB3';
}

// True when `test` answers true for a part of `name` between separators ('\\' or '/').
template <typename Test>
bool AnySegment(std::string_view name, Test&& test) {
  size_t start = 0;
  while (start <= name.size()) {
    size_t end = name.find_first_of("\\/", start);
    if (end == std::string_view::npos) end = name.size();
    if (test(name.substr(start, end - start))) return true;
    start = end + 1;
  }
  return false;
}

enum class NameProblem { LeavesFolder, NamesDevice };

// Why a name given relative to a folder would not open a file below that folder: an absolute
// name (a drive, a leading separator), a part naming a parent folder, or a part naming a
// device. Nothing for a name that stays below it.
inline std::optional<NameProblem> ProblemOfRelativeName(std::string_view name) {
  if (!name.empty() && (name[0] == '\\' || name[0] == '/' || name.find(':') != std::string_view::npos))
    return NameProblem::LeavesFolder;
  if (AnySegment(name, IsParentSegment)) return NameProblem::LeavesFolder;
  if (AnySegment(name, IsDeviceName)) return NameProblem::NamesDevice;
  return std::nullopt;
}

}  // namespace common
