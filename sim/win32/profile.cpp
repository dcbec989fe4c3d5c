// Private-profile (INI) files as Windows reads and writes them: "[Section]" lines and
// "key=value" lines, names compared without regard to letter case, the first section and
// the first key of a name winning, spaces trimmed around names and values, one pair of
// single or double quotes around a value removed, ";" comment lines; a line without "=" is
// no key. Writes change only the line
// concerned and keep every other line, with its own line break, as it was.
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <vector>

#include "sim/win32/internal.h"
#include "sim/win32/sandbox.h"

namespace simwin {
namespace {

constexpr const char* kNewLine = "\r\n";

struct Line {
  std::string text;
  std::string end;  // "\r\n", "\n" or "" (a last line without line break)
};

enum class LineKind { Other, Section, Key };

struct LineInfo {
  LineKind kind = LineKind::Other;
  std::string name;   // section or key name, trimmed
  std::string value;  // key value, trimmed
};

// One read-modify-write at a time within the process.
std::mutex profileMutex;

std::string Trim(const std::string& text) {
  const char* blanks = " \t";
  size_t first = text.find_first_not_of(blanks);
  if (first == std::string::npos) return {};
  size_t last = text.find_last_not_of(blanks);
  return text.substr(first, last - first + 1);
}

LineInfo Classify(const std::string& text) {
  const std::string line = Trim(text);
  LineInfo info;
  if (line.empty() || line[0] == ';') return info;
  if (line[0] == '[') {
    size_t close = line.find(']');
    info.kind = LineKind::Section;
    info.name = Trim(line.substr(1, close == std::string::npos ? std::string::npos : close - 1));
    return info;
  }
  size_t equals = line.find('=');
  if (equals == std::string::npos) return info;
  info.kind = LineKind::Key;
  info.name = Trim(line.substr(0, equals));
  info.value = Trim(line.substr(equals + 1));
  const char quote = info.value.empty() ? '\0' : info.value.front();
  if (info.value.size() >= 2 && (quote == '"' || quote == '\'') && info.value.back() == quote)
    info.value = info.value.substr(1, info.value.size() - 2);
  return info;
}

struct Profile {
  std::vector<Line> lines;
  std::vector<LineInfo> info;  // one per line

  // The lines of the first section of that name: from its header to the next header.
  std::optional<std::pair<size_t, size_t>> FindSection(const std::string& name) const {
    for (size_t i = 0; i < info.size(); ++i) {
      if (info[i].kind != LineKind::Section || !EqualsNoCase(info[i].name, name)) continue;
      size_t end = i + 1;
      while (end < info.size() && info[end].kind != LineKind::Section) ++end;
      return std::pair{i, end};
    }
    return std::nullopt;
  }

  std::optional<size_t> FindKey(std::pair<size_t, size_t> section, const std::string& key) const {
    for (size_t i = section.first + 1; i < section.second; ++i)
      if (info[i].kind == LineKind::Key && EqualsNoCase(info[i].name, key)) return i;
    return std::nullopt;
  }

  void Insert(size_t at, const std::string& text) {
    // The line before the new one gets the line break it may lack (a file's last line).
    if (at > 0 && lines[at - 1].end.empty()) lines[at - 1].end = kNewLine;
    lines.insert(lines.begin() + at, Line{text, kNewLine});
    info.insert(info.begin() + at, Classify(text));
  }

  void Erase(size_t from, size_t to) {
    lines.erase(lines.begin() + from, lines.begin() + to);
    info.erase(info.begin() + from, info.begin() + to);
  }
};

std::optional<std::string> HostPathOf(LPCSTR fileName) {
  auto host = fileName ? ToHostPath(fileName) : std::nullopt;
  if (!host) SetLastError(ERROR_PATH_NOT_FOUND);
  return host;
}

// The profile in that file; empty when it cannot be read.
std::optional<Profile> ReadProfile(const std::string& hostPath) {
  int fd = open(hostPath.c_str(), O_RDONLY);
  if (fd < 0) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return std::nullopt;
  }
  std::string content;
  char chunk[65536];
  ssize_t got;
  while ((got = read(fd, chunk, sizeof chunk)) > 0) content.append(chunk, size_t(got));
  close(fd);
  if (got < 0) {
    SetLastError(ERROR_ACCESS_DENIED);
    return std::nullopt;
  }
  Profile profile;
  for (size_t start = 0; start < content.size();) {
    size_t newline = content.find('\n', start);
    size_t next = newline == std::string::npos ? content.size() : newline + 1;
    size_t textEnd = next;
    if (newline != std::string::npos) textEnd = (newline > start && content[newline - 1] == '\r') ? newline - 1 : newline;
    profile.lines.push_back({content.substr(start, textEnd - start), content.substr(textEnd, next - textEnd)});
    profile.info.push_back(Classify(profile.lines.back().text));
    start = next;
  }
  return profile;
}

bool WriteProfile(const std::string& hostPath, const Profile& profile) {
  std::string content;
  for (const Line& line : profile.lines) content += line.text + line.end;
  // As Windows does: the file is opened, truncated and written again in place.
  BeforeFileChange();
  int fd = open(hostPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return false;
  }
  const WriteOutcome outcome = BeforeWrite(uint32_t(content.size()));
  bool ok = write(fd, content.data(), outcome.bytes) == ssize_t(outcome.bytes) && outcome.bytes == content.size();
  BeforeFileChange();
  ok = close(fd) == 0 && ok;
  if (!ok) SetLastError(outcome.error != ERROR_SUCCESS ? outcome.error : ERROR_ACCESS_DENIED);
  return ok;
}

// Copies text into a buffer of `size` bytes, cut to size - 1; the characters copied.
DWORD CopyText(const std::string& text, LPSTR buffer, DWORD size) {
  if (!buffer || size == 0) return 0;
  DWORD count = std::min<DWORD>(DWORD(text.size()), size - 1);
  std::memcpy(buffer, text.data(), count);
  buffer[count] = 0;
  return count;
}

// Copies names as a list of NUL-ended strings ended by one more NUL. A list that does not fit
// is cut at size - 2 characters and still ends with two NULs; the result is then size - 2.
DWORD CopyList(const std::vector<std::string>& names, LPSTR buffer, DWORD size) {
  if (!buffer || size == 0) return 0;
  std::string packed;
  for (const std::string& name : names)
    if (!name.empty()) packed += name + '\0';
  if (packed.size() + 1 <= size) {
    std::memcpy(buffer, packed.data(), packed.size());
    buffer[packed.size()] = 0;
    return DWORD(packed.size());
  }
  if (size < 2) {
    buffer[0] = 0;
    return 0;
  }
  std::memcpy(buffer, packed.data(), size - 2);
  buffer[size - 2] = 0;
  buffer[size - 1] = 0;
  return size - 2;
}

std::vector<std::string> NamesOf(const Profile& profile, LineKind kind, size_t from, size_t to) {
  std::vector<std::string> names;
  for (size_t i = from; i < to; ++i)
    if (profile.info[i].kind == kind) names.push_back(profile.info[i].name);
  return names;
}

// Applies one write to a profile: a value, a key deletion (no value) or a section deletion
// (no key).
void Change(Profile& profile, const std::string& section, LPCSTR key, LPCSTR value) {
  auto range = profile.FindSection(section);
  if (!key) {
    // Every section of that name goes, so that no later duplicate takes its place.
    for (; range; range = profile.FindSection(section)) profile.Erase(range->first, range->second);
    return;
  }
  if (!value) {
    if (!range) return;
    while (auto line = profile.FindKey(*range, Trim(key))) {
      profile.Erase(*line, *line + 1);
      --range->second;
    }
    return;
  }
  const std::string text = Trim(key) + "=" + value;
  if (!range) {
    profile.Insert(profile.lines.size(), "[" + section + "]");
    profile.Insert(profile.lines.size(), text);
    return;
  }
  if (auto line = profile.FindKey(*range, Trim(key))) {
    profile.lines[*line].text = text;
    profile.info[*line] = Classify(text);
    return;
  }
  // A new key goes after the section's last non-blank line.
  size_t at = range->second;
  while (at > range->first + 1 && Trim(profile.lines[at - 1].text).empty()) --at;
  profile.Insert(at, text);
}

}  // namespace
}  // namespace simwin

using namespace simwin;

extern "C" {

DWORD WINAPI GetPrivateProfileStringA(LPCSTR section, LPCSTR key, LPCSTR defaultText, LPSTR buffer, DWORD size,
                                      LPCSTR fileName) {
  std::lock_guard lock(profileMutex);
  auto host = HostPathOf(fileName);
  auto profile = host ? ReadProfile(*host) : std::nullopt;
  if (!section) return CopyList(profile ? NamesOf(*profile, LineKind::Section, 0, profile->lines.size()) : std::vector<std::string>{}, buffer, size);
  auto range = profile ? profile->FindSection(Trim(section)) : std::nullopt;
  if (!key) return CopyList(range ? NamesOf(*profile, LineKind::Key, range->first + 1, range->second) : std::vector<std::string>{}, buffer, size);
  auto line = range ? profile->FindKey(*range, Trim(key)) : std::nullopt;
  if (line) return CopyText(profile->info[*line].value, buffer, size);
  // Windows cuts the trailing blanks of the default text.
  std::string fallback = defaultText ? defaultText : "";
  while (!fallback.empty() && fallback.back() == ' ') fallback.pop_back();
  return CopyText(fallback, buffer, size);
}

// The leading integer of the value (decimal, or hexadecimal after 0x; a sign allowed), 0 when
// the value starts with no digit; the default only when the key is missing.
UINT WINAPI GetPrivateProfileIntA(LPCSTR section, LPCSTR key, INT defaultValue, LPCSTR fileName) {
  if (!section || !key) return UINT(defaultValue);
  char missing[] = "\x01";  // no value of an INI line can be this
  char text[64];
  GetPrivateProfileStringA(section, key, missing, text, sizeof text, fileName);
  if (std::strcmp(text, missing) == 0) return UINT(defaultValue);
  return UINT(std::strtol(text, nullptr, 0));
}

DWORD WINAPI GetPrivateProfileSectionNamesA(LPSTR buffer, DWORD size, LPCSTR fileName) {
  return GetPrivateProfileStringA(nullptr, nullptr, nullptr, buffer, size, fileName);
}

BOOL WINAPI WritePrivateProfileStringA(LPCSTR section, LPCSTR key, LPCSTR value, LPCSTR fileName) {
  if (!section) return FALSE;
  std::lock_guard lock(profileMutex);
  auto host = HostPathOf(fileName);
  if (!host) return FALSE;
  auto profile = ReadProfile(*host);
  if (!profile) {
    if (access(host->c_str(), F_OK) == 0) return FALSE;  // there but unreadable: keep it as it is
    if (!key || !value) return TRUE;                       // nothing to delete in a missing file
    profile.emplace();
  }
  Change(*profile, Trim(section), key, value);
  return WriteProfile(*host, *profile) ? TRUE : FALSE;
}

}  // extern "C"
