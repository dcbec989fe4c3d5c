// From the command table to the host: handler thunks, argument extraction, registration
// and the command list in the log.
#include <array>
#include <exception>
#include <string>
#include <utility>
#include <vector>

#include "common/guard/entry_guard.h"
#include "game/script.h"
#include "scripting/core/command_call.h"
#include "scripting/core/command_registry.h"
#include "scripting/core/companion.h"
#include "scripting/core/plugin_state.h"
#include "scripting/core/startup.h"

namespace varnik {
namespace {

// FmtString's format text is its third parameter; the companion reads all of its 23.
constexpr uint32_t kFormatParamIndex = 2;

// The default is written before extraction and outside the guard, so a Written row answers
// defaultResult even when extraction fails or the handler throws or never sets the result. An
// Untouched row leaves the script's value, and a row whose run is null is still extracted.
void RunCommand(const CommandRow& row, const CommandExecuteContext& context) {
  if (row.resultDefault == ResultDefault::Written) *context.result = row.defaultResult;
  // Nothing may leave the plugin; the result keeps what the handler had set.
  common::Guarded(LogCaught, row.name, [&] {
    // The constructor fills every slot with the row's default first, so any parameter the
    // extractor does not write, such as a left-out optional one, reads as that default.
    CommandCall call(row, context);
    call.Extract();
    if (row.run) row.run(call);
  });
}

template <int I>
bool Execute(HostParamDef* paramInfo, void* scriptData, TESObjectREFR* thisObj, TESObjectREFR* containingObj,
             Script* scriptObj, ScriptEventList* eventList, ScriptResult* result, uint32_t* opcodeOffsetPtr) {
  const CommandExecuteContext context{paramInfo, scriptData, thisObj,  containingObj,
                                      scriptObj, eventList,  result, opcodeOffsetPtr};
  RunCommand(kCommandRows[I], context);
  return true;
}

template <int... I>
constexpr std::array<CommandExecuteFn, sizeof...(I)> MakeExecuteTable(std::integer_sequence<int, I...>) {
  return {&Execute<I>...};
}

// Records indexes arrays of this size by row number up to kCommandCount, so the table must not
// hold more rows than this.
constexpr int kCommands = 126;
constexpr auto kExecute = MakeExecuteTable(std::make_integer_sequence<int, kCommands>());

bool DefaultParse(uint32_t numParams, HostParamDef* paramInfo, ScriptLineBuffer* lineBuf, ScriptBuffer* scriptBuf) {
  // Read at each call: the query may have chosen an editor's routine.
  return GameFn<CommandParseFn>(DefaultParseAddress)(numParams, paramInfo, lineBuf, scriptBuf);
}

// The host records are built once from the table and stay for the life of the process.
struct HostRecords {
  // Each record's params pointer aims into its own row here, so the host's pointers stay valid as
  // long as this object lives.
  HostParamDef params[kCommands][kMaxParams];
  HostCommandDef commands[kCommands];
};

HostRecords& Records() {
  static HostRecords* records = [] {
    auto* r = new HostRecords{};
    for (int i = 0; i < kCommandCount; ++i) {
      const CommandRow& row = kCommandRows[i];
      // Counts up to the first unnamed parameter or kMaxParams: a row with an Int and a TextOpt
      // entry gets count 2.
      uint16_t count = 0;
      for (; count < kMaxParams && row.params[count].name; ++count)
        r->params[i][count] = {row.params[count].name, row.params[count].type, row.params[count].optional};
      // A command without parameters gets a null params pointer rather than an empty array.
      r->commands[i] = {row.name, row.alias, 0,       row.help, 0, count, count ? r->params[i] : nullptr,
                        kExecute[i], DefaultParse, nullptr, 0};
    }
    return r;
  }();
  return *records;
}

}  // namespace

static_assert(kCommands == 126);

// Each text parameter takes the next of the kMaxTextParams buffers in order of appearance, so a
// row may carry at most that many.
CommandCall::CommandCall(const CommandRow& row, const CommandExecuteContext& context)
    : row(row), context(context) {
  int textCount = 0;
  for (int i = 0; i < kMaxParams && row.params[i].name; ++i) {
    const ParamRow& param = row.params[i];
    Slot& slot = slots_[i];
    switch (param.type) {
      case kParamType_String: {
        char* buffer = texts_[textCount++];
        std::strncpy(buffer, param.defaultText, kTextArgSize - 1);
        buffer[kTextArgSize - 1] = 0;
        slot.text = buffer;
        // The extractor gets the text buffer itself to write characters into; every other type
        // gets the slot's address to store its value in.
        outputs_[i] = buffer;
        continue;
      }
      case kParamType_Integer: slot.integer = int32_t(param.defaultValue); break;
      case kParamType_Float: slot.real = float(param.defaultValue); break;
      default: slot.form = nullptr; break;
    }
    outputs_[i] = &slot;
  }
}

void CommandCall::Extract() {
  void* const* o = outputs_;
  const CommandExecuteContext& c = context;
  switch (row.extractor) {
    case Extractor::Game:
      extracted = game::ExtractArgs(c.paramInfo, c.scriptData, c.opcodeOffsetPtr, c.thisObj, c.containingObj, c.scriptObj,
                              c.eventList, o[0], o[1], o[2], o[3], o[4], o[5], o[6], o[7], o[8], o[9], o[10], o[11],
                              o[12], o[13], o[14], o[15], o[16], o[17], o[18], o[19], o[20], o[21], o[22]);
      break;
    case Extractor::Companion:
      // Without a bound companion the call is skipped, extracted stays false and the parameters
      // keep their defaults.
      if (Companion.ExtractArgsExOld)
        extracted = Companion.ExtractArgsExOld(c.paramInfo, c.scriptData, c.opcodeOffsetPtr, c.scriptObj, c.eventList,
                                               o[0], o[1], o[2], o[3], o[4], o[5], o[6], o[7], o[8], o[9], o[10],
                                               o[11], o[12], o[13], o[14], o[15], o[16], o[17], o[18], o[19], o[20],
                                               o[21], o[22]);
      break;
    case Extractor::FormatString:
      // Allocated before the companion is asked, so Formatted() always points at a zeroed buffer,
      // empty when the routine is missing.
      formatted_ = std::make_unique<char[]>(kFormatBufferSize);
      if (Companion.ExtractFormatStringArgs)
        extracted = Companion.ExtractFormatStringArgs(kFormatParamIndex, formatted_.get(), c.paramInfo, c.scriptData,
                                                      c.opcodeOffsetPtr, c.scriptObj, c.eventList, kMaxParams, o[0],
                                                      o[1]) != 0;
      break;
  }
}

void RegisterCommands(const HostInterface* host) {
  HostRecords& records = Records();
  std::vector<std::string> log = {"Varnik command list:", CommandLogHeader(), CommandLogRule()};
  int index = 0;
  // Each block's base is set before its rows, and index runs on across blocks: row 32 is the first
  // of the second block and gets opcode 0x2378.
  for (int b = 0; b < kOpcodeBlockCount; ++b) {
    const OpcodeBlock& block = kOpcodeBlocks[b];
    host->SetOpcodeBase(block.base);
    // Counted alongside the host's numbering; every base plus count stays below 0x10000.
    uint16_t opcode = uint16_t(block.base);
    for (int n = 0; n < block.count; ++n, ++index, ++opcode) {
      HostCommandDef& def = records.commands[index];
      host->RegisterCommand(&def);
      log.push_back(CommandLogLine(def.longName, def.helpText, opcode));
      if (*def.shortName) log.push_back(CommandLogLine(def.shortName, def.helpText, opcode));
    }
  }
  log.push_back(CommandLogRule());
  log.push_back("");
  AppendLog(log);
}

}  // namespace varnik
