// A plugin of another party, for the tests: it finds the scripting plugin's string exports
// as any other plugin would (GetModuleHandleA and GetProcAddress) and calls them from two
// commands of its own.
//
//   ExtGet StringID [NoLengthPointer]
//     prints "console: ExtGetString: TEXT" with bytes outside 0x20-0x7E as \xHH; answers
//     the length, -1 for a null answer, -2 when the export is missing.
//   ExtCreate Text Length [Protected RefuseZero NoScript]
//     creates a string of the first Length bytes of Text (zero bytes included) for the
//     calling script (none with NoScript); answers the new ID.
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "game/console.h"
#include "game/script.h"
#include "host/host_api.h"
#include "tests/sim/test_plugin.h"

namespace {

using game::ConsolePrint;
using game::ExtractArgs;

using ExtGetStringFn = const char* (*)(int32_t stringID, int32_t* length);
using ExtCreateStringFn = int32_t (*)(const char* text, int32_t length, TESForm* script, uint8_t isProtected,
                                      uint8_t refuseZero);

template <typename Fn>
Fn VarnikExport(const char* name) {
  HMODULE varnik = GetModuleHandleA("OBSE_Orvo_Varnik.dll");
  return varnik ? reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(varnik, name))) : nullptr;
}

std::string Visible(const char* text, int32_t length) {
  std::string shown;
  for (int32_t i = 0; i < length; ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    char hex[8];
    std::snprintf(hex, sizeof hex, "\\x%02X", c);
    shown += c >= 0x20 && c < 0x7F ? std::string(1, char(c)) : hex;
  }
  return shown;
}

HostParamDef kGetParams[] = {{"StringID", kParamType_Integer, 0}, {"NoLengthPointer", kParamType_Integer, 1}};
HostParamDef kCreateParams[] = {{"Text", kParamType_String, 0},
                                {"Length", kParamType_Integer, 0},
                                {"Protected", kParamType_Integer, 1},
                                {"RefuseZero", kParamType_Integer, 1},
                                {"NoScript", kParamType_Integer, 1}};

bool ExtGet(HostParamDef* paramInfo, void* scriptData, TESObjectREFR* thisObj, TESObjectREFR* containingObj,
            Script* scriptObj, ScriptEventList* eventList, ScriptResult* result, uint32_t* opcodeOffsetPtr) {
  *result = -2;
  int32_t id = -1, noLengthPointer = 0;
  ExtractArgs(paramInfo, scriptData, opcodeOffsetPtr, thisObj, containingObj, scriptObj, eventList, &id,
              &noLengthPointer);
  const auto get = VarnikExport<ExtGetStringFn>("ExtGetString");
  if (!get) return true;
  int32_t length = -7;
  const char* text = get(id, noLengthPointer ? nullptr : &length);
  *result = text ? length : -1;
  if (text) ConsolePrint("ExtGetString: %s", Visible(text, length + 1).c_str());  // the zero after it too
  return true;
}

bool ExtCreate(HostParamDef* paramInfo, void* scriptData, TESObjectREFR* thisObj, TESObjectREFR* containingObj,
               Script* scriptObj, ScriptEventList* eventList, ScriptResult* result, uint32_t* opcodeOffsetPtr) {
  *result = -2;
  static char text[4097];
  int32_t length = 0, isProtected = 0, refuseZero = 0, noScript = 0;
  ExtractArgs(paramInfo, scriptData, opcodeOffsetPtr, thisObj, containingObj, scriptObj, eventList, text, &length,
              &isProtected, &refuseZero, &noScript);
  const auto create = VarnikExport<ExtCreateStringFn>("ExtCreateString");
  if (!create) return true;
  *result = create(text, length, noScript ? nullptr : reinterpret_cast<TESForm*>(scriptObj), uint8_t(isProtected),
                   uint8_t(refuseZero));
  return true;
}

HostCommandDef kCommands[] = {
    {"ExtGet", "", 0, "Reads a string through ExtGetString.", 0, 2, kGetParams, ExtGet, nullptr, nullptr, 0},
    {"ExtCreate", "", 0, "Creates a string through ExtCreateString.", 0, 5, kCreateParams, ExtCreate, nullptr,
     nullptr, 0},
};

}  // namespace

PLUGIN_API bool OBSEPlugin_Query(const HostInterface*, HostPluginInfo* info) {
  return QueryTestPlugin(info, "ExportClient");
}
PLUGIN_API bool OBSEPlugin_Load(const HostInterface* host) { return LoadTestPlugin(host, 0x3000, kCommands); }
