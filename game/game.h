// The game 1.2.0416 as the plugins see it: every address a plugin uses lives in one of the
// headers of this folder (one per game subsystem), named once, with its routines typed and
// its records laid out with checked offsets. The simulated game keeps its own map.
#pragma once
#include <cstddef>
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

namespace game {

constexpr uint32_t kGameVersion = 0x010201A0;      // 1.2.0416
constexpr uint32_t kEditor10Version = 0x0100012F;  // the editor 1.0
constexpr uint32_t kEditor12Version = 0x01020000;  // the editor 1.2

struct SoundGlobals;

// The game's globals object, reached through the pointer at kGlobalsPtr.
constexpr Address kGlobalsPtr = 0x00B33398;  // -> GameGlobals*
struct GameGlobals {
  uint8_t stop;  // set while the game closes; worker threads poll it
  uint8_t pad[0x23];
  SoundGlobals* sound;
};
static_assert(offsetof(GameGlobals, sound) == 0x24);

inline GameGlobals* Globals() { return GameVar<GameGlobals*>(kGlobalsPtr); }

}  // namespace game
