// Game routines and variables bound by their fixed address in the game's image.
#pragma once
#include <cstdint>

using Address = uint32_t;

// A game routine at a fixed address, typed with its calling convention.
template <typename Fn>
inline Fn GameFn(Address address) {
  return reinterpret_cast<Fn>(static_cast<uintptr_t>(address));
}

// A game variable at a fixed address.
template <typename T>
inline T& GameVar(Address address) {
  return *reinterpret_cast<T*>(static_cast<uintptr_t>(address));
}
