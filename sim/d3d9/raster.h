// The software rasteriser of the simulated Direct3D device: 32-bit frames with a depth
// buffer, textured sprite quads (affine transform, colour modulation, alpha test and
// blending, depth test), and text laid out and rendered with a TrueType font.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace simd3d {

// A 32-bit picture, one ARGB value per pixel (alpha in the top byte), rows top-down.
struct Image {
  int width = 0;
  int height = 0;
  std::vector<uint32_t> pixels;

  Image() = default;
  Image(int w, int h, uint32_t fill = 0) : width(w), height(h), pixels(size_t(w) * size_t(h), fill) {}
  uint32_t& At(int x, int y) { return pixels[size_t(y) * size_t(width) + size_t(x)]; }
  uint32_t At(int x, int y) const { return pixels[size_t(y) * size_t(width) + size_t(x)]; }
};

// A render target with its depth buffer (depth 0 nearest, 1 farthest).
struct Frame {
  Image colour;
  std::vector<float> depth;

  void Resize(int width, int height);
  void Clear(bool target, uint32_t colourValue, bool zbuffer, float z);
};

// The 2D part of a row-vector transform: x' = x*m11 + y*m21 + m41, y' = x*m12 + y*m22 + m42.
struct Affine {
  float m11 = 1, m12 = 0, m21 = 0, m22 = 1, m41 = 0, m42 = 0;
  // Answers false when the transform is singular.
  bool Invert(Affine& inverse) const;
};

// How a quad's pixels reach the frame.
struct QuadState {
  bool alphaBlend = true;  // alpha test (alpha > 0) and source-alpha blending
  bool depthTest = true;   // less-or-equal against the frame's depth, which passing pixels write
};

// One textured quad: `source` pixels (left, top, width, height) placed with their top-left
// corner at `offset` in the quad's space, moved by `transform` to the frame, at depth `z`,
// each texel modulated by `colour`. Pixels whose centre falls inside the quad are drawn with
// the texel under that centre (point sampling).
struct Quad {
  const Image* source = nullptr;
  int left = 0, top = 0, width = 0, height = 0;
  float offsetX = 0, offsetY = 0;
  Affine transform;
  float z = 0;
  uint32_t colour = 0xFFFFFFFF;
};

void DrawQuad(Frame& frame, const Quad& quad, const QuadState& state);

// ---- Text ---------------------------------------------------------------------------------
// DrawText format flags that the layout honours.
constexpr uint32_t kTextCenter = 0x1, kTextRight = 0x2, kTextVCenter = 0x4, kTextBottom = 0x8,
                   kTextWordBreak = 0x10, kTextSingleLine = 0x20, kTextNoClip = 0x100;

// A font as created: cell height (negative: character height), average width (0: from the
// height), weight (600 and more is bold), italic.
struct FontSpec {
  int height = 0;
  int width = 0;
  int weight = 0;
  bool italic = false;
};

class Typeface;

// The free TrueType faces that stand in for every face name (regular, bold, italic, both).
// Null when the font files cannot be read.
std::shared_ptr<const Typeface> LoadTypeface(const FontSpec& spec);

// Text rendered into a box of the given size: `coverage` holds white pixels whose alpha is
// the glyph coverage, placed at (originX, originY) relative to the box's top-left corner
// (negative when unclipped text reaches out of the box). `height` is what DrawText answers:
// the height of the laid-out text.
struct RenderedText {
  Image coverage;
  int originX = 0, originY = 0;
  int height = 0;
};

// The 8-bit text (Windows-1252) laid out in the box by the format flags and rendered.
RenderedText RenderText(const Typeface& face, const FontSpec& spec, std::string_view text, int boxWidth,
                        int boxHeight, uint32_t format);

}  // namespace simd3d
