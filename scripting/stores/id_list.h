// The ID list shared by every store that scripts address by integer ID (arrays, strings,
// image and text HUD elements): slots indexed by ID, each object stamped with the mod
// that owns it, one access rule, and the bulk operations.
#pragma once
#include <algorithm>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "scripting/modindex/mod_index.h"

namespace varnik {

// The highest slot index of any list: at most 0x800000 IDs per list.
constexpr int32_t kMaxLastIndex = 0x7FFFFF;

// What differs between the stores' lists.
struct IdListRules {
  int32_t firstID;                 // 0 for arrays and strings; the HUD lists never hand out 0
  bool scriptlessCallerMayChange;  // arrays: a caller without a script may change any object
};

// The owner of a creating command's new object: EspID -1 means the calling script's mod.
inline int CreatingEspID(uint32_t scriptFormID, int espID) {
  return espID == -1 ? ModTable.CallerEspID(scriptFormID) : espID;
}

// A list that needs no lock (all but the HUD lists).
struct NoLock {
  void lock() {}
  void unlock() {}
};

// Every object begins with its owner's `EspID` and its `Protected` flag.
template <typename Payload>
struct TStoreObject {
  uint8_t owner = 0;
  uint8_t Protected = 0;  // nonzero: only the owner may touch it
  Payload payload{};
};

// `Lock` is held around every change of the slots (create, release, reset), for lists that
// another thread reads.
template <typename Payload, IdListRules Rules, typename Lock = NoLock>
class TIDList {
 public:
  using Object = TStoreObject<Payload>;
  static constexpr int32_t kFirstID = Rules.firstID;

  TIDList() { ResetSlots(); }
  TIDList(const TIDList&) = delete;
  TIDList& operator=(const TIDList&) = delete;

  int32_t FirstFree() const { return FirstFree_; }
  int32_t LowestID() const { return LowestID_; }
  int32_t HighestID() const { return HighestID_; }
  int32_t LastIndex() const { return Extent_ - 1; }

  bool IsFreeID(int32_t id) const {
    return id < kFirstID || id < LowestID_ || id > HighestID_ || !Find(id);
  }
  // The object of an ID in use (test IsFreeID first).
  Object& At(int32_t id) { return *Pages[PageOf(id)]->slots[SlotOf(id)]; }
  const Object& At(int32_t id) const { return *Pages[PageOf(id)]->slots[SlotOf(id)]; }

  // The bytes that placing an object at this ID takes besides the object's own (a new page
  // of the slot table and the longer page index), known before anything is allocated.
  size_t BytesToPlace(int32_t id) const {
    if (id < kFirstID || id > kMaxLastIndex) return 0;  // never placed
    const size_t page = PageOf(id);
    if (page < Pages.size() && Pages[page]) return 0;
    return sizeof(Page) + (page >= Pages.size() ? (page + 1 - Pages.size()) * sizeof(Pages[0]) : 0);
  }

  bool CanAccess(uint32_t scriptFormID, int32_t id, int32_t global) const {
    if (Rules.scriptlessCallerMayChange && scriptFormID == 0) return true;
    const Object& object = At(id);
    // A script without a form ID owns nothing: its EspID is -1.
    if (ModTable.CallerEspID(scriptFormID) == object.owner) return true;
    return !object.Protected && global != 0;
  }

  // A new object at the lowest free ID; -1 when the owner is unknown or the list is full.
  // With refuseZero the new object never gets ID 0.
  int32_t Create(int owner, Payload payload, bool isProtected, bool refuseZero = false) {
    std::lock_guard guard(ListLock_);
    if (!ModTable.IsKnownEspID(owner) || FirstFree_ == -1) return -1;
    const bool holdZero = refuseZero && kFirstID == 0 && FirstFree_ == 0;
    if (holdZero) Place(0, owner, Payload{}, isProtected);  // keeps ID 0 taken meanwhile
    const int32_t id = FirstFree_ == -1 ? -1 : Place(FirstFree_, owner, std::move(payload), isProtected);
    if (holdZero) Release(0);
    return id;
  }

  // An object at a given ID (reading a co-save); -1 when the owner is unknown, the ID is out
  // of range or in use.
  int32_t CreateAtID(int owner, int32_t id, Payload payload, bool isProtected) {
    std::lock_guard guard(ListLock_);
    if (!ModTable.IsKnownEspID(owner) || id < kFirstID || id > kMaxLastIndex) return -1;
    if (Find(id)) return -1;
    if (id > LastIndex()) Extent_ = id + 1;
    return Place(id, owner, std::move(payload), isProtected);
  }

  void ReleaseID(int32_t id) {
    std::lock_guard guard(ListLock_);
    Release(id);
  }

  // The owner after the call; a new owner is taken only when the mod index knows it.
  int SetEspOf(int32_t id, int newEspID) {
    Object& object = At(id);
    if (ModTable.IsKnownEspID(newEspID)) object.owner = uint8_t(newEspID);
    return object.owner;
  }

  // 1 or more protects, 0 opens, a negative value changes nothing; the flag after the call.
  int SetProtectOf(int32_t id, int newValue) {
    Object& object = At(id);
    if (newValue >= 0) object.Protected = newValue > 0;
    return object.Protected;
  }

  // Releases the objects of a mod: the protected ones only when forced.
  void DestroyAllOf(int espID, bool force) {
    if (!ModTable.IsKnownEspID(espID)) return;
    const int32_t lowest = LowestID_, highest = HighestID_;
    for (int32_t id = std::max(lowest, kFirstID); id <= highest; ++id) {
      const Object* object = Find(id);
      if (object && object->owner == espID && (!object->Protected || force)) ReleaseID(id);
    }
  }

  // Frees every object and returns the list to its initial state.
  void ResetList() {
    std::lock_guard guard(ListLock_);
    ResetSlots();
  }

  // ---- The command patterns shared by the stores' commands ----------------------------
  // The owner query-and-set commands: -1 for a free ID, else the owner after the call.
  double EspCommand(uint32_t scriptFormID, int32_t id, int newEspID, int32_t global) {
    if (IsFreeID(id)) return -1;
    if (CanAccess(scriptFormID, id, global)) SetEspOf(id, newEspID);
    return At(id).owner;
  }

  // The protect commands: only the owner may change the flag; the flag after the call.
  double ProtectCommand(uint32_t scriptFormID, int32_t id, int newValue) {
    if (IsFreeID(id)) return -1;
    if (CanAccess(scriptFormID, id, 0)) SetProtectOf(id, newValue);
    return At(id).Protected;
  }

  // The destroy-all commands: a mod clears all of its own objects but only the unprotected
  // ones of another mod.
  void DestroyAllCommand(uint32_t scriptFormID, int espID) {
    const int caller = ModTable.CallerEspID(scriptFormID);
    if (espID == -1) espID = caller;
    DestroyAllOf(espID, espID == caller);
  }

 private:
  // The slot table is cut in pages made on first use: a list costs memory for the IDs in use
  // and their neighbours, not for its highest ID. Objects live in their page's slots, so an
  // object takes no allocation of its own, and a page never moves.
  static constexpr int kPageBits = 8;
  static constexpr int32_t kPageSlots = 1 << kPageBits;
  struct Page {
    std::optional<Object> slots[kPageSlots];
  };
  static size_t PageOf(int32_t id) { return size_t(id) >> kPageBits; }
  static size_t SlotOf(int32_t id) { return size_t(id) & (kPageSlots - 1); }

  // The object at an ID inside the table, or null.
  Object* Find(int32_t id) const {
    const size_t page = PageOf(id);
    if (page >= Pages.size() || !Pages[page]) return nullptr;
    std::optional<Object>& slot = Pages[page]->slots[SlotOf(id)];
    return slot ? &*slot : nullptr;
  }
  // The nearest ID in use from `id` on, in steps of +1 or -1 up to `stop`; -1 when none.
  int32_t NextInUse(int32_t id, int32_t step, int32_t stop) const {
    for (; step > 0 ? id <= stop : id >= stop; id += step) {
      if (PageOf(id) >= Pages.size() || !Pages[PageOf(id)]) {  // a missing page holds nothing
        id = step > 0 ? int32_t((PageOf(id) + 1) << kPageBits) - 1 : int32_t(PageOf(id) << kPageBits);
        continue;
      }
      if (Pages[PageOf(id)]->slots[SlotOf(id)]) return id;
    }
    return -1;
  }

  int32_t Place(int32_t id, int owner, Payload&& payload, bool isProtected) {
    if (PageOf(id) >= Pages.size()) Pages.resize(PageOf(id) + 1);
    if (!Pages[PageOf(id)]) Pages[PageOf(id)] = std::make_unique<Page>();
    Pages[PageOf(id)]->slots[SlotOf(id)].emplace(
        Object{uint8_t(owner), uint8_t(isProtected ? 1 : 0), std::move(payload)});
    ++InUse;
    HighestID_ = std::max(HighestID_, id);
    LowestID_ = LowestID_ == -1 ? id : std::min(LowestID_, id);
    if (id == FirstFree_) FindNextFree();
    return id;
  }

  void Release(int32_t id) {
    Pages[PageOf(id)]->slots[SlotOf(id)].reset();
    --InUse;
    FirstFree_ = FirstFree_ == -1 ? id : std::min(FirstFree_, id);
    if (id == LowestID_) LowestID_ = NextInUse(id + 1, +1, HighestID_);
    if (id == HighestID_) {
      HighestID_ = LowestID_ == -1 ? -2 : NextInUse(id - 1, -1, std::max(LowestID_, kFirstID));
      if (HighestID_ == -1) HighestID_ = -2;
    }
  }

  // The lowest empty slot from FirstFree on, growing the table by one slot when all are in
  // use; -1 when the table is full and at its largest.
  void FindNextFree() {
    const int32_t usable = LastIndex() + 1 - kFirstID;
    if (InUse < usable) {
      for (int32_t id = FirstFree_; id <= LastIndex(); ++id)
        if (!Find(id)) {
          FirstFree_ = id;
          return;
        }
    }
    if (LastIndex() < kMaxLastIndex) {
      FirstFree_ = Extent_++;
    } else {
      FirstFree_ = -1;
    }
  }

  void ResetSlots() {
    std::vector<std::unique_ptr<Page>>().swap(Pages);
    Extent_ = kFirstID + 1;
    FirstFree_ = kFirstID;
    LowestID_ = -1;
    HighestID_ = -2;
    InUse = 0;
  }

  std::vector<std::unique_ptr<Page>> Pages;  // by ID / kPageSlots; null = no ID of that page in use
  int32_t Extent_ = 0;                        // IDs below this are inside the table
  int32_t FirstFree_ = 0;
  int32_t LowestID_ = -1;
  int32_t HighestID_ = -2;
  int32_t InUse = 0;  // objects in use, so that a full table is known without a scan
  Lock ListLock_;
};

}  // namespace varnik
