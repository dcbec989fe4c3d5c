#include "scripting/stores/array_store.h"

#include <algorithm>

namespace varnik {

TArrayIDList Arrays;

namespace {

// Grows a segment's table without reserving past the segment's end.
template <typename T>
void ResizeSegmentTable(std::vector<T>& table, size_t n, size_t segmentSlots) {
  if (n > table.capacity()) table.reserve(std::min(std::max(n, 2 * table.capacity()), segmentSlots));
  table.resize(n);
}

}  // namespace

ArrayElement TypeArray::Get(int32_t index) const {
  if (index < 0 || index >= Size_ || KindAt(index) == 0) return {};
  return {true, ElementKind(KindAt(index) - 1), ValueAt(index)};
}

void TypeArray::Resize(int32_t n) {
  const size_t segments = (size_t(n) + kSegmentSlots - 1) >> kSegmentBits;
  Segments.resize(segments);
  // Segments below the shorter of the two sizes are full either way.
  for (size_t s = size_t(std::min(n, Size_)) >> kSegmentBits; s < segments; ++s) {
    const size_t slots = std::min<size_t>(kSegmentSlots, size_t(n) - (s << kSegmentBits));
    ResizeSegmentTable(Segments[s].kinds, slots, kSegmentSlots);
    ResizeSegmentTable(Segments[s].values, slots, kSegmentSlots);
  }
  Size_ = n;
}

void TypeArray::SetSize(int32_t n) {
  if (n == Size_ || n < 0 || n > kMaxArraySize) return;
  for (int32_t i = n; i < Size_; ++i) Count_ -= KindAt(i) != 0;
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
  KindAt(index) = 0;
  ValueAt(index) = 0;
  --Count_;
}

void TypeArray::MoveSlot(int32_t from, int32_t to) {
  KindAt(to) = KindAt(from);
  ValueAt(to) = ValueAt(from);
}

void TypeArray::RemoveAt(int32_t index) {
  if (index < 0 || index >= Size_) return;
  ClearItem(index);
  for (int32_t i = index; i < Size_ - 1; ++i) MoveSlot(i + 1, i);
  KindAt(Size_ - 1) = 0;
  ValueAt(Size_ - 1) = 0;
  SetSize(Size_ - 1);
}

bool TypeArray::InsertAt(int32_t index) {
  const int32_t oldSize = Size_;
  if (index < 0) return false;
  SetSize(Size_ + 1);
  if (Size_ == oldSize) return false;
  for (int32_t i = oldSize - 1; i >= index; --i) MoveSlot(i, i + 1);
  if (index < Size_) {
    KindAt(index) = 0;
    ValueAt(index) = 0;
  }
  return true;
}

void TypeArray::Pack() {
  int32_t packed = 0;
  for (int32_t i = 0; i < Size_; ++i) {
    if (KindAt(i) == 0) continue;
    if (i != packed) {
      MoveSlot(i, packed);
      KindAt(i) = 0;
      ValueAt(i) = 0;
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
    const Segment& segment = Segments[size_t(i >> kSegmentBits)];
    const uint32_t* values = segment.values.data();
    const uint8_t* kinds = segment.kinds.data();
    const int32_t base = i & ~kSegmentMask;
    const int32_t end = std::min(last - base, kSegmentMask) + 1;
    int32_t k = i - base;
    for (; k + kRun <= end; k += kRun) {
      uint32_t hits = 0;
      for (int32_t j = 0; j < kRun; ++j)
        hits |= uint32_t(values[k + j] == value) & uint32_t(kinds[k + j] == wanted);
      if (hits) break;
    }
    for (; k < end; ++k)
      if (values[k] == value && kinds[k] == wanted) return base + k;
    i = base + end;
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
  // Empty slots hold the value 0, so equal tables mean equal arrays.
  return a.Size_ == b.Size_ && a.Count_ == b.Count_ && a.Segments == b.Segments;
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
