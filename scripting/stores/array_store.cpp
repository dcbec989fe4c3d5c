#include "scripting/stores/array_store.h"

#include <algorithm>

namespace varnik {

TArrayIDList Arrays;

void TypeArray::Segment::Reach(size_t slots) {
  // Doubling (up to the segment's end) keeps filling slot after slot from growing the
  // tables at every slot.
  const size_t grown = std::max(slots, std::min<size_t>(2 * kinds.size(), kSegmentSlots));
  kinds.reserve(grown);
  values.reserve(grown);
  kinds.resize(grown);
  values.resize(grown);
}

void TypeArray::Segment::Cut(size_t slots) {
  if (slots >= kinds.size()) return;
  kinds.resize(slots);
  values.resize(slots);
}

void TypeArray::MakeRoom(const FillPlan& plan) {
  if (plan.slots.size() > Segments.size()) Segments.resize(plan.slots.size());
  for (size_t s = 0; s < plan.slots.size(); ++s)
    if (plan.slots[s] > Segments[s].kinds.size()) {
      Segments[s].kinds.resize(plan.slots[s]);
      Segments[s].values.resize(plan.slots[s]);
    }
}

void TypeArray::CountFilled() {
  Count_ = 0;
  for (const Segment& segment : Segments)
    Count_ += int32_t(segment.kinds.size() - size_t(std::count(segment.kinds.begin(), segment.kinds.end(), 0)));
}

ArrayElement TypeArray::Get(int32_t index) const {
  if (index < 0 || index >= Size_) return {};
  const uint8_t kind = KindAt(index);
  if (kind == 0) return {};
  return {true, ElementKind(kind - 1), ValueAt(index)};
}

void TypeArray::StoreSlot(int32_t index, uint8_t kind, uint32_t value) {
  if (kind == 0 && KindAt(index) == 0) return;  // empty already: nothing to make
  Segment& segment = SegmentToFill(index);
  const size_t k = size_t(index & kSegmentMask);
  segment.kinds[k] = kind;
  segment.values[k] = kind ? value : 0;
}

void TypeArray::Resize(int32_t n) {
  // Slots are made when filled: a new size only drops the slots past it.
  const size_t segments = (size_t(n) + kSegmentSlots - 1) >> kSegmentBits;
  if (segments < Segments.size()) Segments.resize(segments);
  if (Segments.size() == segments && (n & kSegmentMask)) Segments.back().Cut(size_t(n & kSegmentMask));
  Size_ = n;
}

void TypeArray::SetSize(int32_t n) {
  if (n == Size_ || n < 0 || n > kMaxArraySize) return;
  if (n < Size_) {
    // The filled slots that the cut drops, counted in the tables only.
    ForEachFilled([&](int32_t index, ElementKind, uint32_t) { Count_ -= index >= n; });
  }
  Resize(n);
}

bool TypeArray::GrowToHold(int32_t index, int32_t blockSize) {
  if (blockSize < 1 || index >= kMaxArraySize) return false;
  const int64_t missing = int64_t(index) + 1 - Size_;
  const int64_t blocks = (missing + blockSize - 1) / blockSize;
  Resize(int32_t(std::min<int64_t>(Size_ + blocks * blockSize, kMaxArraySize)));
  return true;
}

void TypeArray::ClearItem(int32_t index) {
  if (index < 0 || index >= Size_ || KindAt(index) == 0) return;
  StoreSlot(index, 0, 0);
  --Count_;
}

void TypeArray::RemoveAt(int32_t index) {
  if (index < 0 || index >= Size_) return;
  ClearItem(index);
  for (int32_t i = index; i < Size_ - 1; ++i) MoveSlot(i + 1, i);
  StoreSlot(Size_ - 1, 0, 0);
  SetSize(Size_ - 1);
}

bool TypeArray::InsertAt(int32_t index) {
  const int32_t oldSize = Size_;
  if (index < 0) return false;
  SetSize(Size_ + 1);
  if (Size_ == oldSize) return false;
  for (int32_t i = oldSize - 1; i >= index; --i) MoveSlot(i, i + 1);
  if (index < Size_) StoreSlot(index, 0, 0);
  return true;
}

void TypeArray::Pack() {
  int32_t packed = 0;
  for (int32_t i = 0; i < Size_; ++i) {
    if (KindAt(i) == 0) continue;
    if (i != packed) {
      MoveSlot(i, packed);
      StoreSlot(i, 0, 0);
    }
    ++packed;
  }
  Resize(packed);
}

int32_t TypeArray::Find(ElementKind kind, uint32_t value, int32_t stop, int32_t start) const {
  if (start < 0 || start >= Size_ || start > stop) return -1;
  const int32_t last = std::min(stop, Size_ - 1);
  const uint8_t wanted = uint8_t(kind) + 1;
  // Whole runs of slots are tested without branches (the compiler vectorises the loop);
  // only a run with a match is looked at slot by slot.
  constexpr int32_t kRun = 64;
  for (int32_t i = start; i <= last;) {
    if (size_t(i >> kSegmentBits) >= Segments.size()) break;  // no slot filled from here on
    const Segment& segment = Segments[size_t(i >> kSegmentBits)];
    const uint32_t* values = segment.values.data();
    const uint8_t* kinds = segment.kinds.data();
    const int32_t base = i & ~kSegmentMask;
    // Past its tables' end a segment holds nothing.
    const int32_t end = std::min(std::min(last - base, kSegmentMask) + 1, int32_t(segment.kinds.size()));
    int32_t k = i - base;
    for (; k + kRun <= end; k += kRun) {
      uint32_t hits = 0;
      for (int32_t j = 0; j < kRun; ++j)
        hits |= uint32_t(values[k + j] == value) & uint32_t(kinds[k + j] == wanted);
      if (hits) break;
    }
    for (; k < end; ++k)
      if (values[k] == value && kinds[k] == wanted) return base + k;
    i = base + kSegmentSlots;
  }
  return -1;
}

int32_t TypeArray::FirstFreeOrUsed(bool wantUsed, int32_t start, int32_t stop) const {
  if (start < 0 || start >= Size_ || start > stop) return -1;
  const int32_t last = std::min(stop, Size_ - 1);
  for (int32_t i = start; i <= last; ++i)
    if ((KindAt(i) != 0) == wantUsed) return i;
  return -1;
}

bool operator==(const TypeArray& a, const TypeArray& b) {
  if (a.Size_ != b.Size_ || a.Count_ != b.Count_) return false;
  // Empty slots hold the value 0, and slots past a table's end are empty: the common part of
  // two tables must be equal and the rest of the longer one empty.
  const auto same = [](const auto& x, const auto& y) {
    const auto& shorter = x.size() < y.size() ? x : y;
    const auto& longer = x.size() < y.size() ? y : x;
    return std::equal(shorter.begin(), shorter.end(), longer.begin()) &&
           std::all_of(longer.begin() + ptrdiff_t(shorter.size()), longer.end(), [](auto v) { return v == 0; });
  };
  static const TypeArray::Segment kEmpty;
  for (size_t s = 0; s < std::max(a.Segments.size(), b.Segments.size()); ++s) {
    const TypeArray::Segment& x = s < a.Segments.size() ? a.Segments[s] : kEmpty;
    const TypeArray::Segment& y = s < b.Segments.size() ? b.Segments[s] : kEmpty;
    if (!same(x.kinds, y.kinds) || !same(x.values, y.values)) return false;
  }
  return true;
}

int32_t CreateArray(int owner, int32_t size, bool isProtected, bool refuseZero) {
  TypeArray body;
  body.SetSize(size);
  return Arrays.Create(owner, std::move(body), isProtected, refuseZero);
}

int32_t CreateArrayAtID(int owner, int32_t id, int32_t size, bool isProtected) {
  TypeArray body;
  body.SetSize(size);
  return Arrays.CreateAtID(owner, id, std::move(body), isProtected);
}

int32_t CopyArray(int owner, int32_t sourceID, int32_t newSize, bool refuseZero) {
  if (Arrays.IsFreeID(sourceID)) return -1;
  const auto& source = Arrays.At(sourceID);
  // A size the array cannot take leaves the copy empty, as it would a new array.
  const int32_t size = newSize < 0 ? source.payload.Size() : newSize > kMaxArraySize ? 0 : newSize;
  TypeArray body = source.payload;
  body.SetSize(size);
  return Arrays.Create(owner, std::move(body), source.Protected != 0, refuseZero);
}

int CompareArrays(int32_t firstID, int32_t secondID) {
  return Arrays.At(firstID).payload == Arrays.At(secondID).payload ? 1 : 0;
}

}  // namespace varnik
