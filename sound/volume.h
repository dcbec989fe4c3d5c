// Volume and fade arithmetic of the sound plugin (no game, no Windows).
#pragma once
#include <cstdint>

namespace wendrel {

// Every volume handed to the game lies in [0, 1].
float ClampVolume(float volume);

// A music fade runs in 50 equal steps; the end value itself is never applied.
constexpr int kFadeSteps = 50;

struct MusicFade {
  float start = 0;
  float step = 0;                 // (end - start) / 50
  uint32_t stepMilliseconds = 0;  // the sleep after each step

  // The volume applied at step `i` (0 to 49): start + i * step, clamped.
  float VolumeAt(int i) const;
};

// `seconds` must be greater than 0; a fade of less than 50 ms sleeps 0 ms per step.
MusicFade PlanMusicFade(float start, float end, float seconds);

}  // namespace wendrel
