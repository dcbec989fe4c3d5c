// What fxrun spends on a pass: a 1280x1024 tint pass (two pictures in, one out), compiled once.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "sim/fxrun/effect_program.h"
#include "sim/fxrun/pass_runner.h"
#include "sim/fxrun/shader_compiler.h"

namespace {

// A tint effect with one sampler, Frame, reading texture thisframe, and a ps_2_0 pass whose entry
// is TintPS.
constexpr const char* kTint = R"(
texture thisframe;
float4 TintColour = float4(1.0, 0.8, 0.6, 1.0);
float Strength = 0.25;
sampler2D Frame = sampler_state { Texture = <thisframe>; MinFilter = POINT; MagFilter = POINT; };
float4 TintPS(float2 uv : TEXCOORD0) : COLOR0 {
  float4 colour = tex2D(Frame, uv);
  return lerp(colour, colour * TintColour, Strength);
}
technique Tint { pass P0 { PixelShader = compile ps_2_0 TintPS(); } }
)";

void BM_FxRunPass1280x1024(benchmark::State& state) {
  // Selects the same Vulkan driver manifest as fxrun's main, again without overwriting an existing
  // value.
  setenv("VK_ICD_FILENAMES", "/usr/share/vulkan/icd.d/lvp_icd.x86_64.json", 0);
  std::string error;
  const auto program = fxrun::ReadEffectProgram(kTint, error);
  const auto shader = program ? fxrun::CompilePixelShader(program->hlsl, "TintPS", error) : std::nullopt;
  auto runner = fxrun::PassRunner::Create(error);
  if (!shader || !runner) {
    state.SkipWithError(error.c_str());
    return;
  }
  constexpr int kWidth = 1280, kHeight = 1024;
  std::vector<uint32_t> scene(size_t(kWidth) * kHeight, 0xFF303848), target(scene.size());
  fxrun::PassInput input;
  input.shader = &*shader;
  // An all-zero uniform block makes Strength 0, so lerp returns the sampled colour and the target
  // ends up equal to the scene.
  input.uniforms.assign(shader->layout.uniformBytes, 0);
  // The binding comes from the compiled layout and the states from the effect. at() throws if
  // either has no Frame.
  input.samplers[shader->layout.samplers.at("Frame")] = {{scene.data(), kWidth, kHeight}, program->samplers.at("Frame")};
  input.target = target.data();
  input.width = kWidth;
  input.height = kHeight;
  // Each iteration is a full Run: it uploads both pictures, draws, and reads the target back.
  for (auto _ : state)
    if (!runner->Run(input, error)) state.SkipWithError(error.c_str());
}
BENCHMARK(BM_FxRunPass1280x1024)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
