// The HUD's arithmetic: anchors, the selection rule, the format mapping and the setters.
#include "scripting/hud/hud_layout.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

namespace varnik {
namespace {

// The low two alignment bits pick the horizontal anchor: 1 gives the position unscaled, 2 the
// right edge (screen − box × scale + position × scale, so 800 − 32 − 4 = 764), 3 the centre.
TEST(HudLayout, AnchorsAtEdgesAndCentres) {
  const struct {
    uint8_t alignment;
    float position, scale, box, screen, expected;
  } cases[] = {
      {10, 0, 1, 64, 1280, 1216},   // right edge
      {15, 10, 2, 64, 1280, 596},   // centre: 640 - (32 - 10) * 2
      {5, 37, 3, 64, 1280, 37},     // bits 1 and 4 alone: the position itself, unscaled
      {2, -8, 0.5f, 64, 800, 764},  // right edge, shifted by X × scale
  };
  for (const auto& c : cases) {
    // EXPECT_FLOAT_EQ allows a few units in the last place, so the scaled sums need not be exact.
    EXPECT_FLOAT_EQ(AnchoredX(c.alignment, c.position, c.scale, c.box, c.screen), c.expected) << int(c.alignment);
    // The vertical bits are the horizontal ones shifted by two.
    const uint8_t vertical = uint8_t((c.alignment & 3) << 2);
    // Feeding the same numbers through the vertical bits must give the same results as the
    // horizontal ones did.
    EXPECT_FLOAT_EQ(AnchoredY(vertical, c.position, c.scale, c.box, c.screen), c.expected) << int(c.alignment);
  }
  // Image depth is 1 for 1 and 0.001 for 1000, and text at 1 sits at 1 / 1.5.
  EXPECT_FLOAT_EQ(ImageDepth(1), 1.0f);
  EXPECT_FLOAT_EQ(ImageDepth(1000), 0.001f);
  EXPECT_FLOAT_EQ(TextDepth(1), 1.0f / 1.5f);
}

// Each row is show, mask, pass and whether the element is drawn; in these rows a show value with
// 16 set is drawn only in pass 0, and one without 16 only in pass 1.
TEST(HudLayout, SelectionRuleByShowMaskAndPass) {
  const struct {
    uint8_t show, mask;
    int pass;
    bool drawn;
  } cases[] = {
      {1, 1, 1, true},   {1, 0, 1, true},   {1, 2, 1, false},   {1, 1, 0, false},  {0, 0, 1, true},
      {0, 1, 1, false},  {8, 1, 1, false},  {8, 0, 1, false},   {9, 1, 1, true},   {9, 6, 1, false},
      {10, 6, 1, true},  {6, 6, 1, true},   {7, 6, 1, true},    {4, 6, 1, false},  {17, 17, 0, true},
      {17, 16, 0, true}, {17, 18, 0, false}, {17, 1, 1, false}, {25, 17, 0, true}, {25, 16, 0, false},
      {16, 16, 0, true}, {16, 17, 0, false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(IsSelected(c.show, c.mask, c.pass), c.drawn)
        << "show " << int(c.show) << " mask " << int(c.mask) << " pass " << c.pass;
}

TEST(HudLayout, ViewStateMask) {
  int asked = 0;
  auto answers = [&](uint8_t at0, uint8_t at3) {
    // at0 and at3 are captured by value because the inner lambda outlives the call to answers;
    // asked is shared by reference.
    return [&asked, at0, at3](uint32_t argument) {
      ++asked;
      return argument == 0 ? at0 : at3;
    };
  };
  EXPECT_EQ(ViewStateMask(0, 1, 1, answers(0, 0)), 1);
  EXPECT_EQ(ViewStateMask(0, 0, 0, answers(0, 0)), 17);
  EXPECT_EQ(asked, 0);  // view byte A at 0 asks nothing
  EXPECT_EQ(ViewStateMask(1, 0, 1, answers(0, 0)), 2);
  EXPECT_EQ(ViewStateMask(1, 1, 1, answers(0, 0)), 6);
  EXPECT_EQ(ViewStateMask(1, 1, 0, answers(0, 1)), 20);
  asked = 0;
  // A nonzero answer at 0 makes the mask 0 and stops before 3 is asked.
  EXPECT_EQ(ViewStateMask(1, 0, 1, answers(1, 0)), 0);
  EXPECT_EQ(asked, 1);  // 3 is asked only after 0 answered 0
}

TEST(HudLayout, MapTextFormat) {
  EXPECT_EQ(MapTextFormat(0), 0u);
  EXPECT_EQ(MapTextFormat(148), 0x10u);              // word break, left, top
  EXPECT_EQ(MapTextFormat(1 + 2 + 64), 0x25u);       // single line, centred both ways
  EXPECT_EQ(MapTextFormat(8 + 32), 0x0Au);           // right, bottom
  // All eight input bits together map to just the six output bits 0x3F.
  EXPECT_EQ(MapTextFormat(255), 0x3Fu);
}

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Each row is field, starting value, argument, relative or not, the value stored and the value
// returned. Traced rows: opacity 50% stores 50 × 255 / 100 = 127.5 truncated to 127 and reports it
// back as a percentage; relative +10 on 127 stores 152; ScaleY 1.5 relative 2 stores 3, a product,
// while X 10 relative −2.5 stores 7.5, a sum. Relative Show 1 + 255 and Alignment 10 + 250 store 0
// and 4, as modulo 256, while absolute Show 0x1FF clamps to 255.
TEST(HudLayout, SettersClampAndReport) {
  const struct {
    HudField field;
    double start, value;
    bool relative;
    double stored, reported;
  } cases[] = {
      {HudField::L, 500, 0, false, 1, 1},
      {HudField::L, 3, -5, true, 1, 1},
      {HudField::L, 500, 5000, false, 1000, 1000},
      {HudField::Opacity, 0, 50, false, 127, 127 * 100.0 / 255},
      {HudField::Opacity, 127, 10, true, 152, 152 * 100.0 / 255},
      {HudField::Opacity, 127, -10, true, 127, 127 * 100.0 / 255},
      {HudField::Opacity, 200, 100, true, 255, 100},
      {HudField::Opacity, 10, 150, false, 255, 100},
      {HudField::ScaleY, 1.5, 2, true, 3, 3},
      {HudField::Show, 1, 255, true, 0, 0},
      {HudField::Show, 1, 0x1FF, false, 255, 255},
      {HudField::Alignment, 10, 250, true, 4, 4},
      {HudField::X, 10, -2.5, true, 7.5, 7.5},
      // Positions and scales that are no finite numbers are ignored, also when a relative step
      // would overflow.
      {HudField::X, 10, kNaN, false, 10, 10},
      {HudField::Y, 10, -kInf, true, 10, 10},
      {HudField::ScaleX, 2, kInf, false, 2, 2},
      {HudField::ScaleY, 3e38, 10, true, 3e38f, 3e38f},
      {HudField::X, 3e38, 3e38, true, 3e38f, 3e38f},
  };
  for (const auto& c : cases) {
    HudFields fields;
    fields.ScaleX = 9;
    // The first call sets the starting value absolutely.
    ApplyHudSetter(fields, c.field, c.start, false);
    // Opacity is set as a raw byte, since the setter reads an absolute value as a percentage (127
    // would clamp to 255).
    if (c.field == HudField::Opacity) fields.Opacity = uint8_t(c.start);
    const double reported = ApplyHudSetter(fields, c.field, c.value, c.relative);
    EXPECT_DOUBLE_EQ(reported, c.reported) << int(c.field) << " " << c.value;
    // Opacity is read as its stored byte; the other fields go through HudFieldValue.
    const double stored = c.field == HudField::Opacity ? fields.Opacity : HudFieldValue(fields, c.field);
    EXPECT_DOUBLE_EQ(stored, c.stored) << int(c.field) << " " << c.value;
  }
}

TEST(HudLayout, PixelSizesTruncateWithinTheIntegerRange) {
  const struct {
    float value;
    int32_t expected;
  } cases[] = {{16.9f, 16}, {-16.9f, -16}, {float(kNaN), 0}, {float(kInf), INT32_MAX}, {float(-kInf), INT32_MIN},
               {3e9f, INT32_MAX}, {-3e9f, INT32_MIN}};
  // Truncation toward zero; NaN gives 0, and values beyond the int32 range, infinities included,
  // saturate at its ends.
  for (const auto& c : cases) EXPECT_EQ(TruncateToInt(c.value), c.expected) << c.value;
}

TEST(HudLayout, InfoOfTheCommonTypes) {
  HudFields fields;
  fields.X = 10, fields.Y = 4, fields.ScaleX = 2, fields.ScaleY = 1, fields.Alignment = 15, fields.Opacity = 127;
  double answer = 0;
  // Info 8 gives the anchored X: alignment 15 centres it, 640 − (32 − 10) × 2 = 596.
  ASSERT_TRUE(CommonHudInfo(fields, 8, 64, 32, 1280, 1024, answer));
  EXPECT_DOUBLE_EQ(answer, 596);
  ASSERT_TRUE(CommonHudInfo(fields, 2, 64, 32, 1280, 1024, answer));
  // Info 2 gives 128, the box width 64 times ScaleX 2.
  EXPECT_DOUBLE_EQ(answer, 128);
  fields.Alignment = 5;  // left-aligned: 0, not X
  ASSERT_TRUE(CommonHudInfo(fields, 8, 64, 32, 1280, 1024, answer));
  EXPECT_DOUBLE_EQ(answer, 0);
  // Info type 15 is not one of the common ones, so the call returns false.
  EXPECT_FALSE(CommonHudInfo(fields, 15, 64, 32, 1280, 1024, answer));
}

}  // namespace
}  // namespace varnik
