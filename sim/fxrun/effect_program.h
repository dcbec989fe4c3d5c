// What a pass needs of an effect's source to run it: the HLSL text with the effect framework's
// own syntax (texture declarations, string parameters, annotations, sampler_state blocks,
// techniques) blanked out with spaces, so the compiler's line numbers stay those of the file;
// the samplers' states; and each pass's pixel shader and blend states.
#pragma once
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace fxrun {

enum class Filter { Point, Linear };
enum class Address { Wrap = 1, Mirror = 2, Clamp = 3, Border = 4, MirrorOnce = 5 };

struct SamplerStates {
  std::string texture;  // the texture parameter that the sampler reads
  Filter minFilter = Filter::Point, magFilter = Filter::Point;
  Address addressU = Address::Wrap, addressV = Address::Wrap;
  uint32_t borderColour = 0;  // ARGB
  bool srgb = false;
};

// Blend factors and operations by their Direct3D numbers (D3DBLEND_ONE is 2, D3DBLENDOP_ADD 1).
struct BlendStates {
  bool enable = false;
  int source = 2, dest = 1, operation = 1;
  uint32_t writeMask = 0xF;  // red 1, green 2, blue 4, alpha 8
  bool operator==(const BlendStates&) const = default;
};

struct PassProgram {
  std::string entry;    // the pixel shader function; empty when the pass sets none
  std::string profile;  // "ps_2_0"
  bool assembly = false;  // the pixel shader is an asm block
  BlendStates blend;
};

struct EffectProgram {
  std::string hlsl;
  std::map<std::string, SamplerStates> samplers;
  std::vector<std::vector<PassProgram>> techniques;
};

// The program in an effect's source; the reason when its framework syntax does not read.
std::optional<EffectProgram> ReadEffectProgram(const std::string& source, std::string& error);

}  // namespace fxrun
