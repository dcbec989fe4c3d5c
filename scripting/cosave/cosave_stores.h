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

// What one load may claim for the arrays' slot tables beyond twice the co-save's size: a file
// cannot make the plugin allocate far beyond what it holds (every other object costs memory
// in proportion to its bytes in the file).
inline constexpr uint64_t kLoadTableAllowance = uint64_t(128) << 20;

// Puts the blocks of a co-save back into the stores. Stored references are moved to the
// current load order with `remapFormID`; each saved fixed name goes to `fixName` with its
// remapped form ID (never 0). A file whose objects would claim more table memory than its
// size allows is refused before the claim is made.
class StoreLoader : public CoSaveSink {
 public:
  using RemapFn = uint32_t (*)(uint32_t formID);
  using FixNameFn = void (*)(uint32_t formID, const std::string& name);
  StoreLoader(RemapFn remapFormID, FixNameFn fixName, uint64_t allowance = kLoadTableAllowance)
      : remap_(remapFormID), fixName_(fixName), allowance_(allowance) {}

  void Begin(uint64_t fileSize) override { budget_ = 2 * fileSize + allowance_; }
  std::string Refusal() const override { return refusal_; }
  void Mods(std::vector<SavedMod>&& mods) override;
  void Strings(const SavedStrings& strings) override;
  void Array(SavedArray&& array) override;
  void Names(std::vector<SavedName>&& names) override;
  void Screen(const SavedScreen& screen) override;
  // The HUD elements: recreated by the HUD lists where they run; dropped here.
  void Images(std::vector<SavedImage>&&) override {}
  void Texts(std::vector<SavedText>&&) override {}

 protected:
  // Takes `bytes` from the budget; false (and the refusal set) when they are not left.
  bool Claim(uint64_t bytes);

 private:
  RemapFn remap_;
  FixNameFn fixName_;
  uint64_t allowance_;
  uint64_t budget_ = allowance_;
  std::string refusal_;
};

}  // namespace varnik
