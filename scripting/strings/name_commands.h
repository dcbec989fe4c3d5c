// Object names: the commands around the companion's GetName and SetName, and the fixed-name
// registry bound to the game's forms.
#pragma once
#include <cstdint>
#include <string>

#include "host/host_api.h"

namespace varnik {

struct CommandCall;

void StringSetName(CommandCall& call);
void StringSetNameEx(CommandCall& call);
void StringGetName(CommandCall& call);
void StringGetNameEx(CommandCall& call);
void FixName(CommandCall& call);
void FixNameEx(CommandCall& call);
void ResetName(CommandCall& call);
void HasFixedName(CommandCall& call);
void VrnkSpcl(CommandCall& call);

// Fixes the name of the base object when given, else of the reference (nothing for neither).
void FixObjectName(TESObjectREFR* reference, TESForm* base, const std::string& name);
// A fixed name read from a co-save, for the game's form of that (current) form ID.
void FixSavedName(uint32_t formID, const std::string& name);
// Gives every fixed object its former name back and empties the registry.
void ResetAllNames();

}  // namespace varnik
