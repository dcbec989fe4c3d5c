// The texts of the conversion commands: numbers, references and mod names to text and back.
// Every number text uses "." as the decimal point whatever the process's locale.
//
// Handlers (each writes the returned text with `WriteText`, or returns the parsed value):
// - IntToString:   IntText(Value).
// - FloatToString: FloatText(Value, Digits); Value is the float parameter widened to double,
//                  Digits is the parameter as given (default 7).
// - IntToHex:      HexText(Value, Digits, "Format 0x" != 0); Digits as given (default 8).
// - RefToString:   RefText(the reference's form ID, 0 for a missing reference).
// - EspToString:   EspNameText(the mod index's file name for EspID, LowerCase != 0).
// - StringToInt:   ParseInt(ReadText(StringID)).value_or(0).
// - StringToFloat: ParseFloat(ReadText(StringID)).value_or(0).
// - StringToRef:   ParseRef(ReadText(StringID)): the form ID, or empty for the null reference.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace varnik {

// Decimal text: "-" for negative values, no leading zeros ('0' for zero).
std::string IntText(int32_t value);

// Fixed-point text with `digits` decimals (clamped to 0 ... 7): the value rounded to the
// nearest number that has at most 7 significant digits and at most `digits` decimals, an
// exact half going away from zero; "." and exactly `digits` decimals when `digits` > 0.
// When the rounded value has more than 7 integer digits the text is scientific instead:
// '1.234568E8', the exponent padded with zeros to `digits` digits when `digits` is 1 ... 4.
// "NAN", "INF" and "-INF" for the values that are no numbers. A value that rounds to zero
// has no sign.
std::string FloatText(double value, int digits);

// Upper-case hexadecimal of the 32-bit two's-complement value, padded with zeros to at least
// `digits` digits (none added when `digits` is outside 0 ... 32), "0x" in front when asked.
std::string HexText(int32_t value, int digits, bool prefix0x);

// Exactly 8 upper-case hexadecimal digits.
std::string RefText(uint32_t formId);

// The mod file name, with A-Z lowered when asked (other bytes unchanged).
std::string EspNameText(std::string_view fileName, bool lowerCase);

// A 32-bit integer taking the whole text: leading spaces, an optional sign, then decimal
// digits or a hexadecimal number after "$", "x", "X", "0x" or "0X" (at most 8 significant
// digits, taken as two's complement). Empty on anything else, or out of range.
std::optional<int32_t> ParseInt(std::string_view text);

// A decimal number taking the whole text: optional spaces, sign, digits with an optional "."
// and fraction, an optional exponent, optional spaces. Empty on anything else, or beyond the
// double range.
std::optional<double> ParseFloat(std::string_view text);

// A form ID written as exactly 8 hexadecimal digits of either case; empty otherwise.
std::optional<uint32_t> ParseRef(std::string_view text);

}  // namespace varnik
