// The game utility commands: ending the process, references and integers, screen sizes,
// menus, the name-ending rewrite and the data-reset flag.
#pragma once

namespace varnik {

struct CommandCall;

void Halt(CommandCall& call);
void RefToLong(CommandCall& call);
void LongToRef(CommandCall& call);
void ScreenInfo(CommandCall& call);
void KillMenu(CommandCall& call);
void IsVarnikDataReset(CommandCall& call);

}  // namespace varnik
