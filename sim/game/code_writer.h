// Lays x86 code in the game's image: the simulated game's routines around the sites that
// plugins patch.
#pragma once
#include <cstdint>
#include <cstring>
#include <initializer_list>

#include "sim/game/game.h"

namespace sim {

// Writes code bytes and 32-bit values at `at` onwards; `at` ends after them.
struct CodeWriter {
  Address at;
  CodeWriter& Bytes(std::initializer_list<uint8_t> bytes) {
    for (uint8_t b : bytes) ImageAt<uint8_t>(at++) = b;
    return *this;
  }
  CodeWriter& Dword(uint32_t value) {
    std::memcpy(reinterpret_cast<void*>(uintptr_t(at)), &value, 4);
    at += 4;
    return *this;
  }
  CodeWriter& NopsTo(Address end) {
    while (at < end) ImageAt<uint8_t>(at++) = 0x90;
    return *this;
  }
  CodeWriter& CallTo(Address target) { return Bytes({0xE8}).Dword(target - (at + 4)); }
  // A call of a routine of the simulator.
  CodeWriter& CallTo(const void* routine) { return CallTo(Address(reinterpret_cast<uintptr_t>(routine))); }
};

}  // namespace sim
