// The commands that read or drive the game's renderer and its Direct3D device.
#include <d3d9.h>

#include "shader/core/command_call.h"
#include "shader/core/plugin_state.h"
#include "game/renderer.h"

namespace lyrex {
namespace {

// The renderer's back-buffer size, -1 while the renderer does not exist.
void ReadScreenSize(CommandCall& call, uint32_t game::Renderer::*field) {
  const game::Renderer* renderer = game::GetRenderer();
  if (!renderer) {
    Log.Log(kMessage, "Can't locate renderer data.");
    call.result = -1;
    return;
  }
  call.result = renderer->*field;
}

}  // namespace

void GetScreenWidth(CommandCall& call) { ReadScreenSize(call, &game::Renderer::screenWidth); }
void GetScreenHeight(CommandCall& call) { ReadScreenSize(call, &game::Renderer::screenHeight); }

void GetAvailableGraphicsMemory(CommandCall& call) {
  if (IDirect3DDevice9* device = game::GetDevice()) call.result = uint32_t(device->GetAvailableTextureMem());
}

void PurgeManagedTextures(CommandCall&) {
  if (IDirect3DDevice9* device = game::GetDevice()) device->EvictManagedResources();
}

void ForceGraphicsReset(CommandCall&) { Log.Log(kMessage, "This command is not yet implemented."); }

}  // namespace lyrex
