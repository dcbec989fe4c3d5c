// The array store: sparse, growable arrays whose slots are empty or hold one integer, one
// float or one object reference, kept in the array ID list.
#pragma once
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "scripting/stores/id_list.h"

namespace varnik {

// The largest `Size` of an array; the highest usable index is one less.
constexpr int32_t kMaxArraySize = 0x7FFFFF;

enum class ElementKind : uint8_t { Integer = 0, Reference = 1, Float = 2 };

// One slot as the commands see it.
struct ArrayElement {
  bool filled = false;
  ElementKind kind = ElementKind::Integer;
  uint32_t value = 0;  // the integer, the form ID, or the bits of the float
};

// The array body. Slots live in segments of 4,096 so that no element needs a block of its
// own and growth never copies more than one segment. Segments are made, and their tables
// grown, only as far as the slots filled (at most twice the highest): an array costs memory
// for what it holds, not for its `Size` (full at its largest size it takes 5 bytes a slot,
// about 40 MB).
class TypeArray {
 public:
  int32_t Size() const { return Size_; }
  int32_t Count() const { return Count_; }

  ArrayElement Get(int32_t index) const;  // an empty element outside the array

  void SetSize(int32_t n);
  // Stores an element; an index at or past `Size` grows the array by whole blocks when the
  // block size is 1 or more.
  void SetItem(int32_t index, ElementKind kind, int32_t blockSize, uint32_t value) {
    if (index < 0 || (index >= Size_ && !GrowToHold(index, blockSize))) return;
    Segment& segment = SegmentToFill(index);
    const size_t k = size_t(index & kSegmentMask);
    if (segment.kinds[k] == 0) ++Count_;
    segment.kinds[k] = uint8_t(kind) + 1;
    segment.values[k] = value;
  }
  void ClearItem(int32_t index);
  // Closes the gap at an index whose element has been cleared.
  void RemoveAt(int32_t index);
  // Opens an empty slot at the index; false when the array is already at its largest.
  bool InsertAt(int32_t index);
  // Moves all elements to the front in their order and drops the empty slots.
  void Pack();

  // The first index from start to stop holding that kind and exactly those 32 bits, or -1.
  int32_t Find(ElementKind kind, uint32_t value, int32_t stop, int32_t start) const;
  // The first filled (wantUsed) or empty slot from start to stop, or -1.
  int32_t FirstFreeOrUsed(bool wantUsed, int32_t start, int32_t stop) const;

  // Calls fn(index, kind, value) for each filled slot, in index order.
  template <typename Fn>
  void ForEachFilled(Fn fn) const {
    for (size_t s = 0; s < Segments.size(); ++s) {
      // The tables' addresses are held apart: what fn stores could otherwise be taken to
      // change them, and they would be read again for every slot.
      const uint8_t* const kinds = Segments[s].kinds.data();
      const uint32_t* const values = Segments[s].values.data();
      const size_t slots = Segments[s].kinds.size();
      const int32_t base = int32_t(s << kSegmentBits);
      for (size_t k = 0; k < slots; ++k)
        if (const uint8_t kind = kinds[k]) fn(base + int32_t(k), ElementKind(kind - 1), values[k]);
    }
  }

  // Filling an empty array with many elements at once (a co-save load): the plan says, before
  // anything is allocated, the slots each segment needs for the indexes below a limit and the
  // bytes they take; MakeRoom makes each table once at its final size; Fill stores the
  // elements inside the plan without growing anything.
  struct FillPlan {
    std::vector<uint32_t> slots;  // per segment
    void Reach(size_t segment, uint32_t reach) {
      if (!reach) return;
      if (segment >= slots.size()) slots.resize(segment + 1);
      slots[segment] = std::max(slots[segment], reach);
    }
    size_t Bytes() const {
      size_t bytes = slots.size() * sizeof(Segment);
      for (const uint32_t n : slots) bytes += n * kBytesPerSlot;
      return bytes;
    }
  };
  template <typename Indexes>
  static FillPlan PlanFill(const Indexes& indexes, int32_t limit) {
    FillPlan plan;
    // The segment in hand is kept apart: indexes mostly come in runs within one segment.
    size_t segment = 0;
    uint32_t reach = 0;
    for (const auto index : indexes) {
      if (index < 0 || index >= limit) continue;
      const size_t s = size_t(index) >> kSegmentBits;
      if (s != segment) {
        plan.Reach(segment, reach);
        segment = s;
        reach = 0;
      }
      reach = std::max(reach, uint32_t(index & kSegmentMask) + 1);
    }
    plan.Reach(segment, reach);
    return plan;
  }
  void MakeRoom(const FillPlan& plan);
  // Stores what a range of items holds, each inside the plan: `element(item, index, kind,
  // value)` says where and what an item is, or false to leave it out. `Count` follows.
  template <typename Items, typename Element>
  void Fill(const Items& items, Element element) {
    // The segment in hand is held in locals: a table's address read from its vector would be
    // read again after every byte stored.
    size_t held = SIZE_MAX;
    uint8_t* kinds = nullptr;
    uint32_t* values = nullptr;
    for (const auto item : items) {
      int32_t index;
      ElementKind kind;
      uint32_t value;
      if (!element(item, index, kind, value)) continue;
      if (const size_t s = size_t(index) >> kSegmentBits; s != held) {
        held = s;
        kinds = Segments[s].kinds.data();
        values = Segments[s].values.data();
      }
      const size_t k = size_t(index & kSegmentMask);
      kinds[k] = uint8_t(kind) + 1;
      values[k] = value;
    }
    CountFilled();
  }

  friend bool operator==(const TypeArray& a, const TypeArray& b);

 private:
  static constexpr size_t kBytesPerSlot = sizeof(uint8_t) + sizeof(uint32_t);
  static constexpr int kSegmentBits = 12;
  static constexpr int32_t kSegmentSlots = 1 << kSegmentBits;
  static constexpr int32_t kSegmentMask = kSegmentSlots - 1;
  // kinds[i] is 0 for an empty slot, else the element's kind + 1; an empty slot's value is 0.
  // Slots past the tables' end are empty.
  struct Segment {
    std::vector<uint8_t> kinds;
    std::vector<uint32_t> values;
    void Reach(size_t slots);  // grows both tables to hold at least this many slots
    void Cut(size_t slots);    // drops the slots from here on
  };

  // The segment of a slot, made and grown to hold the slot.
  Segment& SegmentToFill(int32_t index) {
    const size_t s = size_t(index) >> kSegmentBits, k = size_t(index & kSegmentMask);
    if (s >= Segments.size()) Segments.resize(s + 1);
    if (k >= Segments[s].kinds.size()) Segments[s].Reach(k + 1);
    return Segments[s];
  }
  uint8_t KindAt(int32_t index) const {
    const size_t s = size_t(index) >> kSegmentBits, k = size_t(index & kSegmentMask);
    return s < Segments.size() && k < Segments[s].kinds.size() ? Segments[s].kinds[k] : 0;
  }
  uint32_t ValueAt(int32_t index) const {
    const size_t s = size_t(index) >> kSegmentBits, k = size_t(index & kSegmentMask);
    return s < Segments.size() && k < Segments[s].values.size() ? Segments[s].values[k] : 0;
  }
  // `Count` from the tables.
  void CountFilled();
  // Stores a slot's kind byte and value (kind 0 empties it); `Count` is the caller's.
  void StoreSlot(int32_t index, uint8_t kind, uint32_t value);
  // Copies slot `from` over slot `to` (both inside the array); `Count` is the caller's.
  void MoveSlot(int32_t from, int32_t to) { StoreSlot(to, KindAt(from), ValueAt(from)); }
  void Resize(int32_t n);
  // Grows the array by whole blocks up to an index past its end; false when it may not grow.
  bool GrowToHold(int32_t index, int32_t blockSize);

  int32_t Size_ = 0;
  int32_t Count_ = 0;
  std::vector<Segment> Segments;  // up to the highest segment ever filled (or less after a cut)
};

using TArrayIDList = TIDList<TypeArray, IdListRules{0, true}>;
extern TArrayIDList Arrays;

// A new empty array of the given size (a negative size makes an empty one); ID or -1.
int32_t CreateArray(int owner, int32_t size, bool isProtected, bool refuseZero);
// An array at a given ID (reading a co-save); the ID or -1.
int32_t CreateArrayAtID(int owner, int32_t id, int32_t size, bool isProtected);
// A new array with the source's elements below the new size (a negative size keeps the
// source's), its Protected flag and a new owner; ID or -1.
int32_t CopyArray(int owner, int32_t sourceID, int32_t newSize, bool refuseZero);
// 1 when both arrays hold the same elements at the same indexes and are of equal size.
int CompareArrays(int32_t firstID, int32_t secondID);

}  // namespace varnik
