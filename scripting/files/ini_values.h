// How the INI commands turn profile texts into numbers and references, and back.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace varnik {

// `IniReadInt`: a text of three or more characters starting "0x" or "0X" is hexadecimal;
// otherwise an optional sign and decimal digits, or "$" and up to 8 hexadecimal digits
// (two's complement). Anything else gives the default.
int32_t IniIntValue(std::string_view text, int32_t defaultValue);

// `IniReadFloat`: a decimal number ("." separator, optional exponent) greater than or equal to
// 1.5E-45 and not above 3.4E38, as a 32-bit float; anything else (zero and negative values
// included) gives the default.
float IniFloatValue(std::string_view text, float defaultValue);

// `IniReadRef`: exactly 8 hexadecimal digits of either case; anything else gives the default.
uint32_t IniRefValue(std::string_view text, uint32_t defaultID);

// `IniWriteFloat`: the shortest text of up to 15 significant digits, "." as separator.
std::string IniFloatText(double value);

}  // namespace varnik
