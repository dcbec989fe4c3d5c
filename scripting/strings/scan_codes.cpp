/*
 * Applies the keyboard and sanitising rules to plain byte strings. A character is looked up in a
 * 512-byte layout table, a single character is written into a target, or a byte is kept only when
 * a per-byte allowed table accepts it.
 */
#include "scripting/strings/scan_codes.h"

#include <algorithm>
#include <array>

namespace varnik {

int32_t ScanCodeEntry(std::string_view text, int32_t position, KeyboardTable table) {
  if (position < 1 || size_t(position) > text.size()) return 0;
  const auto character = uint8_t(text[size_t(position) - 1]);
  // std::find returns the first match, so a character found both unshifted and shifted gives the
  // unshifted entry below 256.
  const auto found = std::find(table.begin(), table.end(), character);
  return found == table.end() ? 0 : int32_t(found - table.begin());
}

void PutCharacter(std::string& target, char character, bool append) {
  if (!append) target.clear();
  target += character;
}

std::string Sanitise(std::string_view target, std::string_view allowed, int32_t maxLength, bool ignoreCase) {
  // One flag per byte value, indexed by the unsigned byte, so characters above 127 get their own
  // slots.
  std::array<bool, 256> isAllowed{};
  for (char c : allowed) {
    const auto byte = uint8_t(c);
    isAllowed[byte] = true;
    // Lowering A-Z on both sides lets a letter of either case through.
    if (ignoreCase && byte >= 'A' && byte <= 'Z') isAllowed[byte - 'A' + 'a'] = true;
    if (ignoreCase && byte >= 'a' && byte <= 'z') isAllowed[byte - 'a' + 'A'] = true;
  }
  // Example: maxLength 0 keeps nothing, and -1 keeps every allowed character.
  const size_t limit = maxLength < 0 ? target.size() : size_t(maxLength);
  std::string kept;
  for (char c : target) {
    if (kept.size() >= limit) break;
    if (isAllowed[uint8_t(c)]) kept += c;
  }
  return kept;
}

}  // namespace varnik
