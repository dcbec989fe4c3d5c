#include "scripting/strings/number_text.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>

#include "scripting/core/startup.h"

namespace varnik {
namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The value of a hexadecimal digit of either case, or -1.
int HexDigitValue(char c) {
  if (IsDigit(c)) return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Upper-case hexadecimal digits of a 32-bit value, no leading zeros ('0' for zero).
std::string UpperHex(uint32_t value) {
  char buffer[8];
  char* end = std::to_chars(buffer, buffer + sizeof buffer, value, 16).ptr;
  std::string text(buffer, end);
  for (char& c : text) {
    if (c >= 'a' && c <= 'f') c = static_cast<char>(c - 'a' + 'A');
  }
  return text;
}

// Whether `magnitude` (finite, above zero) lies exactly halfway between two neighbouring
// multiples of 10^power, that is whether 2 * magnitude / 10^power is an odd integer.
bool IsExactHalf(double magnitude, int power) {
  int binaryExponent = 0;
  const double fraction = std::frexp(magnitude, &binaryExponent);
  uint64_t odd = static_cast<uint64_t>(std::ldexp(fraction, 53));
  const int zeros = std::countr_zero(odd);
  odd >>= zeros;
  const int twos = binaryExponent - 53 + zeros;  // magnitude = odd * 2^twos
  // 2 * magnitude / 10^power = odd * 2^(twos + 1 - power) / 5^power
  if (twos + 1 - power != 0) return false;
  uint64_t fives = 1;
  for (int i = 0; i < power; ++i) {
    if (fives > odd) return false;
    fives *= 5;
  }
  return odd % fives == 0;
}

// `magnitude` rounded to 7 significant digits: the digits d.dddddd and the power of ten of
// the first one.
struct SevenDigits {
  std::string digits;
  int exponent = 0;
};

SevenDigits RoundToSevenDigits(double magnitude) {
  char buffer[32];  // "d.dddddde+XXX"
  char* end =
      std::to_chars(buffer, buffer + sizeof buffer, magnitude, std::chars_format::scientific, 6).ptr;
  SevenDigits rounded;
  rounded.digits = std::string(1, buffer[0]) + std::string(buffer + 2, 6);
  std::from_chars(buffer + 10, end, rounded.exponent);
  if (buffer[9] == '-') rounded.exponent = -rounded.exponent;
  return rounded;
}

// '1.234568E08': the first digit, the others without trailing zeros, the power of ten
// (always 7 or more here) padded to `digits` digits when `digits` is 1 ... 4.
std::string ScientificText(const SevenDigits& rounded, int digits) {
  std::string text(1, rounded.digits[0]);
  const std::string_view others = std::string_view(rounded.digits).substr(1);
  const size_t kept = others.find_last_not_of('0');
  if (kept != std::string_view::npos) text.append(".").append(others.substr(0, kept + 1));
  std::string power = IntText(rounded.exponent);
  if (digits >= 1 && digits <= 4 && power.size() < static_cast<size_t>(digits)) {
    power.insert(0, digits - power.size(), '0');
  }
  return text + "E" + power;
}

}  // namespace

std::string IntText(int32_t value) {
  char buffer[16];
  char* end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
  return std::string(buffer, end);
}

std::string FloatText(double value, int digits) {
  if (std::isnan(value)) return "NAN";
  if (std::isinf(value)) return value < 0 ? "-INF" : "INF";
  digits = std::clamp(digits, 0, 7);

  // One rounding, to the coarser of two grids: 7 significant digits and `digits` decimals.
  double magnitude = std::fabs(value);
  const int power = std::max(-digits, RoundToSevenDigits(magnitude).exponent - 6);
  // Formatting rounds an exact half to even; a half goes away from zero here.
  if (magnitude > 0 && IsExactHalf(magnitude, power)) magnitude = std::nextafter(magnitude, HUGE_VAL);

  std::string text;
  if (power <= 0) {
    char buffer[32];
    char* end =
        std::to_chars(buffer, buffer + sizeof buffer, magnitude, std::chars_format::fixed, -power).ptr;
    text.assign(buffer, end);
    // Only 9999999.5 and the like round up to 8 integer digits here.
    if (std::min(text.find('.'), text.size()) > 7) text.clear();
  }
  if (text.empty()) {
    text = ScientificText(RoundToSevenDigits(magnitude), digits);
  } else if (digits > 0) {
    if (power == 0) text += '.';
    text.append(digits + power, '0');
  }
  const bool zero = text.find_first_of("123456789") == std::string::npos;
  return value < 0 && !zero ? "-" + text : text;
}

std::string HexText(int32_t value, int digits, bool prefix0x) {
  std::string text = UpperHex(static_cast<uint32_t>(value));
  if (digits >= 0 && digits <= 32 && text.size() < static_cast<size_t>(digits)) {
    text.insert(0, digits - text.size(), '0');
  }
  return prefix0x ? "0x" + text : text;
}

std::string RefText(uint32_t formId) { return HexText(static_cast<int32_t>(formId), 8, false); }

std::string EspNameText(std::string_view fileName, bool lowerCase) {
  return lowerCase ? LowerAscii(std::string(fileName)) : std::string(fileName);
}

std::optional<int32_t> ParseInt(std::string_view text) {
  text.remove_prefix(std::min(text.find_first_not_of(' '), text.size()));
  const bool negative = text.starts_with('-');
  if (negative || text.starts_with('+')) text.remove_prefix(1);

  size_t prefix = 0;
  if (text.starts_with('$') || text.starts_with('x') || text.starts_with('X')) prefix = 1;
  if (text.starts_with("0x") || text.starts_with("0X")) prefix = 2;
  if (prefix > 0) {
    text.remove_prefix(prefix);
    if (text.empty()) return std::nullopt;
    uint32_t value = 0;
    int significant = 0;
    for (const char c : text) {
      const int digit = HexDigitValue(c);
      if (digit < 0) return std::nullopt;
      if ((value != 0 || digit != 0) && ++significant > 8) return std::nullopt;
      value = value << 4 | static_cast<uint32_t>(digit);
    }
    if (negative) value = 0u - value;
    return static_cast<int32_t>(value);  // two's complement
  }

  if (text.empty() || !std::all_of(text.begin(), text.end(), IsDigit)) return std::nullopt;
  int64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc()) return std::nullopt;  // beyond 64 bits
  if (negative) value = -value;
  if (value < INT32_MIN || value > INT32_MAX) return std::nullopt;
  return static_cast<int32_t>(value);
}

std::optional<double> ParseFloat(std::string_view text) {
  const size_t first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return std::nullopt;
  text = text.substr(first, text.find_last_not_of(' ') + 1 - first);
  const bool negative = text.starts_with('-');
  if (negative || text.starts_with('+')) text.remove_prefix(1);

  // Digits, "." and fraction digits (at least one digit in all), then an exponent.
  size_t i = 0;
  size_t mantissaDigits = 0;
  auto skipDigits = [&] {
    const size_t start = i;
    while (i < text.size() && IsDigit(text[i])) ++i;
    return i - start;
  };
  mantissaDigits += skipDigits();
  if (i < text.size() && text[i] == '.') {
    ++i;
    mantissaDigits += skipDigits();
  }
  if (mantissaDigits == 0) return std::nullopt;
  if (i < text.size() && (text[i] == 'E' || text[i] == 'e')) {
    ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    if (skipDigits() == 0) return std::nullopt;
  }
  if (i != text.size()) return std::nullopt;

  double value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return negative ? -value : value;
}

std::optional<uint32_t> ParseRef(std::string_view text) {
  if (text.size() != 8) return std::nullopt;
  uint32_t value = 0;
  for (const char c : text) {
    const int digit = HexDigitValue(c);
    if (digit < 0) return std::nullopt;
    value = value << 4 | static_cast<uint32_t>(digit);
  }
  return value;
}

}  // namespace varnik
