// Keyboard scan codes and text sanitising: the rules of rcsc, csc and SanString.
#pragma once
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace varnik {

// The game's table of one keyboard layout: the character of each scan code, unshifted in
// entries 0-255 and shifted in 256-511; 0 where a key gives no character.
constexpr size_t kKeyboardTableSize = 512;
using KeyboardTable = std::span<const uint8_t, kKeyboardTableSize>;

// rcsc: the entry (0-511) of the first table byte equal to the character at `position`
// (from 1); 0 when no byte matches or the position lies outside the text.
int32_t ScanCodeEntry(std::string_view text, int32_t position, KeyboardTable table);

// csc: the target becomes the character, or gets it added at its end.
void PutCharacter(std::string& target, char character, bool append);

// SanString: the characters of `target` that occur in `allowed` (with ignoreCase, also
// those equal to one of them after lowering A-Z), in order, at most `maxLength` of them
// (a negative maxLength means no limit).
std::string Sanitise(std::string_view target, std::string_view allowed, int32_t maxLength, bool ignoreCase);

}  // namespace varnik
