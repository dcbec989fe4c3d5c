#include "scripting/modindex/mod_index.h"

#include <algorithm>
#include <array>
#include <cstdio>

#include "scripting/core/startup.h"

namespace varnik {

TModIndex ModTable;

std::vector<std::string> TModIndex::Build(const std::vector<std::string>& fileNames) {
  std::vector<std::string> log = {"/////  ModIndex Filename  /////"};
  Entries.clear();
  for (size_t i = 0; i < fileNames.size() && i <= kMaxEspID; ++i) {
    Entries.push_back({int16_t(i), uint8_t(i), kNoSavedIndex, fileNames[i]});
    char index[4];
    std::snprintf(index, sizeof index, "%02X", unsigned(i));
    log.push_back(fileNames[i] + " " + index);
  }
  log.push_back("///////////////////////////////");
  log.push_back("");
  ModIndexBuilt = true;
  return log;
}

int TModIndex::ModIndexToEspID(int loadOrderIndex) const {
  for (const ModEntry& entry : Entries)
    if (entry.ModIndex == loadOrderIndex) return entry.EspID;
  return -1;
}

int TModIndex::FileNameToEspID(std::string_view fileName) const {
  if (fileName.empty()) return -1;
  const std::string wanted = LowerAscii(std::string(fileName));
  for (const ModEntry& entry : Entries)
    if (LowerAscii(entry.FileName) == wanted) return entry.EspID;
  return -1;
}

int TModIndex::EspIDEntry(int espID) const {
  if (espID < 0) return -1;
  for (size_t i = 0; i < Entries.size(); ++i)
    if (Entries[i].EspID == espID) return int(i);
  return -1;
}

int TModIndex::CallerEspID(uint32_t scriptFormID) const {
  return scriptFormID ? ModIndexToEspID(int(scriptFormID >> 24)) : -1;
}

uint32_t TModIndex::RemapFormID(uint32_t formID, FormExistsFn formExists) const {
  const uint8_t storedIndex = uint8_t(formID >> 24);
  if (storedIndex == 0xFF) return formID;
  for (const ModEntry& entry : Entries) {
    if (entry.SavedIndex != storedIndex) continue;
    const uint32_t current = uint32_t(entry.ModIndex) << 24 | (formID & 0x00FFFFFF);
    return formExists(current) ? current : 0;
  }
  return 0;
}

void TModIndex::ClearForLoad() {
  for (ModEntry& entry : Entries) {
    // Clears every entry to -1, so that only mods named by an `AssignSaved` call keep an EspID and
    // `AssignMissing` knows which ones to fill.
    entry.EspID = -1;
    entry.SavedIndex = kNoSavedIndex;
  }
}

void TModIndex::AssignSaved(int espID, uint8_t savedIndex, std::string_view fileName) {
  // Owner bytes hold EspIDs: a number outside 0-254 from a damaged co-save names no mod.
  if (espID < 0 || espID > kMaxEspID) return;
  const std::string wanted = LowerAscii(std::string(fileName));
  for (ModEntry& entry : Entries) {
    if (LowerAscii(entry.FileName) != wanted) continue;
    entry.EspID = int16_t(espID);
    entry.SavedIndex = savedIndex;
    return;
  }
}

void TModIndex::AssignMissing() {
  std::array<bool, kMaxEspID + 1> taken{};
  for (const ModEntry& entry : Entries)
    if (entry.EspID >= 0 && entry.EspID <= kMaxEspID) taken[entry.EspID] = true;
  for (ModEntry& entry : Entries) {
    if (entry.EspID != -1) continue;
    // Each still-unassigned entry, in table order, takes the lowest free EspID; once all 255 are
    // taken the rest stay -1.
    auto free = std::find(taken.begin(), taken.end(), false);
    if (free == taken.end()) return;
    *free = true;
    entry.EspID = int16_t(free - taken.begin());
  }
}

void TModIndex::ResetModIndex() {
  for (size_t i = 0; i < Entries.size(); ++i) {
    // These are the same values `Build` gives: EspID equal to the position, and no saved index.
    Entries[i].EspID = int16_t(i);
    Entries[i].SavedIndex = kNoSavedIndex;
  }
}

}  // namespace varnik
