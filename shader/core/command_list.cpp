// The command table of the shader plugin: one row per command, registered in this order from
// the opcode base; the shared argument extraction; registration with the host.
#include <iterator>

#include "game/script.h"
#include "host/command_records.h"
#include "shader/core/command_call.h"
#include "shader/core/command_table.h"
#include "shader/core/plugin_state.h"

namespace lyrex {
namespace {

#define RUN(handler) handler
const CommandRow kCommands[] = {
#include "shader/core/command_rows.inc"
};
#undef RUN
constexpr int kCommandCount = int(std::size(kCommands));
static_assert(kCommandCount == 20);
constexpr int kMaxParams = 6;

void Run(const CommandRow& command, const CommandExecuteContext& c) {
  *c.result = kInitialResult;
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

void RunRow(int index, const CommandExecuteContext& context) {
  common::Guarded(LogCaught, kCommands[index].name, [&] { Run(kCommands[index], context); });
}

}  // namespace

void RegisterCommands(const HostInterface* host) { RegisterCommandTable<RunRow>(host, kOpcodeBase, kCommands); }

}  // namespace lyrex
