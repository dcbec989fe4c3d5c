// The commands that load effects, switch them on and off and set their parameters.
#include "shader/core/command_call.h"
#include "shader/core/plugin_state.h"
#include "shader/effects/shader_manager.h"

namespace lyrex {

void LoadShader(CommandCall& call) {
  const uint32_t script = call.scriptFormID;
  Log.Log(kMessage, "Shader (%s) - Script refID = %x %s", call.args.text, unsigned(script),
          script ? " " : "(Error NULL refID)");
  call.result = ShaderManager::Get().Load(call.args.text, call.args.ints[0] != 0, script);
}

// The second parameter is accepted and not used.
void ApplyFullscreenShader(CommandCall& call) {
  if (!ShaderManager::Get().SetEnabled(call.args.ints[0], true)) call.result = -1;
}

// With the delete flag the effect goes altogether.
void RemoveFullscreenShader(CommandCall& call) {
  ShaderManager& effects = ShaderManager::Get();
  const bool found = call.args.ints[1] ? effects.Remove(call.args.ints[0]) > 0
                                       : effects.SetEnabled(call.args.ints[0], false);
  if (!found) call.result = -1;
}

// The setters answer 0 whether or not the index names an effect.
void SetShaderInt(CommandCall& call) {
  ShaderManager::Get().SetInt(call.args.ints[0], call.args.text, call.args.ints[1]);
}

void SetShaderFloat(CommandCall& call) {
  ShaderManager::Get().SetFloat(call.args.ints[0], call.args.text, call.args.floats[0]);
}

void SetShaderVector(CommandCall& call) {
  const float(&values)[4] = call.args.floats;
  ShaderManager::Get().SetVector(call.args.ints[0], call.args.text, values);
}

void SetShaderTexture(CommandCall& call) {
  ShaderManager::Get().SetTexture(call.args.ints[0], call.args.text, call.args.ints[1]);
}

}  // namespace lyrex
