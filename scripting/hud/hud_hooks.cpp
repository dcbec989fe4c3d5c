// The HUD's six patches of the game's renderer, their stubs, the render pass and the handling
// of device resets.
//
// Stubs are naked x86-32 routines: the game reaches them by a jump or call patched into its
// code, they save EAX, EBX, ECX and EDX around their calls into the plugin, and they continue
// in the game with `push target; ret`, which needs no relocation in either build.
#include <cstddef>

#include "common/guard/entry_guard.h"
#include "game/patch.h"
#include "game/renderer.h"
#include "scripting/core/plugin_state.h"
#include "scripting/hud/hud_binding.h"

// C symbols of 32-bit Windows carry a leading underscore.
#ifdef _WIN32
#define HUD_SYMBOL(name) "_" #name
#else
#define HUD_SYMBOL(name) #name
#endif
#define HUD_SAVE_REGISTERS "push %%eax\n push %%ebx\n push %%ecx\n push %%edx\n"
#define HUD_RESTORE_REGISTERS "pop %%edx\n pop %%ecx\n pop %%ebx\n pop %%eax\n"
// Plugin routines that stubs call: C calls, on a stack aligned for them.
#define HUD_STUB_TARGET extern "C" __attribute__((used, force_align_arg_pointer))

namespace varnik {

CRITICAL_SECTION HudLock;
ComRef<IDirect3DDevice9> HudDevice;
ComRef<ID3DXSprite> HudSprite;
uint32_t ScreenWidth = 0, ScreenHeight = 0;
bool DeviceLost = false;

namespace {

uint32_t SecondPassPending = 0;
using CreateDeviceMethod = HRESULT(WINAPI*)(IDirect3D9*, UINT, D3DDEVTYPE, HWND, DWORD, D3DPRESENT_PARAMETERS*,
                                            IDirect3DDevice9**);
CreateDeviceMethod GameCreateDevice = nullptr;

constexpr DWORD kPassSpriteFlags = D3DXSPRITE_ALPHABLEND | D3DXSPRITE_SORT_DEPTH_FRONTTOBACK;

void RemakeSprite() {
  HudSprite.Reset();
  D3DXCreateSprite(HudDevice.get(), HudSprite.Out());
}

// `HookedCreateDevice`: the game's CreateDevice, then the HUD takes the device and its size.
HRESULT WINAPI HookedCreateDevice(IDirect3D9* d3d, UINT adapter, D3DDEVTYPE type, HWND window, DWORD flags,
                                  D3DPRESENT_PARAMETERS* presentation, IDirect3DDevice9** device) {
  if (device) *device = nullptr;
  const HRESULT result = GameCreateDevice(d3d, adapter, type, window, flags, presentation, device);
  if (result != D3D_OK) return result;
  common::Guarded(LogCaught, "the device creation hook", [&] {
    ScreenWidth = presentation->BackBufferWidth;
    ScreenHeight = presentation->BackBufferHeight;
    HudLockGuard lock;
    HudDevice.Reset(*device);
    HudDevice->AddRef();
    RemakeSprite();
  });
  return result;
}

void OnBeforeReset() {
  HudLockGuard lock;
  if (DeviceLost) return;
  DeviceLost = true;
  HudSprite.Reset();
  HudImages.ForEach([](int32_t, auto& image) { image.payload.Texture.Reset(); });
  HudTexts.ForEach([](int32_t, auto& text) { text.payload.Font.Reset(); });
}

void OnAfterReset() {
  HudLockGuard lock;
  DeviceLost = false;
  RemakeSprite();
  HudImages.ForEach([](int32_t, auto& image) { LoadImageTexture(image.payload); });
  HudTexts.ForEach([](int32_t, auto& text) { CreateTextFont(text.payload); });
}

// The renderer's present method, in place of the game's: the HUD's pass 1, then Present.
__thiscall uint8_t PresentWithHud(game::PresentRenderer* renderer) {
  common::Guarded(LogCaught, "the present hook", [] { RenderHudPass(1); });
  return renderer->device->Present(nullptr, nullptr, nullptr, nullptr) >= 0 ? 1 : 0;
}

}  // namespace

// ---- What the stubs call (the game's code around them cannot take an exception) ------------------
HUD_STUB_TARGET void HudOnDeviceCreation(IDirect3D9* d3d) {
  const Address slot = Address(reinterpret_cast<uintptr_t>(*reinterpret_cast<void***>(d3d) + game::kCreateDeviceSlot));
  GameCreateDevice = *reinterpret_cast<CreateDeviceMethod*>(uintptr_t(slot));
  game::PatchDword(slot, uint32_t(reinterpret_cast<uintptr_t>(&HookedCreateDevice)));
}
HUD_STUB_TARGET void HudRenderPassOne() { common::Guarded(LogCaught, "the HUD pass", [] { RenderHudPass(1); }); }
HUD_STUB_TARGET void HudMarkSecondPass() { SecondPassPending = 1; }
HUD_STUB_TARGET void HudRunSecondPass() {
  if (SecondPassPending != 1) return;
  SecondPassPending = 0;
  common::Guarded(LogCaught, "the HUD's second pass", [] { RenderHudPass(0); });
}
HUD_STUB_TARGET void HudBeforeReset() { common::Guarded(LogCaught, "the device reset hook", OnBeforeReset); }
HUD_STUB_TARGET void HudAfterReset() { common::Guarded(LogCaught, "the device reset hook", OnAfterReset); }

// ---- The stubs --------------------------------------------------------------------------------
namespace {

// Device-creation stub (called in place of the game's routine): the IDirect3D9 is in EAX.
extern "C" __attribute__((naked)) void HudDeviceCreationStub() {
  asm volatile(HUD_SAVE_REGISTERS
               "push %%eax\n"
               "call " HUD_SYMBOL(HudOnDeviceCreation) "\n"
               "add $4, %%esp\n" HUD_RESTORE_REGISTERS
               "ret\n" ::);
}

// Branch stub (jumped to in place of `je`): the game's jump when equal, else pass 1.
extern "C" __attribute__((naked)) void HudBranchStub() {
  asm volatile("jne 1f\n"
               "push %0\n"
               "ret\n"
               "1:\n" HUD_SAVE_REGISTERS
               "call " HUD_SYMBOL(HudRenderPassOne) "\n" HUD_RESTORE_REGISTERS
               "push %1\n"
               "ret\n" ::"i"(game::kBranchTaken),
               "i"(game::kBranchNext));
}

// Reset stub (called in place of the game's call of Reset): EAX the presentation parameters,
// ECX the device, EDX its method table. Answers Reset's result in EAX.
extern "C" __attribute__((naked)) void HudResetStub() {
  asm volatile(HUD_SAVE_REGISTERS
               "call " HUD_SYMBOL(HudBeforeReset) "\n" HUD_RESTORE_REGISTERS
               "push %%eax\n"
               "push %%ecx\n"
               "call *%c0(%%edx)\n"
               "test %%eax, %%eax\n"
               "jnz 1f\n" HUD_SAVE_REGISTERS
               "call " HUD_SYMBOL(HudAfterReset) "\n" HUD_RESTORE_REGISTERS
               "1:\n"
               "ret\n" ::"i"(game::kResetOffset));
}

// Marking stub (jumped to through a cell): marks pass 0 when the object's field is 0, and
// leaves the flags of the game's comparison.
extern "C" __attribute__((naked)) void HudMarkingStub() {
  asm volatile("cmpl $0, %c0(%%ecx)\n"
               "jne 1f\n" HUD_SAVE_REGISTERS
               "call " HUD_SYMBOL(HudMarkSecondPass) "\n" HUD_RESTORE_REGISTERS
               "cmpl $0, %c0(%%ecx)\n"
               "push %1\n"
               "ret\n"
               "1:\n"
               "push %2\n"
               "ret\n" ::"i"(game::kMarkingFieldOffset),
               "i"(game::kMarkingNext), "i"(game::kMarkingTaken));
}

// Second-pass stub (jumped to through a cell): the two displaced instructions, then pass 0
// when it is pending.
extern "C" __attribute__((naked)) void HudSecondPassStub() {
  asm volatile("call *%%edx\n"
               "mov 0x2C(%%esp), %%eax\n" HUD_SAVE_REGISTERS
               "call " HUD_SYMBOL(HudRunSecondPass) "\n" HUD_RESTORE_REGISTERS
               "push %0\n"
               "ret\n" ::"i"(game::kSecondPassNext));
}

// The cells through which the marking and second-pass sites jump.
void (*MarkingStubCell)() = HudMarkingStub;
void (*SecondPassStubCell)() = HudSecondPassStub;

uint32_t AddressOf(const void* p) { return uint32_t(reinterpret_cast<uintptr_t>(p)); }
uint32_t RelativeFrom(Address instruction, const void* target) { return game::RelativeTo(instruction, 5, target); }

}  // namespace

void InstallHudHooks(bool patchGame) {
  InitializeCriticalSection(&HudLock);
  if (!patchGame) return;
  using game::PatchDword;
  PatchDword(game::kDeviceCreationCallSite + 1,
             RelativeFrom(game::kDeviceCreationCallSite, reinterpret_cast<const void*>(&HudDeviceCreationStub)));
  PatchDword(game::kPresentSlot, AddressOf(reinterpret_cast<const void*>(&PresentWithHud)));
  PatchDword(game::kBranchSite, 0x000000E9);
  PatchDword(game::kBranchSite + 1, RelativeFrom(game::kBranchSite, reinterpret_cast<const void*>(&HudBranchStub)));
  PatchDword(game::kResetCallSite, 0x000000E8);
  PatchDword(game::kResetCallSite + 3, 0x00EB0000);
  PatchDword(game::kResetCallSite + 1, RelativeFrom(game::kResetCallSite, reinterpret_cast<const void*>(&HudResetStub)));
  PatchDword(game::kMarkingSite, 0x000025FF);
  PatchDword(game::kMarkingSite + 2, AddressOf(&MarkingStubCell));
  PatchDword(game::kSecondPassSite, 0x000025FF);
  PatchDword(game::kSecondPassSite + 2, AddressOf(&SecondPassStubCell));
}

void RenderHudPass(int pass) {
  if (HudSuspended != 0 || !HudSprite || game::DrawEnable() == 0) return;
  const uint8_t mask =
      ViewStateMask(game::ViewByteA(), game::ViewByteB(), pass, [](uint32_t argument) { return game::ViewTest(argument); });
  HudLockGuard lock;
  if (FAILED(HudSprite->Begin(kPassSpriteFlags))) return;
  if (SUCCEEDED(HudDevice->SetSamplerState(0, D3DSAMP_MIPFILTER, D3DTEXF_POINT))) {
    HudImages.ForEach([mask, pass](int32_t, const auto& object) {
      const HudSR& image = object.payload;
      if (!IsSelected(image.Show, mask, pass)) return;
      HudSprite->SetTransform(&image.Matrix);
      HudSprite->Draw(image.Texture.get(), nullptr, nullptr, nullptr, D3DCOLOR(image.Opacity) << 24 | 0xFFFFFF);
    });
    HudTexts.ForEach([mask, pass](int32_t, const auto& object) {
      const HudTR& text = object.payload;
      if (!text.Font || !IsSelected(text.Show, mask, pass)) return;
      HudSprite->SetTransform(&text.Matrix);
      RECT box = {0, 0, TruncateToInt(text.Width * text.ScaleX), TruncateToInt(text.Height * text.ScaleY)};
      text.Font->DrawTextA(HudSprite.get(), text.Text.c_str(), INT(text.Text.size()), &box, MapTextFormat(text.Format),
                           D3DCOLOR_ARGB(text.Opacity, text.R, text.G, text.B));
    });
  }
  HudSprite->End();
}

void ReleaseHud() {
  HudTexts.ResetList();
  HudImages.ResetList();
  {
    HudLockGuard lock;
    HudSprite.Reset();
    HudDevice.Reset();
  }
  DeleteCriticalSection(&HudLock);
}

}  // namespace varnik
