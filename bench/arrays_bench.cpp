// The array store's costs: one element stored or read, a search over a million slots
// against std::find over a plain vector of the same length, and a million array IDs
// created and released.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "scripting/stores/array_store.h"

namespace varnik {
namespace {

constexpr int32_t kSlots = 1000000;

TypeArray FilledArray() {
  TypeArray array;
  array.SetSize(kSlots);
  for (int32_t i = 0; i < kSlots; ++i) array.SetItem(i, ElementKind::Integer, 0, uint32_t(i));
  return array;
}

void BM_SetItem(benchmark::State& state) {
  TypeArray array;
  array.SetSize(kSlots);
  int32_t index = 0;
  for (auto _ : state) {
    array.SetItem(index, ElementKind::Integer, 0, uint32_t(index));
    if (++index == kSlots) index = 0;
  }
  benchmark::DoNotOptimize(array.Count());
}
BENCHMARK(BM_SetItem);

void BM_GetItem(benchmark::State& state) {
  const TypeArray array = FilledArray();
  int32_t index = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(array.Get(index));
    if (++index == kSlots) index = 0;
  }
}
BENCHMARK(BM_GetItem);

// A value that is not there: every slot is looked at.
void BM_FindInArray(benchmark::State& state) {
  const TypeArray array = FilledArray();
  for (auto _ : state) benchmark::DoNotOptimize(array.Find(ElementKind::Integer, uint32_t(-5), kSlots - 1, 0));
  state.SetItemsProcessed(state.iterations() * kSlots);
}
BENCHMARK(BM_FindInArray);

// The value 0 in an array of empty slots, which hold 0 as well.
void BM_FindZeroInEmptyArray(benchmark::State& state) {
  TypeArray array;
  array.SetSize(kSlots);
  for (auto _ : state) benchmark::DoNotOptimize(array.Find(ElementKind::Integer, 0, kSlots - 1, 0));
  state.SetItemsProcessed(state.iterations() * kSlots);
}
BENCHMARK(BM_FindZeroInEmptyArray);

void BM_StdFindVectorU64(benchmark::State& state) {
  std::vector<uint64_t> values(kSlots);
  for (int32_t i = 0; i < kSlots; ++i) values[size_t(i)] = uint64_t(i);
  for (auto _ : state) {
    benchmark::DoNotOptimize(values.data());
    benchmark::DoNotOptimize(std::find(values.begin(), values.end(), uint64_t(-5)));
  }
  state.SetItemsProcessed(state.iterations() * kSlots);
}
BENCHMARK(BM_StdFindVectorU64);

void BM_CreateThenReleaseIDs(benchmark::State& state) {
  ModTable.Build({"Oblivion.esm"});
  for (auto _ : state) {
    for (int32_t i = 0; i < kSlots; ++i) CreateArray(0, 0, false, false);
    for (int32_t id = 0; id < kSlots; ++id) Arrays.ReleaseID(id);
  }
  state.SetItemsProcessed(state.iterations() * kSlots);
  Arrays.ResetList();
}
BENCHMARK(BM_CreateThenReleaseIDs)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace varnik
