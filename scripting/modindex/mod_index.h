// The mod index: every active mod with its stable `EspID`, its load-order index now and
// its load-order index when the loaded co-save was written.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace varnik {

constexpr uint8_t kNoSavedIndex = 255;
constexpr int kMaxEspID = 254;

struct ModEntry {
  int16_t EspID = -1;  // -1: none assigned
  uint8_t ModIndex = 0;
  uint8_t SavedIndex = kNoSavedIndex;
  std::string FileName;
};

// Answers whether the game has a form with that ID.
using FormExistsFn = bool (*)(uint32_t formID);

class TModIndex {
 public:
  bool Built() const { return ModIndexBuilt; }
  int HighIndex() const { return int(Entries.size()) - 1; }
  const std::vector<ModEntry>& Mods() const { return Entries; }

  // Fills the table from the active mods in load order (position i holds the mod whose
  // form IDs begin with the byte i) and answers the lines it logs.
  std::vector<std::string> Build(const std::vector<std::string>& fileNames);

  int ModIndexToEspID(int loadOrderIndex) const;
  int FileNameToEspID(std::string_view fileName) const;  // letter case ignored
  int EspIDEntry(int espID) const;                       // the entry's position, or -1
  bool IsKnownEspID(int espID) const { return EspIDEntry(espID) >= 0; }
  // The mod of a calling script: the top byte of its form ID is its load-order index; a
  // script with form ID 0 has no mod.
  int CallerEspID(uint32_t scriptFormID) const;

  // A form ID stored under the saved load order, moved to the current one; 0 when its mod
  // is gone or the game has no such form. Forms made during play (top byte 0xFF) stay.
  uint32_t RemapFormID(uint32_t formID, FormExistsFn formExists) const;

  // Steps of reading a co-save.
  void ClearForLoad();
  void AssignSaved(int espID, uint8_t savedIndex, std::string_view fileName);
  void AssignMissing();
  // Back to the load-order positions (the game's data was reset).
  void ResetModIndex();

 private:
  std::vector<ModEntry> Entries;
  bool ModIndexBuilt = false;
};

extern TModIndex ModTable;

}  // namespace varnik
