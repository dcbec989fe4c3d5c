// The HUD's arithmetic, free of Direct3D: where an element lands on the screen, which pass
// draws it, how its format byte maps to text flags, and the setters' clamps.
#pragma once
#include <cstdint>

namespace varnik {

// The fields that image and text elements share, as scripts set them.
struct HudFields {
  uint8_t Show = 0;
  float X = 0, Y = 0;
  uint16_t L = 0;
  float ScaleX = 0, ScaleY = 0;
  uint32_t Reserved = 0;  // never set or used; carried through the co-save
  uint8_t Opacity = 0;
  uint8_t Alignment = 0;
  uint8_t AutoScale = 0;
};

// ---- Placement -------------------------------------------------------------------------------
// Alignment bits: 2 anchors x at the right edge (with 1: the centre); 8 anchors y at the
// bottom edge (with 4: the middle). Bits 1 and 4 alone change nothing.
constexpr uint8_t kAlignRightOrCentre = 2, kAlignCentre = 1, kAlignBottomOrMiddle = 8, kAlignMiddle = 4;

// The left edge of a box `boxWidth` wide placed at X with scale `scaleX` on a screen
// `screenWidth` wide; the same rule gives the top edge from the vertical bits.
float AnchoredX(uint8_t alignment, float X, float scaleX, float boxWidth, float screenWidth);
float AnchoredY(uint8_t alignment, float Y, float scaleY, float boxHeight, float screenHeight);

// The depth of a layer: images at 1/L, texts just in front of their layer at 1/(L + 0.5).
inline float ImageDepth(uint16_t layer) { return 1.0f / float(layer); }
inline float TextDepth(uint16_t layer) { return float(1.0 / (layer + 0.5)); }

// ---- Selection ---------------------------------------------------------------------------------
// Show bits: 1, 2, 4 view conditions; 8 any-of mode; 16 drawn in pass 0 (else in pass 1).
constexpr uint8_t kShowAnyOf = 8, kShowPass0 = 16;

// `ViewStateMask`: 1 when view byte A is 0; else 2 when the view test answers 0 for both
// 0 and 3 (asking for 3 only after 0 answered 0) plus 4 when view byte B is set; plus 16 in
// pass 0. `viewTest` answers the game's view test for an argument.
template <typename ViewTest>
uint8_t ViewStateMask(uint8_t viewByteA, uint8_t viewByteB, int pass, ViewTest viewTest) {
  uint8_t mask = 1;
  if (viewByteA != 0) {
    mask = 0;
    if (viewTest(0) == 0 && viewTest(3) == 0) mask += 2;
    if (viewByteB != 0) mask += 4;
  }
  if (pass == 0) mask += kShowPass0;
  return mask;
}

// Whether an element with this Show byte is drawn in `pass` under `mask`.
bool IsSelected(uint8_t show, uint8_t mask, int pass);

// ---- Text format ---------------------------------------------------------------------------
// `MapTextFormat`: the element's format bits as DrawText flags (single line, centre, left,
// right, top, bottom, vertical centre, word break).
uint32_t MapTextFormat(uint8_t format);

// ---- Setter arithmetic -----------------------------------------------------------------------
// A percentage clamped to 0 .. 100 (NaN counts as 0).
float ClampPercent(float value);
// `Opacity` from a percentage: truncation of 255 × p / 100, p clamped.
uint8_t OpacityFromPercent(float percent);
// The relative form: the step clamped to 0 .. 100 percent, added, clamped to 0 .. 255.
uint8_t OpacityPlusPercent(uint8_t opacity, float percent);
// What the opacity commands answer: `Opacity` × 100 / 255.
inline double OpacityPercent(uint8_t opacity) { return opacity * 100.0 / 255.0; }
// A layer clamped to 1 .. 1000.
uint16_t ClampLayer(int64_t layer);
// A weight clamped to 0 .. 1000.
inline uint16_t ClampWeight(int32_t weight) { return uint16_t(weight <= 0 ? 0 : weight >= 1000 ? 1000 : weight); }
// The value when it is a finite number, else `fallback`: positions, scales and sizes that are
// no numbers (NaN, infinities) are ignored.
float FiniteOr(float value, float fallback);
// A position or scale of an element made from a save that is no finite number takes the
// creating commands' default (position 0, scale 1).
void IgnoreNonFinite(HudFields& fields);
// Truncation to a 32-bit integer for the pixel sizes handed to Direct3D, held at the type's
// ends beyond them (NaN: 0).
int32_t TruncateToInt(float value);

// The setter family: which field a setter changes.
enum class HudField { X, Y, ScaleX, ScaleY, Show, Alignment, L, Opacity };

// Sets the field from the value (absolute) or changes it by the value (relative: added, or
// multiplied for the scales), with the clamps of each field; answers the field's value as the
// setter reports it (the opacity as a percentage). A position or scale that would not be a
// finite number is not changed.
double ApplyHudSetter(HudFields& fields, HudField field, double value, bool relative);
// What a setter reports without changing anything.
double HudFieldValue(const HudFields& fields, HudField field);

// The info types 0 to 14 that both kinds answer alike, for an element whose box (the picture
// or the text box) is `boxWidth` by `boxHeight`; false for any other type.
bool CommonHudInfo(const HudFields& fields, int infoType, float boxWidth, float boxHeight, float screenWidth,
                   float screenHeight, double& answer);

}  // namespace varnik
