// The plugin's declarative command table: one row per command, in registration order.
// Registration, the log dump and the argument defaults all come from these rows.
#pragma once
#include <cstdint>

#include "host/host_api.h"

namespace varnik {

constexpr int kMaxParams = 23;

// Which routine decodes a command's arguments.
enum class Extractor : uint8_t {
  Game,          // the game's extractor
  Companion,     // the companion's ExtractArgsExOld (object parameters, two INI commands)
  FormatString,  // the companion's ExtractFormatStringArgs (FmtString only)
};

struct ParamRow {
  const char* name = nullptr;  // null ends the list
  uint32_t type = kParamType_Integer;
  bool optional = false;
  double defaultValue = 0;            // integer and float parameters
  const char* defaultText = "";       // text parameters
};

constexpr ParamRow Int(const char* name) { return {name, kParamType_Integer, false, 0, ""}; }
constexpr ParamRow IntOpt(const char* name, double def) { return {name, kParamType_Integer, true, def, ""}; }
constexpr ParamRow Float(const char* name) { return {name, kParamType_Float, false, 0, ""}; }
constexpr ParamRow FloatOpt(const char* name, double def) { return {name, kParamType_Float, true, def, ""}; }
constexpr ParamRow Text(const char* name) { return {name, kParamType_String, false, 0, ""}; }
constexpr ParamRow TextOpt(const char* name, const char* def = "") { return {name, kParamType_String, true, 0, def}; }
constexpr ParamRow Ref(const char* name) { return {name, kParamType_ObjectRef, false, 0, ""}; }
constexpr ParamRow RefOpt(const char* name) { return {name, kParamType_ObjectRef, true, 0, ""}; }
constexpr ParamRow Object(const char* name) { return {name, kParamType_InventoryObject, false, 0, ""}; }
constexpr ParamRow ObjectOpt(const char* name) { return {name, kParamType_InventoryObject, true, 0, ""}; }

struct CommandCall;
using CommandRun = void (*)(CommandCall& call);

// Whether the dispatcher writes a row's defaultResult before the handler runs.
enum class ResultDefault : uint8_t {
  Written,
  Untouched,  // the slot keeps what the script had in it unless the handler sets it (StrLC)
};

struct CommandRow {
  const char* name;
  const char* alias;  // "" when none
  const char* help;
  Extractor extractor;
  double defaultResult;
  CommandRun run;  // the family's behaviour; null while the command is only registered
  ParamRow params[kMaxParams];
  ResultDefault resultDefault = ResultDefault::Written;
};

struct OpcodeBlock {
  uint32_t base;
  int count;
};

// The 126 rows in registration order, and the four opcode blocks that take them in turn.
extern const CommandRow kCommandRows[];
extern const int kCommandCount;
extern const OpcodeBlock kOpcodeBlocks[];
extern const int kOpcodeBlockCount;

}  // namespace varnik
