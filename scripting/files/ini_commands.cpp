// The INI commands: file, section and key come as string IDs; reads honour RootID, writes
// and deletions go below the user-file root. Every failure leaves the command's result as
// its default or the file as it was.
#include "scripting/files/ini_commands.h"

#include <windows.h>

#include <array>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "scripting/core/command_call.h"
#include "scripting/core/startup.h"
#include "scripting/files/ini_values.h"
#include "scripting/files/user_files_binding.h"
#include "scripting/strings/string_store.h"

namespace varnik {
namespace {

constexpr DWORD kValueBufferSize = 2048;
constexpr DWORD kListBufferSize = 16384;

// The texts of the string IDs in the given argument positions; empty when one names no text.
template <size_t N>
std::optional<std::array<std::string, N>> Texts(const CommandCall& call, const int (&args)[N]) {
  std::array<std::string, N> texts;
  for (size_t i = 0; i < N; ++i) {
    auto text = ReadText(call.Int(args[i]));
    if (!text) return std::nullopt;
    texts[i] = std::move(*text);
  }
  return texts;
}

// The value of a key in the file at `UserPath(file, rootID)`, or the default text.
std::string ProfileValue(const std::string& file, int32_t rootID, const std::string& section, const std::string& key,
                         const std::string& defaultText) {
  const auto path = UserPath(ProcessFolders(), file, rootID);
  if (!path) return defaultText;
  char buffer[kValueBufferSize] = {};
  GetPrivateProfileStringA(section.c_str(), key.c_str(), defaultText.c_str(), buffer, kValueBufferSize, path->c_str());
  return buffer;
}

// The key names of a section, or the section names of the file when `section` is null; in
// file order, empty names left out.
std::vector<std::string> ProfileNames(const std::string& file, int32_t rootID, const char* section) {
  const auto path = UserPath(ProcessFolders(), file, rootID);
  if (!path) return {};
  std::vector<char> buffer(kListBufferSize);
  const DWORD length = GetPrivateProfileStringA(section, nullptr, "", buffer.data(), kListBufferSize, path->c_str());
  std::vector<std::string> names;
  for (size_t start = 0; start < length;) {
    std::string name(buffer.data() + start);
    start += name.size() + 1;
    if (!name.empty()) names.push_back(std::move(name));
  }
  return names;
}

// Writes (or with a null value deletes a key, with a null key a section) in the file below
// the user-file root. Only value writes create the file's folder.
void ProfileWrite(const std::string& file, const std::string& section, const char* key, const char* value) {
  const std::string cleaned = CleanUserPath(file);
  if (!StaysBelowRoot(cleaned)) return;
  if (value && !EnsureUserFolder(UserFolderPart(cleaned))) return;
  WritePrivateProfileStringA(section.c_str(), key, value, (ProcessFolders().userFileRoot + cleaned).c_str());
}

std::string RefText8(uint32_t formID) {
  char text[9];
  std::snprintf(text, sizeof text, "%08X", unsigned(formID));
  return text;
}

// The write commands: Filename, Section, Key and the value in the fourth argument.
template <typename ValueText>
void WriteValue(CommandCall& call, ValueText valueText) {
  const auto names = Texts(call, {0, 1, 2});
  if (!names) return;
  const auto& [file, section, key] = *names;
  ProfileWrite(file, section, key.c_str(), valueText().c_str());
}

}  // namespace

void IniReadInt(CommandCall& call) {
  const auto names = Texts(call, {0, 1, 2});
  if (!names) return;
  const auto& [file, section, key] = *names;
  call.Result() = IniIntValue(ProfileValue(file, call.Int(4), section, key, ""), call.Int(3));
}

void IniReadFloat(CommandCall& call) {
  const auto names = Texts(call, {0, 1, 2});
  if (!names) return;
  const auto& [file, section, key] = *names;
  call.Result() = IniFloatValue(ProfileValue(file, call.Int(4), section, key, ""), call.Float(3));
}

void IniReadRef(CommandCall& call) {
  const auto names = Texts(call, {0, 1, 2});
  if (!names) return;
  const auto& [file, section, key] = *names;
  const uint32_t defaultID = FormIdOf(call.Form(3));
  call.SetRefResult(IniRefValue(ProfileValue(file, call.Int(4), section, key, RefText8(defaultID)), defaultID));
}

void IniWriteInt(CommandCall& call) {
  WriteValue(call, [&] { return std::to_string(call.Int(3)); });
}

void IniWriteFloat(CommandCall& call) {
  WriteValue(call, [&] { return IniFloatText(double(call.Float(3))); });
}

void IniWriteRef(CommandCall& call) {
  WriteValue(call, [&] { return RefText8(FormIdOf(call.Form(3))); });
}

void IniWriteString(CommandCall& call) {
  const auto value = ReadText(call.Int(3));
  if (value) WriteValue(call, [&] { return *value; });
}

void IniKeyExists(CommandCall& call) {
  const auto names = Texts(call, {0, 1, 2});
  if (!names) return;
  const auto& [file, section, key] = *names;
  const auto keys = ProfileNames(file, call.Int(3), section.c_str());
  bool found = !keys.empty();
  if (!key.empty()) {
    found = false;
    for (const std::string& name : keys) found = found || LowerAscii(name) == LowerAscii(key);
  }
  call.Result() = found ? 1 : 0;
}

void IniDelKey(CommandCall& call) {
  const auto names = Texts(call, {0, 1, 2});
  if (!names) return;
  const auto& [file, section, key] = *names;
  ProfileWrite(file, section, key.empty() ? nullptr : key.c_str(), nullptr);
}

void IniReadString(CommandCall& call) {
  const auto names = Texts(call, {1, 2, 3, 4});
  if (!names) return;
  const auto& [file, section, key, defaultText] = *names;
  WriteText(call.Int(0), call.ScriptFormId(), call.Int(5), ProfileValue(file, call.Int(6), section, key, defaultText));
}

void IniGetNthSection(CommandCall& call) {
  const auto file = ReadText(call.Int(1));
  if (!file) return;
  const auto sections = ProfileNames(*file, call.Int(3), nullptr);
  const int32_t nth = call.Int(2);
  std::string name = nth >= 1 && size_t(nth) <= sections.size() ? sections[size_t(nth) - 1] : "";
  WriteText(call.Int(0), call.ScriptFormId(), call.Int(4), std::move(name));
}

void IniSectionsCount(CommandCall& call) {
  const auto file = ReadText(call.Int(0));
  if (file) call.Result() = double(ProfileNames(*file, call.Int(1), nullptr).size());
}

}  // namespace varnik
