/*
 * Tests the conversion of numbers to text and back. Integers become decimal or padded hex text,
 * floats become fixed text with zero to seven decimals or scientific text, form IDs become eight
 * hex digits, and plugin names can be lower-cased. Parsing integers, floats and eight-digit refs
 * is strict and returns nullopt for any text that is not taken in full.
 */
#include "scripting/strings/number_text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

namespace varnik {
namespace {

// INT32_MIN must print without overflow, since its negation does not fit in an int32.
TEST(NumberText, IntText) {
  EXPECT_EQ(IntText(INT32_MIN), "-2147483648");
  EXPECT_EQ(IntText(0), "0");
  EXPECT_EQ(IntText(42), "42");
}

// The value is first rounded to seven significant digits and then written with digits decimals.
// For example, 1234567.4 becomes 1234567 and then "1234567.0", and 999.9999 carries to "1000.00".
// A result that rounds to zero loses its sign.
TEST(NumberText, FloatTextFixed) {
  const struct {
    double value;
    int digits;
    const char* text;
  } cases[] = {
      {3.14159f, 2, "3.14"},
      {3.14159f, 0, "3"},
      {3.14159f, 7, "3.1415900"},  // 7 significant digits, then padded to 7 decimals
      {-0.5, 1, "-0.5"},
      {0.1f, 7, "0.1000000"},
      {1.0 / 3, 7, "0.3333333"},
      {100, 9, "100.0000000"},  // digits above 7 count as 7
      {100, -3, "100"},         // and below 0 as 0
      {1234567, 2, "1234567.00"},
      {1234567.4, 1, "1234567.0"},
      {0, 7, "0.0000000"},
      {0, 0, "0"},
      {-0.001, 2, "0.00"},  // rounds to zero: no sign
      {-0.006, 2, "-0.01"},
      {999.9999, 2, "1000.00"},
      {0.000123456789, 7, "0.0001235"},
      // Exact halves go away from zero.
      {2.5, 0, "3"},
      {-2.5, 0, "-3"},
      {0.125, 2, "0.13"},
      {1234567.5, 2, "1234568.00"},
      {1234566.5, 3, "1234567.000"},
      {0.625, 2, "0.63"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FloatText(c.value, c.digits), c.text) << c.value << " with " << c.digits;
  }
}

// With eight or more integer digits the mantissa keeps seven significant digits and drops trailing
// zeros. The width of the exponent changes with digits, as the cases show: 2 gives E08, 4 gives
// E0008 and 7 gives E8. 9999999.5 rounds up to 10000000, so it turns scientific.
TEST(NumberText, FloatTextScientificBeyondSevenIntegerDigits) {
  const struct {
    double value;
    int digits;
    const char* text;
  } cases[] = {
      {123456789.0f, 2, "1.234568E08"},
      {123456789.0f, 7, "1.234568E8"},
      {123456789.0f, 0, "1.234568E8"},
      {-123456789.0f, 4, "-1.234568E0008"},
      {1e8, 2, "1E08"},
      {12345678, 5, "1.234568E7"},
      {16777216.0f, 1, "1.677722E7"},
      {9999999.5, 2, "1E07"},           // rounds up to 8 integer digits
      {12345665, 2, "1.234567E07"},     // an exact half, away from zero
      {3.4028234663852886e38, 7, "3.402823E38"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FloatText(c.value, c.digits), c.text) << c.value << " with " << c.digits;
  }
}

// NaN and the infinities print as words, and only negative infinity has a sign.
TEST(NumberText, FloatTextOfNoNumbers) {
  EXPECT_EQ(FloatText(std::numeric_limits<double>::quiet_NaN(), 2), "NAN");
  EXPECT_EQ(FloatText(std::numeric_limits<double>::infinity(), 2), "INF");
  EXPECT_EQ(FloatText(-std::numeric_limits<double>::infinity(), 2), "-INF");
}

// A negative value prints as its 32-bit pattern. Widths up to 32 pad with zeros, while 40 and -1
// pad nothing.
TEST(NumberText, HexText) {
  const struct {
    int32_t value;
    int digits;
    bool prefix;
    const char* text;
  } cases[] = {
      {255, 4, false, "00FF"},   {255, 4, true, "0x00FF"}, {-1, 2, false, "FFFFFFFF"},
      {255, 40, false, "FF"},    {255, -1, false, "FF"},   {0, 0, false, "0"},
      {0, 0, true, "0x0"},       {255, 8, false, "000000FF"},
      {171, 32, false, "000000000000000000000000000000AB"},
  };
  for (const auto& c : cases) EXPECT_EQ(HexText(c.value, c.digits, c.prefix), c.text) << c.value;
}

// RefText always writes eight upper-case hex digits. EspNameText lowers only A–Z, and only when
// asked.
TEST(NumberText, RefAndEspTexts) {
  EXPECT_EQ(RefText(0x14), "00000014");
  EXPECT_EQ(RefText(0xFF00ABCD), "FF00ABCD");
  EXPECT_EQ(EspNameText("My Mod.ESP", true), "my mod.esp");
  EXPECT_EQ(EspNameText("My Mod.ESP", false), "My Mod.ESP");
  EXPECT_EQ(EspNameText("\xC4rger.esp", true), "\xC4rger.esp");  // only A-Z are lowered
}

// Leading spaces are allowed but trailing spaces and tabs are not. Hex may start with $, x, X, 0x
// or 0X after an optional sign, and it accepts up to 32 bits as a bit pattern (0xFFFFFFFF gives
// -1), with leading zeros allowed. Decimal text must fit in an int32.
TEST(NumberText, ParseInt) {
  const struct {
    const char* text;
    std::optional<int32_t> value;
  } cases[] = {
      {"  42", 42},          {"42 ", std::nullopt},  {"$FF", 255},          {"xFF", 255},
      {"XfF", 255},          {"0xff", 255},          {"0XFF", 255},         {"-0x10", -16},
      {"+7", 7},             {"007", 7},             {"-2147483648", INT32_MIN},
      {"2147483647", INT32_MAX},                     {"2147483648", std::nullopt},
      {"-2147483649", std::nullopt},                 {"99999999999999999999999", std::nullopt},
      {"0xFFFFFFFF", -1},    {"0x80000000", INT32_MIN},                     {"-$80000000", INT32_MIN},
      {"0x0000000FF", 255},  {"0x100000000", std::nullopt},                 {"", std::nullopt},
      {"   ", std::nullopt}, {"0x", std::nullopt},   {"$", std::nullopt},   {"-", std::nullopt},
      {"- 5", std::nullopt}, {"--5", std::nullopt},  {"\t5", std::nullopt}, {"1e3", std::nullopt},
      {"0xFG", std::nullopt}, {"1,000", std::nullopt}, {"00x1", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(ParseInt(c.text), c.value) << '"' << c.text << '"';
}

// Spaces on both sides are allowed. Commas, hex, INF, NAN and values out of double range such as
// 1e400 are refused.
TEST(NumberText, ParseFloat) {
  const struct {
    const char* text;
    std::optional<double> value;
  } cases[] = {
      {" 1.5e3 ", 1500},    {"1,5", std::nullopt}, {".5", 0.5},           {"5.", 5},
      {"-2.5E-1", -0.25},   {"+3", 3},             {"1e+2", 100},         {"0.1", 0.1},
      {"1e", std::nullopt}, {"e5", std::nullopt},  {".", std::nullopt},   {"INF", std::nullopt},
      {"NAN", std::nullopt}, {"0x10", std::nullopt}, {"1 000", std::nullopt}, {"1e400", std::nullopt},
      {"", std::nullopt},   {"  ", std::nullopt},  {"+-1", std::nullopt}, {"1.5.", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(ParseFloat(c.text), c.value) << '"' << c.text << '"';
}

// A ref must be exactly eight hex digits of either case, with no prefix or spaces.
TEST(NumberText, ParseRef) {
  EXPECT_EQ(ParseRef("0001A2B3"), 0x1A2B3u);
  EXPECT_EQ(ParseRef("0001a2b3"), 0x1A2B3u);
  EXPECT_EQ(ParseRef("FFFFFFFF"), 0xFFFFFFFFu);
  for (const char* text : {"1A2B3", "0x0001A2B3", " 0001A2B", "0001A2BG", "0001A2B3 ", ""}) {
    EXPECT_EQ(ParseRef(text), std::nullopt) << '"' << text << '"';
  }
}

}  // namespace
}  // namespace varnik
