// The simulated game's sound side: its globals objects, stored volumes, music routines and
// the music code that the sound plugin patches.
#pragma once
#include <cstdint>

namespace sim {

using Address = uint32_t;

constexpr Address kGameGlobalsPtr = 0x00B33398;  // -> the game globals object
constexpr Address kSetMusicVolume = 0x006AA1A0;  // thiscall on the sound globals: (float volume, int flag)
constexpr Address kPlayMusic = 0x006AB160;       // thiscall on the sound globals: (int type, const char* path, int)
constexpr Address kStartMusic = 0x006AB420;      // thiscall on the sound globals: ()
constexpr Address kMusicCode = 0x006AC026;       // game code that the sound plugin jumps over

// Lays out the sound state and installs the routines (StartGame calls it).
void InstallSound();

// The game is closing: it sets the first byte of its globals object, which worker threads poll.
void SetGameStopping();

}  // namespace sim
