// The game's message boxes and keyboard tables.
#pragma once
#include <windows.h>

#include "game/game.h"

namespace game {

// Shows a message box: (text, callback, int, button labels..., null), C call.
constexpr Address kShowMessageBox = 0x00579C10;
constexpr Address kMessageBoxCallback = 0x005003E0;  // the game's own button callback
constexpr Address kMessageBoxOwner = 0x00B361C8;     // form ID of the open box's owner
constexpr Address kMessageBoxButton = 0x00B09E24;    // the pressed button; 0xFF: none yet

inline const auto ShowMessageBox = GameFn<void (*)(const char* text, void* callback, uint32_t, ...)>(kShowMessageBox);
inline void* MessageBoxCallback() { return reinterpret_cast<void*>(uintptr_t(kMessageBoxCallback)); }

// The character of a DirectInput scan code; the callee pops its arguments.
constexpr Address kScanCodeToChar = 0x00403CF0;
inline const auto ScanCodeToChar = GameFn<unsigned char(WINAPI*)(uint32_t scanCode, uint32_t upperCase)>(kScanCodeToChar);

constexpr Address kActiveKeyboard = 0x00B02C44;  // index of the keyboard table in use
constexpr Address kKeyboardTables = 0x00B02398;  // consecutive tables of kKeyboardTableBytes
constexpr size_t kKeyboardTableBytes = 512;      // unshifted (0-255), then shifted (256-511)

// The keyboard table in use.
inline const uint8_t* ActiveKeyboardTable() {
  return &GameVar<const uint8_t>(kKeyboardTables + kKeyboardTableBytes * GameVar<uint32_t>(kActiveKeyboard));
}

}  // namespace game
