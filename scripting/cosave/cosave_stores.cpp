/*
 * Writes the mod table, strings, arrays, fixed names and HUD records as tagged blocks through a
 * CoSaveWriter, and refills the stores through StoreLoader's callbacks on load. Begin sets a
 * memory budget from the file size, and each array's table is claimed against it before the array
 * exists. References and fixed names go through the remap given to the loader, so they follow the
 * current load order.
 */
#include "scripting/cosave/cosave_stores.h"

#include <algorithm>
#include <ranges>

#include "scripting/modindex/mod_index.h"
#include "scripting/stores/array_store.h"
#include "scripting/strings/object_names.h"
#include "scripting/strings/string_store.h"

namespace varnik {

// Set by Screen when a co-save with a screen block is read; left as they were otherwise.
uint32_t SavedScreenWidth = 0, SavedScreenHeight = 0;

namespace {

template <typename List>
bool ListEmpty(const List& list) {
  // A lowest ID of -1 is taken to mean the list holds no object.
  return list.LowestID() == -1;
}

void WriteMods(CoSaveWriter& out) {
  out.U8(kBlockMods);
  out.U32(uint32_t(ModTable.Mods().size()));
  for (const ModEntry& mod : ModTable.Mods()) {
    // Each mod's EspID is written as one byte, its saved mod index as another.
    out.U8(uint8_t(mod.EspID));
    out.U8(mod.ModIndex);
    out.Text(mod.FileName);
  }
}

void WriteStrings(CoSaveWriter& out) {
  out.U8(kBlockStrings);
  out.U32(uint32_t(Strings.Count()));
  // Strings go out from the highest ID down, each with its ID, owner and protection byte before
  // its text.
  Strings.ForEachFromHighest([&](int32_t id, const TStringIDList::Object& string) {
    out.U32(uint32_t(id));
    out.U8(string.owner);
    out.U8(string.Protected);
    out.Text(string.payload.Text);
  });
}

// The element records of one array, into the writer's buffer a batch at a time (small beside
// the buffer, so that it is handed on nearly full). A function of its own: inlined into the
// walk over the arrays, its loop kept its counters in memory.
[[gnu::noinline]] void WriteElements(CoSaveWriter& out, const TypeArray& body) {
  // With 10000 elements the batches are 4096, 4096 and 1808, each reserved at once with Room.
  constexpr size_t kBatch = 4096;
  size_t left = size_t(body.Count());
  uint8_t *record = nullptr, *batchEnd = nullptr;
  body.ForEachFilled([&](int32_t index, ElementKind kind, uint32_t value) {
    // A new batch is reserved only when the current one is used up; both pointers start null, so
    // the first element reserves one.
    if (record == batchEnd) {
      const size_t batch = std::min(left, kBatch);
      left -= batch;
      // `left` counts the elements not yet reserved for, starting from Count().
      record = out.Room(batch * SavedElementFormat::kSize);
      batchEnd = record + batch * SavedElementFormat::kSize;
    }
    SavedElementFormat::Write(record, uint32_t(index), uint8_t(kind), value);
    record += SavedElementFormat::kSize;
  });
}

void WriteArrays(CoSaveWriter& out) {
  // Each array is its own block, so no arrays means no array blocks at all.
  Arrays.ForEachFromHighest([&](int32_t id, const TArrayIDList::Object& array) {
    const TypeArray& body = array.payload;
    out.U8(kBlockArray);
    out.U32(uint32_t(id));
    out.U8(array.owner);
    out.U8(array.Protected);
    out.U32(uint32_t(body.Size()));
    out.U32(uint32_t(body.Count()));
    WriteElements(out, body);
  });
}

void WriteNames(CoSaveWriter& out) {
  out.U8(kBlockNames);
  out.U32(uint32_t(FixedNames.Entries().size()));
  for (const TName& name : FixedNames.Entries()) {
    out.U32(name.FormID);
    out.Text(name.Name);
  }
}

}  // namespace

bool StoresEmpty(const HudSaveLists* hud) {
  // A null `hud` counts as empty, so only the plugin's own stores decide.
  return ListEmpty(Strings) && ListEmpty(Arrays) && FixedNames.Empty() && (!hud || hud->Empty());
}

bool EncodeStores(CoSaveOutput& output, uint32_t saveKey, const HudSaveLists* hud) {
  CoSaveWriter out(output);
  // The mods block is written only once the mod table is built.
  if (ModTable.Built()) WriteMods(out);
  if (!ListEmpty(Strings)) WriteStrings(out);
  WriteArrays(out);
  if (!FixedNames.Empty()) WriteNames(out);
  if (hud && !hud->Empty()) {
    out.Screen(hud->screen);
    if (!hud->images.empty()) out.Images(hud->images);
    if (!hud->texts.empty()) out.Texts(hud->texts);
  }
  return out.Finish(saveKey);
}

// Fixed names are left alone here.
void ResetStoresForLoad() {
  Strings.ResetList();
  Arrays.ResetList();
}

void StoreLoader::Mods(std::vector<SavedMod>&& mods) {
  ModTable.ClearForLoad();
  // Saved esp IDs above 0xFFFF are clamped: 70000 becomes 65535.
  for (const SavedMod& mod : mods) ModTable.AssignSaved(int(std::min<uint32_t>(mod.espID, 0xFFFF)), mod.savedIndex, mod.fileName);
  // Mods still unassigned get theirs only after every saved mod has been placed.
  ModTable.AssignMissing();
}

bool StoreLoader::Claim(uint64_t bytes) {
  // With a 1 MiB file the budget is 2 MiB plus the 128 MiB allowance; each claim lowers it.
  if (bytes <= budget_) {
    budget_ -= bytes;
    return true;
  }
  refusal_ = "the objects claim more memory than the file's size allows";
  return false;
}

void StoreLoader::Strings(const SavedStrings& strings) {
  // An owner no active mod has, or an ID in use, drops the string.
  for (const SavedString string : strings)
    varnik::Strings.CreateAtID(int(std::min<uint32_t>(string.owner, 0xFFFF)), int32_t(string.id),
                               StringR{std::string(string.text)}, string.isProtected != 0);
}

void StoreLoader::Array(SavedArray&& saved) {
  // Elements at or past the array's size, or of an unknown kind, are dropped.
  const int32_t size = saved.size > uint32_t(kMaxArraySize) ? 0 : int32_t(saved.size);
  const auto indexes = saved.elements | std::views::transform([](const SavedElement& e) { return int64_t(e.index); });
  const TypeArray::FillPlan plan = TypeArray::PlanFill(indexes, size);
  // The claim comes before creation, so a refused array never enters the store.
  if (!Claim(plan.Bytes())) return;
  const int32_t id = CreateArrayAtID(int(std::min<uint32_t>(saved.owner, 0xFFFF)), int32_t(saved.id), size,
                                     saved.isProtected != 0);
  // A negative ID means the array could not be created at the saved ID.
  if (id < 0) return;
  TypeArray& body = Arrays.At(id).payload;
  body.MakeRoom(plan);
  body.Fill(saved.elements, [&](const SavedElement& e, int32_t& index, ElementKind& kind, uint32_t& value) {
    if (e.kind > uint8_t(ElementKind::Float) || e.index >= uint32_t(size)) return false;
    index = int32_t(e.index);
    kind = ElementKind(e.kind);
    // Only Reference elements are remapped; other kinds keep their stored value.
    value = kind == ElementKind::Reference ? remap_(e.value) : e.value;
    return true;
  });
}

void StoreLoader::Names(std::vector<SavedName>&& names) {
  for (const SavedName& name : names)
    if (const uint32_t formID = remap_(name.formID)) fixName_(formID, name.name);
}

void StoreLoader::Screen(const SavedScreen& screen) {
  SavedScreenWidth = screen.width;
  SavedScreenHeight = screen.height;
}

}  // namespace varnik
