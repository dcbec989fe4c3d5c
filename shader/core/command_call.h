// What a command handler of the shader plugin gets: its extracted arguments, the calling
// script's form ID and its result.
#pragma once
#include <cstddef>
#include <cstdint>

namespace lyrex {

// The game's extractor delivers at most 4,096 characters of a text and its zero.
constexpr size_t kTextArgSize = 4097;

// One slot per parameter kind, filled in parameter order; optional parameters that the
// script leaves out stay 0.
struct ShaderArgs {
  char text[kTextArgSize] = {};
  int32_t ints[2] = {};
  float floats[4] = {};
};

struct CommandCall {
  const ShaderArgs& args;
  uint32_t scriptFormID;  // 0 when the calling script has none
  double& result;         // 0 when the handler runs
};

using CommandRun = void (*)(CommandCall& call);

// The handlers, by family.
void GetScreenWidth(CommandCall& call);
void GetScreenHeight(CommandCall& call);
void ForceGraphicsReset(CommandCall& call);
void GetAvailableGraphicsMemory(CommandCall& call);
void PurgeManagedTextures(CommandCall& call);
void LoadShader(CommandCall& call);
void ApplyFullscreenShader(CommandCall& call);
void RemoveFullscreenShader(CommandCall& call);
void SetShaderInt(CommandCall& call);
void SetShaderFloat(CommandCall& call);
void SetShaderVector(CommandCall& call);
void SetShaderTexture(CommandCall& call);
void LoadTexture(CommandCall& call);
void FreeTexture(CommandCall& call);
void CreateHUDElement(CommandCall& call);
void SetHUDElementTexture(CommandCall& call);
void SetHUDElementColour(CommandCall& call);
void SetHUDElementPosition(CommandCall& call);
void SetHUDElementScale(CommandCall& call);
void SetHUDElementRotation(CommandCall& call);

}  // namespace lyrex
