// The simulated game's renderer. Each frame point is a small routine of real x86 code laid in
// the game image around the game's original instructions at its site; the simulator calls the
// routine, so a plugin's patch at the site runs exactly as in the game.
#include "sim/game/renderer.h"

#include <d3d9.h>

#include <cstdio>

#include "sim/d3d9/d3d9_control.h"
#include "sim/game/code_writer.h"
#include "sim/game/depth_sites.h"
#include "sim/game/screen_effects.h"

namespace sim {
namespace {

// Where the routines around the sites start.
constexpr Address kDeviceCreationRoutine = kDeviceCreationCallSite - 5;
constexpr Address kBranchRoutine = kBranchSite - 13;
constexpr Address kMarkingRoutine = kMarkingSite - 6;
constexpr Address kSecondPassRoutine = kSecondPassSite - 18;
constexpr Address kResetRoutine = kResetCallSite - 21;
constexpr Address kDirect3DCell = kRendererObject + 0x80;  // the game's IDirect3D9 pointer

constexpr D3DCOLOR kClearColour = 0xFF000000;  // the back buffer before the scene reaches it

D3DPRESENT_PARAMETERS presentation{};

template <typename T>
T& At(Address address) {
  return *reinterpret_cast<T*>(uintptr_t(address));
}

IDirect3DDevice9*& RendererDevice() { return At<IDirect3DDevice9*>(kRendererObject + 0x4C); }

// The game routine called at the device-creation site, with the IDirect3D9 in EAX (what it
// does there is the game's business; a patched site never calls it).
__attribute__((regparm(1))) void KeepDirect3D(IDirect3D9*) {}

// The drawing that the second-pass site calls through EDX.
void DrawSecondPass() {}

// The renderer's present method (object in ECX): 1 when the device presented.
__attribute__((thiscall)) uint8_t PresentFrame(void* renderer) {
  IDirect3DDevice9* device = *reinterpret_cast<IDirect3DDevice9**>(static_cast<uint8_t*>(renderer) + 0x4C);
  return device && device->Present(nullptr, nullptr, nullptr, nullptr) >= 0 ? 1 : 0;
}

// The view test: the answer stored for the argument.
uint32_t ViewTest(uint32_t argument) { return argument < 16 ? At<uint8_t>(kViewTestAnswers + argument) : 0; }

void CallRoutine(Address routine) { reinterpret_cast<void (*)()>(uintptr_t(routine))(); }

}  // namespace

void InstallRenderer() {
  // mov eax, [Direct3D]; call KeepDirect3D; ret
  CodeWriter{kDeviceCreationRoutine}.Bytes({0xA1}).Dword(kDirect3DCell).CallTo(
      Address(reinterpret_cast<uintptr_t>(&KeepDirect3D))).Bytes({0xC3});
  // cmp byte [condition], 0; je 0x0040D7BD; ret   (the jump target: ret)
  CodeWriter{kBranchRoutine}.Bytes({0x80, 0x3D}).Dword(kBranchCondition).Bytes({0x00}).NopsTo(kBranchSite)
      .Bytes({0x0F, 0x84}).Dword(0x0040D7BD - (kBranchSite + 6)).Bytes({0xC3});
  At<uint8_t>(0x0040D7BD) = 0xC3;
  // mov ecx, scene; cmp dword [ecx+204h], 0; jnz 0x007D71F3; ret   (the jump target: ret)
  CodeWriter{kMarkingRoutine}.Bytes({0xB9}).Dword(kSceneObject).NopsTo(kMarkingSite)
      .Bytes({0x83, 0xB9, 0x04, 0x02, 0x00, 0x00, 0x00, 0x75, 0x14, 0xC3});
  At<uint8_t>(0x007D71F3) = 0xC3;
  // mov edx, DrawSecondPass; call edx; mov eax, [esp+2Ch]; ret
  CodeWriter{kSecondPassRoutine}.Bytes({0xBA}).Dword(Address(reinterpret_cast<uintptr_t>(&DrawSecondPass)))
      .NopsTo(kSecondPassSite).Bytes({0xFF, 0xD2, 0x8B, 0x44, 0x24, 0x2C, 0xC3});
  // mov eax, [esp+8] (parameters); mov ecx, [esp+4] (device); mov edx, [ecx]; then the site:
  // push eax; mov eax, [edx+40h]; push ecx; call eax; ret
  CodeWriter{kResetRoutine}.Bytes({0x8B, 0x44, 0x24, 0x08, 0x8B, 0x4C, 0x24, 0x04, 0x8B, 0x11}).NopsTo(kResetCallSite)
      .Bytes({0x50, 0x8B, 0x42, 0x40, 0x51, 0xFF, 0xD0, 0xC3});

  At<uint32_t>(kPresentSlot) = uint32_t(reinterpret_cast<uintptr_t>(&PresentFrame));
  InstallJump(kViewTest, reinterpret_cast<const void*>(&ViewTest));
  At<uint8_t>(kDrawEnable) = 1;
  for (Address argument = 0; argument < 16; ++argument) At<uint8_t>(kViewTestAnswers + argument) = 1;
  InstallDepthSites();
  simd3d::SetCallSink([](const std::string& call) { RecordCall(call); });
}

bool CreateGameDevice(uint32_t width, uint32_t height) {
  IDirect3D9* d3d = Direct3DCreate9(D3D_SDK_VERSION);
  At<IDirect3D9*>(kDirect3DCell) = d3d;
  CallRoutine(kDeviceCreationRoutine);
  if (!d3d) return false;
  presentation = {};
  presentation.BackBufferWidth = width;
  presentation.BackBufferHeight = height;
  presentation.BackBufferFormat = D3DFMT_X8R8G8B8;
  presentation.BackBufferCount = 1;
  presentation.SwapEffect = D3DSWAPEFFECT_DISCARD;
  presentation.Windowed = TRUE;
  presentation.EnableAutoDepthStencil = TRUE;
  presentation.AutoDepthStencilFormat = D3DFMT_D24S8;
  IDirect3DDevice9* device = nullptr;
  // Through the method table, where a plugin may have put its own CreateDevice.
  if (d3d->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, nullptr, D3DCREATE_HARDWARE_VERTEXPROCESSING,
                        &presentation, &device) < 0)
    return false;
  RendererDevice() = device;
  SetRendererRecord(device, width, height);
  RunDeviceSetUp();
  return true;
}

void RunFrames(int count) {
  IDirect3DDevice9* device = RendererDevice();
  for (int frame = 0; frame < count && device; ++frame) {
    device->BeginScene();
    device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, kClearColour, 1.0f, 0);
    DrawScene();
    RunScreenEffects();
    CallRoutine(kMarkingRoutine);
    CallRoutine(kSecondPassRoutine);
    CallRoutine(kBranchRoutine);
    device->EndScene();
    const auto present = At<uint8_t(__attribute__((thiscall)) *)(void*)>(kPresentSlot);
    present(reinterpret_cast<void*>(uintptr_t(kRendererObject)));
  }
}

long ResetGameDevice(uint32_t width, uint32_t height, bool fail) {
  IDirect3DDevice9* device = RendererDevice();
  if (!device) return D3DERR_INVALIDCALL;
  if (width && height) presentation.BackBufferWidth = width, presentation.BackBufferHeight = height;
  // The renderer tells its device callbacks before the reset and, once it succeeded, recreates
  // its resources and tells them after.
  NotifyDeviceCallbacks(true);
  // A failure asked for this reset only; one told to the device (@d3dfail) stays.
  const bool failing = simd3d::Failing(simd3d::Fault::Reset);
  simd3d::SetFault(simd3d::Fault::Reset, failing || fail);
  const auto reset = reinterpret_cast<HRESULT (*)(IDirect3DDevice9*, D3DPRESENT_PARAMETERS*)>(uintptr_t(kResetRoutine));
  const HRESULT result = reset(device, &presentation);
  simd3d::SetFault(simd3d::Fault::Reset, failing);
  if (result == D3D_OK) {
    ResizeRenderer(presentation.BackBufferWidth, presentation.BackBufferHeight);
    RecreateRendererResources();
    NotifyDeviceCallbacks(false);
  }
  return result;
}

}  // namespace sim
