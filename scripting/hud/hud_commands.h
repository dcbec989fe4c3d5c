// HUD commands.
#pragma once
#include "scripting/core/command_call.h"

namespace varnik {

void IsHUDEnabled(CommandCall& call);

}  // namespace varnik
