// The ID list shared by every store that scripts address by integer ID (arrays, strings,
// image and text HUD elements): objects kept by ID, each stamped with the mod that owns it,
// one access rule, and the bulk operations. Only the IDs in use take memory, and walks over
// the list visit only them, however far apart the IDs are (a co-save may hold IDs 1 and
// 0x7FFFFF).
#pragma once
#include <algorithm>
#include <cstdint>
#include <map>
#include <mutex>
#include <utility>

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
  // The highest ID the slot table reaches: IDs up to it are handed out before it grows.
  int32_t LastIndex() const { return LastIndex_; }

  bool IsFreeID(int32_t id) const {
    return id < kFirstID || id < LowestID_ || id > HighestID_ || !Objects.contains(id);
  }
  // The object of an ID in use (test IsFreeID first).
  Object& At(int32_t id) { return Objects.find(id)->second; }
  const Object& At(int32_t id) const { return Objects.find(id)->second; }

  // Calls fn(id, object) for every object, in ascending or descending ID order.
  template <typename Fn>
  void ForEach(Fn fn) {
    for (auto& [id, object] : Objects) fn(id, object);
  }
  template <typename Fn>
  void ForEachFromHighest(Fn fn) {
    for (auto entry = Objects.rbegin(); entry != Objects.rend(); ++entry) fn(entry->first, entry->second);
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
    if (!ModTable.IsKnownEspID(owner) || id < kFirstID || id > kMaxLastIndex || Objects.contains(id)) return -1;
    LastIndex_ = std::max(LastIndex_, id);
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
    for (auto entry = Objects.begin(); entry != Objects.end();) {
      const int32_t id = entry->first;
      const bool release = entry->second.owner == espID && (!entry->second.Protected || force);
      ++entry;  // before the release takes the object out
      if (release) ReleaseID(id);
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
  int32_t Place(int32_t id, int owner, Payload&& payload, bool isProtected) {
    Objects.try_emplace(id, Object{uint8_t(owner), uint8_t(isProtected ? 1 : 0), std::move(payload)});
    HighestID_ = std::max(HighestID_, id);
    LowestID_ = LowestID_ == -1 ? id : std::min(LowestID_, id);
    if (id == FirstFree_) FindNextFree();
    return id;
  }

  void Release(int32_t id) {
    Objects.erase(id);
    FirstFree_ = FirstFree_ == -1 ? id : std::min(FirstFree_, id);
    LowestID_ = Objects.empty() ? -1 : Objects.begin()->first;
    HighestID_ = Objects.empty() ? -2 : Objects.rbegin()->first;
  }

  // The lowest free ID from FirstFree on, growing the table by one slot when every ID up to
  // its end is in use; -1 when the table is full and at its largest.
  void FindNextFree() {
    int32_t id = FirstFree_;
    for (auto entry = Objects.lower_bound(id); entry != Objects.end() && entry->first == id; ++entry) ++id;
    if (id <= LastIndex_) {
      FirstFree_ = id;
    } else if (LastIndex_ < kMaxLastIndex) {
      FirstFree_ = ++LastIndex_;
    } else {
      FirstFree_ = -1;
    }
  }

  void ResetSlots() {
    Objects.clear();
    LastIndex_ = kFirstID;
    FirstFree_ = kFirstID;
    LowestID_ = -1;
    HighestID_ = -2;
  }

  std::map<int32_t, Object> Objects;  // the IDs in use
  int32_t LastIndex_ = 0;
  int32_t FirstFree_ = 0;
  int32_t LowestID_ = -1;
  int32_t HighestID_ = -2;
  Lock ListLock_;
};

}  // namespace varnik
