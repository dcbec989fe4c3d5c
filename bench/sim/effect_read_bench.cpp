// The cost of reading an effect file as the device does on every load: the preprocessor (with
// the headers it includes) and the reader, over the fixture effects.
#include <benchmark/benchmark.h>

#include <fstream>
#include <iterator>
#include <string>
#include <variant>

#include "sim/d3d9/effect_source.h"

namespace {

std::optional<std::string> ReadFixture(const std::string& file) {
  std::string path = std::string(EFFECT_FIXTURES_DIR "/") + file;
  for (char& c : path)
    if (c == '\\') c = '/';
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void ReadEffect(benchmark::State& state, const char* file) {
  const std::string source = *ReadFixture(file);
  for (auto _ : state) {
    auto read = simd3d::fx::ReadEffectSource(source, file, ReadFixture);
    if (!std::holds_alternative<simd3d::fx::EffectSource>(read)) state.SkipWithError("the effect does not read");
    benchmark::DoNotOptimize(read);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(source.size()));
}

BENCHMARK_CAPTURE(ReadEffect, post_library, "post_library.fx")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(ReadEffect, phong_sas_with_two_headers, "phong_sas.fx")->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
