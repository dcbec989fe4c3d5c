// The simulated game's sound state and music routines. The routines note their calls with
// their arguments, so that tests can check what the sound plugin handed the game.
#include "sim/game/sound.h"

#include <atomic>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <string>

#include "sim/game/game.h"

namespace sim {
namespace {

struct SoundGlobals {
  uint8_t pad0[0xB0];
  uint16_t musicFlags = 0x0101;
  uint8_t pad1[0x06];
  float master = 0.875f;
  float foot = 0.625f;
  float voice = 0.75f;
  float effects = 0.5f;
  uint8_t pad2[0x2F0 - 0xC8];
  float music = 0.375f;
  uint8_t pad3[4];
  float musicVolume = 0.375f;
};
static_assert(offsetof(SoundGlobals, musicFlags) == 0xB0);
static_assert(offsetof(SoundGlobals, master) == 0xB8);
static_assert(offsetof(SoundGlobals, effects) == 0xC4);
static_assert(offsetof(SoundGlobals, music) == 0x2F0);
static_assert(offsetof(SoundGlobals, musicVolume) == 0x2F8);

struct GameGlobals {
  uint8_t stop = 0;
  uint8_t pad[0x23] = {};
  SoundGlobals* sound = nullptr;
};
static_assert(offsetof(GameGlobals, sound) == 0x24);

SoundGlobals soundGlobals;
GameGlobals gameGlobals;

// The game's stored (INI) volumes: different from the live ones, so tests tell them apart.
struct StoredVolume {
  Address address;
  float value;
};
constexpr StoredVolume kStoredVolumes[] = {
    {0x00B16190, 1.0f},    // master
    {0x00B16198, 0.25f},   // footsteps
    {0x00B161A0, 0.125f},  // music
    {0x00B161A8, 0.75f},   // effects
    {0x00B161B0, 0.5f},    // voice
};

// The game's music code at 0x006AC026: applies the music volume again and resets the music
// level and flags, then continues at 0x006AC056.
constexpr uint8_t kMusicCodeBytes[] = {
    0x8B, 0x4E, 0x24,                    // mov ecx, [esi+0x24]      the sound globals
    0x85, 0xC9,                          // test ecx, ecx
    0x74, 0x29,                          // je 0x006AC056
    0x6A, 0x00,                          // push 0
    0xD9, 0x81, 0xF8, 0x02, 0x00, 0x00,  // fld dword [ecx+0x2F8]
    0x51,                                // push ecx
    0xD9, 0x1C, 0x24,                    // fstp dword [esp]
    0xE8, 0x62, 0xE1, 0xFF, 0xFF,        // call 0x006AA1A0          SetMusicVolume(volume, 0)
    0x8B, 0x4E, 0x24,                    // mov ecx, [esi+0x24]
    0xC7, 0x81, 0xF0, 0x02, 0x00, 0x00, 0x00, 0x00, 0x80, 0x3F,  // mov dword [ecx+0x2F0], 1.0
    0x66, 0xC7, 0x81, 0xB0, 0x00, 0x00, 0x00, 0x00, 0x00,        // mov word [ecx+0xB0], 0
    0x33, 0xC0,                          // xor eax, eax
    0x5E,                                // 0x006AC056: pop esi
    0xC3,                                // ret
};

std::string Number(float value) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", double(value));
  return text;
}

std::string FlagsNote(const SoundGlobals* self) { return " (flags " + std::to_string(self->musicFlags) + ")"; }

void __attribute__((thiscall)) SetMusicVolume(SoundGlobals*, float volume, int flag) {
  RecordCall("music volume " + Number(volume) + ", " + std::to_string(flag));
}

void __attribute__((thiscall)) PlayMusic(SoundGlobals* self, int type, const char* path, int last) {
  RecordCall("play music " + std::to_string(type) + ", \"" + path + "\", " + std::to_string(last) + FlagsNote(self));
}

void __attribute__((thiscall)) StartMusic(SoundGlobals* self) { RecordCall("start music" + FlagsNote(self)); }

}  // namespace

void InstallSound() {
  gameGlobals.sound = &soundGlobals;
  *reinterpret_cast<GameGlobals**>(kGameGlobalsPtr) = &gameGlobals;
  for (const StoredVolume& stored : kStoredVolumes) *reinterpret_cast<float*>(stored.address) = stored.value;
  std::memcpy(reinterpret_cast<void*>(kMusicCode), kMusicCodeBytes, sizeof kMusicCodeBytes);
  InstallJump(kSetMusicVolume, reinterpret_cast<const void*>(&SetMusicVolume));
  InstallJump(kPlayMusic, reinterpret_cast<const void*>(&PlayMusic));
  InstallJump(kStartMusic, reinterpret_cast<const void*>(&StartMusic));
}

void SetGameStopping() { std::atomic_ref<uint8_t>(gameGlobals.stop).store(1, std::memory_order_relaxed); }

}  // namespace sim
