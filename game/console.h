// The game's console and its on-screen message queue.
#pragma once
#include "game/game.h"

namespace game {

constexpr Address kConsolePrint = 0x00579B9B;    // printf-style, C call
constexpr Address kQueueUIMessage = 0x0057ACC0;  // (text, int, int, float duration), C call

inline const auto ConsolePrint = GameFn<void (*)(const char* format, ...)>(kConsolePrint);
inline const auto QueueUIMessage =
    GameFn<void (*)(const char* text, uint32_t, uint32_t, float duration)>(kQueueUIMessage);

}  // namespace game
