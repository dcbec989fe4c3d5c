// The one way the plugins write into the game's code: the bytes are made writable with
// VirtualProtect, written, and the previous protection is restored. When the code cannot be
// made writable nothing is written and nothing is reported.
#pragma once
#include <windows.h>

#include <cstring>

#include "game/game.h"

namespace game {

inline void PatchBytes(Address site, const void* bytes, size_t size, DWORD protection) {
  void* code = reinterpret_cast<void*>(uintptr_t(site));
  DWORD previous = 0;
  if (!VirtualProtect(code, size, protection, &previous)) return;
  std::memcpy(code, bytes, size);
  VirtualProtect(code, size, previous, &previous);
}

// Four bytes at a time, made read-write around the write (the scripting plugin's patches).
inline void PatchDword(Address site, uint32_t value) { PatchBytes(site, &value, sizeof value, PAGE_READWRITE); }

// A relative displacement as a jump or call at `site` needs it to reach `target`.
inline uint32_t RelativeTo(Address site, size_t instructionSize, const void* target) {
  return uint32_t(reinterpret_cast<uintptr_t>(target) - (site + instructionSize));
}

}  // namespace game
