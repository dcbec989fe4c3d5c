// The game's script engine: argument extraction and the parse routines of the game and its editors.
#pragma once
#include "game/game.h"
#include "host/host_api.h"

namespace game {

// Decodes a command's arguments: one output pointer per parameter after the seven fixed
// arguments (text into a caller buffer, integer u32, float, form pointer); false when the
// line does not match. C call.
constexpr Address kExtractArgs = 0x004FAE80;
using ExtractArgsFn = bool (*)(HostParamDef* paramInfo, void* scriptData, uint32_t* opcodeOffsetPtr,
                               TESObjectREFR* thisObj, TESObjectREFR* containingObj, Script* script,
                               ScriptEventList* eventList, ...);
inline const auto ExtractArgs = GameFn<ExtractArgsFn>(kExtractArgs);

// The routines that parse a script line using a command (CommandParseFn).
constexpr Address kGameDefaultParse = 0x004FDE30;
constexpr Address kEditor10DefaultParse = 0x004F69C0;
constexpr Address kEditor12DefaultParse = 0x00500FF0;

}  // namespace game
