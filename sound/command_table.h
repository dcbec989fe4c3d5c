// The sound plugin's command table: its row type, its parameter lists and its opcode base. The
// rows are command_rows.inc.
#pragma once
#include <cstddef>
#include <cstdint>

#include "host/host_api.h"
#include "sound/sound_state.h"

namespace wendrel {

// What a command answers before it runs, and what it prints on an unsupported game version.
enum class Kind : uint8_t { Setter, Getter, PlayMusic };

struct SoundCommand {
  const char* name;
  const char* help;
  Kind kind;
  HostParamDef* params;
  uint16_t paramCount;
  int32_t defaultMethod;  // the optional method's value when the script leaves it out
  void (*run)(const SoundArgs& args, double& result);
};

inline HostParamDef kVolumeParam[] = {{"float", kParamType_Float, 0}};
inline HostParamDef kMusicVolumeParams[] = {{"float", kParamType_Float, 0}, {"int", kParamType_Integer, 1}};
inline HostParamDef kFadeParams[] = {
    {"float", kParamType_Float, 0}, {"float", kParamType_Float, 0}, {"float", kParamType_Float, 0}};
inline HostParamDef kMethodParam[] = {{"int", kParamType_Integer, 1}};
inline HostParamDef kFileParam[] = {{"string", kParamType_String, 0}};

template <size_t N>
constexpr uint16_t Count(HostParamDef (&)[N]) {
  return uint16_t(N);
}

// What the result holds when a command's handler starts.
constexpr double InitialResult(Kind kind) { return kind == Kind::Getter ? -1 : 0; }

constexpr uint32_t kOpcodeBase = 0x2398;

}  // namespace wendrel
