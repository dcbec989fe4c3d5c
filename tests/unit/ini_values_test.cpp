#include <gtest/gtest.h>

#include "scripting/files/ini_values.h"

namespace varnik {
namespace {

// Decimal with a sign, or hex after 0x, 0X or $; hex is read as 32 bits, so $FFFFFFFF is −1, while
// decimal beyond the int32 range, more than eight hex digits or trailing characters give the
// default.
TEST(IniValues, Integers) {
  const struct {
    const char* text;
    int32_t value;
  } cases[] = {
      {"12", 12},       {"-7", -7},      {"+3", 3},          {"0x1F", 31},      {"0X1f", 31},
      {"$FF", 255},     {"$FFFFFFFF", -1}, {"-$10", -16},    {"2147483647", 2147483647},
      {"2147483648", 99}, {"12abc", 99}, {"", 99},           {"0x", 99},        {"$123456789", 99},
      {"1.5", 99},      {"-", 99},       {"x1F", 99},
  };
  for (const auto& c : cases) EXPECT_EQ(IniIntValue(c.text, 99), c.value) << c.text;
}

// Only positive finite floats within float range pass: 0, negatives, 1E39, 1E-46, inf and nan give
// the default.
TEST(IniValues, FloatsKeepTheRangeRule) {
  const struct {
    const char* text;
    float value;
  } cases[] = {
      {"2.5", 2.5f}, {"1E3", 1000.f}, {"+0.25", 0.25f}, {"3.4E38", 3.4e38f}, {"1.5E-45", 1.5e-45f},
      {"0", 9.f},    {"-2.5", 9.f},   {"1E39", 9.f},    {"1E-46", 9.f},     {"", 9.f},
      {"inf", 9.f},  {"nan", 9.f},    {"2,5", 9.f},     {"0x10", 9.f},      {"2.5x", 9.f},
  };
  for (const auto& c : cases) EXPECT_EQ(IniFloatValue(c.text, 9.f), c.value) << c.text;
}

TEST(IniValues, References) {
  // Exactly eight hex digits in either case, with no sign.
  EXPECT_EQ(IniRefValue("0100ABcd", 5), 0x0100ABCDu);
  EXPECT_EQ(IniRefValue("00000000", 5), 0u);
  EXPECT_EQ(IniRefValue("100ABCD", 5), 5u);  // 7 digits
  EXPECT_EQ(IniRefValue("0100ABCG", 5), 5u);
  EXPECT_EQ(IniRefValue("+100ABCD", 5), 5u);
}

TEST(IniValues, FloatText) {
  // Up to 15 significant digits with no trailing zeros, and exponent form such as 1E+20 for large
  // values.
  EXPECT_EQ(IniFloatText(2.5), "2.5");
  EXPECT_EQ(IniFloatText(-1), "-1");
  EXPECT_EQ(IniFloatText(double(0.1f)), "0.100000001490116");
  EXPECT_EQ(IniFloatText(1e20), "1E+20");
}

}  // namespace
}  // namespace varnik
