/*
 * Counts each heap allocation of the process by replacing the global new and delete, and starts
 * the simulated game for a benchmark. MakeGameFolder makes a unique temporary game folder;
 * StartGame then confines the game to it, loads the plugins laid there, makes the device and
 * begins a new game. A benchmark reads HeapAllocations before and after its frames.
 */
#include "sim_bench.h"

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>

#include "sim/game/game.h"
#include "sim/game/renderer.h"
#include "sim/host/host.h"
#include "sim/win32/sandbox.h"

namespace {
// Relaxed ordering is enough, since threads only add to the count.
std::atomic<uint64_t> allocations{0};
}

// Every allocation of the process is counted; the replaced operators pair malloc with free,
// which the compiler cannot see through.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(size_t size) {
  allocations.fetch_add(1, std::memory_order_relaxed);
  // A zero-byte request still gets a distinct pointer by asking malloc for 1 byte.
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
// Forwards to the counting operator new, so each new[] counts once.
void* operator new[](size_t size) { return operator new(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { operator delete(p); }
void operator delete[](void* p, size_t) noexcept { operator delete(p); }

namespace simbench {

namespace fs = std::filesystem;

uint64_t HeapAllocations() { return allocations.load(); }

fs::path MakeGameFolder(const char* name) {
  // mkdtemp replaces the six X's in place, so the pattern must be a writable string.
  std::string pattern = std::string("/tmp/") + name + ".XXXXXX";
  const fs::path game = mkdtemp(pattern.data());
  fs::create_directories(PluginsFolder(game));
  fs::create_directories(game / "~docs");
  return game;
}

void StartGame(const fs::path& game) {
  // Set before the game starts, so the plugins loaded below see this folder and their output is
  // dropped.
  simwin::SetSandbox(game.string(), (game / "~docs").string());
  simwin::SetOutputSink([](const std::string&) {});
  sim::StartGame();
  sim::host::Configure({});
  sim::host::LoadPlugins();
  sim::CreateGameDevice(1280, 1024);
  sim::host::NewGame();
}

}  // namespace simbench
