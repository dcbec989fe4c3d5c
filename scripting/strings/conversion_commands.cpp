// The conversion and calculator commands bound to the game: arguments in, the texts of
// number_text.h and `LongCalc` through the string store's reading and writing rules.
#include "scripting/strings/conversion_commands.h"

#include <optional>
#include <string>

#include "scripting/core/command_call.h"
#include "scripting/core/companion.h"
#include "scripting/modindex/mod_index.h"
#include "scripting/strings/long_calc.h"
#include "scripting/strings/number_text.h"
#include "scripting/strings/string_store.h"

namespace varnik {
namespace {

// Parameters 2 onwards of LC and StrLC are $0 ... $9.
constexpr int kFirstLongCalcVariable = 2;

// Reads each variable as an integer: $0 from parameter 2, $1 from parameter 3, and so on for the
// array's length.
LongCalcVariables LongCalcVariablesOf(const CommandCall& call) {
  LongCalcVariables variables{};
  for (size_t i = 0; i < variables.size(); ++i) variables[i] = call.Int(kFirstLongCalcVariable + int(i));
  return variables;
}

}  // namespace

void IntToString(CommandCall& call) {
  // Parameter 1 is the integer, parameter 0 and parameter 2 go to WriteText with the caller's
  // script form ID.
  WriteText(call.Int(0), call.ScriptFormId(), call.Int(2), IntText(call.Int(1)));
}

void FloatToString(CommandCall& call) {
  // Parameter 2 goes to FloatText with the float; the WriteText parameter moves to 3.
  WriteText(call.Int(0), call.ScriptFormId(), call.Int(3), FloatText(call.Float(1), call.Int(2)));
}

void RefToString(CommandCall& call) {
  WriteText(call.Int(0), call.ScriptFormId(), call.Int(2), RefText(FormIdOf(call.Form(1))));
}

void EspToString(CommandCall& call) {
  // EspID -1 stands for the calling script's mod.
  int espID = call.Int(1);
  if (espID == -1) espID = ModTable.CallerEspID(call.ScriptFormId());
  const int entry = ModTable.EspIDEntry(espID);
  // An EspID the mod table has no entry for gives an empty name, which still reaches EspNameText.
  const std::string name = entry >= 0 ? ModTable.Mods()[size_t(entry)].FileName : std::string();
  WriteText(call.Int(0), call.ScriptFormId(), call.Int(2), EspNameText(name, call.Int(3) != 0));
}

void StringToRef(CommandCall& call) {
  // An unreadable string, or text that ParseRef rejects, leaves the result as it was.
  const std::optional<std::string> text = ReadText(call.Int(0));
  if (!text) return;
  if (const std::optional<uint32_t> formID = ParseRef(*text)) call.SetRefResult(*formID);
}

void StringToInt(CommandCall& call) {
  // Unreadable text leaves the result alone; readable text that ParseInt rejects sets it to 0.
  const std::optional<std::string> text = ReadText(call.Int(0));
  if (text) call.Result() = ParseInt(*text).value_or(0);
}

void StringToFloat(CommandCall& call) {
  const std::optional<std::string> text = ReadText(call.Int(0));
  if (text) call.Result() = ParseFloat(*text).value_or(0);
}

void FmtString(CommandCall& call) {
  // Nothing is written unless the call's arguments were extracted.
  if (call.extracted) WriteText(call.Int(0), call.ScriptFormId(), call.Int(1), call.Formatted());
}

void IntToHex(CommandCall& call) {
  WriteText(call.Int(0), call.ScriptFormId(), call.Int(3), HexText(call.Int(1), call.Int(2), call.Int(4) != 0));
}

void FromTSFC(CommandCall& call) {
  // No target, or no companion bound, writes nothing; BindTsfc is tried only once a target exists.
  std::string* target = TargetText(call.ScriptFormId(), call.Int(0), call.Int(2));
  if (!target || !BindTsfc()) return;
  // A null text from the companion leaves the target empty.
  const char* text = Tsfc.ExtGetString(call.Int(1));
  *target = text ? text : "";
}

void ToTSFC(CommandCall& call) {
  // The result is set only when the text is readable and the companion binds.
  const std::optional<std::string> text = ReadText(call.Int(0));
  if (text && BindTsfc()) call.Result() = Tsfc.ExtSetString(text->c_str(), call.context.scriptObj);
}

void LC(CommandCall& call) {
  // Parameter 0 nonzero is passed to LongCalc as its flag; parameter 1 is the expression.
  call.Result() = LongCalc(call.Text(1), LongCalcVariablesOf(call), call.Int(0) != 0);
}

void StrLC(CommandCall& call) {
  // computed lives to the end of the function, so a view that PeekText returns into it stays valid
  // while LongCalc reads it.
  std::string computed;
  const std::optional<std::string_view> text = PeekText(call.Int(1), computed);
  if (text) call.Result() = LongCalc(*text, LongCalcVariablesOf(call), call.Int(0) != 0);
}

}  // namespace varnik
