// The HUD's cost per frame: the HUD variant loaded in the simulated game, 1,000 image and
// 1,000 text elements shown, one frame rendered through the game's frame path (both passes)
// on the software device with its rasteriser off, so that what is measured is the plugin's
// pass and the device calls it makes. Reports the time per element and the heap allocations
// per frame (all allocations of the process during the frame, device included).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "sim/d3d9/d3d9_control.h"
#include "sim/game/game.h"
#include "sim/game/renderer.h"
#include "sim/host/host.h"
#include "sim_bench.h"

namespace {

namespace fs = std::filesystem;
constexpr int kElementsOfEachKind = 1000;

double Run(const std::string& name, std::vector<sim::ScriptArg> args) {
  const sim::host::Command* command = sim::host::FindCommand(name);
  if (!command) {
    std::fprintf(stderr, "hud_bench: no command %s\n", name.c_str());
    std::exit(2);
  }
  ScriptLineBuffer line;
  line.args = std::move(args);
  double result = 0;
  std::string error;
  if (!sim::host::RunCommand(*command, line, sim::GetOrCreateForm(0x00000D00), nullptr, result, error)) {
    std::fprintf(stderr, "hud_bench: %s: %s\n", name.c_str(), error.c_str());
    std::exit(2);
  }
  return result;
}

// A game folder with the HUD variant and the companion, the game started, a new game begun and
// the elements made: images spread over the screen, texts in boxes of their own.
void StartGameWithHud() {
  const fs::path game = simbench::MakeGameFolder("hud_bench");
  const fs::path plugins = simbench::PluginsFolder(game);
  fs::create_directories(game / "Data" / "Textures");
  const fs::path built = HOSTSIM_PLUGIN_DIR;
  fs::copy_file(built / "OBSE_Orvo_Varnik.dll", plugins / "OBSE_Orvo_Varnik_HUD.dll");
  fs::copy_file(built / "OBSE_Orvo_Varnik.dlx", plugins / "OBSE_Orvo_Varnik.dlx");
  fs::copy_file(HUD_BENCH_PICTURE, game / "Data" / "Textures" / "box.png");
  simbench::StartGame(game);

  const int32_t picture = int32_t(Run("CreateString", {-1, std::string("textures\\box.png")}));
  const int32_t text = int32_t(Run("CreateString", {-1, std::string("Score: 1234")}));
  const int32_t font = int32_t(Run("CreateString", {-1, std::string("Arial")}));
  for (int i = 0; i < kElementsOfEachKind; ++i) {
    const double x = (i % 40) * 32.0, y = (i / 40) * 40.0;
    Run("NewHudS", {picture, 1, 1, x, y, int32_t(1 + i % 1000)});
    const int32_t id = int32_t(Run("NewHudT", {x, y + 20.0, 120.0, 20.0}));
    Run("SetHudT", {id, text, font, 1, 12});
  }
  fs::remove_all(game);
}

void BM_HudFrame(benchmark::State& state) {
  static const bool started = (StartGameWithHud(), true);
  (void)started;
  simd3d::SetRecording(false);
  simd3d::SetRasterising(false);
  sim::RunFrames(1);  // the first frame may size the device's batch
  uint64_t frames = 0;
  const uint64_t before = simbench::HeapAllocations();
  for (auto _ : state) {
    sim::RunFrames(1);
    ++frames;
  }
  state.counters["allocs/frame"] = double(simbench::HeapAllocations() - before) / double(frames);
  state.counters["per element"] = benchmark::Counter(double(frames) * 2 * kElementsOfEachKind,
                                                     benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_HudFrame)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
