// Windows paths of the simulated machine mapped onto the sandbox's folders.
#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>

#include <shlwapi.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <vector>

#include "sim/win32/internal.h"
#include "sim/win32/sandbox.h"

namespace simwin {
namespace {

// A Windows folder prefix and the sandbox folder it maps onto.
struct Root {
  std::string windowsLower;  // "c:\oblivion", without trailing backslash
  std::string host;          // sandbox folder
};

// SetSandbox replaces the whole list; ToHostPath reads it under this lock.
std::mutex rootsMutex;
std::vector<Root> roots;

// Keeps a single-character path, so "/" stays "/".
std::string WithoutTrailingSlash(std::string path) {
  while (path.size() > 1 && (path.back() == '\\' || path.back() == '/')) path.pop_back();
  return path;
}

bool Exists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

// The entry of folder `dir` whose name matches `name` without regard to case, or `name` itself.
std::string MatchEntry(const std::string& dir, const std::string& name) {
  // The exact name is tried first. If nothing matches, the caller's spelling is kept, so a file
  // that does not exist yet is created with that name.
  if (Exists(dir + "/" + name)) return name;
  DIR* d = opendir(dir.c_str());
  if (!d) return name;
  std::string found = name;
  while (dirent* e = readdir(d)) {
    if (strcasecmp(e->d_name, name.c_str()) == 0) {
      found = e->d_name;
      break;
    }
  }
  closedir(d);
  return found;
}

}  // namespace

std::string ToLower(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return text;
}

bool EqualsNoCase(const std::string& a, const std::string& b) { return ToLower(a) == ToLower(b); }

// Backtracking match: after a mismatch the last '*' retries one character later. For example,
// "a*c" against "abcbc" first matches the 'c' at index 2, fails at the end, then retries from
// index 3 and matches the final 'c'.
bool WildcardMatch(const char* pattern, const char* name) {
  auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; };
  const char* star = nullptr;
  const char* resume = nullptr;
  while (*name) {
    if (*pattern == '*') {
      star = pattern++;
      resume = name;
    } else if (*pattern == '?' || (*pattern && lower(*pattern) == lower(*name))) {
      ++pattern;
      ++name;
    } else if (star) {
      pattern = star + 1;
      name = ++resume;
    } else {
      return false;
    }
  }
  while (*pattern == '*') ++pattern;
  return *pattern == 0;
}

void SetSandbox(const std::string& gameDir, const std::string& documentsDir) {
  std::lock_guard lock(rootsMutex);
  roots = {{ToLower(WithoutTrailingSlash(kGameFolder)), WithoutTrailingSlash(gameDir)},
           {ToLower(WithoutTrailingSlash(kDocumentsFolder)), WithoutTrailingSlash(documentsDir)}};
}

std::optional<std::string> ToHostPath(const std::string& windowsPath) {
  std::string path = windowsPath;
  std::replace(path.begin(), path.end(), '/', '\\');
  // The game process runs in the game folder: a relative path starts there.
  if (!path.empty() && (path.size() < 2 || path[1] != ':')) path = (path.rfind('\\', 0) == 0 ? "C:" : kGameFolder) + path;
  // Windows refuses a full path of MAX_PATH characters or more (the ending null included).
  if (path.size() >= MAX_PATH) return std::nullopt;
  const std::string lower = ToLower(path);
  std::lock_guard lock(rootsMutex);
  for (const Root& root : roots) {
    const std::string& prefix = root.windowsLower;
    if (lower.compare(0, prefix.size(), prefix) != 0) continue;
    // The prefix must be followed by '\' or by the end of the path, so "c:\oblivion2" does not
    // match the root "c:\oblivion".
    if (lower.size() > prefix.size() && lower[prefix.size()] != '\\') continue;
    std::vector<std::string> parts;
    size_t pos = prefix.size();
    while (pos < path.size()) {
      size_t end = path.find('\\', pos);
      if (end == std::string::npos) end = path.size();
      std::string part = path.substr(pos, end - pos);
      pos = end + 1;
      // Doubled backslashes and "." components add nothing.
      if (part.empty() || part == ".") continue;
      if (part == "..") {
        if (parts.empty()) return std::nullopt;  // above the root: not part of the sandbox
        parts.pop_back();
        continue;
      }
      parts.push_back(part);
    }
    std::string host = root.host;
    // Each component is matched without regard to case against the host folder built so far.
    for (const std::string& part : parts) host += "/" + MatchEntry(host, part);
    return host;
  }
  return std::nullopt;
}

}  // namespace simwin

extern "C" {

BOOL WINAPI PathAppendA(LPSTR path, LPCSTR more) {
  if (!path || !more) return FALSE;
  while (*more == '\\') ++more;
  std::string joined = path;
  // A separator is added only when the path is non-empty, does not already end in '\' and there is
  // more to add. For example, "C:\a" plus "\b" gives "C:\a\b".
  if (!joined.empty() && joined.back() != '\\' && *more) joined += '\\';
  joined += more;
  // A result that is too long fails and leaves `path` unchanged.
  if (joined.size() >= MAX_PATH) return FALSE;
  std::memcpy(path, joined.c_str(), joined.size() + 1);
  return TRUE;
}

}  // extern "C"
