// The HUD's part of the co-save: blocks 4 (screen size), 5 (images) and 6 (texts) and the
// HUD's steps at the moments of a game. In the plain variant nothing is written and read
// elements are dropped.
#pragma once
#include <optional>
#include <vector>

#include "scripting/cosave/cosave_stores.h"

namespace varnik {

// The HUD lists as a co-save keeps them; none in the plain variant.
std::optional<HudSaveLists> HudListsToSave();

// Empties both HUD lists (at the end of a game and before a co-save is read; HUD variant only).
void HudResetStep();

// Reads the stores' blocks and, in the HUD variant, recreates the HUD elements at their IDs,
// scaled by the screens' ratio where they scale with the screen.
class HudStoreLoader final : public StoreLoader {
 public:
  using StoreLoader::StoreLoader;
  void Screen(const SavedScreen& screen) override;
  void Images(std::vector<SavedImage>&& images) override;
  void Texts(std::vector<SavedText>&& texts) override;
};

}  // namespace varnik
