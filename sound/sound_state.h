// The sound plugin's state and the pieces its binding files share.
#pragma once
#include <atomic>
#include <cstdint>

#include "common/guard/entry_guard.h"
#include "host/host_api.h"

namespace wendrel {

// Cleared at load on another game version: every command then only complains.
extern uint8_t Supported;
// The last volume SetMusicVolume chose; negative while it has never run.
extern float LastSetMusicVolume;
// The value last handed to the game's music-volume function (by a handler or the fade).
extern float CurrentMusicVolume;
// 1 from the moment FadeMusic accepts a fade until the fade thread has finished. Handlers
// and the fade thread share it, so it is atomic; it is the only coordination between them.
extern std::atomic<uint8_t> Fading;

// Prints a complaint on the game's console.
void Complain(const char* text);
// Logs an exception caught at a way into the plugin (common::Guarded's report).
void LogCaught(const char* where, const char* what);

// What a handler gets from the game's extractor, one slot per parameter kind.
constexpr size_t kTextArgSize = 4097;
struct SoundArgs {
  float value[3] = {};  // the float parameters in order
  int32_t method = 0;   // the optional method, preset with the command's default
  char text[kTextArgSize] = {};
};

// Handlers of the music commands (music_commands.cpp).
void FadeMusic(const SoundArgs& args, double& result);
void PlayMusicFile(const SoundArgs& args, double& result);

// Sets the opcode base and registers the twelve commands in their fixed order.
void RegisterCommands(const HostInterface* host);

}  // namespace wendrel
