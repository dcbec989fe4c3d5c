// The HUD sprites' values: their colour rule and their starting state.
#pragma once
#include <cstdint>
#include <optional>

namespace lyrex {

// A colour channel as a byte, the way a D3DX colour converts to 32 bits.
uint8_t ColourChannelByte(float channel);

// The colour after SetHUDElementColour(red, green, blue) on a sprite of colour `current`
// (ARGB): the alpha byte is kept. Nothing when a channel lies outside [0, 1].
std::optional<uint32_t> RecolouredSprite(uint32_t current, float red, float green, float blue);

// A new sprite: visible, opaque white, scale 1, no rotation, no texture.
constexpr uint32_t kNewSpriteColour = 0xFFFFFFFF;
constexpr int32_t kNoTexture = -1;

}  // namespace lyrex
