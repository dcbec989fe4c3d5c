/*
 * Checks the co-save layer: the CRC-32 routine against a bit-at-a-time reference for each
 * processor path, and the mapping between save and co-save paths. It then round-trips the global
 * stores (ModTable, Strings, Arrays, FixedNames) and HUD lists through EncodeStores, CheckCoSave
 * and ReadCoSaveBlocks. The read goes both into a Collector and into a StoreLoader that remaps
 * references. Further tests feed Sealed files, whose trailer always passes, to show that
 * truncation, damage, oversized counts, duplicate mods and memory claims are refused with exact
 * reasons. The fixture resets the global stores before and after each test, since every store call
 * shares them.
 */
#include <gtest/gtest.h>

#include <malloc.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "scripting/cosave/cosave_format.h"
#include "scripting/cosave/cosave_paths.h"
#include "scripting/cosave/cosave_stores.h"
#include "scripting/cosave/crc32.h"
#include "scripting/modindex/mod_index.h"
#include "scripting/stores/array_store.h"
#include "scripting/strings/object_names.h"
#include "scripting/strings/string_store.h"

namespace varnik {
namespace {

// The reflected CRC-32 with polynomial 0xEDB88320, an all-ones start and a final inversion, one
// bit at a time: the reference for every faster way.
uint32_t BitwiseCrc(const std::string& text) {
  uint32_t crc = 0xFFFFFFFF;
  for (unsigned char c : text) {
    crc ^= c;
    for (int k = 0; k < 8; ++k) crc = crc & 1 ? 0xEDB88320 ^ (crc >> 1) : crc >> 1;
  }
  return ~crc;
}

TEST(Crc32, StandardValuesAnyLengthAndContinued) {
  // The seed is a finished checksum, so the empty text from 0 gives 0, and a checksum can be
  // continued over the next part as below.
  EXPECT_EQ(Crc32(0, "", 0), 0u);
  EXPECT_EQ(Crc32(0, "123456789", 9), 0xCBF43926u);
  std::string text;
  for (int i = 0; i < 80; ++i) {
    EXPECT_EQ(Crc32(0, text.data(), text.size()), BitwiseCrc(text)) << "length " << i;
    const size_t half = text.size() / 2;
    EXPECT_EQ(Crc32(Crc32(0, text.data(), half), text.data() + half, text.size() - half), BitwiseCrc(text));
    // Each step appends a different byte, so all lengths from 0 to 79 are checked.
    text += char(i * 37 + 11);
  }
  // Long runs are folded where the processor can: every way it has, at every length around the
  // lanes' edges, from any alignment, continued from any checksum.
  std::string run(5000, '\0');
  for (size_t i = 0; i < run.size(); ++i) run[i] = char(i * 131 + (i >> 7));
  for (const CrcWay way : CrcWaysOfThisProcessor())
    for (const size_t length : {255u, 256u, 257u, 271u, 319u, 320u, 321u, 383u, 384u, 385u, 1000u, 4093u, 4999u})
      for (const size_t start : {0u, 1u, 3u}) {
        // part runs from start to length, so with start 3 and length 256 it is 253 bytes beginning
        // at an odd address.
        const std::string part = run.substr(start, length - start);
        EXPECT_EQ(Crc32With(way, 0, part.data(), part.size()), BitwiseCrc(part))
            << "way " << int(way) << " length " << part.size();
        // Splits at 7, at half, and 300 bytes before the end (0 when shorter), so the second call
        // also gets long runs.
        for (const size_t split : {size_t(7), part.size() / 2, part.size() - std::min<size_t>(part.size(), 300)})
          EXPECT_EQ(Crc32With(way, Crc32With(way, 0, part.data(), split), part.data() + split, part.size() - split),
                    BitwiseCrc(part))
              << "way " << int(way) << " length " << part.size() << " split at " << split;
      }
}

TEST(CoSavePaths, SavesAndBackups) {
  // The .ess extension is replaced regardless of case. A .bak save keeps its extension, with
  // .varnik appended. A dot only in the folder name, or any other extension, gives no co-save.
  EXPECT_EQ(CoSavePathOf("C:\\Saves\\My.Game.ESS"), "C:\\Saves\\My.Game.varnik");
  EXPECT_EQ(CoSavePathOf("C:\\Saves\\Game.bak"), "C:\\Saves\\Game.bak.varnik");
  EXPECT_EQ(CoSavePathOf("C:\\Saves.d\\Game"), "");
  EXPECT_EQ(CoSavePathOf("C:\\Saves\\Game.txt"), "");
}

TEST(CoSavePaths, OwnersOfACoSave) {
  using Owners = std::vector<std::string>;
  // The reverse mapping lists every save a co-save could belong to. An extension in any letter
  // case is accepted, and a file that is not a co-save has no owners.
  EXPECT_EQ(OwnersOfCoSave("C:\\S\\X.bak.varnik"), (Owners{"C:\\S\\X.bak.ess", "C:\\S\\X.bak"}));
  EXPECT_EQ(OwnersOfCoSave("C:\\S\\X.VARNIK"), (Owners{"C:\\S\\X.ess"}));
  EXPECT_EQ(OwnersOfCoSave("C:\\S\\X.ess"), Owners{});
}

// Collects what the reader hands over.
struct Collector : CoSaveSink {
  std::vector<SavedMod> mods;
  std::vector<SavedString> strings;
  std::vector<SavedArray> arrays;
  std::vector<SavedName> names;
  std::vector<SavedScreen> screens;
  std::vector<SavedImage> images;
  std::vector<SavedText> texts;
  // Mods, Names, Images and Texts replace whole lists; Array and Screen arrive once per block and
  // are appended.
  void Mods(std::vector<SavedMod>&& m) override { mods = std::move(m); }
  void Strings(const SavedStrings& s) override { strings.assign(s.begin(), s.end()); }
  void Array(SavedArray&& a) override { arrays.push_back(std::move(a)); }
  void Names(std::vector<SavedName>&& n) override { names = std::move(n); }
  void Screen(const SavedScreen& s) override { screens.push_back(s); }
  void Images(std::vector<SavedImage>&& i) override { images = std::move(i); }
  void Texts(std::vector<SavedText>&& t) override { texts = std::move(t); }
};

// TearDown calls SetUp again, so the shared stores are left empty for the tests that follow.
class CoSaveStores : public ::testing::Test {
 protected:
  void SetUp() override {
    ModTable.Build({"A.esm", "B.esp"});
    Strings.ResetList();
    Arrays.ResetList();
    FixedNames.Clear();
  }
  void TearDown() override { SetUp(); }

  // Every kind of data the stores keep, and HUD records.
  static HudSaveLists Fill() {
    AddString(1, "second", true, false);
    // The embedded NUL checks that texts are stored with their length, not cut at the first zero.
    AddString(0, std::string("with\0zero", 9), false, false);
    // Array 0 has size 6 with three kinds in three slots. Its reference 0x01000ABC is remapped and
    // named later, and the empty array made next is saved too.
    const int32_t array = CreateArray(1, 6, true, false);
    Arrays.At(array).payload.SetItem(0, ElementKind::Integer, 0, uint32_t(-5));
    Arrays.At(array).payload.SetItem(3, ElementKind::Reference, 0, 0x01000ABC);
    Arrays.At(array).payload.SetItem(5, ElementKind::Float, 0, 0x40200000);
    CreateArray(0, 0, false, false);
    FixedNames.Fix(0x01000ABC, "Blade", [] { return std::string("Sword"); });
    HudSaveLists hud;
    hud.screen = {1920, 1080};
    hud.images.push_back({9, 1, 1, 0, "x.dds", {1, 1.5f, 2.5f, 7, 1, 2, 0, 100, 5, 1}});
    SavedText text{};
    text.id = 4;
    text.fontName = "Arial";
    text.text = "Hi";
    text.weight = 700;
    hud.texts.push_back(text);
    return hud;
  }
};

TEST_F(CoSaveStores, WrittenThenReadBack) {
  const HudSaveLists hud = Fill();
  CoSaveBytes out;
  ASSERT_TRUE(EncodeStores(out, 0x1234, &hud));
  const std::vector<uint8_t>& file = out.bytes;
  const CoSaveHead head = CheckCoSave(file);
  ASSERT_EQ(head.check, CoSaveCheck::Valid) << head.reason;
  EXPECT_EQ(head.layout.version, kCoSaveVersion);
  EXPECT_TRUE(head.layout.keyCompared);
  EXPECT_EQ(head.layout.savedKey, 0x1234u);

  Collector seen;
  ASSERT_EQ(ReadCoSaveBlocks(file, head.layout, seen), "");
  ASSERT_EQ(seen.mods.size(), 2u);
  EXPECT_EQ(seen.mods[1].fileName, "B.esp");
  ASSERT_EQ(seen.strings.size(), 2u);
  // Strings arrive from the highest ID down, so ID 1, the text with the NUL, comes first; arrays
  // do the same, which puts the filled array second.
  EXPECT_EQ(seen.strings[0].id, 1u);  // from the highest ID down
  EXPECT_EQ(seen.strings[0].text, std::string("with\0zero", 9));
  ASSERT_EQ(seen.arrays.size(), 2u);
  EXPECT_EQ(seen.arrays[1].elements.size(), 3u);
  ASSERT_EQ(seen.screens.size(), 1u);
  EXPECT_EQ(seen.screens[0].width, 1920u);
  ASSERT_EQ(seen.images.size(), 1u);
  EXPECT_EQ(seen.images[0].placement.layer, 7);
  EXPECT_EQ(seen.images[0].fileName, "x.dds");
  ASSERT_EQ(seen.texts.size(), 1u);
  EXPECT_EQ(seen.texts[0].text, "Hi");
  EXPECT_EQ(seen.texts[0].weight, 700);

  // Into emptied stores, with references moved by the remap and names handed over.
  ResetStoresForLoad();
  // Static, so the capture-free lambda can add to it.
  static std::vector<SavedName> fixed;
  StoreLoader loader([](uint32_t id) { return id == 0x01000ABC ? 0x02000ABCu : 0u; },
                     [](uint32_t id, const std::string& name) { fixed.push_back({id, name}); });
  ASSERT_EQ(ReadCoSaveBlocks(file, head.layout, loader), "");
  // Loading restores each string under its old ID, with owner and Protected kept.
  EXPECT_EQ(Strings.At(1).payload.Text, std::string("with\0zero", 9));
  EXPECT_EQ(Strings.At(0).owner, 1);
  EXPECT_EQ(Strings.At(0).Protected, 1);
  const TypeArray& array = Arrays.At(0).payload;
  EXPECT_EQ(array.Size(), 6);
  EXPECT_EQ(array.Count(), 3);
  // The reference is rewritten through the remap, while the float keeps its kind.
  EXPECT_EQ(array.Get(3).value, 0x02000ABCu);
  EXPECT_EQ(array.Get(5).kind, ElementKind::Float);
  EXPECT_TRUE(Arrays.At(0).Protected);
  ASSERT_EQ(fixed.size(), 1u);
  // The name is handed over under the remapped form ID.
  EXPECT_EQ(fixed[0].formID, 0x02000ABCu);
  EXPECT_EQ(fixed[0].name, "Blade");
  EXPECT_EQ(SavedScreenWidth, 1920u);
}

TEST_F(CoSaveStores, NothingToKeepWithoutStoresOrHudElements) {
  HudSaveLists hud;
  // Empty stores with no HUD lists, or with empty ones, need no co-save; one HUD text, or one
  // fixed name alone, does.
  EXPECT_TRUE(StoresEmpty(nullptr));
  EXPECT_TRUE(StoresEmpty(&hud));
  hud.texts.emplace_back();
  EXPECT_FALSE(StoresEmpty(&hud));
  FixedNames.Fix(5, "x", [] { return std::string(); });
  EXPECT_FALSE(StoresEmpty(nullptr));
}

// A file whose trailer is sound: the checks pass whatever the blocks hold.
std::vector<uint8_t> Sealed(uint32_t version, const std::vector<uint8_t>& blocks, bool withKey) {
  // The magic is followed by the version in a header padded to kCoSaveHeaderSize, then the blocks.
  // The trailer is an optional key, an offset field holding its own position, and a CRC over every
  // byte before the CRC.
  std::vector<uint8_t> file(kCoSaveMagic, kCoSaveMagic + kCoSaveMagicSize);
  file.resize(kCoSaveHeaderSize);
  std::memcpy(file.data() + kCoSaveMagicSize, &version, 4);
  file.insert(file.end(), blocks.begin(), blocks.end());
  const auto put = [&](uint32_t value) {
    const size_t at = file.size();
    file.resize(at + 4);
    std::memcpy(file.data() + at, &value, 4);
  };
  if (withKey) put(7);
  put(uint32_t(file.size()));
  put(Crc32(0, file.data(), file.size()));
  return file;
}

TEST_F(CoSaveStores, EveryTruncatedOrDamagedFileIsRefused) {
  const HudSaveLists hud = Fill();
  CoSaveBytes out;
  ASSERT_TRUE(EncodeStores(out, 1, &hud));
  const std::vector<uint8_t>& file = out.bytes;
  for (size_t size = 0; size < file.size(); ++size) {
    const std::vector<uint8_t> part(file.begin(), file.begin() + ptrdiff_t(size));
    EXPECT_NE(CheckCoSave(part).check, CoSaveCheck::Valid) << size;
    // The blocks themselves cut anywhere: a fault, never a read past the end.
    CoSaveLayout layout{kCoSaveVersion, std::max(size, kCoSaveHeaderSize), true, true, 1};
    // Only cuts that leave the header whole and fall before the 12 trailer bytes (key, offset,
    // CRC) are handed to the reader.
    if (size >= kCoSaveHeaderSize && size < file.size() - 12) {
      Collector seen;
      ReadCoSaveBlocks(std::span(file.data(), size), layout, seen);
    }
  }
  for (size_t at = 0; at < file.size(); ++at) {
    std::vector<uint8_t> damaged = file;
    // Flipping one bit in any byte, from the magic to the CRC, must be refused.
    damaged[at] ^= 0x20;
    EXPECT_NE(CheckCoSave(damaged).check, CoSaveCheck::Valid) << at;
  }
}

TEST(CoSaveCheck, ReasonsForRefusedFiles) {
  struct Case {
    std::vector<uint8_t> file;
    CoSaveCheck check;
    const char* reason;
  };
  std::vector<uint8_t> badOffset = Sealed(kCoSaveVersion, {}, true);
  // With no blocks the offset field sits at 14 + 4 = 18; flipping its low bit makes it claim 19.
  badOffset[badOffset.size() - 8] ^= 1;
  const Case cases[] = {
      {{'V', 'a'}, CoSaveCheck::Corrupt, "the file is too short"},
      {Sealed(kCoSaveVersion, {}, true), CoSaveCheck::Valid, ""},
      {std::vector<uint8_t>(30, 'x'), CoSaveCheck::Corrupt, "the magic is not \"VarnikSave\""},
      {Sealed(kCoSaveVersion + 1, {}, true), CoSaveCheck::UnknownVersion, "version 0x01050002 is newer than 0x01050001"},
      {badOffset, CoSaveCheck::Corrupt, "the trailer offset 19 is not the field's own offset 18"},
  };
  for (const Case& c : cases) {
    const CoSaveHead head = CheckCoSave(c.file);
    EXPECT_EQ(head.check, c.check) << c.reason;
    EXPECT_EQ(head.reason, c.reason);
  }
}

TEST(CoSaveBlocks, CountsBeyondTheBytesLeftAreRefusedBeforeAnythingIsRead) {
  struct Case {
    std::vector<uint8_t> blocks;
    const char* reason;
  };
  // Offsets count from the start of the file, so a string count right after the block type byte is
  // at 15.
  const Case cases[] = {
      {{kBlockStrings, 0xFF, 0xFF, 0xFF, 0xFF}, "string count 4294967295 at offset 15 exceeds the bytes left"},
      {{kBlockMods, 1, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0x7F}, "the file ends inside a text of 2147483647 bytes at offset 25"},
      {{kBlockArray, 1, 0, 0, 0, 0, 0, 5, 0, 0, 0, 2, 0, 0, 0}, "element count 2 at offset 25 exceeds the bytes left"},
      {{kBlockNames, 2, 0, 0, 0}, "name count 2 at offset 15 exceeds the bytes left"},
      {{kBlockScreen, 1, 0, 0, 0}, "the file ends inside a field at offset 19"},
      // A mod table naming an EspID or a mod twice would let two mods answer for one EspID.
      {{kBlockMods, 2, 0, 0, 0, 3, 0, 1, 0, 0, 0, 'A', 3, 1, 1, 0, 0, 0, 'B'}, "the mod table names EspID 3 twice (offset 26)"},
      {{kBlockMods, 2, 0, 0, 0, 3, 0, 5, 0, 0, 0, 'a', '.', 'e', 's', 'p', 4, 1, 5, 0, 0, 0, 'A', '.', 'E', 'S', 'P'},
       "the mod table names A.ESP twice (offset 30)"},
      {{7}, "unknown block type 7 at offset 14"},
  };
  for (const Case& c : cases) {
    const std::vector<uint8_t> file = Sealed(kCoSaveVersion, c.blocks, true);
    const CoSaveHead head = CheckCoSave(file);
    ASSERT_EQ(head.check, CoSaveCheck::Valid);
    Collector seen;
    EXPECT_EQ(ReadCoSaveBlocks(file, head.layout, seen), c.reason);
    // A refused block hands nothing to the sink.
    EXPECT_TRUE(seen.strings.empty() && seen.mods.empty() && seen.arrays.empty() && seen.names.empty());
  }
}

// One array block: ID, owner 0, not protected, its size and its elements (integers 1).
std::vector<uint8_t> ArrayBlock(uint32_t id, uint32_t size, const std::vector<uint32_t>& indexes) {
  std::vector<uint8_t> block = {kBlockArray};
  const auto put = [&](uint32_t value) {
    const size_t at = block.size();
    block.resize(at + 4);
    std::memcpy(block.data() + at, &value, 4);
  };
  put(id);
  block.push_back(0);
  block.push_back(0);
  put(size);
  put(uint32_t(indexes.size()));
  for (const uint32_t index : indexes) {
    put(index);
    block.push_back(0);
    put(1);
  }
  return block;
}

size_t HeapInUse() { return mallinfo2().uordblks + mallinfo2().hblkhd; }

// Declared sizes and far IDs cost nothing until slots are filled: a small file makes small
// stores, and a file whose objects would claim more than its size allows is refused before
// the claim is made.
TEST_F(CoSaveStores, MemoryFollowsWhatTheFileHolds) {
  const struct {
    const char* what;
    std::vector<std::vector<uint8_t>> blocks;
    uint64_t allowance;
    size_t atMost;
    const char* reason;
  } cases[] = {
      {"110 arrays of the largest size", [] {
         std::vector<std::vector<uint8_t>> b;
         // Arrays with the largest size and no elements must cost little: 110 of them stay under
         // 256 KiB.
         for (uint32_t id = 0; id < 110; ++id) b.push_back(ArrayBlock(id, kMaxArraySize, {}));
         return b;
       }(), kLoadTableAllowance, 256u << 10, ""},
      {"the last ID, the largest size, its last slot", {ArrayBlock(kMaxLastIndex, kMaxArraySize, {kMaxArraySize - 1})},
       kLoadTableAllowance, 256u << 10, ""},
      {"slots in far segments beyond the allowance", [] {
         std::vector<std::vector<uint8_t>> b;
         // The indexes 4095, 8191, 12287 and 16383 fall in four different 4096-slot segments.
         // Twenty such arrays exceed a 1 MiB allowance, and the refusal comes before that memory
         // is taken.
         for (uint32_t id = 0; id < 20; ++id) b.push_back(ArrayBlock(id, kMaxArraySize, {4095, 8191, 12287, 16383}));
         return b;
       }(), 1u << 20, 1u << 20, "the objects claim more memory than the file's size allows"},
  };
  for (const auto& c : cases) {
    std::vector<uint8_t> blocks;
    for (const auto& block : c.blocks) blocks.insert(blocks.end(), block.begin(), block.end());
    const std::vector<uint8_t> file = Sealed(kCoSaveVersion, blocks, true);
    const CoSaveHead head = CheckCoSave(file);
    ASSERT_EQ(head.check, CoSaveCheck::Valid);
    Arrays.ResetList();
    const size_t before = HeapInUse();
    {
      StoreLoader loader([](uint32_t id) { return id; }, [](uint32_t, const std::string&) {}, c.allowance);
      EXPECT_EQ(ReadCoSaveBlocks(file, head.layout, loader), c.reason) << c.what;
    }
    EXPECT_LE(HeapInUse() - before, c.atMost) << c.what << " (" << file.size() << " bytes)";
    // Only an accepted file leaves an array of full size under the highest ID.
    if (*c.reason == 0) {
      EXPECT_EQ(Arrays.At(Arrays.HighestID()).payload.Size(), kMaxArraySize) << c.what;
    }
  }
}

TEST(CoSaveBlocks, OlderLayouts) {
  // Version 0x01000000: EspIDs of 4 bytes, no Protected byte, a trailer without key.
  const std::vector<uint8_t> blocks = {kBlockStrings, 1, 0, 0, 0, 3, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 'h', 'i'};
  const std::vector<uint8_t> file = Sealed(kCoSaveVersionNoProtect, blocks, false);
  const CoSaveHead head = CheckCoSave(file);
  ASSERT_EQ(head.check, CoSaveCheck::Valid);
  EXPECT_FALSE(head.layout.hasKey);
  Collector seen;
  ASSERT_EQ(ReadCoSaveBlocks(file, head.layout, seen), "");
  ASSERT_EQ(seen.strings.size(), 1u);
  EXPECT_EQ(seen.strings[0].id, 3u);
  EXPECT_EQ(seen.strings[0].owner, 1u);
  // With no Protected byte in this layout, the string reads as not protected.
  EXPECT_EQ(seen.strings[0].isProtected, 0);
  EXPECT_EQ(seen.strings[0].text, "hi");
  // Version 0x01050000: a key, not compared.
  const CoSaveHead keyed = CheckCoSave(Sealed(kCoSaveVersionKeyIgnored, {}, true));
  ASSERT_EQ(keyed.check, CoSaveCheck::Valid);
  EXPECT_TRUE(keyed.layout.hasKey);
  EXPECT_FALSE(keyed.layout.keyCompared);
}

}  // namespace
}  // namespace varnik
