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

// Code and code pointers, made writable and executable around the write (the shader plugin's
// patches).
inline void PatchCode(Address site, const void* bytes, size_t size) {
  PatchBytes(site, bytes, size, PAGE_EXECUTE_READWRITE);
}

// A five-byte call at `site` to `target`: the opcode byte, then the displacement, each with its
// own write.
inline void PatchCall(Address site, const void* target) {
  const uint8_t opcode = 0xE8;
  PatchCode(site, &opcode, 1);
  const uint32_t displacement = RelativeTo(site, 5, target);
  PatchCode(site + 1, &displacement, 4);
}

}  // namespace game
