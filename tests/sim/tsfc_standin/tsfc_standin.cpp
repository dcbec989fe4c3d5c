// A stand-in of the other party's string plugin TSFC_1_2_0_416.dll, for the tests: a list of
// strings with the two routines that FromTSFC and ToTSFC call, and two commands.
//
//   ExtSetString(text, script)  a new string, its ID (1, 2, ...)
//   ExtGetString(ID)            its text; null for an ID that names none
//   TsfcNew Text                a new string from the text; answers its ID
//   TsfcShow ID                 prints "console: TSFC N: TEXT", or "console: TSFC N: none"
#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "game/console.h"
#include "game/script.h"
#include "host/host_api.h"
#include "tests/sim/test_plugin.h"

namespace {

using game::ConsolePrint;
using game::ExtractArgs;

std::vector<std::string> strings;  // ID n is strings[n - 1]

int32_t NewString(const char* text) {
  strings.emplace_back(text ? text : "");
  return int32_t(strings.size());
}

const char* StringText(int32_t id) {
  return id >= 1 && size_t(id) <= strings.size() ? strings[size_t(id - 1)].c_str() : nullptr;
}

HostParamDef kNewParams[] = {{"Text", kParamType_String, 0}};
HostParamDef kShowParams[] = {{"ID", kParamType_Integer, 0}};

bool TsfcNew(HostParamDef* paramInfo, void* scriptData, TESObjectREFR* thisObj, TESObjectREFR* containingObj,
             Script* scriptObj, ScriptEventList* eventList, ScriptResult* result, uint32_t* opcodeOffsetPtr) {
  static char text[4097];
  ExtractArgs(paramInfo, scriptData, opcodeOffsetPtr, thisObj, containingObj, scriptObj, eventList, text);
  *result = NewString(text);
  return true;
}

bool TsfcShow(HostParamDef* paramInfo, void* scriptData, TESObjectREFR* thisObj, TESObjectREFR* containingObj,
              Script* scriptObj, ScriptEventList* eventList, ScriptResult* result, uint32_t* opcodeOffsetPtr) {
  *result = 0;
  int32_t id = 0;
  ExtractArgs(paramInfo, scriptData, opcodeOffsetPtr, thisObj, containingObj, scriptObj, eventList, &id);
  const char* text = StringText(id);
  ConsolePrint("TSFC %d: %s", int(id), text ? text : "none");
  return true;
}

HostCommandDef kCommands[] = {
    {"TsfcNew", "", 0, "Creates a string of the stand-in string plugin.", 0, 1, kNewParams, TsfcNew, nullptr,
     nullptr, 0},
    {"TsfcShow", "", 0, "Shows a string of the stand-in string plugin.", 0, 1, kShowParams, TsfcShow, nullptr,
     nullptr, 0},
};

}  // namespace

PLUGIN_API int32_t ExtSetString(const char* text, Script*) { return NewString(text); }
PLUGIN_API const char* ExtGetString(int32_t id) { return StringText(id); }

PLUGIN_API bool OBSEPlugin_Query(const HostInterface*, HostPluginInfo* info) {
  return QueryTestPlugin(info, "TSFC");
}
PLUGIN_API bool OBSEPlugin_Load(const HostInterface* host) { return LoadTestPlugin(host, 0x3100, kCommands); }
