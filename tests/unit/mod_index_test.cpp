#include "scripting/modindex/mod_index.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace varnik {
namespace {

bool AnyFormExists(uint32_t) { return true; }
bool NoFormExists(uint32_t) { return false; }

struct EntryView {
  const char* fileName;
  int espID;
  int modIndex;
};

void ExpectEntries(const TModIndex& table, const std::vector<EntryView>& expected) {
  ASSERT_EQ(table.Mods().size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    const ModEntry& entry = table.Mods()[i];
    EXPECT_EQ(entry.FileName, expected[i].fileName);
    EXPECT_EQ(entry.EspID, expected[i].espID) << entry.FileName;
    EXPECT_EQ(entry.ModIndex, expected[i].modIndex) << entry.FileName;
  }
}

// What reading the co-save of a game saved with the load order A, B, C does to the mods
// that are active now.
void LoadSavedWithABC(TModIndex& table) {
  table.ClearForLoad();
  table.AssignSaved(0, 0, "A.esm");
  table.AssignSaved(1, 1, "B.esp");
  table.AssignSaved(2, 2, "C.esp");
  table.AssignMissing();
}

TEST(ModIndex, BuildLogsEachModWithItsIndex) {
  TModIndex table;
  EXPECT_FALSE(table.Built());
  EXPECT_EQ(table.HighIndex(), -1);
  const std::vector<std::string> log = table.Build({"Oblivion.esm", "Mod.esp"});
  EXPECT_EQ(log, (std::vector<std::string>{"/////  ModIndex Filename  /////", "Oblivion.esm 00", "Mod.esp 01",
                                           "///////////////////////////////", ""}));
  EXPECT_TRUE(table.Built());
  EXPECT_EQ(table.HighIndex(), 1);
}

TEST(ModIndex, Lookups) {
  TModIndex table;
  table.Build({"Oblivion.esm", "Mod.esp"});
  const struct {
    const char* fileName;
    int espID;
  } byName[] = {{"mod.ESP", 1}, {"Oblivion.esm", 0}, {"Other.esp", -1}, {"", -1}};
  for (const auto& c : byName) EXPECT_EQ(table.FileNameToEspID(c.fileName), c.espID) << c.fileName;
  EXPECT_EQ(table.ModIndexToEspID(1), 1);
  EXPECT_EQ(table.ModIndexToEspID(2), -1);
  EXPECT_EQ(table.EspIDEntry(1), 1);
  EXPECT_EQ(table.EspIDEntry(-1), -1);
  EXPECT_EQ(table.EspIDEntry(2), -1);
  EXPECT_EQ(table.CallerEspID(0x01000D00), 1);
  EXPECT_EQ(table.CallerEspID(0), -1);  // a script without a form ID has no mod
}

TEST(ModIndex, RemovedModKeepsTheOthersEspIDsAndRemapsTheirForms) {
  TModIndex table;
  table.Build({"A.esm", "C.esp"});  // B.esp was removed after the save
  LoadSavedWithABC(table);
  ExpectEntries(table, {{"A.esm", 0, 0}, {"C.esp", 2, 1}});
  EXPECT_EQ(table.RemapFormID(0x02000ABC, AnyFormExists), 0x01000ABCu);  // C's object
  EXPECT_EQ(table.RemapFormID(0x01000ABC, AnyFormExists), 0u);           // B's object
  EXPECT_EQ(table.RemapFormID(0x00000014, AnyFormExists), 0x00000014u);
  EXPECT_EQ(table.RemapFormID(0xFF000801, NoFormExists), 0xFF000801u);  // made during play
  EXPECT_EQ(table.RemapFormID(0x02000ABC, NoFormExists), 0u);           // the game lost it
}

TEST(ModIndex, NewModsTakeTheLowestFreeEspIDs) {
  TModIndex withoutB;
  withoutB.Build({"A.esm", "D.esp", "C.esp"});
  LoadSavedWithABC(withoutB);
  ExpectEntries(withoutB, {{"A.esm", 0, 0}, {"D.esp", 1, 1}, {"C.esp", 2, 2}});

  TModIndex withB;
  withB.Build({"A.esm", "D.esp", "B.esp", "C.esp"});
  LoadSavedWithABC(withB);
  ExpectEntries(withB, {{"A.esm", 0, 0}, {"D.esp", 3, 1}, {"B.esp", 1, 2}, {"C.esp", 2, 3}});
  EXPECT_EQ(withB.RemapFormID(0x01000ABC, AnyFormExists), 0x02000ABCu);

  // An EspID that no owner byte can hold is not taken from a co-save.
  TModIndex damaged;
  damaged.Build({"A.esm", "B.esp"});
  damaged.ClearForLoad();
  damaged.AssignSaved(300, 0, "A.esm");
  damaged.AssignSaved(0, 1, "b.esp");
  damaged.AssignMissing();
  ExpectEntries(damaged, {{"A.esm", 1, 0}, {"B.esp", 0, 1}});
}

TEST(ModIndex, ResetGivesBackTheLoadOrderPositions) {
  TModIndex table;
  table.Build({"A.esm", "C.esp"});
  LoadSavedWithABC(table);
  table.ResetModIndex();
  ExpectEntries(table, {{"A.esm", 0, 0}, {"C.esp", 1, 1}});
  // No saved load order any more: nothing stored can be remapped.
  EXPECT_EQ(table.RemapFormID(0x01000ABC, AnyFormExists), 0u);
}

}  // namespace
}  // namespace varnik
