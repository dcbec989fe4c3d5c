// The screen textures that effects read (thisframe, lastpass, lastframe at the back buffer's
// size), the depth texture they see as "Depth", and the RAWZ conversion target. They follow the
// device: made at the start and after every reset, released before a reset and at the exit.
#include "game/renderer.h"
#include "shader/core/plugin_state.h"
#include "shader/depth/depth_buffer.h"
#include "shader/textures/texture_manager.h"

namespace lyrex {
namespace {

// A render-target texture of the back buffer's size; null when the device cannot make it.
IDirect3DTexture9* CreateTarget(IDirect3DDevice9* device, const game::Renderer& renderer, D3DFORMAT format) {
  IDirect3DTexture9* texture = nullptr;
  if (SUCCEEDED(device->CreateTexture(renderer.screenWidth, renderer.screenHeight, 1, D3DUSAGE_RENDERTARGET, format,
                                      D3DPOOL_DEFAULT, &texture, nullptr)))
    return texture;
  Log.Log(kMessage, "Failed to create a screen texture.");
  return nullptr;
}

// A texture's level 0 (null without a texture).
IDirect3DSurface9* SurfaceOf(IDirect3DTexture9* texture) {
  IDirect3DSurface9* surface = nullptr;
  if (texture && FAILED(texture->GetSurfaceLevel(0, &surface))) surface = nullptr;
  return surface;
}

// Drops the reference taken with GetSurfaceLevel. A surface shares its texture's count, so
// releasing it completely would free the texture under its owner.
void DropSurface(IDirect3DSurface9*& surface, const char* message) {
  if (!surface) return;
  if (message) Log.Log(kMessage, "%s", message);
  surface->Release();
  surface = nullptr;
}

void ReleaseTexture(IDirect3DTexture9*& texture, const char* message) {
  if (!texture) return;
  if (message) Log.Log(kMessage, "%s", message);
  ReleaseCompletely(texture);
  texture = nullptr;
}

}  // namespace

void TextureManager::CreateScreenTextures() {
  const game::Renderer* renderer = game::GetRenderer();
  IDirect3DDevice9* device = renderer ? renderer->device : nullptr;
  Log.Log(kMessage, "Creating screen texture.");
  if (!device) return;
  Log.Log(kMessage, "Width = %i, Height = %i", int(renderer->screenWidth), int(renderer->screenHeight));
  ScreenTextures& s = screen_;
  s.thisframe = CreateTarget(device, *renderer, D3DFMT_X8R8G8B8);
  s.lastpass = CreateTarget(device, *renderer, D3DFMT_X8R8G8B8);
  s.lastframe = CreateTarget(device, *renderer, D3DFMT_X8R8G8B8);
  Log.Log(kMessage, "Setting screen surface.");
  s.thisframeSurface = SurfaceOf(s.thisframe);
  s.lastpassSurface = SurfaceOf(s.lastpass);
  s.lastframeSurface = SurfaceOf(s.lastframe);
  Log.Log(kMessage, "Setting depth texture.");
  s.rawzFixActive = false;
  s.rawzSource = nullptr;
  s.depth = ReadableDepthTexture();
  if (IsRAWZ()) {
    Log.Log(kMessage, "RAWZ depth texture - applying fix.");
    s.rawzSource = s.depth;
    s.rawzConverted = CreateTarget(device, *renderer, D3DFMT_R32F);
    s.rawzConvertedSurface = SurfaceOf(s.rawzConverted);
    s.rawzFixActive = s.rawzConvertedSurface != nullptr;
    s.depth = s.rawzConverted;
  }
}

void TextureManager::ReleaseScreenTextures() {
  ScreenTextures& s = screen_;
  DropSurface(s.thisframeSurface, "Releasing thisframe surface.");
  DropSurface(s.lastpassSurface, "Releasing lastpass surface.");
  DropSurface(s.lastframeSurface, "Releasing lastframe surface.");
  ReleaseTexture(s.thisframe, "Releasing thisframe texture.");
  ReleaseTexture(s.lastpass, "Releasing lastpass texture.");
  ReleaseTexture(s.lastframe, "Releasing lastframe texture.");
  DropSurface(s.rawzConvertedSurface, nullptr);
  ReleaseTexture(s.rawzConverted, nullptr);
  // The depth textures are the depth buffer's: only forgotten here.
  s.depth = nullptr;
  s.rawzSource = nullptr;
  s.rawzFixActive = false;
}

}  // namespace lyrex
