// The plugin's commands as the command reference lists them, from the rows of its table.
#include "scripting/core/command_reference.h"

#include <iterator>
#include <utility>

#include "scripting/core/command_table.h"

namespace varnik {
namespace {

// The table's rows without their handlers, which live in the plugin's binding.
#define RUN(handler) nullptr
const CommandRow kRows[] = {
#include "scripting/core/command_rows.inc"
};
#undef RUN

constexpr int BlockTotal() {
  int total = 0;
  for (const OpcodeBlock& block : kOpcodeBlocks) total += block.count;
  return total;
}
static_assert(BlockTotal() == int(std::size(kRows)), "every row needs an opcode");

std::string DefaultOf(const ParamRow& param) {
  if (!param.optional) return "";
  switch (param.type) {
    case kParamType_Integer:
    case kParamType_Float: return common::ReferenceNumber(param.defaultValue);
    case kParamType_String: return '"' + std::string(param.defaultText) + '"';
    default: return "";  // a left-out reference or object is none
  }
}

}  // namespace

common::PluginReference CommandReference() {
  common::PluginReference reference{"OBSE_Orvo_Varnik.dll", {}};
  const CommandRow* row = kRows;
  for (const OpcodeBlock& block : kOpcodeBlocks) {
    for (int i = 0; i < block.count; ++i, ++row) {
      common::ReferenceCommand command{block.base + uint32_t(i), row->name, row->alias, {}, "", row->help};
      for (int p = 0; p < kMaxParams && row->params[p].name; ++p) {
        const ParamRow& param = row->params[p];
        command.params.push_back({param.name, param.type, param.optional, DefaultOf(param)});
      }
      command.initialResult = row->resultDefault == ResultDefault::Written ? common::ReferenceNumber(row->defaultResult)
                                                                            : "unchanged";
      reference.commands.push_back(std::move(command));
    }
  }
  return reference;
}

}  // namespace varnik
