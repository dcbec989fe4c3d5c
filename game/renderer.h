// The game's renderer: its record with the Direct3D device and the back buffer's size, its
// device callbacks, and the list of screen-effect objects it calls every frame.
#pragma once
#include <cstddef>
#include <cstdint>

#include <windows.h>

#include "game/game.h"

struct IDirect3DDevice9;

namespace game {

constexpr Address kRendererPtr = 0x00B3F928;  // -> Renderer*, null until the renderer exists

struct Renderer {
  uint8_t pad0[0x280];
  IDirect3DDevice9* device;
  uint8_t pad1[0xA58 - 0x284];
  uint32_t screenWidth;   // the back buffer's size in pixels
  uint32_t screenHeight;
};
static_assert(offsetof(Renderer, device) == 0x280);
static_assert(offsetof(Renderer, screenWidth) == 0xA58);
static_assert(offsetof(Renderer, screenHeight) == 0xA5C);

inline Renderer* GetRenderer() { return GameVar<Renderer*>(kRendererPtr); }

// Renderer::RegisterDeviceCallback(callback, 0): the renderer calls the callback with true
// before it resets the device and with false after the reset.
using DeviceCallback = bool (*)(bool lost);
constexpr Address kRegisterDeviceCallback = 0x0040C1B0;
inline const auto RegisterDeviceCallback =
    GameFn<void(__thiscall*)(Renderer*, DeviceCallback, uint32_t)>(kRegisterDeviceCallback);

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
