// The array store: sparse, growable arrays whose slots are empty or hold one integer, one
// float or one object reference, kept in the array ID list.
#pragma once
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

// The array body. Slots live in segments of 65,536 so that no element needs a block of its
// own, growth never copies more than one segment, and an array at its largest size takes
// 5 bytes a slot (about 40 MB).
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
    uint8_t& stored = KindAt(index);
    if (stored == 0) ++Count_;
    stored = uint8_t(kind) + 1;
    ValueAt(index) = value;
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
      const Segment& segment = Segments[s];
      const int32_t base = int32_t(s << kSegmentBits);
      for (size_t k = 0; k < segment.kinds.size(); ++k)
        if (const uint8_t kind = segment.kinds[k]) fn(base + int32_t(k), ElementKind(kind - 1), segment.values[k]);
    }
  }

  friend bool operator==(const TypeArray& a, const TypeArray& b);

 private:
  static constexpr int kSegmentBits = 16;
  static constexpr int32_t kSegmentSlots = 1 << kSegmentBits;
  static constexpr int32_t kSegmentMask = kSegmentSlots - 1;
  // kinds[i] is 0 for an empty slot, else the element's kind + 1; an empty slot's value is 0.
  struct Segment {
    std::vector<uint8_t> kinds;
    std::vector<uint32_t> values;
    bool operator==(const Segment&) const = default;
  };

  uint8_t& KindAt(int32_t index) { return Segments[size_t(index >> kSegmentBits)].kinds[index & kSegmentMask]; }
  uint8_t KindAt(int32_t index) const { return Segments[size_t(index >> kSegmentBits)].kinds[index & kSegmentMask]; }
  uint32_t& ValueAt(int32_t index) { return Segments[size_t(index >> kSegmentBits)].values[index & kSegmentMask]; }
  uint32_t ValueAt(int32_t index) const {
    return Segments[size_t(index >> kSegmentBits)].values[index & kSegmentMask];
  }
  // Copies slot `from` over slot `to` (both inside the array); `Count` is the caller's.
  void MoveSlot(int32_t from, int32_t to);
  void Resize(int32_t n);
  // Grows the array by whole blocks up to an index past its end; false when it may not grow.
  bool GrowToHold(int32_t index, int32_t blockSize);

  int32_t Size_ = 0;
  int32_t Count_ = 0;
  std::vector<Segment> Segments;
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
