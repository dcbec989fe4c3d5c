// The game's keyboard tables: for each layout 512 bytes, the character of each DirectInput
// scan code unshifted (0-255) and shifted (256-511). The simulated game has the US layout.
#include <cstring>
#include <string_view>

#include "sim/game/game.h"
#include "sim/game/ui.h"

namespace sim {
namespace {

constexpr size_t kTableSize = 512, kShifted = 256;

// Runs of keys with consecutive scan codes: their characters unshifted and shifted.
struct KeyRun {
  uint8_t firstScanCode;
  std::string_view plain, shifted;
};
constexpr KeyRun kUsLayout[] = {
    {0x02, "1234567890-=", "!@#$%^&*()_+"},
    {0x10, "qwertyuiop[]", "QWERTYUIOP{}"},
    {0x1E, "asdfghjkl;'`", "ASDFGHJKL:\"~"},
    {0x2B, "\\zxcvbnm,./", "|ZXCVBNM<>?"},
    {0x37, "*", "*"},
    {0x39, " ", " "},
    {0x47, "789-456+1230.", "789-456+1230."},  // the numeric keypad
    {0xB5, "/", "/"},
};

// The game's conversion routine: the character of a scan code in the active table.
unsigned char __attribute__((stdcall)) ScanCodeToChar(uint32_t scanCode, uint32_t upperCase) {
  const uint8_t* table = &ImageAt<uint8_t>(kKeyboardTables + kTableSize * ImageAt<uint32_t>(kActiveKeyboard));
  return table[(scanCode & 0xFF) + (upperCase ? kShifted : 0)];
}

}  // namespace

void InstallKeyboard() {
  uint8_t* table = &ImageAt<uint8_t>(kKeyboardTables);
  std::memset(table, 0, kTableSize);
  for (const KeyRun& run : kUsLayout) {
    for (size_t i = 0; i < run.plain.size(); ++i) {
      table[run.firstScanCode + i] = uint8_t(run.plain[i]);
      table[kShifted + run.firstScanCode + i] = uint8_t(run.shifted[i]);
    }
  }
  ImageAt<uint32_t>(kActiveKeyboard) = 0;
  InstallJump(kScanCodeToChar, reinterpret_cast<const void*>(&ScanCodeToChar));
}

}  // namespace sim
