// Runs compiled pixel shaders on Mesa's software Vulkan driver as full-screen passes over a
// 32-bit render target held by the caller.
#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "sim/fxrun/effect_program.h"
#include "sim/fxrun/shader_compiler.h"

namespace fxrun {

// How a picture's words read (protocol.h).
enum class Encoding { Argb, Depth, Float };

// Pixels of the caller.
struct Picture {
  const uint32_t* pixels = nullptr;
  int width = 0, height = 0;
  Encoding encoding = Encoding::Argb;
};

struct SamplerInput {
  Picture picture;  // no pixels: the sampler reads opaque black
  SamplerStates states;
};

struct PassInput {
  const CompiledShader* shader = nullptr;  // kept alive by the caller while the runner lives
  std::vector<uint8_t> uniforms;           // the uniform block's bytes
  std::map<uint32_t, SamplerInput> samplers;  // by binding
  BlendStates blend;
  uint32_t* target = nullptr;  // read (for blending and masked writes) and written
  int width = 0, height = 0;
  bool floatTarget = false;    // the target's words are floats (Encoding::Float), else ARGB
};

class PassRunner {
 public:
  virtual ~PassRunner() = default;
  // A runner on the first Vulkan device found; nothing (and the reason) when there is none.
  static std::unique_ptr<PassRunner> Create(std::string& error);
  virtual bool Run(const PassInput& input, std::string& error) = 0;
};

}  // namespace fxrun
