// The twenty array commands.
#pragma once

namespace varnik {

// Only declared here: every command takes the call by reference, so this header needs no
// definition of it.
struct CommandCall;

// Overloads the store's CreateArray(int owner, int32_t size, ...) in the same namespace; a call
// with a CommandCall picks this one.
void CreateArray(CommandCall& call);
void DestroyArray(CommandCall& call);
void ArraySize(CommandCall& call);
void ArrayCount(CommandCall& call);
void SetInArray(CommandCall& call);
void SetFloatInArray(CommandCall& call);
void SetRefInArray(CommandCall& call);
void GetInArray(CommandCall& call);
void GetTypeInArray(CommandCall& call);
void RemInArray(CommandCall& call);
void FindInArray(CommandCall& call);
void FindFloatInArray(CommandCall& call);
void FindRefInArray(CommandCall& call);
// Overloads the store's CopyArray(int owner, int32_t sourceID, ...) in the same way as
// CreateArray.
void CopyArray(CommandCall& call);
void ArrayEsp(CommandCall& call);
void ArrayProtect(CommandCall& call);
void FirstInArray(CommandCall& call);
void DestroyAllArrays(CommandCall& call);
void PackArray(CommandCall& call);
void ArrayCmp(CommandCall& call);

}  // namespace varnik
