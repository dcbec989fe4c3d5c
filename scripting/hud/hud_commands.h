// The HUD commands (image elements "HudS", text elements "HudT"). In the plain
// variant every HUD command but IsHUDEnabled leaves its default result and changes nothing.
#pragma once
#include "scripting/core/command_call.h"

namespace varnik {

void IsHUDEnabled(CommandCall& call);

void NewHudS(CommandCall& call);
void DelHudS(CommandCall& call);
void HudS_X(CommandCall& call);
void HudS_Y(CommandCall& call);
void HudS_SclX(CommandCall& call);
void HudS_SclY(CommandCall& call);
void HudS_Show(CommandCall& call);
void HudS_Opac(CommandCall& call);
void HudS_Align(CommandCall& call);
void HudS_L(CommandCall& call);
void AutoSclHudS(CommandCall& call);
void HudSEsp(CommandCall& call);
void HudSProtect(CommandCall& call);
void HudsInfo(CommandCall& call);
void DelAllHudSs(CommandCall& call);
void HudS_Tex(CommandCall& call);

void NewHudT(CommandCall& call);
void DelHudT(CommandCall& call);
void HudT_X(CommandCall& call);
void HudT_Y(CommandCall& call);
void HudT_SclX(CommandCall& call);
void HudT_SclY(CommandCall& call);
void HudT_Show(CommandCall& call);
void HudT_Opac(CommandCall& call);
void HudT_Align(CommandCall& call);
void HudT_L(CommandCall& call);
void AutoSclHudT(CommandCall& call);
void HudTEsp(CommandCall& call);
void HudTProtect(CommandCall& call);
void HudTInfo(CommandCall& call);
void DelAllHudTs(CommandCall& call);
void SetHudT(CommandCall& call);
void HudT_Text(CommandCall& call);

}  // namespace varnik
