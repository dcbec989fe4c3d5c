// Volume and fade arithmetic of the sound plugin (no game, no Windows).
#pragma once
#include <cstdint>

namespace wendrel {

// Every volume handed to the game lies in [0, 1].
float ClampVolume(float volume);

// A volume argument that is not a number (a script can make one with LC) changes nothing.
bool IsVolumeNumber(float volume);

// A music fade runs in 50 equal steps; the end value itself is never applied.
constexpr int kFadeSteps = 50;

// The fade's arithmetic runs in double, where no difference of two floats overflows, and an
// infinite start or end is clamped before it (infinity minus infinity has no value): every
// step is a number in [0, 1] for any start and end that are numbers.
struct MusicFade {
  double start = 0;
  double step = 0;                // (end - start) / 50
  uint32_t stepMilliseconds = 0;  // the sleep after each step

  // The volume applied at step `i` (0 to 49): start + i * step, clamped.
  float VolumeAt(int i) const;
};

// `start` and `end` must be numbers and `seconds` greater than 0; a fade of less than 50 ms
// sleeps 0 ms per step.
MusicFade PlanMusicFade(float start, float end, float seconds);

}  // namespace wendrel
