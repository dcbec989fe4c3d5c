// The text rules of the string commands, on byte strings. Positions count from 1 (the
// first character is position 1); 0 means none.
//
// Each command compares letters by its own rule:
// - StringCmp raises a-z to A-Z;
// - StringPos lowers A-Z to a-z;
// - StringRep upper-cases with the system's locale-aware routine (given by the caller), so
//   that accented letters of the code page match their other case too.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace varnik {

// StringCmp: 0 for equal texts, else the position of the first difference (one past the
// shorter text when it is a prefix of the longer).
int32_t CompareTexts(std::string_view a, std::string_view b, bool caseSensitive);

// StringPos: the position of `sub` in the first `end` characters of `text` (all of them when
// `end` is negative), starting at `start` or later; with findLast the last such position
// (overlapping matches count). 0 when there is none, `sub` is empty or `start` is below 1.
int32_t FindPosition(std::string_view sub, std::string_view text, int32_t start, int32_t end, bool ignoreCase,
                     bool findLast);

// CopyString: up to `number` characters from `position` (below 1 counts as 1; a negative
// number means the rest of the text).
std::string CopyPart(std::string_view source, int32_t position, int32_t number);

// StringIns: `insert` placed at `start`, replacing `length` characters; a start beyond the
// end appends. The caller has checked start >= 1 and length >= 0.
std::string InsertText(std::string_view target, std::string_view insert, int32_t start, int32_t length);

// StringLen: cuts the text, or extends it with bytes of value 0, to `length` (>= 0). A
// length that cannot be allocated leaves the text as it was.
void ResizeText(std::string& text, int32_t length);

// Upper-cases `length` bytes in place (for StringRep, the system's routine).
using UpperCaseFn = void (*)(char* text, size_t length);

// StringRep: in characters `start` ... `end` of the target (a negative end means its last
// character), replaces the leftmost occurrence of `old` by `replacement`, or every one
// with replaceAll, left to right without overlap and without searching replaced text.
// With `upperCase` given, matching compares the upper-cased texts; the target's own
// characters are kept. Nothing changes for a start below 1, an empty range or an empty `old`.
void ReplaceSubstring(std::string& target, std::string_view old, std::string_view replacement, int32_t start,
                 int32_t end, bool replaceAll, UpperCaseFn upperCase);

}  // namespace varnik
