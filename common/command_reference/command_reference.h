// The command reference (docs/commands.md): what each plugin's command table says of its
// commands, gathered by the plugin's core (its CommandReference()) and written by
// tools/command_reference.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "host/host_api.h"

namespace common {

struct ReferenceParam {
  std::string name;
  uint32_t type;  // kParamType_*
  bool optional;
  std::string defaultValue;  // empty when the table gives none
};

struct ReferenceCommand {
  uint32_t opcode;
  std::string name;
  std::string alias;  // empty when none
  std::vector<ReferenceParam> params;
  std::string initialResult;  // what the result holds when the handler starts
  std::string help;
};

struct PluginReference {
  std::string file;
  std::vector<ReferenceCommand> commands;
};

// A default or a result as a script writes it: -1, 0.5, 148.
inline std::string ReferenceNumber(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.9g", value);
  return text;
}

// The commands of a table whose rows hold the host's parameter records (name, help, params,
// paramCount), registered in row order from base. defaultOf(row, param) gives a parameter's
// default ("" for none), initialResult(row) what the result holds when the handler starts.
template <typename Row, size_t N, typename DefaultOf, typename InitialResult>
PluginReference ReferenceOfHostRows(const char* file, uint32_t base, const Row (&rows)[N], DefaultOf defaultOf,
                                    InitialResult initialResult) {
  PluginReference reference{file, {}};
  uint32_t opcode = base;
  for (const Row& row : rows) {
    ReferenceCommand command{opcode++, row.name, "", {}, ReferenceNumber(initialResult(row)), row.help};
    for (uint16_t p = 0; p < row.paramCount; ++p) {
      const HostParamDef& param = row.params[p];
      command.params.push_back({param.typeName, param.typeID, param.isOptional != 0, defaultOf(row, param)});
    }
    reference.commands.push_back(std::move(command));
  }
  return reference;
}

}  // namespace common
