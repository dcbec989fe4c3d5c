// The string commands, and the scan-code and sanitising commands.
#pragma once

namespace varnik {

// Each handler reads its parameters by index from the call and writes any result into it.
struct CommandCall;

void CreateString(CommandCall& call);
void DestroyString(CommandCall& call);
void SetString(CommandCall& call);
void StringEsp(CommandCall& call);
void StringProtect(CommandCall& call);
void StringLen(CommandCall& call);
void DestroyAllStrings(CommandCall& call);
void StringMsg(CommandCall& call);
void StringMsgBox(CommandCall& call);
void PauseBox(CommandCall& call);
void StringCat(CommandCall& call);
void CopyString(CommandCall& call);
void StringCmp(CommandCall& call);
void StringPos(CommandCall& call);
void StringIns(CommandCall& call);
void StringRep(CommandCall& call);

// The scan-code and sanitising commands keep their short lower-case command names.
void csc(CommandCall& call);
void rcsc(CommandCall& call);
void SanString(CommandCall& call);

}  // namespace varnik
