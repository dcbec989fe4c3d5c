/*
 * Turns script-given names into full paths below one of three folders. Each name is cleaned first,
 * then rejected if it could still leave the folder, and only then joined to the root that RootID
 * picks.
 */
#include "scripting/files/user_paths.h"

#include <algorithm>

namespace varnik {
namespace {

// One left-to-right pass of `CleanUserPath`'s rewrites.
std::string CleanOnce(std::string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size();) {
    if (text.substr(i, 4) == "\\..\\") {
      out += '\\';
      i += 4;
    } else {
      out += text[i++];
    }
  }
  // A leading "..\" is dropped, so "..\x" becomes "x".
  if (out.starts_with("..\\")) out.erase(0, 3);
  return out;
}

}  // namespace

const std::string& RootFolder(const UserFolders& folders, int32_t rootID) {
  // Only the low byte of RootID counts; every value other than the two named ones gives the
  // user-file root.
  switch (rootID & 0xFF) {
    case kRootData: return folders.data;
    case kRootGame: return folders.game;
    default: return folders.userFileRoot;
  }
}

std::string CleanUserPath(std::string_view name) {
  std::string text(name.substr(0, name.find('\0')));
  std::replace(text.begin(), text.end(), '/', '\\');
  // For example "a/../../b" becomes "a\..\b" after one pass and "a\b" after the second. The passes
  // repeat until one changes nothing.
  for (std::string next = CleanOnce(text); next != text; next = CleanOnce(text)) text = std::move(next);
  return text;
}

bool StaysBelowRoot(std::string_view cleaned) {
  if (cleaned.find(':') != std::string_view::npos) return false;  // drive letters and streams
  if (cleaned.starts_with("\\\\")) return false;                    // UNC and device prefixes
  size_t start = 0;
  // The "<=" also tests the empty segment after a trailing "\".
  while (start <= cleaned.size()) {
    size_t end = std::min(cleaned.find('\\', start), cleaned.size());
    const std::string_view segment = cleaned.substr(start, end - start);
    if (common::IsParentSegment(segment) || IsDeviceName(segment)) return false;
    start = end + 1;
  }
  return true;
}

std::optional<std::string> UserPath(const UserFolders& folders, std::string_view name, int32_t rootID) {
  std::string cleaned = CleanUserPath(name);
  if (!StaysBelowRoot(cleaned)) return std::nullopt;
  return RootFolder(folders, rootID) + cleaned;
}

std::optional<std::string> UserWritePath(const UserFolders& folders, std::string_view name) {
  return UserPath(folders, name, 0);
}

std::string UserFolderPart(std::string_view cleaned) {
  size_t slash = cleaned.rfind('\\');
  // The folder keeps its closing "\", so "logs\a.txt" gives "logs\"; a bare name gives "".
  return slash == std::string_view::npos ? std::string() : std::string(cleaned.substr(0, slash + 1));
}

}  // namespace varnik
