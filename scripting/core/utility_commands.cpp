/*
 * Script command handlers that read arguments from a CommandCall and store the result: ending the
 * process after a log line, converting between forms and integer form IDs, reporting screen sizes,
 * closing a menu and reporting the data-reset flag.
 */
#include "scripting/core/utility_commands.h"

#include <windows.h>

#include "scripting/core/command_call.h"
#include "scripting/core/companion.h"
#include "scripting/core/plugin_state.h"
#include "scripting/cosave/cosave_hooks.h"
#include "scripting/cosave/cosave_stores.h"
#include "scripting/hud/hud_binding.h"

namespace varnik {

void Halt(CommandCall&) {
  AppendLog({"Halt function called!"});
  ExitProcess(0);
}

void RefToLong(CommandCall& call) { call.Result() = int32_t(FormIdOf(call.Form(0))); }

void LongToRef(CommandCall& call) { call.SetRefResult(uint32_t(call.Int(0))); }

// 0 and 1: the back buffer at device creation (0 without the HUD); 2 and 3: the screen of the
// last co-save read.
void ScreenInfo(CommandCall& call) {
  switch (call.Int(0)) {
    case 0: call.Result() = ScreenWidth; break;
    case 1: call.Result() = ScreenHeight; break;
    case 2: call.Result() = SavedScreenWidth; break;
    case 3: call.Result() = SavedScreenHeight; break;
    default: call.Result() = 0; break;
  }
}

void KillMenu(CommandCall& call) {
  // The result is left unset when there is no CloseMenu; only the low 16 bits are passed, and a
  // true answer gives 0.
  if (Companion.CloseMenu) call.Result() = Companion.CloseMenu(uint32_t(call.Int(0)) & 0xFFFF) ? 0 : 1;
}

void IsVarnikDataReset(CommandCall& call) { call.Result() = DataReset ? 1 : 0; }

}  // namespace varnik
