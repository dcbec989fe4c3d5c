// Start-up state: folders from Windows, the recreated log and the fatal error box.
#include <shlobj.h>
#include <windows.h>

#include "game/script.h"
#include "scripting/core/plugin_state.h"
#include "scripting/core/startup.h"

namespace varnik {

// Folder paths set once by InitStartupState; those from FolderOf end in a backslash, so file names
// are appended directly.
std::string GamePath, DataPath, DocumentsPath, OwnFileName, OwnDir;
uint8_t HudEnabled = 0;
uint8_t HudSuspended = 1;
HostPluginHandle PluginHandle = 0;
Address DefaultParseAddress = game::kGameDefaultParse;
HostSerializationInterface* Serialization = nullptr;

namespace {

// The log sits in the plugin's own folder; before InitStartupState sets OwnDir, the name is
// relative to the current folder.
std::string LogPath() { return OwnDir + PluginName + ".log"; }

std::string ModuleFileName(HMODULE module) {
  char buffer[MAX_PATH + 1] = {};
  // With a null module the name is the game executable's; length is the count of characters
  // copied.
  DWORD length = GetModuleFileNameA(module, buffer, MAX_PATH);
  return std::string(buffer, length);
}

std::string DocumentsFolder() {
  LPITEMIDLIST list = nullptr;
  // Any failure gives an empty string, which EnsureTrailingBackslash keeps empty.
  if (SHGetSpecialFolderLocation(nullptr, CSIDL_PERSONAL, &list) != S_OK || !list) return {};
  char path[MAX_PATH + 1] = {};
  SHGetPathFromIDListA(list, path);
  // The shell allocates the item list, and it must be released with CoTaskMemFree.
  CoTaskMemFree(list);
  return path;
}

void WriteLines(HANDLE file, const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) {
    text += line;
    text += "\r\n";
  }
  DWORD written = 0;
  WriteFile(file, text.data(), DWORD(text.size()), &written, nullptr);
}

}  // namespace

void InitStartupState(HMODULE self) {
  // Numbers are formatted and parsed with "." whatever the locale: the plugin's conversions
  // never consult the locale, so there is nothing to set here.
  GamePath = FolderOf(ModuleFileName(nullptr));
  DataPath = GamePath + "Data\\";
  DocumentsPath = EnsureTrailingBackslash(DocumentsFolder());
  const std::string own = ModuleFileName(self);
  OwnFileName = FileNameOf(own);
  OwnDir = FolderOf(own);

  // CREATE_ALWAYS empties the log left by an earlier run, so each start begins with these three
  // header lines.
  HANDLE log = CreateFileA(LogPath().c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
  if (log == INVALID_HANDLE_VALUE) return;
  WriteLines(log, {std::string("Varnik OBSE Name: ") + PluginName, "Varnik Filename: " + OwnFileName,
                   "Varnik Version: " + std::to_string(PluginVersion)});
  CloseHandle(log);
}

void AppendLog(const std::vector<std::string>& lines) {
  // OPEN_ALWAYS creates the log when it is missing; the pointer moves to the end so earlier lines
  // are kept.
  HANDLE log = CreateFileA(LogPath().c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
  if (log == INVALID_HANDLE_VALUE) return;
  SetFilePointer(log, 0, nullptr, FILE_END);
  WriteLines(log, lines);
  CloseHandle(log);
}

void LogCaught(const char* where, const char* what) {
  AppendLog({std::string("Error: ") + what + " in " + where});
}

void FatalError(const char* text) {
  // The box waits for the user; ExitProcess then ends with code 1, so no caller regains control.
  MessageBoxA(nullptr, text, "Error", MB_OK | MB_ICONSTOP);
  ExitProcess(1);
  __builtin_unreachable();
}

}  // namespace varnik
