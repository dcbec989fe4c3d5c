// FadeMusic and its worker thread, and PlayMusicFile.
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "game/sound.h"
#include "sound/music_path.h"
#include "sound/sound_state.h"
#include "sound/volume.h"

namespace wendrel {
namespace {

// Written by FadeMusic before it starts the thread, read only by the thread.
MusicFade ActiveFade;

// The path handed to the game's music player; the game may keep the pointer, so it is static.
char MusicPath[kMusicPathSize];

bool GameStopping() {
  game::GameGlobals* globals = game::Globals();
  // The game writes this byte from its own thread.
  return globals && std::atomic_ref<uint8_t>(globals->stop).load(std::memory_order_relaxed) == 1;
}

DWORD WINAPI FadeThread(LPVOID) {
  common::Guarded(LogCaught, "the fade thread", [] {
    for (int i = 0; i < kFadeSteps; ++i) {
      CurrentMusicVolume = ActiveFade.VolumeAt(i);
      if (game::SoundGlobals* sound = game::Sound()) game::SetMusicVolume(sound, CurrentMusicVolume, 1);
      Sleep(ActiveFade.stepMilliseconds);
      if (GameStopping()) break;
    }
  });
  Fading = 0;
  return 0;
}

// One file that matches the pattern, chosen at random (the run-time library's generator,
// never seeded); folders are never chosen. Nothing when no file matches.
std::optional<std::string> ChooseMatch(const std::string& pattern) {
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA(pattern.c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return std::nullopt;
  std::vector<std::string> names;
  do {
    if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) names.push_back(found.cFileName);
  } while (FindNextFileA(search, &found));
  FindClose(search);
  if (names.empty()) return std::nullopt;
  return WithFileName(pattern, names[size_t(std::rand()) % names.size()]);
}

}  // namespace

void FadeMusic(const SoundArgs& args, double&) {
  const float seconds = args.value[2];
  if (!(seconds > 0)) return Complain("Duration must be greater that 0 seconds.");
  if (!IsVolumeNumber(args.value[0]) || !IsVolumeNumber(args.value[1])) return;
  if (Fading.exchange(1)) return Complain("Can't fade music, while already fading.");
  ActiveFade = PlanMusicFade(args.value[0], args.value[1], seconds);
  HANDLE thread = CreateThread(nullptr, 0, FadeThread, nullptr, 0, nullptr);
  if (!thread) {
    Fading = 0;  // no thread would ever clear it
    return;
  }
  CloseHandle(thread);
}

void PlayMusicFile(const SoundArgs& args, double&) {
  std::string name = args.text;
  if (const std::optional<std::string> refusal = MusicPathRefusal(name)) return Complain(refusal->c_str());
  if (HasWildcards(name)) {
    std::optional<std::string> chosen = ChooseMatch(name);
    if (!chosen) return;
    name = *chosen;
  }
  std::snprintf(MusicPath, sizeof MusicPath, "%s", name.c_str());
  game::SoundGlobals* sound = game::Sound();
  if (!sound) return;
  const uint16_t saved = sound->musicFlags;
  sound->musicFlags = 0;
  game::PlayMusic(sound, 3, MusicPath, 0);
  game::StartMusic(sound);
  sound->musicFlags = saved;
}

}  // namespace wendrel
