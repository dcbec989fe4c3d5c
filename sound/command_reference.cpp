// The sound plugin's commands as the command reference lists them, from the rows of its table.
#include "sound/command_reference.h"

#include <string>

#include "sound/command_table.h"

namespace wendrel {
namespace {

// The table's rows without their handlers, which live in the plugin's binding.
#define RUN(handler) nullptr
const SoundCommand kRows[] = {
#include "sound/command_rows.inc"
};
#undef RUN

}  // namespace

common::PluginReference CommandReference() {
  return common::ReferenceOfHostRows(
      "Wendrel.dll", kOpcodeBase, kRows,
      [](const SoundCommand& row, const HostParamDef& param) {
        // The only optional parameter of a sound command is its method.
        const bool method = param.isOptional && param.typeID == kParamType_Integer;
        return method ? common::ReferenceNumber(row.defaultMethod) : std::string();
      },
      [](const SoundCommand& row) { return InitialResult(row.kind); });
}

}  // namespace wendrel
