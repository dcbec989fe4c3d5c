// The simulated game's user interface as the plugins call it: the on-screen message queue,
// message boxes, and the keyboard tables with their scan-code conversion.
#pragma once
#include <cstdint>

namespace sim {

using Address = uint32_t;

constexpr Address kQueueUIMessage = 0x0057ACC0;      // (text, int, int, float duration), C call
constexpr Address kShowMessageBox = 0x00579C10;      // (text, callback, int, labels..., null), C call
constexpr Address kMessageBoxCallback = 0x005003E0;  // the game's button callback
constexpr Address kScanCodeToChar = 0x00403CF0;      // (scan code, upper case) -> character, stdcall
constexpr Address kActiveKeyboard = 0x00B02C44;      // index of the keyboard table in use
constexpr Address kKeyboardTables = 0x00B02398;      // consecutive 512-byte tables

// Installs the routines (StartGame calls them).
void InstallUi();
// Lays the US keyboard table at index 0 and makes it the active one.
void InstallKeyboard();

}  // namespace sim
