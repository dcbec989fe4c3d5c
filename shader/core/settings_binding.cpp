// The settings over the Windows private-profile calls, and the INI base folder.
#include <shlobj.h>
#include <shlwapi.h>
#include <windows.h>

#include <cstdio>
#include <set>
#include <string>

#include "shader/core/plugin_state.h"
#include "shader/core/settings.h"

namespace lyrex {
namespace {

constexpr const char* kIniFile = "Lyrex.ini";
// Settings are written into a copy of their INI file with this suffix, which then replaces it.
constexpr const char* kSavingSuffix = ".tmp";
bool saving = false;

// The folder of Lyrex.ini, computed on the first load or save of any setting.
const char* IniBase(bool forLoad) {
  static char base[MAX_PATH];
  static bool known = false;
  if (known) return base;
  known = true;
  if (SHGetFolderPathA(nullptr, CSIDL_PERSONAL, nullptr, SHGFP_TYPE_CURRENT, base) == S_OK) {
    PathAppendA(base, "\\My Games\\Oblivion\\");
    return base;
  }
  Log.Log(kMessage, "BIG FAT JUICY ERROR - Couldn't find My Documents folder");
  Log.Log(kMessage, forLoad ? "Using Oblivion's folder instead." : "Using Default settings.");
  // Below the game folder (the current folder); a leading backslash would lead to the
  // root of the drive instead.
  std::snprintf(base, sizeof base, "%s", "data\\ini\\");
  return base;
}

}  // namespace

std::vector<globalbase*>& SettingsList() {
  static std::vector<globalbase*> list;
  return list;
}

void globalbase::Register() { SettingsList().push_back(this); }

std::string globalbase::Path(bool forLoad) const {
  char path[MAX_PATH];
  std::snprintf(path, sizeof path, "%s", IniBase(forLoad));
  PathAppendA(path, file_);
  return saving && !forLoad ? path + std::string(kSavingSuffix) : path;
}

void global<bool>::Load() { value_ = GetPrivateProfileIntA(section_, key_, value_, Path(true).c_str()) != 0; }

bool global<bool>::Save() { return WritePrivateProfileStringA(section_, key_, value_ ? "1" : "0", Path(false).c_str()); }

void global<char*>::Load() {
  char text[kMaxLength + 1];
  GetPrivateProfileStringA(section_, key_, "", text, sizeof text, Path(true).c_str());
  if (*text) value_ = text;
}

bool global<char*>::Save() { return WritePrivateProfileStringA(section_, key_, value_.c_str(), Path(false).c_str()); }

void LoadAllSettings() {
  for (globalbase* setting : SettingsList()) setting->Load();
}

// Each INI file is copied, the settings are written into the copy, and the copy replaces the
// file once every write succeeded: a full disk or a power cut part way never leaves an INI file
// cut short (the user's own lines included).
void SaveAllSettings() {
  std::set<std::string> files, failed;
  for (globalbase* setting : SettingsList()) files.insert(setting->Path(false));
  for (const std::string& file : files) {
    const std::string copy = file + kSavingSuffix;
    DeleteFileA(copy.c_str());
    // No file yet: the settings start a new one.
    if (!CopyFileA(file.c_str(), copy.c_str(), FALSE) && GetLastError() != ERROR_FILE_NOT_FOUND) failed.insert(copy);
  }
  saving = true;
  for (globalbase* setting : SettingsList())
    if (!setting->Save()) failed.insert(setting->Path(false));
  saving = false;
  for (const std::string& file : files) {
    const std::string copy = file + kSavingSuffix;
    if (failed.count(copy) ||
        !MoveFileExA(copy.c_str(), file.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
      DeleteFileA(copy.c_str());
  }
}

// Constructed in this order when the library loads: the log after the two depth-buffer
// settings, the string setting last.
global<bool> bUseDepthBuffer(kIniFile, "DepthBuffer", "bUseDepthBuffer", true);
global<bool> bUseRAWZfix(kIniFile, "DepthBuffer", "bUseRAWZfix", true);
common::LogWriter Log("Lyrexv2.log");
global<bool> bSaveData(kIniFile, "Serialization", "bSaveData", true);
global<bool> bLoadData(kIniFile, "Serialization", "bLoadData", true);
global<bool> bEnableInterOp(kIniFile, "PluginInterOp", "bEnableInterOp", false);
global<bool> bUseShaderList(kIniFile, "Shaders", "bUseShaderList", true);
global<char*> sShaderListFile(kIniFile, "Shaders", "sShaderListFile", "data\\shaders\\shaderlist.txt");

}  // namespace lyrex
