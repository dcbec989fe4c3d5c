// The shader plugin's command table: its row type, its parameter lists and its opcode base. The
// rows are command_rows.inc.
#pragma once
#include <cstddef>
#include <cstdint>

#include "host/host_api.h"
#include "shader/core/command_call.h"

namespace lyrex {

struct CommandRow {
  const char* name;
  const char* help;
  HostParamDef* params;
  uint16_t paramCount;
  CommandRun run;  // null while the command is only registered
};

inline HostParamDef kFileAndFlagOpt[] = {{"string", kParamType_String, 0}, {"int", kParamType_Integer, 1}};
inline HostParamDef kIndexAndIntOpt[] = {{"int", kParamType_Integer, 0}, {"int", kParamType_Integer, 1}};
inline HostParamDef kIndexNameInt[] = {
    {"int", kParamType_Integer, 0}, {"string", kParamType_String, 0}, {"int", kParamType_Integer, 0}};
inline HostParamDef kIndexNameFloat[] = {
    {"int", kParamType_Integer, 0}, {"string", kParamType_String, 0}, {"float", kParamType_Float, 0}};
inline HostParamDef kIndexNameVector[] = {{"int", kParamType_Integer, 0},   {"string", kParamType_String, 0},
                                   {"float", kParamType_Float, 0}, {"float", kParamType_Float, 0},
                                   {"float", kParamType_Float, 0}, {"float", kParamType_Float, 0}};
inline HostParamDef kFileAndFlag[] = {{"string", kParamType_String, 0}, {"int", kParamType_Integer, 0}};
inline HostParamDef kIndex[] = {{"int", kParamType_Integer, 0}};
inline HostParamDef kIndexAndInt[] = {{"int", kParamType_Integer, 0}, {"int", kParamType_Integer, 0}};
inline HostParamDef kIndexAndColour[] = {{"int", kParamType_Integer, 0},
                                  {"float", kParamType_Float, 0},
                                  {"float", kParamType_Float, 0},
                                  {"float", kParamType_Float, 0}};
inline HostParamDef kIndexAndTwoFloats[] = {
    {"int", kParamType_Integer, 0}, {"float", kParamType_Float, 0}, {"float", kParamType_Float, 0}};
inline HostParamDef kIndexAndFloat[] = {{"int", kParamType_Integer, 0}, {"float", kParamType_Float, 0}};

template <size_t N>
constexpr uint16_t Count(HostParamDef (&)[N]) {
  return uint16_t(N);
}
// A row's parameter list and its length (command_rows.inc).
#define PARAMS(list) list, Count(list)
#define NO_PARAMS nullptr, 0

// Every command's result is 0 when its handler starts.
constexpr double kInitialResult = 0;

constexpr uint32_t kOpcodeBase = 0x2100;

}  // namespace lyrex
