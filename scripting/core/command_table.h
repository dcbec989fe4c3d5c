// The plugin's declarative command table: one row per command, in registration order.
// Registration, the log dump, the argument defaults and the command reference all come from
// these rows (command_rows.inc).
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

// Parameters that several commands repeat many times over.
constexpr ParamRow StringIdOpt(const char* name) { return IntOpt(name, -1); }
constexpr ParamRow kLongVar = IntOpt("variable", 0);     // LC and StrLC: $0 to $9
constexpr ParamRow kFormatVar = FloatOpt("variable", 0);  // FmtString: the format's values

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

// The 126 rows in registration order, with their handlers (command_list.cpp).
extern const CommandRow kCommandRows[];
extern const int kCommandCount;

// The four opcode blocks that take the rows in turn. Compiled scripts store opcodes: the bases
// never change.
constexpr OpcodeBlock kOpcodeBlocks[] = {{0x2330, 32}, {0x2378, 32}, {0x23B0, 61}, {0x23FF, 1}};
constexpr int kOpcodeBlockCount = int(sizeof kOpcodeBlocks / sizeof kOpcodeBlocks[0]);

}  // namespace varnik
