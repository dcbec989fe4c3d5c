#include "scripting/hud/hud_commands.h"

#include "scripting/core/plugin_state.h"

namespace varnik {

void IsHUDEnabled(CommandCall& call) { call.Result() = HudEnabled ? 1.0 : 0.0; }

}  // namespace varnik
