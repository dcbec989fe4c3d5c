#include "sim/game/depth_sites.h"

#include <d3d9.h>

#include <cstdio>

#include "sim/game/code_writer.h"
#include "sim/game/renderer.h"

namespace sim {
namespace {

// Where the routines around the sites start.
constexpr Address kSetUpRoutine = kDepthSetUpCallSite - 8;
constexpr Address kFormatRoutine = kDepthFormatCallSite - 8;
// The renderer's reset path after the device's Reset, which calls through the slot.
constexpr Address kRecreationRoutine = 0x0076AD40;
constexpr Address kDeviceCell = kRendererObject + 0x4C;  // the renderer's device

IDirect3DDevice9* RendererDevice() { return ImageAt<IDirect3DDevice9*>(kDeviceCell); }

// The renderer's device in a call line by that name, anything else by its value.
std::string DeviceName(IDirect3DDevice9* device) {
  if (device && device == RendererDevice()) return "device";
  char text[16];
  std::snprintf(text, sizeof text, "0x%08X", unsigned(reinterpret_cast<uintptr_t>(device)));
  return text;
}

uint32_t DeviceSetUp(IDirect3DDevice9* device, uint32_t other) {
  RecordCall("renderer device set-up (" + DeviceName(device) + ", " + std::to_string(other) + ")");
  return 1;
}

// The format of the device's depth-stencil surface, 0 when it has none.
uint32_t DepthStencilFormat() {
  IDirect3DDevice9* device = RendererDevice();
  IDirect3DSurface9* surface = nullptr;
  if (!device || device->GetDepthStencilSurface(&surface) < 0 || !surface) return 0;
  D3DSURFACE_DESC desc{};
  surface->GetDesc(&desc);
  surface->Release();
  return uint32_t(desc.Format);
}

// What the renderer derives from a depth format: its depth bits (0 for a format it does not know).
uint32_t DepthFormatInfo(uint32_t format, uint32_t) {
  RecordCall("game depth format " + std::to_string(format));
  switch (format) {
    case D3DFMT_D24S8:
    case D3DFMT_D24X8: return 24;
    case D3DFMT_D16: return 16;
    default: return 0;
  }
}

__attribute__((thiscall)) uint32_t RecreateResources(void*, IDirect3DDevice9* device) {
  RecordCall("renderer recreates its resources (" + DeviceName(device) + ")");
  return 1;
}

void CallRoutine(Address routine) { reinterpret_cast<void (*)()>(uintptr_t(routine))(); }

}  // namespace

void InstallDepthSites() {
  // mov eax, [device]; push 1; push eax; call 0x0076E0B0; add esp, 8; ret
  CodeWriter{kSetUpRoutine}.Bytes({0xA1}).Dword(kDeviceCell).Bytes({0x6A, 0x01, 0x50}).CallTo(kDeviceSetUp)
      .Bytes({0x83, 0xC4, 0x08, 0xC3});
  // call DepthStencilFormat; push 0; push eax; call 0x0076C3B0; add esp, 8; ret
  CodeWriter{kFormatRoutine}.CallTo(reinterpret_cast<const void*>(&DepthStencilFormat)).Bytes({0x6A, 0x00, 0x50})
      .CallTo(kDepthFormatInfo).Bytes({0x83, 0xC4, 0x08, 0xC3});
  // mov ecx, renderer; push dword [device]; call dword [slot]; ret
  CodeWriter{kRecreationRoutine}.Bytes({0xB9}).Dword(kRendererObject).Bytes({0xFF, 0x35}).Dword(kDeviceCell)
      .Bytes({0xFF, 0x15}).Dword(kRecreationSlot).Bytes({0xC3});
  ImageAt<uint32_t>(kRecreationSlot) = kRecreateResources;
  // push 1: what the game's code holds around the byte.
  CodeWriter{kDepthFlagByte - 1}.Bytes({0x6A, 0x01});
  InstallJump(kDeviceSetUp, reinterpret_cast<const void*>(&DeviceSetUp));
  InstallJump(kDepthFormatInfo, reinterpret_cast<const void*>(&DepthFormatInfo));
  InstallJump(kRecreateResources, reinterpret_cast<const void*>(&RecreateResources));
}

void RunDeviceSetUp() {
  CallRoutine(kSetUpRoutine);
  CallRoutine(kFormatRoutine);
}

void RecreateRendererResources() { CallRoutine(kRecreationRoutine); }

}  // namespace sim
