// The simulated game's renderer record as the shader plugin reads it, its device callbacks,
// and its list of screen-effect objects, which the renderer calls through their virtual slots
// every frame with the scene's render target; the render-target objects, the render-state
// object, the camera, the clock and the sun that those calls reach.
#pragma once
#include <cstdint>
#include <vector>

#include "sim/game/game.h"

struct IDirect3DDevice9;

namespace sim {

constexpr Address kRendererPtr = 0x00B3F928;           // -> the renderer record
constexpr Address kScreenEffectListPtr = 0x00B42D7C;   // -> the screen-effect list
constexpr Address kAppendScreenEffect = 0x00803790;    // list member: Append(object)
constexpr Address kRegisterDeviceCallback = 0x0040C1B0;  // renderer member: (callback, 0)

// Game routines of the frame (C calls unless marked).
constexpr Address kSelectRenderTarget = 0x007D7280;  // (1, render-target object): frame into that target
constexpr Address kSelectBackBuffer = 0x007D71C0;    // (1, 0): frame into the back buffer
constexpr Address kEndRenderTarget = 0x007D72D0;     // (): the target of kSelectRenderTarget is done
constexpr Address kUpdateCamera = 0x00701970;        // renderer member: (camera)
constexpr Address kGameSeconds = 0x0043F490;         // float (0, 1): the game's time in seconds
constexpr Address kSkyObject = 0x00542EA0;           // (): the sky, whose chain leads to the sun
constexpr Address kCameraPtr = 0x00B43124;           // -> the main camera

// The simulator's own page of frame state, which scripts change with @poke.
constexpr Address kSourceHolder = 0x00BFF000;       // -> kSceneTargetObject
constexpr Address kDestinationHolder = 0x00BFF004;  // 0: the frame goes to the back buffer; or -> kOffscreenObject
constexpr Address kSceneTargetObject = 0x00BFF010;  // +8 -> the scene's render target
constexpr Address kOffscreenObject = 0x00BFF020;    // +8 -> an offscreen render target
constexpr Address kCamera = 0x00BFF100;             // rotation (3x3 floats) at +0x64, position at +0x88
constexpr Address kClockSeconds = 0x00BFF200;       // float: what kGameSeconds answers
constexpr Address kSunDirection = 0x00BFF380 + 0x54;  // 3 floats: the end of the sky's chain

// Lays the list, its routines, the frame's game routines and objects and the renderer record's
// pointer (called by StartGame).
void InstallScreenEffects();

// The renderer record: made when the game has its device, with the back buffer's size; the
// scene's render targets are made with it.
void SetRendererRecord(IDirect3DDevice9* device, uint32_t width, uint32_t height);
// The renderer's screen size and projection, as the game sets them when the back buffer changes.
void ResizeRenderer(uint32_t width, uint32_t height);

// The renderer's device callbacks: true before the device is reset, false after. The game's own
// render targets go before the callbacks of a reset and come back after them.
void NotifyDeviceCallbacks(bool lost);

// The simulator page's camera, sun and clock, as scripts set them: the camera at `position`,
// turned `yaw` degrees from +y towards +x and `pitch` degrees up (z is up); the direction
// towards the sun; the game's time in seconds.
void PlaceCamera(const float position[3], float yaw, float pitch);
void SetSunDirection(const float direction[3]);
void SetClockSeconds(float seconds);

// Draws the scene into the scene's render target (the game's frame before its screen effects).
void DrawScene();

// Calls virtual slot `slot` of every list member with 32-bit arguments, as the game does
// (thiscall: the object in ECX, the arguments on the stack, popped by the callee). Answers
// each member's result (EAX). A slot that pops another number of bytes than the game pushed
// throws std::runtime_error (the stack is whole again by then).
std::vector<uint32_t> CallScreenEffectSlot(int slot, const std::vector<uint32_t>& arguments);

// The renderer's per-frame walk: slot 42 of every member whose slot 43 answers true, with the
// source and destination holders; when no member is active, the game copies the scene to the
// back buffer itself.
void RunScreenEffects();

}  // namespace sim
