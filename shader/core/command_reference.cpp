// The shader plugin's commands as the command reference lists them, from the rows of its table.
#include "shader/core/command_reference.h"

#include <string>

#include "shader/core/command_table.h"

namespace lyrex {
namespace {

// The table's rows without their handlers, which live in the plugin's binding.
#define RUN(handler) nullptr
const CommandRow kRows[] = {
#include "shader/core/command_rows.inc"
};
#undef RUN

}  // namespace

common::PluginReference CommandReference() {
  return common::ReferenceOfHostRows(
      "Lyrexv2.dll", kOpcodeBase, kRows,
      // A left-out optional parameter keeps its slot's 0 (ShaderArgs).
      [](const CommandRow&, const HostParamDef& param) { return std::string(param.isOptional ? "0" : ""); },
      [](const CommandRow&) { return kInitialResult; });
}

}  // namespace lyrex
