/*
 * Binds the companion library's ten exports into the global Companion table and, on demand, the
 * string plugin's two exports into Tsfc. BindCompanion either fills every pointer or ends the
 * process, so after it returns all ten are set; ReleaseCompanion frees the library and empties the
 * table again. BindTsfc never loads a module and settles its answer once per process through
 * TsfcState.
 */
#include <windows.h>

#include <string>

#include "scripting/core/companion.h"
#include "scripting/core/plugin_state.h"

namespace varnik {

CompanionRoutines Companion{};
TsfcRoutines Tsfc{};

namespace {

HMODULE CompanionHandle = nullptr;

// TsfcState leaves kTsfcUntried on the first call and never goes back, so the module lookup runs
// at most once.
enum : uint8_t { kTsfcUntried = 0, kTsfcBound = 1, kTsfcFailed = 255 };
uint8_t TsfcState = kTsfcUntried;

template <typename Fn>
bool Bind(HMODULE module, const char* name, Fn& cell) {
  // Through void*: the export's real type is the routine's, not FARPROC's.
  cell = reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(module, name)));
  return cell != nullptr;
}

}  // namespace

void BindCompanion() {
  const std::string path = OwnDir + "OBSE_Orvo_Varnik.dlx";
  // A missing file gets its own message; a file that exists but will not load leaves
  // CompanionHandle null and falls into the incomplete message below.
  if (GetFileAttributesA(path.c_str()) == INVALID_FILE_ATTRIBUTES) FatalError("OBSE_Orvo_Varnik.dlx is missing!");
  CompanionHandle = LoadLibraryA(path.c_str());
  CompanionRoutines& c = Companion;
  // Looked up in this order; the first one missing fails the whole binding.
  const bool complete = CompanionHandle && Bind(CompanionHandle, "ExtractArgsExOld", c.ExtractArgsExOld) &&
                        Bind(CompanionHandle, "GetDlxVer", c.GetDlxVer) &&
                        Bind(CompanionHandle, "SetName", c.SetName) && Bind(CompanionHandle, "GetName", c.GetName) &&
                        Bind(CompanionHandle, "GetActiveModName", c.GetActiveModName) &&
                        Bind(CompanionHandle, "GetActiveModCount", c.GetActiveModCount) &&
                        Bind(CompanionHandle, "ExtractFormatStringArgs", c.ExtractFormatStringArgs) &&
                        Bind(CompanionHandle, "RunScriptLine", c.RunScriptLine) &&
                        Bind(CompanionHandle, "CloseMenu", c.CloseMenu) &&
                        Bind(CompanionHandle, "GetBaseObject", c.GetBaseObject);
  if (!complete) FatalError("Cannot load properly OBSE_Orvo_Varnik.dlx!");
  // Reached only with all ten routines bound, so GetDlxVer is not null here.
  if (c.GetDlxVer() != kCompanionVersion) FatalError("OBSE_Orvo_Varnik.dlx is not the correct version!");
}

void ReleaseCompanion() {
  if (CompanionHandle) FreeLibrary(CompanionHandle);
  CompanionHandle = nullptr;
  Companion = {};
}

bool BindTsfc() {
  if (TsfcState == kTsfcBound) return true;
  if (TsfcState == kTsfcFailed) return false;
  // Only a string plugin that is already loaded is used; this plugin never loads it.
  HMODULE module = GetModuleHandleA((OwnDir + "TSFC_1_2_0_416.dll").c_str());
  if (module && Bind(module, "ExtSetString", Tsfc.ExtSetString) && Bind(module, "ExtGetString", Tsfc.ExtGetString)) {
    TsfcState = kTsfcBound;
    return true;
  }
  // Both are cleared because ExtSetString may have bound before ExtGetString failed.
  Tsfc = {};
  TsfcState = kTsfcFailed;
  return false;
}

}  // namespace varnik
