// The command table of the shader plugin: one row per command, registered in this order from
// the opcode base; the shared argument extraction; registration with the host.
#include <array>
#include <iterator>
#include <utility>

#include "shader/core/command_call.h"
#include "shader/core/plugin_state.h"
#include "game/script.h"

namespace lyrex {
namespace {

struct CommandRow {
  const char* name;
  const char* help;
  HostParamDef* params;
  uint16_t paramCount;
  CommandRun run;  // null while the command is only registered
};


HostParamDef kFileAndFlagOpt[] = {{"string", kParamType_String, 0}, {"int", kParamType_Integer, 1}};
HostParamDef kIndexAndIntOpt[] = {{"int", kParamType_Integer, 0}, {"int", kParamType_Integer, 1}};
HostParamDef kIndexNameInt[] = {
    {"int", kParamType_Integer, 0}, {"string", kParamType_String, 0}, {"int", kParamType_Integer, 0}};
HostParamDef kIndexNameFloat[] = {
    {"int", kParamType_Integer, 0}, {"string", kParamType_String, 0}, {"float", kParamType_Float, 0}};
HostParamDef kIndexNameVector[] = {{"int", kParamType_Integer, 0},   {"string", kParamType_String, 0},
                                   {"float", kParamType_Float, 0}, {"float", kParamType_Float, 0},
                                   {"float", kParamType_Float, 0}, {"float", kParamType_Float, 0}};
HostParamDef kFileAndFlag[] = {{"string", kParamType_String, 0}, {"int", kParamType_Integer, 0}};
HostParamDef kIndex[] = {{"int", kParamType_Integer, 0}};
HostParamDef kIndexAndInt[] = {{"int", kParamType_Integer, 0}, {"int", kParamType_Integer, 0}};
HostParamDef kIndexAndColour[] = {{"int", kParamType_Integer, 0},
                                  {"float", kParamType_Float, 0},
                                  {"float", kParamType_Float, 0},
                                  {"float", kParamType_Float, 0}};
HostParamDef kIndexAndTwoFloats[] = {
    {"int", kParamType_Integer, 0}, {"float", kParamType_Float, 0}, {"float", kParamType_Float, 0}};
HostParamDef kIndexAndFloat[] = {{"int", kParamType_Integer, 0}, {"float", kParamType_Float, 0}};

template <size_t N>
constexpr uint16_t Count(HostParamDef (&)[N]) {
  return uint16_t(N);
}
#define PARAMS(list) list, Count(list)
#define NO_PARAMS nullptr, 0

// Compiled scripts store opcodes: the base and the order of the rows never change.
constexpr uint32_t kOpcodeBase = 0x2100;
const CommandRow kCommands[] = {
    {"GetAvailableGraphicsMemory", "Returns an approximate amount of remaining graphics memory", NO_PARAMS,
     GetAvailableGraphicsMemory},
    {"GetScreenWidth", "Returns the x resolution of the backbuffer", NO_PARAMS, GetScreenWidth},
    {"GetScreenHeight", "Returns the y resolution of the backbuffer", NO_PARAMS, GetScreenHeight},
    {"LoadShader", "Loads an effect file. (Must be in the .fx format)", PARAMS(kFileAndFlagOpt), nullptr},
    {"ApplyFullscreenShader", "Applies a fullscreen shader to oblivion", PARAMS(kIndexAndIntOpt), nullptr},
    {"RemoveFullscreenShader", "Removes a fullscreen shader from oblivion", PARAMS(kIndexAndIntOpt), nullptr},
    {"SetShaderInt", "Sets an integer variable in a fullscreen shader", PARAMS(kIndexNameInt), nullptr},
    {"SetShaderFloat", "Sets a float variable in a fullscreen shader", PARAMS(kIndexNameFloat), nullptr},
    {"SetShaderVector", "Sets an array of 4 floats in a fullscreen shader", PARAMS(kIndexNameVector), nullptr},
    {"SetShaderTexture", "Sets a texture variable in a fullscreen shader", PARAMS(kIndexNameInt), nullptr},
    {"ForceGraphicsReset", "Resets the graphics device in the same way as alt-tabbing", NO_PARAMS,
     ForceGraphicsReset},
    {"LoadTexture", "Loads a texture for use in shaders or HUD elements", PARAMS(kFileAndFlag), LoadTexture},
    {"FreeTexture", "Frees up the memory used by an lyrex texture", PARAMS(kIndex), FreeTexture},
    {"CreateHUDElement", "Creates a new HUD element", NO_PARAMS, CreateHUDElement},
    {"SetHUDElementTexture", "Sets the texture of a HUD element", PARAMS(kIndexAndInt), SetHUDElementTexture},
    {"SetHUDElementColour", "Sets the colour of a HUD element", PARAMS(kIndexAndColour), SetHUDElementColour},
    {"SetHUDElementPosition", "Sets the position of a HUD element", PARAMS(kIndexAndTwoFloats), SetHUDElementPosition},
    {"SetHUDElementScale", "Sets the scale of a HUD element", PARAMS(kIndexAndTwoFloats), SetHUDElementScale},
    {"SetHUDElementRotation", "Sets the rotation of a HUD element", PARAMS(kIndexAndFloat), SetHUDElementRotation},
    {"PurgeManagedTextures", "Evicts managed resources from vram", NO_PARAMS, PurgeManagedTextures},
};
#undef PARAMS
#undef NO_PARAMS
constexpr int kCommandCount = int(std::size(kCommands));
static_assert(kCommandCount == 20);
constexpr int kMaxParams = 6;

void Run(const CommandRow& command, const CommandExecuteContext& c) {
  *c.result = 0;
  ShaderArgs args;
  // One output pointer per parameter, in order, each taken from the slot of its kind.
  void* out[kMaxParams] = {};
  for (int i = 0, ints = 0, floats = 0; i < command.paramCount; ++i) {
    switch (command.params[i].typeID) {
      case kParamType_Integer: out[i] = &args.ints[ints++]; break;
      case kParamType_Float: out[i] = &args.floats[floats++]; break;
      default: out[i] = args.text; break;
    }
  }
  if (!game::ExtractArgs(c.paramInfo, c.scriptData, c.opcodeOffsetPtr, c.thisObj, c.containingObj, c.scriptObj,
                         c.eventList, out[0], out[1], out[2], out[3], out[4], out[5]))
    return;
  if (!command.run) return;
  CommandCall call{args, FormIdOf(c.scriptObj), *c.result};
  command.run(call);
}

template <int I>
bool Execute(HostParamDef* paramInfo, void* scriptData, TESObjectREFR* thisObj, TESObjectREFR* containingObj,
             Script* scriptObj, ScriptEventList* eventList, ScriptResult* result, uint32_t* opcodeOffsetPtr) {
  Run(kCommands[I], {paramInfo, scriptData, thisObj, containingObj, scriptObj, eventList, result, opcodeOffsetPtr});
  return true;
}

template <int... I>
std::array<HostCommandDef, sizeof...(I)> MakeRecords(std::integer_sequence<int, I...>) {
  return {HostCommandDef{kCommands[I].name, "", 0, kCommands[I].help, 0, kCommands[I].paramCount,
                         kCommands[I].params, &Execute<I>, nullptr, nullptr, 0}...};
}

}  // namespace

void RegisterCommands(const HostInterface* host) {
  // The host keeps pointers to the records for the life of the process.
  static auto records = MakeRecords(std::make_integer_sequence<int, kCommandCount>());
  host->SetOpcodeBase(kOpcodeBase);
  for (HostCommandDef& record : records) host->RegisterCommand(&record);
}

}  // namespace lyrex
