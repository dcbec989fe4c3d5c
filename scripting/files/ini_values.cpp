/*
 * Parses the profile texts the INI commands read into integers, floats and form IDs, and formats
 * floats for writing. Each parser returns the caller's default for any text it does not fully
 * accept, and all hexadecimal reading goes through one helper.
 */
#include "scripting/files/ini_values.h"

#include <charconv>
#include <cstdio>
#include <optional>

namespace varnik {
namespace {

// Accepts 1 to 8 hex digits of either case and nothing else, so the value always fits 32 bits and
// needs no overflow test.
std::optional<uint32_t> HexDigits(std::string_view digits) {
  if (digits.empty() || digits.size() > 8) return std::nullopt;
  uint32_t value = 0;
  auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value, 16);
  if (error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  return value;
}

}  // namespace

int32_t IniIntValue(std::string_view text, int32_t defaultValue) {
  std::string value(text);
  // For example "0x1F" becomes "$1F" and reads as 31, while "-0x1F" keeps its "0x" and gives the
  // default.
  if (value.size() >= 3 && value[0] == '0' && (value[1] == 'x' || value[1] == 'X')) value.replace(0, 2, "$");
  std::string_view rest = value;
  const bool negative = rest.starts_with('-');
  if (negative || rest.starts_with('+')) rest.remove_prefix(1);
  if (rest.starts_with('$')) {
    const auto hex = HexDigits(rest.substr(1));
    if (!hex) return defaultValue;
    // The sign negates modulo 2^32, so "-$1" gives -1 and "-$FFFFFFFF" gives 1.
    return int32_t(negative ? 0u - *hex : *hex);
  }
  if (rest.empty() || rest.find_first_not_of("0123456789") != std::string_view::npos) return defaultValue;
  int64_t number = 0;
  auto [end, error] = std::from_chars(rest.data(), rest.data() + rest.size(), number);
  if (error != std::errc()) return defaultValue;
  if (negative) number = -number;
  if (number < INT32_MIN || number > INT32_MAX) return defaultValue;
  return int32_t(number);
}

float IniFloatValue(std::string_view text, float defaultValue) {
  std::string_view number = text;
  if (number.starts_with('+')) number.remove_prefix(1);
  // Only plain decimal notation: no "inf", "nan" or hexadecimal forms.
  if (number.empty() || number.find_first_not_of("0123456789.eE+-") != std::string_view::npos) return defaultValue;
  double value = 0;
  auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value);
  if (error != std::errc() || end != number.data() + number.size()) return defaultValue;
  // Because the lower bound is a negated test, NaN also gives the default.
  if (value > 3.4e38 || !(value >= 1.5e-45)) return defaultValue;
  return float(value);
}

uint32_t IniRefValue(std::string_view text, uint32_t defaultID) {
  if (text.size() != 8) return defaultID;
  return HexDigits(text).value_or(defaultID);
}

std::string IniFloatText(double value) {
  char text[32];
  // %G writes an upper-case exponent, so 1e20 becomes "1E+20".
  std::snprintf(text, sizeof text, "%.15G", value);
  return text;
}

}  // namespace varnik
