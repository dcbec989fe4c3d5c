// The shader plugin's cost per frame: Lyrexv2 loaded in the simulated game with 8 effects of 2
// passes in its shader list, one frame rendered through the game's frame path on the software
// device with its call record and its rasteriser off, so that what is measured is the plugin's
// pass sequence and the device calls it makes. Reports the time per frame and the heap
// allocations per frame (all allocations of the process during the frame, device and
// simulated game included). The same frame with the plugin's member of the game's
// screen-effect list inactive gives what the game's frame costs without it.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <filesystem>
#include <fstream>

#include "sim/d3d9/d3d9_control.h"
#include "sim/game/game.h"
#include "sim/game/renderer.h"
#include "sim/game/screen_effects.h"
#include "sim_bench.h"

namespace {

namespace fs = std::filesystem;
constexpr int kEffects = 8;

// A game folder with the shader plugin and a shader list of 8 copies of a two-pass effect, the
// game started and a new game begun (which puts the plugin into the frame and loads the list).
void StartGameWithEffects() {
  const fs::path game = simbench::MakeGameFolder("lyrex_bench");
  const fs::path shaders = game / "Data" / "Shaders";
  fs::create_directories(shaders);
  fs::copy_file(fs::path(HOSTSIM_PLUGIN_DIR) / "Lyrexv2.dll", simbench::PluginsFolder(game) / "Lyrexv2.dll");
  fs::copy_file(LYREX_BENCH_EFFECT, shaders / "edges2.fx");
  std::ofstream list(shaders / "shaderlist.txt");
  for (int i = 0; i < kEffects; ++i) list << "edges2.fx\n";
  list.close();
  simbench::StartGame(game);
  fs::remove_all(game);
}

// The active flag of the plugin's object, the first member of the game's screen-effect list.
uint8_t& PluginActiveFlag() {
  const auto* list = sim::ImageAt<const uint8_t*>(sim::kScreenEffectListPtr);
  const auto* node = *reinterpret_cast<const uint8_t* const*>(list + 4);
  return (*reinterpret_cast<uint8_t* const*>(node + 8))[0x94];
}

void MeasureFrames(benchmark::State& state, bool pluginActive) {
  static const bool started = (StartGameWithEffects(), true);
  (void)started;
  simd3d::SetRecording(false);
  simd3d::SetRasterising(false);
  sim::SetRecordingCalls(false);
  PluginActiveFlag() = pluginActive ? 1 : 0;
  sim::RunFrames(1);  // the first frame makes the sprite object
  uint64_t frames = 0;
  const uint64_t before = simbench::HeapAllocations();
  for (auto _ : state) {
    sim::RunFrames(1);
    ++frames;
  }
  PluginActiveFlag() = 1;
  state.counters["allocs/frame"] = double(simbench::HeapAllocations() - before) / double(frames);
}

void BM_LyrexFrame(benchmark::State& state) {
  MeasureFrames(state, true);
  state.counters["per pass"] = benchmark::Counter(double(state.iterations()) * kEffects * 2,
                                                  benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_LyrexFrame)->Unit(benchmark::kMicrosecond);

void BM_GameFrameWithoutPlugin(benchmark::State& state) { MeasureFrames(state, false); }
BENCHMARK(BM_GameFrameWithoutPlugin)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
