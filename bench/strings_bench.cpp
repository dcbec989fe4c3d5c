// The string commands' costs: StringCat of 20 sources of 4 KB against memcpy of the same
// bytes, and StringPos and StringRep (ReplaceAll) over texts of 1 MB and 4 MB, which should
// take four times as long on the larger text, also on a hostile text and needle.
#include <benchmark/benchmark.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "scripting/strings/string_ops.h"
#include "scripting/strings/string_store.h"

namespace varnik {
namespace {

constexpr int kSources = 20;
constexpr size_t kSourceSize = 4096;
constexpr int32_t kTarget = -2001;
constexpr uint32_t kScriptOfA = 0x00000D00;

// Lower-case letters in a fixed pseudo-random order, with "ab" at every 16th place.
std::string Text(size_t size) {
  std::string text(size, 'c');
  uint32_t seed = 12345;
  for (size_t i = 0; i < size; ++i) {
    seed = seed * 1103515245 + 12345;
    text[i] = char('c' + (seed >> 16) % 24);
  }
  for (size_t i = 0; i + 1 < size; i += 16) text.replace(i, 2, "ab");
  return text;
}

void UpperAscii(char* text, size_t length) {
  for (size_t i = 0; i < length; ++i)
    if (text[i] >= 'a' && text[i] <= 'z') text[i] = char(text[i] - 'a' + 'A');
}

void BM_StringCat20x4K(benchmark::State& state) {
  ModTable.Build({"A.esm"});
  Strings.ResetList();
  std::array<int32_t, kSources> sources;
  for (int i = 0; i < kSources; ++i) sources[size_t(i)] = AddString(0, Text(kSourceSize), false, false);
  for (auto _ : state) {
    Strings.TempString(kTarget).clear();
    AppendTexts(kScriptOfA, kTarget, sources, 0);
    benchmark::DoNotOptimize(Strings.TempString(kTarget).data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * kSources * kSourceSize);
  Strings.ResetList();
}
BENCHMARK(BM_StringCat20x4K);

// The same bytes copied with memcpy into a buffer that is already large enough.
void BM_Memcpy20x4K(benchmark::State& state) {
  std::vector<std::string> sources(kSources, Text(kSourceSize));
  std::vector<char> target(kSources * kSourceSize);
  for (auto _ : state) {
    char* out = target.data();
    for (const std::string& source : sources) {
      std::memcpy(out, source.data(), source.size());
      out += source.size();
    }
    benchmark::DoNotOptimize(target.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * kSources * kSourceSize);
}
BENCHMARK(BM_Memcpy20x4K);

// A substring found only at the very end.
void BM_StringPos(benchmark::State& state, bool ignoreCase) {
  std::string text = Text(size_t(state.range(0)));
  text.replace(text.size() - 6, 6, "needle");
  const std::string_view sub = ignoreCase ? "NEEDLE" : "needle";
  for (auto _ : state) benchmark::DoNotOptimize(FindPosition(sub, text, 1, -1, ignoreCase, false));
  state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
  state.SetComplexityN(state.range(0));
}
BENCHMARK_CAPTURE(BM_StringPos, exact, false)->Arg(1 << 20)->Arg(4 << 20)->Complexity(benchmark::oN);
BENCHMARK_CAPTURE(BM_StringPos, ignoreCase, true)->Arg(1 << 20)->Arg(4 << 20)->Complexity(benchmark::oN);

// The hostile case: a text of "a" searched for 64 KB of "a" ending in "b", which a naive
// search compares almost in full at every position. Forward and FindLast.
void BM_StringPosHostile(benchmark::State& state, bool findLast) {
  const std::string text(size_t(state.range(0)), 'a');
  const std::string sub = std::string(64 << 10, 'a').replace((64 << 10) - 1, 1, "b");
  for (auto _ : state) benchmark::DoNotOptimize(FindPosition(sub, text, 1, -1, false, findLast));
  state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
  state.SetComplexityN(state.range(0));
}
BENCHMARK_CAPTURE(BM_StringPosHostile, first, false)->Arg(1 << 20)->Arg(4 << 20)->Complexity(benchmark::oN);
BENCHMARK_CAPTURE(BM_StringPosHostile, last, true)->Arg(1 << 20)->Arg(4 << 20)->Complexity(benchmark::oN);

// Every "ab" (one in 16 bytes) replaced by "xyz"; the target is refilled outside the timing.
void BM_StringRepAll(benchmark::State& state, bool ignoreCase) {
  const std::string text = Text(size_t(state.range(0)));
  std::string target;
  for (auto _ : state) {
    state.PauseTiming();
    target = text;
    state.ResumeTiming();
    ReplaceSubstring(target, "ab", "xyz", 1, -1, true, ignoreCase ? UpperAscii : nullptr);
    benchmark::DoNotOptimize(target.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
  state.SetComplexityN(state.range(0));
}
BENCHMARK_CAPTURE(BM_StringRepAll, exact, false)->Arg(1 << 20)->Arg(4 << 20)->Complexity(benchmark::oN);
BENCHMARK_CAPTURE(BM_StringRepAll, ignoreCase, true)->Arg(1 << 20)->Arg(4 << 20)->Complexity(benchmark::oN);

}  // namespace
}  // namespace varnik
