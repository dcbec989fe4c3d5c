// The game's renderer: its record with the Direct3D device and the back buffer's size, its
// device callbacks, the code sites of its frame that the HUD patches, the device set-up and
// reset sites that the depth buffer patches, and the list of screen-effect objects it calls
// every frame.
#pragma once
#include <cstddef>
#include <cstdint>

#include <windows.h>

#include "game/game.h"

struct IDirect3DDevice9;
struct IDirect3DSurface9;

namespace game {

constexpr Address kRendererPtr = 0x00B3F928;  // -> Renderer*, null until the renderer exists

struct RenderState;

struct Renderer {
  void* const* vtable;
  uint8_t pad0[0x280 - 4];
  IDirect3DDevice9* device;
  uint8_t pad1[0x8AC - 0x284];
  RenderState* renderState;  // the renderer's render-state cache
  uint8_t pad2[0x980 - 0x8B0];
  float view[16];        // the camera's view and projection matrices
  float projection[16];
  uint8_t pad3[0xA58 - 0xA00];
  uint32_t screenWidth;   // the back buffer's size in pixels
  uint32_t screenHeight;
};
static_assert(offsetof(Renderer, device) == 0x280);
static_assert(offsetof(Renderer, renderState) == 0x8AC);
static_assert(offsetof(Renderer, view) == 0x980);
static_assert(offsetof(Renderer, projection) == 0x9C0);
static_assert(offsetof(Renderer, screenWidth) == 0xA58);
static_assert(offsetof(Renderer, screenHeight) == 0xA5C);
constexpr uint32_t kRendererInfoOffset = 0x284;  // what the per-frame info record points at

inline Renderer* GetRenderer() { return GameVar<Renderer*>(kRendererPtr); }
// The renderer's Direct3D device, null while the renderer does not exist.
inline IDirect3DDevice9* GetDevice() {
  const Renderer* renderer = GetRenderer();
  return renderer ? renderer->device : nullptr;
}

// Renderer::RegisterDeviceCallback(callback, 0): the renderer calls the callback with true
// before it resets the device and with false after the reset.
using DeviceCallback = bool (*)(bool lost);
constexpr Address kRegisterDeviceCallback = 0x0040C1B0;
inline const auto RegisterDeviceCallback =
    GameFn<void(__thiscall*)(Renderer*, DeviceCallback, uint32_t)>(kRegisterDeviceCallback);

// ---- The frame's code sites that the HUD patches ------------------------------------------------
// Code sites, each with what the HUD's stub continues at.
constexpr Address kDeviceCreationCallSite = 0x00761E51;  // call rel32, executed with the IDirect3D9 in EAX
constexpr Address kPresentSlot = 0x00A899A4;             // -> the renderer's present method
constexpr Address kBranchSite = 0x0040D70D;              // je rel32 (six bytes)
constexpr Address kBranchTaken = 0x0040D7BD;
constexpr Address kBranchNext = 0x0040D713;
constexpr Address kResetCallSite = 0x0076AD25;           // push eax; mov eax,[edx+40h]; push ecx; call eax
constexpr Address kMarkingSite = 0x007D71D6;             // cmp dword [ecx+204h],0; jnz (nine bytes)
constexpr Address kMarkingTaken = 0x007D71F3;
constexpr Address kMarkingNext = 0x007D71DF;
constexpr uint32_t kMarkingFieldOffset = 0x204;          // the field compared at the marking site
constexpr Address kSecondPassSite = 0x00767462;          // call edx; mov eax,[esp+2Ch]
constexpr Address kSecondPassNext = 0x00767468;

// Game state that the render pass reads.
constexpr Address kDrawEnable = 0x00B09F58;  // byte: no HUD while 0
constexpr Address kViewByteA = 0x00BA790A;
constexpr Address kViewByteB = 0x00B33415;
constexpr Address kViewTest = 0x0057C140;    // C call, one 32-bit argument, answer in AL

// The object whose present method the slot at kPresentSlot holds (object in ECX).
struct PresentRenderer {
  uint8_t pad[0x4C];
  IDirect3DDevice9* device;
};
static_assert(offsetof(PresentRenderer, device) == 0x4C);

// Method-table positions of the Direct3D interfaces that the game calls by number.
constexpr int kCreateDeviceSlot = 16;     // IDirect3D9::CreateDevice
constexpr uint32_t kResetOffset = 0x40;   // IDirect3DDevice9::Reset (slot 16)

inline const auto ViewTest = GameFn<uint8_t (*)(uint32_t)>(kViewTest);
inline uint8_t DrawEnable() { return GameVar<uint8_t>(kDrawEnable); }
inline uint8_t ViewByteA() { return GameVar<uint8_t>(kViewByteA); }
inline uint8_t ViewByteB() { return GameVar<uint8_t>(kViewByteB); }


// ---- The device set-up and reset that the readable depth buffer patches ------------------
// Code sites and data, each with the game function it reaches.
constexpr Address kDepthSetUpCallSite = 0x0076A6C4;   // call kDeviceSetUp (five bytes)
constexpr Address kDepthFormatCallSite = 0x0076C6EE;  // call kDepthFormatInfo (five bytes)
constexpr Address kRecreationSlot = 0x00A89A24;       // method-table slot -> kRecreateResources
constexpr Address kDepthFlagByte = 0x0040CE11;        // one byte of game code, written 0

// The device set-up, C call (device, other).
constexpr Address kDeviceSetUp = 0x0076E0B0;
inline const auto DeviceSetUp = GameFn<uint32_t (*)(IDirect3DDevice9*, uint32_t)>(kDeviceSetUp);
// What the renderer derives from a depth format, C call (format, other).
constexpr Address kDepthFormatInfo = 0x0076C3B0;
inline const auto DepthFormatInfo = GameFn<uint32_t (*)(uint32_t, uint32_t)>(kDepthFormatInfo);
// The renderer's recreation of its resources after a device reset, member call (object, device).
constexpr Address kRecreateResources = 0x0076D530;
inline const auto RecreateResources = GameFn<uint32_t(__thiscall*)(void*, IDirect3DDevice9*)>(kRecreateResources);

// ---- The screen-effect list that the renderer walks every frame ---------------------------
struct ScreenEffectNode {
  ScreenEffectNode* next;
  uint32_t pad;
  void* member;
};
static_assert(offsetof(ScreenEffectNode, member) == 8);

struct ScreenEffectList {
  uint32_t pad;
  ScreenEffectNode* first;
};
static_assert(offsetof(ScreenEffectList, first) == 4);

constexpr Address kScreenEffectListPtr = 0x00B42D7C;  // -> ScreenEffectList*
constexpr Address kAppendScreenEffect = 0x00803790;   // ScreenEffectList::Append(object)
inline ScreenEffectList* GetScreenEffectList() { return GameVar<ScreenEffectList*>(kScreenEffectListPtr); }
inline const auto AppendScreenEffect = GameFn<void(__thiscall*)(ScreenEffectList*, void*)>(kAppendScreenEffect);

}  // namespace game

// ---- The frame's render targets, render states, camera, clock and sun ----------------------
namespace game {

// A virtual slot of a game object, typed with its calling convention.
template <typename Fn>
inline Fn VirtualSlot(const void* object, int slot) {
  return reinterpret_cast<Fn>((*reinterpret_cast<void* const* const*>(object))[slot]);
}

// A render target of the game. Slot 32 (argument 0) answers its buffer, whose Direct3D surface
// is at +0x0C; slots 20 and 19 (argument 0) answer two further values of it.
struct RenderTargetBuffer {
  uint8_t pad[0x0C];
  IDirect3DSurface9* surface;
};
static_assert(offsetof(RenderTargetBuffer, surface) == 0x0C);
struct RenderTarget;
constexpr int kRenderTargetBufferSlot = 32;
constexpr int kRenderTargetValueASlot = 20;
constexpr int kRenderTargetValueBSlot = 19;
using RenderTargetBufferFn = RenderTargetBuffer*(__thiscall*)(RenderTarget*, uint32_t);
using RenderTargetValueFn = uint32_t(__thiscall*)(RenderTarget*, uint32_t);

// What a render-target holder points to: an object with its render target at +8.
struct RenderTargetOwner {
  uint32_t pad[2];
  RenderTarget* target;
};
static_assert(offsetof(RenderTargetOwner, target) == 8);
// A holder: the pointer to that object (null: none).
using RenderTargetHolder = RenderTargetOwner*;

// The render target the game wants the frame in: one of its own, or the back buffer
// (FrameToBackBuffer(1, 0)); EndFrameTarget ends the use of a target of FrameToTarget.
constexpr Address kFrameToTarget = 0x007D7280;      // (1, RenderTarget*)
constexpr Address kFrameToBackBuffer = 0x007D71C0;  // (1, 0)
constexpr Address kEndFrameTarget = 0x007D72D0;     // ()
inline const auto FrameToTarget = GameFn<void (*)(uint32_t, RenderTarget*)>(kFrameToTarget);
inline const auto FrameToBackBuffer = GameFn<void (*)(uint32_t, uint32_t)>(kFrameToBackBuffer);
inline const auto EndFrameTarget = GameFn<void (*)()>(kEndFrameTarget);

// The renderer's state cache (Renderer::renderState): slot 38 (vertex format, 0) and slot 25
// (render state, value, 0) reach the device through it.
constexpr int kRenderStateFVFSlot = 38;
constexpr int kRenderStateValueSlot = 25;
using RenderStateFVFFn = void(__thiscall*)(RenderState*, uint32_t fvf, uint32_t);
using RenderStateValueFn = void(__thiscall*)(RenderState*, uint32_t state, uint32_t value, uint32_t);

// The renderer's slot 81: the screen-space port, a rectangle of floats.
struct ScreenPort {
  float left, right, top, bottom;
};
constexpr int kRendererScreenPortSlot = 81;
using RendererScreenPortFn = void(__thiscall*)(Renderer*, const ScreenPort*);

// The main camera: its world rotation (3x3 floats, rows) and position.
struct Camera {
  uint8_t pad[0x64];
  float rotation[9];
  float position[3];
};
static_assert(offsetof(Camera, rotation) == 0x64);
static_assert(offsetof(Camera, position) == 0x88);
constexpr Address kMainCameraPtr = 0x00B43124;  // -> Camera*
inline Camera* GetMainCamera() { return GameVar<Camera*>(kMainCameraPtr); }
// Renderer::UpdateCamera(camera): the renderer's view and projection from the camera.
constexpr Address kUpdateCamera = 0x00701970;
inline const auto UpdateCamera = GameFn<void(__thiscall*)(Renderer*, Camera*)>(kUpdateCamera);

// The game's time in seconds: GameSeconds(0, 1).
constexpr Address kGameSeconds = 0x0043F490;
inline const auto GameSeconds = GameFn<float (*)(uint32_t, uint32_t)>(kGameSeconds);

// The sky; the sun's direction is three floats at +0x54 of the object its chain leads to.
constexpr Address kGetSky = 0x00542EA0;
inline const auto GetSky = GameFn<void* (*)()>(kGetSky);
constexpr uint32_t kSkyToSunChain[] = {0x28, 0x08, 0x1C};
constexpr uint32_t kSunDirectionOffset = 0x54;

}  // namespace game
