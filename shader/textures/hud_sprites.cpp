/*
 * Turns script colour floats into sprite ARGB colours: each channel becomes a rounded byte, and
 * the alpha byte already held is kept.
 */
#include "shader/textures/hud_sprites.h"

namespace lyrex {

uint8_t ColourChannelByte(float channel) {
  if (channel >= 1.0f) return 255;
  if (channel <= 0.0f) return 0;
  // For example, 0.5 gives 127.5 + 0.5, which truncates to 128.
  return uint8_t(channel * 255.0f + 0.5f);
}

std::optional<uint32_t> RecolouredSprite(uint32_t current, float red, float green, float blue) {
  for (float channel : {red, green, blue})
    if (!(channel >= 0.0f && channel <= 1.0f)) return std::nullopt;
  const uint8_t alpha = ColourChannelByte(float(current >> 24) / 255.0f);
  return uint32_t(alpha) << 24 | uint32_t(ColourChannelByte(red)) << 16 | uint32_t(ColourChannelByte(green)) << 8 |
         ColourChannelByte(blue);
}

}  // namespace lyrex
