// The companion library OBSE_Orvo_Varnik.dlx and the other party's string plugin.
#pragma once
#include <cstdint>

#include "host/host_api.h"

namespace varnik {

inline constexpr int kCompanionVersion = 122;
inline constexpr uint32_t kFormatBufferSize = 16385;

// The companion's routines (C calling convention).
struct CompanionRoutines {
  bool (*ExtractArgsExOld)(HostParamDef* paramInfo, void* scriptData, uint32_t* opcodeOffsetPtr, Script* script,
                           ScriptEventList* eventList, ...);
  int (*GetDlxVer)();
  void (*SetName)(TESObjectREFR* thisObj, TESForm* form, const char* text);
  const char* (*GetName)(TESObjectREFR* thisObj, TESForm* form);
  const char* (*GetActiveModName)(uint32_t index);
  uint32_t (*GetActiveModCount)();
  uint8_t (*ExtractFormatStringArgs)(uint32_t formatIndex, char* buffer, HostParamDef* paramInfo, void* scriptData,
                                     uint32_t* opcodeOffsetPtr, Script* script, ScriptEventList* eventList,
                                     uint32_t numParams, ...);
  void (*RunScriptLine)(const char* text);
  uint8_t (*CloseMenu)(uint32_t menuType);
  TESForm* (*GetBaseObject)(TESForm* form);
};

// Empty until BindCompanion has bound them all.
extern CompanionRoutines Companion;

// Loads the companion from the plugin's folder and binds its ten routines; ends the game
// process with an error box when the file is missing, incomplete or of another version.
void BindCompanion();
void ReleaseCompanion();

// The string plugin's two routines, bound on first use when that plugin is loaded.
struct TsfcRoutines {
  int32_t (*ExtSetString)(const char* text, Script* script);
  const char* (*ExtGetString)(int32_t stringID);
};
extern TsfcRoutines Tsfc;
// True when the string plugin's routines are available; a failure is final for the process.
bool BindTsfc();

}  // namespace varnik
