// The HUD's arithmetic.
#include "scripting/hud/hud_layout.h"

#include <cmath>
#include <cstdint>

namespace varnik {

namespace {

// One axis of the anchor rule: the near edge, or the far edge or the centre of the screen.
float Anchored(bool away, bool centred, float position, float scale, float box, float screen) {
  if (!away) return position;
  return centred ? screen / 2 - (box / 2 - position) * scale : screen - (box - position) * scale;
}

}  // namespace

float AnchoredX(uint8_t alignment, float X, float scaleX, float boxWidth, float screenWidth) {
  return Anchored(alignment & kAlignRightOrCentre, alignment & kAlignCentre, X, scaleX, boxWidth, screenWidth);
}

float AnchoredY(uint8_t alignment, float Y, float scaleY, float boxHeight, float screenHeight) {
  return Anchored(alignment & kAlignBottomOrMiddle, alignment & kAlignMiddle, Y, scaleY, boxHeight, screenHeight);
}

bool IsSelected(uint8_t show, uint8_t mask, int pass) {
  if (((show & kShowPass0) != 0) != (pass == 0)) return false;
  if (show & kShowAnyOf) return (show & ~(kShowAnyOf | kShowPass0) & mask) != 0;
  return (show & mask) == mask;
}

uint32_t MapTextFormat(uint8_t format) {
  // Format bit value -> DrawText flag; left (4) and top (16) are the flags' zero.
  static constexpr struct {
    uint8_t bit;
    uint32_t flag;
  } kFlags[] = {{1, 0x20}, {2, 0x1}, {4, 0}, {8, 0x2}, {16, 0}, {32, 0x8}, {64, 0x4}, {128, 0x10}};
  uint32_t flags = 0;
  for (const auto& row : kFlags)
    if (format & row.bit) flags |= row.flag;
  return flags;
}

float ClampPercent(float value) {
  if (!(value > 0)) return 0;
  return value >= 100 ? 100 : value;
}

uint8_t OpacityFromPercent(float percent) { return uint8_t(255.0f * ClampPercent(percent) / 100.0f); }

uint8_t OpacityPlusPercent(uint8_t opacity, float percent) {
  const float sum = float(opacity) + 255.0f * ClampPercent(percent) / 100.0f;
  return uint8_t(sum >= 255 ? 255 : sum);
}

float FiniteOr(float value, float fallback) { return std::isfinite(value) ? value : fallback; }

void IgnoreNonFinite(HudFields& fields) {
  fields.X = FiniteOr(fields.X, 0);
  fields.Y = FiniteOr(fields.Y, 0);
  fields.ScaleX = FiniteOr(fields.ScaleX, 1);
  fields.ScaleY = FiniteOr(fields.ScaleY, 1);
}

int32_t TruncateToInt(float value) {
  if (std::isnan(value)) return 0;
  if (value <= -2147483648.0f) return INT32_MIN;
  if (value >= 2147483648.0f) return INT32_MAX;
  return int32_t(value);
}

uint16_t ClampLayer(int64_t layer) { return uint16_t(layer < 2 ? 1 : layer >= 1000 ? 1000 : layer); }

double HudFieldValue(const HudFields& fields, HudField field) {
  switch (field) {
    case HudField::X: return fields.X;
    case HudField::Y: return fields.Y;
    case HudField::ScaleX: return fields.ScaleX;
    case HudField::ScaleY: return fields.ScaleY;
    case HudField::Show: return fields.Show;
    case HudField::Alignment: return fields.Alignment;
    case HudField::L: return fields.L;
    case HudField::Opacity: return OpacityPercent(fields.Opacity);
  }
  return 0;
}

double ApplyHudSetter(HudFields& fields, HudField field, double value, bool relative) {
  const float real = float(value);
  const int32_t integer = int32_t(value);
  switch (field) {
    case HudField::X: fields.X = FiniteOr(relative ? fields.X + real : real, fields.X); break;
    case HudField::Y: fields.Y = FiniteOr(relative ? fields.Y + real : real, fields.Y); break;
    case HudField::ScaleX: fields.ScaleX = FiniteOr(relative ? fields.ScaleX * real : real, fields.ScaleX); break;
    case HudField::ScaleY: fields.ScaleY = FiniteOr(relative ? fields.ScaleY * real : real, fields.ScaleY); break;
    case HudField::Show: fields.Show = uint8_t(relative ? fields.Show + integer : integer); break;
    case HudField::Alignment: fields.Alignment = uint8_t(relative ? fields.Alignment + integer : integer); break;
    case HudField::L: fields.L = ClampLayer(relative ? int64_t(fields.L) + integer : integer); break;
    case HudField::Opacity:
      fields.Opacity = relative ? OpacityPlusPercent(fields.Opacity, real) : OpacityFromPercent(real);
      break;
  }
  return HudFieldValue(fields, field);
}

bool CommonHudInfo(const HudFields& fields, int infoType, float boxWidth, float boxHeight, float screenWidth,
                   float screenHeight, double& answer) {
  switch (infoType) {
    case 0: answer = boxWidth; break;
    case 1: answer = boxHeight; break;
    case 2: answer = boxWidth * fields.ScaleX; break;
    case 3: answer = boxHeight * fields.ScaleY; break;
    case 4: answer = fields.Show; break;
    case 5: answer = fields.X; break;
    case 6: answer = fields.Y; break;
    case 7: answer = fields.L; break;
    case 8:
      answer = (fields.Alignment & kAlignRightOrCentre)
                   ? AnchoredX(fields.Alignment, fields.X, fields.ScaleX, boxWidth, screenWidth)
                   : 0;
      break;
    case 9:
      answer = (fields.Alignment & kAlignBottomOrMiddle)
                   ? AnchoredY(fields.Alignment, fields.Y, fields.ScaleY, boxHeight, screenHeight)
                   : 0;
      break;
    case 10: answer = fields.ScaleX; break;
    case 11: answer = fields.ScaleY; break;
    case 12: answer = OpacityPercent(fields.Opacity); break;
    case 13: answer = fields.Alignment; break;
    case 14: answer = fields.AutoScale ? 1 : 0; break;
    default: return false;
  }
  return true;
}

}  // namespace varnik
