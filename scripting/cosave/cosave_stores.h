// The plugin's stores in a co-save: written from the mod table, strings, arrays and fixed
// names (and the HUD's records when it hands them over), and read back into them.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "scripting/cosave/cosave_format.h"

namespace varnik {

// What the HUD lists keep in a co-save: the screen size and their elements' records.
struct HudSaveLists {
  SavedScreen screen;
  std::vector<SavedImage> images;
  std::vector<SavedText> texts;
  bool Empty() const { return images.empty() && texts.empty(); }
};

// The screen size stored in the last co-save read (0 while none was).
extern uint32_t SavedScreenWidth, SavedScreenHeight;

// True when there is nothing to save: no string, no array, no fixed name and no HUD element
// (`hud` is null where the HUD lists do not run).
bool StoresEmpty(const HudSaveLists* hud);

// Writes the co-save of the stores, blocks 0 to 6 under their conditions, with its trailer;
// false when the output failed.
bool EncodeStores(CoSaveOutput& output, uint32_t saveKey, const HudSaveLists* hud);

// Empties every store that a co-save refills (the fixed names are the caller's: giving the
// former names back needs the game).
void ResetStoresForLoad();

// Puts the blocks of a co-save back into the stores. Stored references are moved to the
// current load order with `remapFormID`; each saved fixed name goes to `fixName` with its
// remapped form ID (never 0).
class StoreLoader : public CoSaveSink {
 public:
  using RemapFn = uint32_t (*)(uint32_t formID);
  using FixNameFn = void (*)(uint32_t formID, const std::string& name);
  StoreLoader(RemapFn remapFormID, FixNameFn fixName) : remap_(remapFormID), fixName_(fixName) {}

  void Mods(std::vector<SavedMod>&& mods) override;
  void Strings(std::vector<SavedString>&& strings) override;
  void Array(SavedArray&& array) override;
  void Names(std::vector<SavedName>&& names) override;
  void Screen(const SavedScreen& screen) override;
  // The HUD elements: recreated by the HUD lists where they run; dropped here.
  void Images(std::vector<SavedImage>&&) override {}
  void Texts(std::vector<SavedText>&&) override {}

 private:
  RemapFn remap_;
  FixNameFn fixName_;
};

}  // namespace varnik
