// The mod index bound to the game: built from the companion's mod list, remapping form IDs
// against the game's forms.
#pragma once
#include <cstdint>

namespace varnik {

// Builds the mod index once per process from the companion's active mods, and logs it.
void BuildModIndex();
// `RemapFormID` of the mod index, checked against the forms the game has.
uint32_t RemapFormID(uint32_t formID);

}  // namespace varnik
