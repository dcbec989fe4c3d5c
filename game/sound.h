// Where the game keeps its sound state and the routines that change it.
#pragma once
#include <windows.h>

#include "game/game.h"

namespace game {

constexpr Address kSetMusicVolume = 0x006AA1A0;  // SoundGlobals::SetMusicVolume(float volume, int flag)
constexpr Address kPlayMusic = 0x006AB160;       // SoundGlobals::PlayMusic(int type, const char* path, int)
constexpr Address kStartMusic = 0x006AB420;      // SoundGlobals::StartMusic()

// The game's stored (INI) volumes.
constexpr Address kStoredMaster = 0x00B16190;
constexpr Address kStoredFoot = 0x00B16198;
constexpr Address kStoredMusic = 0x00B161A0;
constexpr Address kStoredEffects = 0x00B161A8;
constexpr Address kStoredVoice = 0x00B161B0;

// The music code that the sound plugin jumps over: a 5-byte relative jump from here to 0x006AC056.
constexpr Address kMusicPatchSite = 0x006AC026;
constexpr uint8_t kMusicPatch[5] = {0xE9, 0x2B, 0x00, 0x00, 0x00};

struct SoundGlobals {
  uint8_t pad0[0xB0];
  uint16_t musicFlags;  // cleared around PlayMusicFile's calls; its meaning is the game's
  uint8_t pad1[0x06];
  float master;
  float foot;
  float voice;
  float effects;
  uint8_t pad2[0x2F0 - 0xC8];
  float music;         // a second copy that SetMusicVolume's method 2 writes too
  uint8_t pad3[4];
  float musicVolume;   // what the getters read
};
static_assert(offsetof(SoundGlobals, musicFlags) == 0xB0);
static_assert(offsetof(SoundGlobals, master) == 0xB8);
static_assert(offsetof(SoundGlobals, foot) == 0xBC);
static_assert(offsetof(SoundGlobals, voice) == 0xC0);
static_assert(offsetof(SoundGlobals, effects) == 0xC4);
static_assert(offsetof(SoundGlobals, music) == 0x2F0);
static_assert(offsetof(SoundGlobals, musicVolume) == 0x2F8);

inline const auto SetMusicVolume = GameFn<void(__thiscall*)(SoundGlobals*, float, int)>(kSetMusicVolume);
inline const auto PlayMusic = GameFn<void(__thiscall*)(SoundGlobals*, int, const char*, int)>(kPlayMusic);
inline const auto StartMusic = GameFn<void(__thiscall*)(SoundGlobals*)>(kStartMusic);

// The sound globals, or null while the game has none.
inline SoundGlobals* Sound() {
  GameGlobals* globals = Globals();
  return globals ? globals->sound : nullptr;
}

}  // namespace game
