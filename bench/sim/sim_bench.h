// What the sim benchmarks share: every heap allocation of the process counted, and a game
// folder in which the simulated game starts with the plugins that a benchmark lays there.
#pragma once
#include <cstdint>
#include <filesystem>

namespace simbench {

// The heap allocations of the process so far (the program's operator new counts them).
uint64_t HeapAllocations();

// A new temporary game folder with Data/OBSE/Plugins and a documents folder (~docs).
std::filesystem::path MakeGameFolder(const char* name);
inline std::filesystem::path PluginsFolder(const std::filesystem::path& game) {
  return game / "Data" / "OBSE" / "Plugins";
}

// Starts the simulated game in that folder: the plugins there are loaded, the game makes its
// device (1280 x 1024) and a new game begins. The plugins' output goes nowhere.
void StartGame(const std::filesystem::path& game);

}  // namespace simbench
