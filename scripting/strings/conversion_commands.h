// The conversion commands (numbers, references and mod names to text and back, FmtString,
// the other party's string plugin) and the long-integer calculator commands LC and StrLC.
#pragma once

namespace varnik {

struct CommandCall;

void IntToString(CommandCall& call);
void FloatToString(CommandCall& call);
void RefToString(CommandCall& call);
void EspToString(CommandCall& call);
void StringToRef(CommandCall& call);
void StringToInt(CommandCall& call);
void StringToFloat(CommandCall& call);
void FmtString(CommandCall& call);
void IntToHex(CommandCall& call);
void FromTSFC(CommandCall& call);
void ToTSFC(CommandCall& call);

void LC(CommandCall& call);
void StrLC(CommandCall& call);

}  // namespace varnik
