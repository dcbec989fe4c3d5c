// The software rasteriser: sprite quads and TrueType text.
#include "sim/d3d9/raster.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>

#define STB_TRUETYPE_IMPLEMENTATION
#define STBTT_STATIC
#include <stb/stb_truetype.h>

namespace simd3d {

// Resizing drops the old contents: colour becomes transparent black and depth 1, the farthest
// value.
void Frame::Resize(int width, int height) {
  colour = Image(width, height);
  depth.assign(size_t(width) * size_t(height), 1.0f);
}

void Frame::Clear(bool target, uint32_t colourValue, bool zbuffer, float z) {
  if (target) std::fill(colour.pixels.begin(), colour.pixels.end(), colourValue);
  if (zbuffer) std::fill(depth.begin(), depth.end(), z);
}

// Inverts the 2×2 part and sends the translation back through it. Example: x' = 2x + 10 with m22 =
// 2 has determinant 4, inverse m11 = 0.5 and m41 = −5, so x = 0.5x' − 5.
bool Affine::Invert(Affine& inverse) const {
  const float determinant = m11 * m22 - m12 * m21;
  // A zero or non-finite determinant leaves inverse untouched and answers false.
  if (determinant == 0 || !std::isfinite(determinant)) return false;
  inverse.m11 = m22 / determinant;
  inverse.m12 = -m12 / determinant;
  inverse.m21 = -m21 / determinant;
  inverse.m22 = m11 / determinant;
  inverse.m41 = -(m41 * inverse.m11 + m42 * inverse.m21);
  inverse.m42 = -(m41 * inverse.m12 + m42 * inverse.m22);
  return true;
}

namespace {

// Multiplies each of the four bytes, alpha included, rounding to nearest: 0x80 by 0xFF gives 0x80,
// 0x80 by 0x80 gives 0x40.
uint32_t Modulate(uint32_t texel, uint32_t colour) {
  uint32_t out = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    const uint32_t a = (texel >> shift) & 0xFF, b = (colour >> shift) & 0xFF;
    out |= ((a * b + 127) / 255) << shift;
  }
  return out;
}

// Source-alpha blending: source × alpha + destination × (1 − alpha), per channel.
uint32_t Blend(uint32_t source, uint32_t dest) {
  // Alpha is blended like the colours: source alpha 0x80 over a destination alpha of 0 gives
  // (0x80·0x80 + 127)/255 = 64.
  const uint32_t alpha = source >> 24;
  uint32_t out = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    const uint32_t s = (source >> shift) & 0xFF, d = (dest >> shift) & 0xFF;
    out |= ((s * alpha + d * (255 - alpha) + 127) / 255) << shift;
  }
  return out;
}

}  // namespace

// Scans the frame rectangle that holds the transformed quad, maps each pixel centre back into the
// quad and takes the texel under it; a missing source, an empty size or a singular transform draws
// nothing.
void DrawQuad(Frame& frame, const Quad& quad, const QuadState& state) {
  if (!quad.source || quad.width <= 0 || quad.height <= 0) return;
  Affine inverse;
  if (!quad.transform.Invert(inverse)) return;
  const Affine& m = quad.transform;
  // The frame rectangle that holds the transformed quad.
  float minX = INFINITY, minY = INFINITY, maxX = -INFINITY, maxY = -INFINITY;
  for (int corner = 0; corner < 4; ++corner) {
    // Bit 0 of corner picks the right edge and bit 1 the bottom edge, so the four values visit all
    // four corners.
    const float x = quad.offsetX + float((corner & 1) ? quad.width : 0);
    const float y = quad.offsetY + float((corner & 2) ? quad.height : 0);
    const float fx = x * m.m11 + y * m.m21 + m.m41, fy = x * m.m12 + y * m.m22 + m.m42;
    minX = std::min(minX, fx), maxX = std::max(maxX, fx), minY = std::min(minY, fy), maxY = std::max(maxY, fy);
  }
  Image& target = frame.colour;
  // The extra 1 after ceil keeps the last touched column and row inside the exclusive end; the
  // clamps keep the loops within the target.
  const int x0 = std::max(0, int(std::floor(minX))), x1 = std::min(target.width, int(std::ceil(maxX)) + 1);
  const int y0 = std::max(0, int(std::floor(minY))), y1 = std::min(target.height, int(std::ceil(maxY)) + 1);
  for (int y = y0; y < y1; ++y) {
    for (int x = x0; x < x1; ++x) {
      const float cx = float(x) + 0.5f, cy = float(y) + 0.5f;
      // Subtracting the offset gives coordinates inside the source rectangle, so (0, 0) is its
      // top-left texel.
      const float u = cx * inverse.m11 + cy * inverse.m21 + inverse.m41 - quad.offsetX;
      const float v = cx * inverse.m12 + cy * inverse.m22 + inverse.m42 - quad.offsetY;
      if (u < 0 || v < 0 || u >= float(quad.width) || v >= float(quad.height)) continue;
      // u and v are non-negative here, so int() is floor: point sampling.
      const int tx = quad.left + int(u), ty = quad.top + int(v);
      if (tx < 0 || ty < 0 || tx >= quad.source->width || ty >= quad.source->height) continue;
      const uint32_t texel = Modulate(quad.source->At(tx, ty), quad.colour);
      // Transparent texels are dropped before the depth write, so they never hide what is drawn
      // later.
      if (state.alphaBlend && (texel >> 24) == 0) continue;
      float& depth = frame.depth[size_t(y) * size_t(target.width) + size_t(x)];
      if (state.depthTest) {
        // Equal depth passes, so a later quad at the same z draws over an earlier one.
        if (quad.z > depth) continue;
        depth = quad.z;
      }
      uint32_t& pixel = target.At(x, y);
      pixel = state.alphaBlend ? Blend(texel, pixel) : texel;
    }
  }
}

// ---- Text ---------------------------------------------------------------------------------

class Typeface {
 public:
  // The font file's bytes; info points into them, so data must stay alive and unmoved while info
  // is used.
  std::vector<unsigned char> data;
  stbtt_fontinfo info{};
};

namespace {

constexpr const char* kFontFolder = "/usr/share/fonts/truetype/dejavu/";
constexpr const char* kFaceFiles[4] = {"DejaVuSans.ttf", "DejaVuSans-Bold.ttf", "DejaVuSans-Oblique.ttf",
                                       "DejaVuSans-BoldOblique.ttf"};
constexpr int kDefaultHeight = 12;  // the cell height of a font created with height 0

// Windows-1252 characters 0x80 to 0x9F; the other bytes are their own code points.
constexpr uint16_t kCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// The byte is read unsigned so characters from 0x80 up map to code points instead of negative
// values.
int CodePoint(char c) {
  const auto byte = uint8_t(c);
  return byte >= 0x80 && byte < 0xA0 ? kCp1252High[byte - 0x80] : byte;
}

// The scales of a font: vertical from the height, horizontal from the width when given.
struct Metrics {
  float scaleX, scaleY;
  int ascent, lineHeight;
};

// A positive height is the cell height, ascent minus descent; a negative one is the em size, so
// −16 scales the em square to 16 pixels. The line gap is not counted in lineHeight.
Metrics MetricsOf(const Typeface& face, const FontSpec& spec) {
  Metrics metrics{};
  const stbtt_fontinfo* info = &face.info;
  const int height = spec.height == 0 ? kDefaultHeight : spec.height;
  metrics.scaleY = height > 0 ? stbtt_ScaleForPixelHeight(info, float(height))
                              : stbtt_ScaleForMappingEmToPixels(info, float(-height));
  metrics.scaleX = metrics.scaleY;
  if (spec.width > 0) {
    int advance = 0, bearing = 0;
    stbtt_GetCodepointHMetrics(info, 'x', &advance, &bearing);
    // With a width, the horizontal scale makes the advance of 'x' exactly that many pixels; the
    // height still sets the vertical scale.
    if (advance > 0) metrics.scaleX = float(spec.width) / float(advance);
  }
  int ascent = 0, descent = 0, lineGap = 0;
  stbtt_GetFontVMetrics(info, &ascent, &descent, &lineGap);
  metrics.ascent = int(std::lround(float(ascent) * metrics.scaleY));
  metrics.lineHeight = int(std::lround(float(ascent - descent) * metrics.scaleY));
  return metrics;
}

// Sums advances plus kerning with the next character, in fractional pixels at the horizontal
// scale, the same steps RenderText takes to move its pen.
float TextWidth(const Typeface& face, const Metrics& metrics, std::string_view text) {
  float width = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    int advance = 0, bearing = 0;
    stbtt_GetCodepointHMetrics(&face.info, CodePoint(text[i]), &advance, &bearing);
    width += float(advance) * metrics.scaleX;
    if (i + 1 < text.size())
      width += float(stbtt_GetCodepointKernAdvance(&face.info, CodePoint(text[i]), CodePoint(text[i + 1]))) *
               metrics.scaleX;
  }
  return width;
}

// The lines of the text: split at line feeds (carriage returns dropped) unless single-line,
// and wrapped at spaces to the box width with word breaking.
std::vector<std::string> Lines(const Typeface& face, const Metrics& metrics, std::string_view text, int boxWidth,
                               uint32_t format) {
  // There is always at least one paragraph, so empty text gives one empty line; in single-line
  // mode line feeds are dropped and the text runs on.
  std::vector<std::string> paragraphs(1);
  for (char c : text) {
    if (c == '\r') continue;
    if (c == '\n' && !(format & kTextSingleLine))
      paragraphs.emplace_back();
    else if (c != '\n')
      paragraphs.back() += c;
  }
  if (!(format & kTextWordBreak) || (format & kTextSingleLine)) return paragraphs;
  std::vector<std::string> lines;
  for (const std::string& paragraph : paragraphs) {
    std::string line;
    size_t pos = 0;
    // Words split at single spaces, so two spaces give an empty word. A word moves to a new line
    // only when the line already has text, so a word wider than the box stands alone unbroken.
    // Example: in a 50-pixel box, words 30 wide and a 5-pixel space make "aa bb" 65 wide, so "aa"
    // and "bb" take a line each.
    do {
      const size_t end = std::min(paragraph.find(' ', pos), paragraph.size());
      const std::string word = paragraph.substr(pos, end - pos);
      const std::string joined = line.empty() ? word : line + " " + word;
      if (!line.empty() && TextWidth(face, metrics, joined) > float(boxWidth)) {
        lines.push_back(line);
        line = word;
      } else {
        line = joined;
      }
      // After the last word end equals the paragraph's size, so pos passes it and the loop ends;
      // an empty paragraph runs once with an empty word.
      pos = end + 1;
    } while (pos <= paragraph.size());
    lines.push_back(line);
  }
  return lines;
}

}  // namespace

// Faces are loaded once per index and shared by all callers, the mutex guarding the map; a failed
// load leaves the entry null, so the next call reads the file again.
std::shared_ptr<const Typeface> LoadTypeface(const FontSpec& spec) {
  static std::mutex mutex;
  static std::map<int, std::shared_ptr<const Typeface>> loaded;
  // Weight 600 and more adds 1 for bold, italic adds 2, giving an index from 0 to 3 into
  // kFaceFiles.
  const int index = (spec.weight >= 600 ? 1 : 0) + (spec.italic ? 2 : 0);
  std::lock_guard lock(mutex);
  auto& face = loaded[index];
  if (!face) {
    auto made = std::make_shared<Typeface>();
    std::ifstream in(std::string(kFontFolder) + kFaceFiles[index], std::ios::binary);
    made->data.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (made->data.empty() || !stbtt_InitFont(&made->info, made->data.data(), 0)) return nullptr;
    face = made;
  }
  return face;
}

// Lays out the lines, finds each line's start in the box, sizes the canvas, then rasterises each
// glyph at its fractional pen position into the coverage image.
RenderedText RenderText(const Typeface& face, const FontSpec& spec, std::string_view text, int boxWidth,
                        int boxHeight, uint32_t format) {
  const Metrics metrics = MetricsOf(face, spec);
  const std::vector<std::string> lines = Lines(face, metrics, text, boxWidth, format);
  RenderedText out;
  out.height = int(lines.size()) * metrics.lineHeight;

  // Where each line starts in the box.
  int top = 0;
  // Vertical placement applies only to single-line text; other text starts at the top. Example:
  // box height 40 and line height 14 centre the line at 13.
  if (format & kTextSingleLine) {
    if (format & kTextVCenter) top = (boxHeight - metrics.lineHeight) / 2;
    else if (format & kTextBottom) top = boxHeight - metrics.lineHeight;
  }
  std::vector<std::pair<float, int>> starts;
  float left = 0, right = float(boxWidth);
  for (size_t i = 0; i < lines.size(); ++i) {
    const float width = TextWidth(face, metrics, lines[i]);
    float x = 0;
    if (format & kTextCenter) x = (float(boxWidth) - width) / 2;
    else if (format & kTextRight) x = float(boxWidth) - width;
    x = std::floor(x);
    starts.emplace_back(x, top + int(i) * metrics.lineHeight);
    // left and right start at the box edges, so they only grow past them.
    left = std::min(left, x), right = std::max(right, x + width);
  }

  // The canvas: the box, or with unclipped text everything the text reaches.
  int canvasLeft = 0, canvasTop = 0, canvasRight = boxWidth, canvasBottom = boxHeight;
  if (format & kTextNoClip) {
    canvasLeft = std::min(0, int(std::floor(left)));
    canvasRight = std::max(boxWidth, int(std::ceil(right)) + 1);
    canvasTop = std::min(0, top);
    canvasBottom = std::max(boxHeight, top + out.height);
  }
  // An empty canvas leaves coverage empty while height is still answered.
  if (canvasRight <= canvasLeft || canvasBottom <= canvasTop) return out;
  // Transparent white, so pixels that no glyph touches have zero coverage.
  out.coverage = Image(canvasRight - canvasLeft, canvasBottom - canvasTop, 0x00FFFFFF);
  out.originX = canvasLeft;
  out.originY = canvasTop;

  std::vector<unsigned char> glyph;
  for (size_t i = 0; i < lines.size(); ++i) {
    float penX = starts[i].first;
    const int baseline = starts[i].second + metrics.ascent;
    const std::string& line = lines[i];
    for (size_t c = 0; c < line.size(); ++c) {
      const int codePoint = CodePoint(line[c]);
      int x0, y0, x1, y1;
      // The fractional part of the pen goes to stb as a horizontal shift, so glyphs keep their
      // fractional placement while drawn on whole pixels.
      const float shift = penX - std::floor(penX);
      stbtt_GetCodepointBitmapBoxSubpixel(&face.info, codePoint, metrics.scaleX, metrics.scaleY, shift, 0, &x0, &y0,
                                          &x1, &y1);
      const int w = x1 - x0, h = y1 - y0;
      if (w > 0 && h > 0) {
        glyph.assign(size_t(w) * size_t(h), 0);
        stbtt_MakeCodepointBitmapSubpixel(&face.info, glyph.data(), w, h, w, metrics.scaleX, metrics.scaleY, shift,
                                          0, codePoint);
        // x0 and y0 place the glyph box relative to pen and baseline, y0 being negative above the
        // baseline; subtracting the canvas origin moves it into coverage coordinates.
        const int gx = int(std::floor(penX)) + x0 - canvasLeft, gy = baseline + y0 - canvasTop;
        for (int y = 0; y < h; ++y)
          for (int x = 0; x < w; ++x) {
            const int px = gx + x, py = gy + y;
            if (px < 0 || py < 0 || px >= out.coverage.width || py >= out.coverage.height) continue;
            uint32_t& pixel = out.coverage.At(px, py);
            // Overlapping glyphs keep the larger coverage rather than adding, so alpha stays
            // within 255.
            const uint32_t alpha = std::max<uint32_t>(pixel >> 24, glyph[size_t(y) * size_t(w) + size_t(x)]);
            pixel = alpha << 24 | 0x00FFFFFF;
          }
      }
      int advance = 0, bearing = 0;
      // The pen moves by the same advance and kerning as TextWidth, so drawn lines match their
      // measured widths and alignment.
      stbtt_GetCodepointHMetrics(&face.info, codePoint, &advance, &bearing);
      penX += float(advance) * metrics.scaleX;
      if (c + 1 < line.size())
        penX += float(stbtt_GetCodepointKernAdvance(&face.info, codePoint, CodePoint(line[c + 1]))) * metrics.scaleX;
    }
  }
  return out;
}

}  // namespace simd3d
