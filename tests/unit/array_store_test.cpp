/*
 * Checks TypeArray, a sparse array whose size is kept apart from its filled slots, each holding a
 * kind and 32 raw bits. Make and Dump convert between arrays and a compact Slots table, and Dump
 * also checks Count against the filled slots it sees. A table of single operations covers growth
 * by block size, shrinking, clearing, packing and moving slots. Further tests cover shifts across
 * the 65536 boundary, Find's exact-bit matching and range limits, and equality. They also cover
 * the size limit and heap use measured through glibc's mallinfo2.
 */
#include "scripting/stores/array_store.h"

#include <gtest/gtest.h>
#include <malloc.h>

#include <bit>
#include <functional>
#include <optional>
#include <vector>

namespace varnik {
namespace {

// Integer elements by index; nullopt is an empty slot.
using Slots = std::vector<std::optional<int32_t>>;
// Short name for an empty slot in the case tables.
constexpr std::nullopt_t _ = std::nullopt;

// The size is set first, so every SetItem index is in range and its block size of 0 never has to
// grow the array.
TypeArray Make(const Slots& slots) {
  TypeArray array;
  array.SetSize(int32_t(slots.size()));
  for (size_t i = 0; i < slots.size(); ++i)
    if (slots[i]) array.SetItem(int32_t(i), ElementKind::Integer, 0, uint32_t(*slots[i]));
  return array;
}

// Every test that goes through Dump also checks that Count agrees with the number of filled slots.
Slots Dump(const TypeArray& array) {
  Slots slots;
  int32_t count = 0;
  for (int32_t i = 0; i < array.Size(); ++i) {
    const ArrayElement element = array.Get(i);
    slots.push_back(element.filled ? std::optional(int32_t(element.value)) : std::nullopt);
    count += element.filled;
  }
  EXPECT_EQ(array.Count(), count);
  return slots;
}

TEST(ArrayStore, Operations) {
  const struct {
    const char* what;
    Slots before;
    std::function<void(TypeArray&)> operation;
    Slots after;
  } cases[] = {
      {"no growth without a block size", {}, [](TypeArray& a) { a.SetItem(0, ElementKind::Integer, 0, 7); }, {}},
      {"growth by one block", {}, [](TypeArray& a) { a.SetItem(0, ElementKind::Integer, 10, 7); },
       {7, _, _, _, _, _, _, _, _, _}},
      {"growth by whole blocks", {_, _, _, _, _}, [](TypeArray& a) { a.SetItem(12, ElementKind::Integer, 4, 7); },
       {_, _, _, _, _, _, _, _, _, _, _, _, 7}},
      {"negative index", {1}, [](TypeArray& a) { a.SetItem(-1, ElementKind::Integer, 4, 7); }, {1}},
      {"shrink frees the cut elements", {1, _, _, _, 4, _, _, 7}, [](TypeArray& a) { a.SetSize(3); }, {1, _, _}},
      {"negative size", {1}, [](TypeArray& a) { a.SetSize(-1); }, {1}},
      {"size zero", {1, 2}, [](TypeArray& a) { a.SetSize(0); }, {}},
      {"clear", {1, 2}, [](TypeArray& a) { a.ClearItem(0); }, {_, 2}},
      {"pack", {_, 1, _, 2}, [](TypeArray& a) { a.Pack(); }, {1, 2}},
      {"remove", {1, 2, 3}, [](TypeArray& a) { a.RemoveAt(1); }, {1, 3}},
      {"remove the last one", {1}, [](TypeArray& a) { a.RemoveAt(0); }, {}},
      {"insert at the front", {1, 2}, [](TypeArray& a) { EXPECT_TRUE(a.InsertAt(0)); }, {_, 1, 2}},
      {"insert past the end", {1, 2}, [](TypeArray& a) { EXPECT_TRUE(a.InsertAt(4)); }, {1, 2, _}},
  };
  // Each case starts from a fresh array built from its before table.
  for (const auto& c : cases) {
    TypeArray array = Make(c.before);
    c.operation(array);
    EXPECT_EQ(Dump(array), c.after) << c.what;
  }
}

// 70000 slots span the 65536 boundary, so inserting at 0 moves index 65535 to 65536 and 65536 to
// 65537 across segments. Two removals then bring both back one below where they started. Find
// takes the stop before the start.
TEST(ArrayStore, ShiftsCrossSegments) {
  TypeArray array;
  array.SetSize(70000);
  array.SetItem(65535, ElementKind::Integer, 0, 1);
  array.SetItem(65536, ElementKind::Float, 0, 2);
  ASSERT_TRUE(array.InsertAt(0));
  EXPECT_EQ(array.Find(ElementKind::Integer, 1, 69999, 0), 65536);
  EXPECT_EQ(array.Find(ElementKind::Float, 2, 70000, 65537), 65537);
  array.RemoveAt(0);
  array.RemoveAt(0);
  EXPECT_EQ(array.Size(), 69999);
  // After one insert and two removals the size is 69999, and the integer now sits at 65534, the
  // first filled slot.
  EXPECT_EQ(array.FirstFreeOrUsed(true, 0, 69998), 65534);
  array.Pack();
  EXPECT_EQ(Dump(array), (Slots{1, 2}));
  // Packing keeps each element's kind along with its bits.
  EXPECT_EQ(array.Get(1).kind, ElementKind::Float);
}

// Find matches the kind and the exact 32 bits. The bits of 1.5f stored as an integer are found by
// an integer search, and -0.0f is not found when searching for +0.0f.
TEST(ArrayStore, FindMatchesKindAndExactBits) {
  TypeArray array;
  const uint32_t oneAndHalf = std::bit_cast<uint32_t>(1.5f);
  array.SetItem(0, ElementKind::Integer, 1, oneAndHalf);
  array.SetItem(1, ElementKind::Float, 1, std::bit_cast<uint32_t>(-0.0f));
  array.SetItem(2, ElementKind::Float, 1, oneAndHalf);
  EXPECT_EQ(array.Find(ElementKind::Float, oneAndHalf, 2, 0), 2);
  EXPECT_EQ(array.Find(ElementKind::Float, std::bit_cast<uint32_t>(0.0f), 2, 0), -1);
  EXPECT_EQ(array.Find(ElementKind::Integer, oneAndHalf, 2, 0), 0);
  const struct {
    int32_t start, stop;
  } empty[] = {{-1, 2}, {3, 5}, {2, 1}};
  // A negative start, a start past the size and a start after the stop each give -1.
  for (const auto& c : empty) EXPECT_EQ(array.Find(ElementKind::Float, oneAndHalf, c.stop, c.start), -1);
  EXPECT_EQ(array.Find(ElementKind::Float, oneAndHalf, 100, 1), 2);  // the stop is cut at the end

  // Past the first runs of slots, between start and stop only.
  array.SetItem(130, ElementKind::Float, 100, oneAndHalf);
  EXPECT_EQ(array.Find(ElementKind::Float, oneAndHalf, 1000, 3), 130);
  EXPECT_EQ(array.Find(ElementKind::Float, oneAndHalf, 129, 3), -1);
  EXPECT_EQ(array.Find(ElementKind::Float, oneAndHalf, 1000, 131), -1);
  EXPECT_EQ(array.Find(ElementKind::Integer, 0, 1000, 131), -1);  // empty slots hold no integer 0
}

// Equality compares size, fill pattern and kind as well as bits, and a cleared slot equals one
// never filled.
TEST(ArrayStore, Compare) {
  TypeArray floatOne;
  floatOne.SetItem(0, ElementKind::Float, 1, std::bit_cast<uint32_t>(1.0f));
  EXPECT_TRUE(Make({1, _}) == Make({1, _}));
  EXPECT_TRUE(Make({}) == Make({}));
  EXPECT_FALSE(Make({1}) == floatOne);
  EXPECT_FALSE(Make({1, _}) == Make({_, 1}));
  EXPECT_FALSE(Make({1, _}) == Make({1, _, _}));
  TypeArray cleared = Make({1, 2});
  cleared.ClearItem(1);
  EXPECT_TRUE(cleared == Make({1, _}));
}

TEST(ArrayStore, LargestSize) {
  const size_t heapBefore = mallinfo2().uordblks + mallinfo2().hblkhd;
  {
    TypeArray array;
    // kMaxArraySize itself is out of range and leaves the array empty. Growth toward the last
    // index stops at kMaxArraySize even with a huge block, and a full array refuses InsertAt.
    array.SetItem(kMaxArraySize, ElementKind::Integer, 1, 1);
    EXPECT_EQ(array.Size(), 0);
    array.SetItem(kMaxArraySize - 1, ElementKind::Integer, 1000000, 1);
    EXPECT_EQ(array.Size(), kMaxArraySize);
    EXPECT_FALSE(array.InsertAt(0));
    // One element every 4096 slots across the largest size must stay under 48 MiB.
    for (int32_t i = 0; i < kMaxArraySize; i += 4096) array.SetItem(i, ElementKind::Integer, 0, uint32_t(i));
    const size_t used = mallinfo2().uordblks + mallinfo2().hblkhd - heapBefore;
    EXPECT_LT(used, 48u << 20);
    array.SetSize(kMaxArraySize + 1);
    EXPECT_EQ(array.Size(), kMaxArraySize);
  }
}

// glibc's bytes in use from ordinary blocks plus mmapped blocks.
size_t HeapInUse() { return mallinfo2().uordblks + mallinfo2().hblkhd; }

// An array costs memory for the slots it holds, not for its size; PlanFill, which a
// co-save load charges before filling, counts the tables (their capacity may reach twice).
TEST(ArrayStore, MemoryFollowsTheFilledSlots) {
  const struct {
    const char* what;
    std::vector<int32_t> indexes;
    size_t atMost;
  } cases[] = {
      {"empty at the largest size", {}, 64},
      {"one element at the end", {kMaxArraySize - 1}, 128u << 10},  // the segment index, one segment
      {"one element per segment, at its start", {0, 4096, 8192, 1 << 22}, 64u << 10},
      {"a dense run", [] { std::vector<int32_t> v(10000); for (int32_t i = 0; i < 10000; ++i) v[size_t(i)] = i; return v; }(),
       10000 * 5 + (16u << 10)},
  };
  for (const auto& c : cases) {
    const size_t before = HeapInUse();
    TypeArray array;
    array.SetSize(kMaxArraySize);
    for (const int32_t index : c.indexes) array.SetItem(index, ElementKind::Integer, 0, 1);
    const size_t used = HeapInUse() - before;
    EXPECT_LE(used, c.atMost) << c.what;
    // Actual use must also stay within twice PlanFill's estimate plus 256 bytes, so a charge based
    // on PlanFill covers what filling really costs.
    EXPECT_LE(used, 2 * TypeArray::PlanFill(c.indexes, kMaxArraySize).Bytes() + 256) << c.what;
    EXPECT_EQ(array.Count(), int32_t(c.indexes.size())) << c.what;
  }
}

// Operations over slots never filled make nothing, and give the same answers as over
// slots filled and cleared.
TEST(ArrayStore, SlotsNeverFilledActAsEmpty) {
  TypeArray never, cleared;
  never.SetSize(100000);
  cleared.SetSize(100000);
  // Filling and then clearing every 7th slot gives cleared tables that never lacks, yet the two
  // must behave the same.
  for (int32_t i = 0; i < 100000; i += 7) cleared.SetItem(i, ElementKind::Integer, 0, 5);
  for (int32_t i = 0; i < 100000; i += 7) cleared.ClearItem(i);
  never.SetItem(50000, ElementKind::Float, 0, 9);
  cleared.SetItem(50000, ElementKind::Float, 0, 9);
  EXPECT_TRUE(never == cleared);
  EXPECT_EQ(never.FirstFreeOrUsed(true, 0, 99999), 50000);
  EXPECT_EQ(never.Find(ElementKind::Float, 9, 99999, 0), 50000);
  EXPECT_EQ(never.Find(ElementKind::Integer, 0, 99999, 0), -1);
  const size_t before = HeapInUse();
  // Insert and remove over an array with a single element must not create tables for the empty
  // slots they move.
  ASSERT_TRUE(never.InsertAt(0));
  never.RemoveAt(0);
  EXPECT_LT(HeapInUse() - before, 16384u) << "moving empty slots made tables";  // one element's segment may grow
  never.Pack();
  EXPECT_EQ(Dump(never), Slots{std::optional(9)});
  // Shrinking to 0 drops the element filled after the shrink to 10.
  never.SetSize(10);
  never.SetItem(0, ElementKind::Integer, 0, 1);
  never.SetSize(0);
  EXPECT_EQ(never.Count(), 0);
}

}  // namespace
}  // namespace varnik
