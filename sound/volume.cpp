#include "sound/volume.h"

#include <cmath>

namespace wendrel {

float ClampVolume(float volume) {
  if (volume < 0) return 0;
  if (volume > 1) return 1;
  return volume;
}

bool IsVolumeNumber(float volume) { return !std::isnan(volume); }

float MusicFade::VolumeAt(int i) const { return ClampVolume(float(start + i * step)); }

MusicFade PlanMusicFade(float start, float end, float seconds) {
  MusicFade fade;
  const auto finite = [](float volume) { return std::isinf(volume) ? double(ClampVolume(volume)) : volume; };
  fade.start = finite(start);
  fade.step = (finite(end) - fade.start) / kFadeSteps;
  // Truncated like the game's own timers; saturated so that an absurd duration cannot
  // overflow the conversion (0xFFFFFFFF would mean "wait forever" to Sleep).
  const double ms = std::trunc(double(seconds) * 1000.0 / kFadeSteps);
  fade.stepMilliseconds = ms >= 4294967294.0 ? 4294967294u : ms > 0 ? uint32_t(ms) : 0;
  return fade;
}

}  // namespace wendrel
