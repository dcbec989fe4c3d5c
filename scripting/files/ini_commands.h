// The twelve INI commands, on the Windows private-profile calls.
#pragma once

namespace varnik {

struct CommandCall;

void IniReadInt(CommandCall& call);
void IniReadFloat(CommandCall& call);
void IniReadRef(CommandCall& call);
void IniWriteInt(CommandCall& call);
void IniWriteFloat(CommandCall& call);
void IniWriteRef(CommandCall& call);
void IniKeyExists(CommandCall& call);
void IniDelKey(CommandCall& call);
void IniReadString(CommandCall& call);
void IniWriteString(CommandCall& call);
void IniGetNthSection(CommandCall& call);
void IniSectionsCount(CommandCall& call);

}  // namespace varnik
