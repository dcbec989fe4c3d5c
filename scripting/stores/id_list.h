// The ID list shared by every store that scripts address by integer ID (arrays, strings,
// image and text HUD elements): objects kept by ID, each stamped with the mod that owns it,
// one access rule, and the bulk operations. Only the IDs in use take memory, and walks over
// the list visit only them, however far apart the IDs are (a co-save may hold IDs 1 and
// 0x7FFFFF).
#pragma once
#include <algorithm>
#include <bit>
#include <cstdint>
#include <memory>
#include <mutex>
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
//
// The objects sit in a tree of 64-way nodes over the 23 bits of an ID (5 + 6 + 6 + 6 bits): a
// lookup is four steps whatever the IDs, a node exists only while an ID below it is in use, and
// each leaf keeps its live objects side by side in one table (no allocation per object, no
// slot for an ID not in use). An object may move when another object of its leaf is created or
// released: hold no reference to one across those calls.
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
  // The number of objects in use.
  int32_t Count() const { return Count_; }

  bool IsFreeID(int32_t id) const {
    return id < kFirstID || id < LowestID_ || id > HighestID_ || !Find(id);
  }
  // The object of an ID in use (test IsFreeID first).
  Object& At(int32_t id) { return *Find(id); }
  const Object& At(int32_t id) const { return *Find(id); }

  // Calls fn(id, object) for every object, in ascending or descending ID order. fn may change
  // the objects but not create or release any.
  template <typename Fn>
  void ForEach(Fn fn) {
    Walk<false>(fn);
  }
  template <typename Fn>
  void ForEachFromHighest(Fn fn) {
    Walk<true>(fn);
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
    if (!ModTable.IsKnownEspID(owner) || id < kFirstID || id > kMaxLastIndex || Find(id)) return -1;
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
    std::vector<int32_t> doomed;
    ForEach([&](int32_t id, const Object& object) {
      if (object.owner == espID && (!object.Protected || force)) doomed.push_back(id);
    });
    for (const int32_t id : doomed) ReleaseID(id);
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
  static constexpr int kFanBits = 6;  // 64 children a node, one bit each in its `live` mask
  static constexpr int32_t kFanMask = (1 << kFanBits) - 1;

  // 64 IDs: bit k of `live` says whether ID base + k is in use, and `position[k]` where its
  // object sits in `objects`.
  struct Leaf {
    uint64_t live = 0;
    uint8_t position[1 << kFanBits];
    std::vector<Object> objects;
  };
  template <typename Child>
  struct Node {
    uint64_t live = 0;  // bit k: child k exists
    std::unique_ptr<Child> child[1 << kFanBits];
  };
  using Group = Node<Leaf>;       // 4,096 IDs
  using Section = Node<Group>;    // 262,144 IDs
  using Root = Node<Section>;     // 32 sections hold every ID up to kMaxLastIndex

  static int Digit(int32_t id, int level) { return int(id >> (kFanBits * level)) & kFanMask; }
  static uint64_t Bit(int k) { return uint64_t(1) << k; }

  const Leaf* FindLeaf(int32_t id) const {
    if (id < 0 || id > kMaxLastIndex) return nullptr;
    const Section* section = Root_.child[Digit(id, 3)].get();
    const Group* group = section ? section->child[Digit(id, 2)].get() : nullptr;
    return group ? group->child[Digit(id, 1)].get() : nullptr;
  }
  const Object* Find(int32_t id) const {
    const Leaf* leaf = FindLeaf(id);
    const int k = Digit(id, 0);
    return leaf && (leaf->live & Bit(k)) ? &leaf->objects[leaf->position[k]] : nullptr;
  }
  Object* Find(int32_t id) { return const_cast<Object*>(std::as_const(*this).Find(id)); }

  // The child k of a node, made when missing.
  template <typename Child>
  static Child& ChildOf(Node<Child>& node, int k) {
    if (!node.child[k]) {
      node.child[k] = std::make_unique<Child>();
      node.live |= Bit(k);
    }
    return *node.child[k];
  }

  // Calls fn(k) for each bit set in a mask, from the lowest or the highest.
  template <bool Down, typename Fn>
  static void ForEachBit(uint64_t mask, Fn&& fn) {
    while (mask) {
      const int k = Down ? 63 - std::countl_zero(mask) : std::countr_zero(mask);
      mask &= ~Bit(k);
      fn(k);
    }
  }
  template <bool Down, typename Fn>
  void Walk(Fn& fn) {
    ForEachBit<Down>(Root_.live, [&](int s) {
      Section& section = *Root_.child[s];
      ForEachBit<Down>(section.live, [&](int g) {
        Group& group = *section.child[g];
        ForEachBit<Down>(group.live, [&](int l) {
          Leaf& leaf = *group.child[l];
          const int32_t base = int32_t((((s << kFanBits) | g) << kFanBits | l) << kFanBits);
          ForEachBit<Down>(leaf.live, [&](int k) { fn(base + k, leaf.objects[leaf.position[k]]); });
        });
      });
    });
  }

  // The lowest or highest ID in use, or `none`.
  template <bool Highest>
  int32_t EndID(int32_t none) const {
    const auto pick = [](uint64_t mask) { return Highest ? 63 - std::countl_zero(mask) : std::countr_zero(mask); };
    if (!Root_.live) return none;
    const int s = pick(Root_.live);
    const Section& section = *Root_.child[s];
    const int g = pick(section.live);
    const Group& group = *section.child[g];
    const int l = pick(group.live);
    return int32_t((((s << kFanBits) | g) << kFanBits | l) << kFanBits) + pick(group.child[l]->live);
  }

  int32_t Place(int32_t id, int owner, Payload&& payload, bool isProtected) {
    Leaf& leaf = ChildOf(ChildOf(ChildOf(Root_, Digit(id, 3)), Digit(id, 2)), Digit(id, 1));
    const int k = Digit(id, 0);
    leaf.position[k] = uint8_t(leaf.objects.size());
    leaf.objects.push_back(Object{uint8_t(owner), uint8_t(isProtected ? 1 : 0), std::move(payload)});
    leaf.live |= Bit(k);
    ++Count_;
    HighestID_ = std::max(HighestID_, id);
    LowestID_ = LowestID_ == -1 ? id : std::min(LowestID_, id);
    if (id == FirstFree_) FindNextFree();
    return id;
  }

  void Release(int32_t id) {
    Section* section = Root_.child[Digit(id, 3)].get();
    Group* group = section->child[Digit(id, 2)].get();
    Leaf& leaf = *group->child[Digit(id, 1)];
    const int k = Digit(id, 0);
    // The leaf's last object fills the hole.
    const uint8_t hole = leaf.position[k], last = uint8_t(leaf.objects.size() - 1);
    leaf.live &= ~Bit(k);
    if (hole != last) {
      leaf.objects[hole] = std::move(leaf.objects[last]);
      ForEachBit<false>(leaf.live, [&](int j) {
        if (leaf.position[j] == last) leaf.position[j] = hole;
      });
    }
    leaf.objects.pop_back();
    --Count_;
    // Nodes go with their last ID.
    if (!leaf.live) {
      group->child[Digit(id, 1)].reset();
      group->live &= ~Bit(Digit(id, 1));
    }
    if (!group->live) {
      section->child[Digit(id, 2)].reset();
      section->live &= ~Bit(Digit(id, 2));
    }
    if (!section->live) {
      Root_.child[Digit(id, 3)].reset();
      Root_.live &= ~Bit(Digit(id, 3));
    }
    FirstFree_ = FirstFree_ == -1 ? id : std::min(FirstFree_, id);
    LowestID_ = EndID<false>(-1);
    HighestID_ = EndID<true>(-2);
  }

  // The lowest free ID from FirstFree on, growing the table by one slot when every ID up to
  // its end is in use; -1 when the table is full and at its largest.
  void FindNextFree() {
    int32_t id = FirstFree_;
    while (id <= kMaxLastIndex) {
      const Leaf* leaf = FindLeaf(id);
      if (!leaf) break;
      const uint64_t free = ~leaf->live & (~uint64_t(0) << Digit(id, 0));
      if (free) {
        id = (id & ~kFanMask) + std::countr_zero(free);
        break;
      }
      id = (id | kFanMask) + 1;
    }
    if (id <= LastIndex_) {
      FirstFree_ = id;
    } else if (LastIndex_ < kMaxLastIndex) {
      FirstFree_ = ++LastIndex_;
    } else {
      FirstFree_ = -1;
    }
  }

  void ResetSlots() {
    Root_ = Root{};
    Count_ = 0;
    LastIndex_ = kFirstID;
    FirstFree_ = kFirstID;
    LowestID_ = -1;
    HighestID_ = -2;
  }

  Root Root_;  // the IDs in use
  int32_t Count_ = 0;
  int32_t LastIndex_ = 0;
  int32_t FirstFree_ = 0;
  int32_t LowestID_ = -1;
  int32_t HighestID_ = -2;
  Lock ListLock_;
};

}  // namespace varnik
