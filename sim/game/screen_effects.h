// The simulated game's renderer record as the shader plugin reads it, its device callbacks,
// and its list of screen-effect objects, which the renderer calls through their virtual slots.
#pragma once
#include <cstdint>
#include <vector>

#include "sim/game/game.h"

namespace sim {

constexpr Address kRendererPtr = 0x00B3F928;           // -> the renderer record
constexpr Address kScreenEffectListPtr = 0x00B42D7C;   // -> the screen-effect list
constexpr Address kAppendScreenEffect = 0x00803790;    // list member: Append(object)
constexpr Address kRegisterDeviceCallback = 0x0040C1B0;  // renderer member: (callback, 0)

// Lays the list, its routines and the renderer record's pointer (called by StartGame).
void InstallScreenEffects();

// The renderer record: made when the game has its device, with the back buffer's size.
void SetRendererRecord(void* device, uint32_t width, uint32_t height);

// The renderer's device callbacks: true before the device is reset, false after.
void NotifyDeviceCallbacks(bool lost);

// Calls virtual slot `slot` of every list member with 32-bit arguments, as the game does
// (thiscall: the object in ECX, the arguments on the stack, popped by the callee). Answers
// each member's result (EAX). A slot that pops another number of bytes than the game pushed
// throws std::runtime_error (the stack is whole again by then).
std::vector<uint32_t> CallScreenEffectSlot(int slot, const std::vector<uint32_t>& arguments);

// The renderer's per-frame walk: slot 42 of every member whose slot 43 answers true.
void RunScreenEffects();

}  // namespace sim
