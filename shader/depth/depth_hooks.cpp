// The readable depth buffer's hooks in the game's renderer: its device set-up, its recreation of
// resources after a reset and its depth-format query, and the renderer's device callback.
#include <d3d9.h>

#include <cstdint>

#include "game/patch.h"
#include "game/renderer.h"
#include "shader/core/plugin_state.h"
#include "shader/core/settings.h"
#include "shader/depth/depth_buffer.h"
#include "shader/depth/depth_state.h"

namespace lyrex {
namespace {

constexpr D3DFORMAT FourCC(char a, char b, char c, char d) {
  return D3DFORMAT(uint32_t(uint8_t(a)) | uint32_t(uint8_t(b)) << 8 | uint32_t(uint8_t(c)) << 16 |
                   uint32_t(uint8_t(d)) << 24);
}

// The driver formats of readable depth textures, in the order they are tried.
struct DepthFormat {
  D3DFORMAT format;
  const char* name;
};
constexpr DepthFormat kDepthFormats[] = {
    {FourCC('I', 'N', 'T', 'Z'), "INTZ"},
    {FourCC('D', 'F', '2', '4'), "DF24"},
    {FourCC('D', 'F', '1', '6'), "DF16"},
    {FourCC('R', 'A', 'W', 'Z'), "RAWZ"},
};
constexpr int kRAWZTry = 3;
constexpr D3DFORMAT kRESZ = FourCC('R', 'E', 'S', 'Z');

// What the renderer is told of the driver formats: a standard depth format of the same depth.
struct FormatMapping {
  D3DFORMAT from;
  D3DFORMAT to;
};
constexpr FormatMapping kFormatMappings[] = {
    {FourCC('D', 'F', '2', '4'), D3DFMT_D24X8},
    {FourCC('D', 'F', '1', '6'), D3DFMT_D16},
    {FourCC('I', 'N', 'T', 'Z'), D3DFMT_D24S8},
    {FourCC('R', 'A', 'W', 'Z'), D3DFMT_D24S8},
};

uint32_t MappedFormat(uint32_t format) {
  for (const FormatMapping& mapping : kFormatMappings)
    if (format == uint32_t(mapping.from)) return uint32_t(mapping.to);
  return format;
}

// Drops the references the depth buffer holds; others' references stay theirs.
void ForgetDepthBuffer() {
  if (Depth.surface) Depth.surface->Release();
  if (Depth.texture) Depth.texture->Release();
  Depth.surface = nullptr;
  Depth.texture = nullptr;
}

// The level-0 surface of a texture, without the reference that Direct3D hands out with it:
// only compared, never used.
IDirect3DSurface9* ReadableLevel(IDirect3DTexture9* texture) {
  IDirect3DSurface9* surface = nullptr;
  if (FAILED(texture->GetSurfaceLevel(0, &surface))) return nullptr;
  if (surface) surface->Release();
  return surface;
}

// Creates a depth texture of the back buffer's size in the first format the driver offers and
// attaches it in place of the device's depth buffer; the game's buffer stays when none attaches.
void AttachReadableDepthBuffer(IDirect3DDevice9* device) {
  IDirect3DSurface9* gameSurface = nullptr;
  device->GetDepthStencilSurface(&gameSurface);
  if (!bUseDepthBuffer.Get()) {
    Log.Log(kMessage, "Readable depth buffer disabled in INI file.");
    Depth.hasDepth = false;
    if (gameSurface) gameSurface->Release();
    return;
  }
  ForgetDepthBuffer();
  Depth.hasDepth = true;
  const game::Renderer* renderer = game::GetRenderer();
  const UINT width = renderer->screenWidth, height = renderer->screenHeight;
  for (int attempt = 0; attempt < int(std::size(kDepthFormats)) && !Depth.texture; ++attempt) {
    const DepthFormat& format = kDepthFormats[attempt];
    IDirect3DTexture9* texture = nullptr;
    if (FAILED(device->CreateTexture(width, height, 1, D3DUSAGE_DEPTHSTENCIL, format.format, D3DPOOL_DEFAULT,
                                     &texture, nullptr))) {
      Log.Log(kMessage, "Failed to create buffer texture (%s).", format.name);
      continue;
    }
    Log.Log(kMessage, "Depth buffer texture (%s) (%i,%i) created OK.", format.name, int(width), int(height));
    IDirect3DSurface9* surface = nullptr;
    texture->GetSurfaceLevel(0, &surface);
    if (FAILED(device->SetDepthStencilSurface(surface))) {
      Log.Log(kMessage, "Failed to attach depth buffer.");
      if (surface) surface->Release();
      texture->Release();
      continue;
    }
    Log.Log(kMessage, "Depth buffer attached OK. %i", attempt);
    if (attempt == kRAWZTry && bUseRAWZfix.Get()) {
      Log.Log(kMessage, "Setting IsRAWZflag.");
      Depth.isRAWZ = true;
    }
    Depth.texture = texture;
    Depth.surface = surface;
  }
  if (!Depth.texture) {
    Log.Log(kMessage, "Failed in creating a readable depth buffer. Will use Oblivion's default buffer.");
    device->SetDepthStencilSurface(gameSurface);
    Depth.hasDepth = false;
  } else {
    Log.Log(kMessage, "Releasing the original depth surface.");
  }
  if (gameSurface) gameSurface->Release();
}

// Logs whether the driver offers RESZ as a render target; nothing depends on the answer.
void LogRESZSupport(IDirect3DDevice9* device) {
  IDirect3D9* d3d = nullptr;
  D3DDISPLAYMODE mode{};
  const bool supported = SUCCEEDED(device->GetDirect3D(&d3d)) && SUCCEEDED(d3d->GetAdapterDisplayMode(0, &mode)) &&
                         SUCCEEDED(d3d->CheckDeviceFormat(0, D3DDEVTYPE_HAL, mode.Format, D3DUSAGE_RENDERTARGET,
                                                          D3DRTYPE_SURFACE, kRESZ));
  if (d3d) d3d->Release();
  Log.Log(kMessage, supported ? "RESZ format supported." : "RESZ not supported.");
}

// The renderer calls this with true before it resets the device and with false after.
bool OnDepthDeviceEvent(bool lost) {
  Log.Log(kMessage, "Depth buffer : Lost device callback.");
  IDirect3DDevice9* device = game::GetRenderer()->device;
  if (lost) {
    // The device holds the attached texture too, and a reset needs it gone.
    if (Depth.texture) device->SetDepthStencilSurface(nullptr);
    ForgetDepthBuffer();
    return true;
  }
  // After the reset the depth surface is whatever the device now has. The renderer may run
  // its recreation (which attaches a readable texture) before or after this call: effects are
  // told of depth exactly when the readable texture is the one attached.
  if (Depth.surface) Depth.surface->Release();
  Depth.surface = nullptr;
  device->GetDepthStencilSurface(&Depth.surface);
  Depth.hasDepth = Depth.texture && Depth.surface && Depth.surface == ReadableLevel(Depth.texture);
  return true;
}

bool GuardedDepthDeviceEvent(bool lost) {
  return common::Guarded(LogCaught, "the depth device callback", true, [&] { return OnDepthDeviceEvent(lost); });
}

// The hooks below run the game's own call whatever happens in the plugin before it.

// Replaces the device set-up call (C call, the device first).
uint32_t DeviceSetUpHook(IDirect3DDevice9* device, uint32_t other) {
  common::Guarded(LogCaught, "the device set-up hook", [&] {
    if (bUseDepthBuffer.Get()) LogRESZSupport(device);
    AttachReadableDepthBuffer(device);
  });
  const uint32_t result = game::DeviceSetUp(device, other);
  game::RegisterDeviceCallback(game::GetRenderer(), GuardedDepthDeviceEvent, 0);
  return result;
}

// Replaces the renderer's recreation of its resources after a reset (member call).
__thiscall uint32_t RecreateResourcesHook(void* object, IDirect3DDevice9* device) {
  common::Guarded(LogCaught, "the recreation hook", [&] {
    Log.Log(kMessage, "Re-attaching depth buffer texture.");
    Depth.isRAWZ = false;
    AttachReadableDepthBuffer(device);
  });
  return game::RecreateResources(object, device);
}

// Replaces the depth-format query (C call): the renderer is told a standard format it knows.
uint32_t DepthFormatHook(uint32_t format, uint32_t other) {
  return game::DepthFormatInfo(MappedFormat(format), other);
}

template <typename Fn>
const void* CodeOf(Fn function) {
  return reinterpret_cast<const void*>(function);
}

}  // namespace

void InstallDepthPatches() {
  game::PatchCall(game::kDepthSetUpCallSite, CodeOf(&DeviceSetUpHook));
  game::PatchCall(game::kDepthFormatCallSite, CodeOf(&DepthFormatHook));
  const uint32_t recreation = uint32_t(reinterpret_cast<uintptr_t>(CodeOf(&RecreateResourcesHook)));
  game::PatchCode(game::kRecreationSlot, &recreation, sizeof recreation);
  const uint8_t zero = 0;
  game::PatchCode(game::kDepthFlagByte, &zero, sizeof zero);
}

}  // namespace lyrex
