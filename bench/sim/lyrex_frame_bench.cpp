// The shader plugin's cost per frame: Lyrexv2 loaded in the simulated game with 8 effects of 2
// passes in its shader list, one frame rendered through the game's frame path on the software
// device with its call record and its rasteriser off, so that what is measured is the plugin's
// pass sequence and the device calls it makes. Reports the time per frame and the heap
// allocations per frame (all allocations of the process during the frame, device and
// simulated game included).
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <new>
#include <string>

#include "sim/d3d9/d3d9_control.h"
#include "sim/game/game.h"
#include "sim/game/renderer.h"
#include "sim/host/host.h"
#include "sim/win32/sandbox.h"

namespace {
std::atomic<uint64_t> allocations{0};
}

// Every allocation of the process is counted; the replaced operators pair malloc with free,
// which the compiler cannot see through.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(size_t size) {
  allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
void* operator new[](size_t size) { return operator new(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { operator delete(p); }
void operator delete[](void* p, size_t) noexcept { operator delete(p); }

namespace {

namespace fs = std::filesystem;
constexpr int kEffects = 8;

// A game folder with the shader plugin and a shader list of 8 copies of a two-pass effect, the
// game started and a new game begun (which puts the plugin into the frame and loads the list).
void StartGameWithEffects() {
  char pattern[] = "/tmp/lyrex_bench.XXXXXX";
  const fs::path game = mkdtemp(pattern);
  const fs::path plugins = game / "Data" / "OBSE" / "Plugins";
  const fs::path shaders = game / "Data" / "Shaders";
  fs::create_directories(plugins);
  fs::create_directories(shaders);
  fs::create_directories(game / "~docs");
  fs::copy_file(fs::path(HOSTSIM_PLUGIN_DIR) / "Lyrexv2.dll", plugins / "Lyrexv2.dll");
  fs::copy_file(LYREX_BENCH_EFFECT, shaders / "edges2.fx");
  std::ofstream list(shaders / "shaderlist.txt");
  for (int i = 0; i < kEffects; ++i) list << "edges2.fx\n";
  list.close();
  simwin::SetSandbox(game.string(), (game / "~docs").string());
  simwin::SetOutputSink([](const std::string&) {});
  sim::StartGame();
  sim::host::Configure({});
  sim::host::LoadPlugins();
  sim::CreateGameDevice(1280, 1024);
  sim::host::NewGame();
  fs::remove_all(game);
}

void BM_LyrexFrame(benchmark::State& state) {
  static const bool started = (StartGameWithEffects(), true);
  (void)started;
  simd3d::SetRecording(false);
  simd3d::SetRasterising(false);
  sim::SetRecordingCalls(false);
  sim::RunFrames(1);  // the first frame makes the sprite object
  uint64_t frames = 0;
  const uint64_t before = allocations.load();
  for (auto _ : state) {
    sim::RunFrames(1);
    ++frames;
  }
  state.counters["allocs/frame"] = double(allocations.load() - before) / double(frames);
  state.counters["per pass"] = benchmark::Counter(double(frames) * kEffects * 2,
                                                  benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_LyrexFrame)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
