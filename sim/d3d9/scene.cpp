/*
 * Fills a colour target and the bound depth surface with the scene, from one of three sources
 * chosen by SetScenePicture: a decoded colour picture scaled by nearest pixel, the ray-cast 3-D
 * scene, or nothing. Depth comes from a 16-bit grey picture loaded by SetSceneDepthPicture, or
 * else from a left-to-right ramp. EncodeDepth turns each value into the word the depth surface's
 * format stores. The pictures and the choice live in file-scope state, so a setter's change shows
 * from the next DrawSceneInto on.
 */
#include "sim/d3d9/scene.h"

#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>

#include "sim/d3d9/d3d9_control.h"
#include "sim/d3d9/image_files.h"
#include "sim/d3d9/surfaces.h"

namespace simd3d {
namespace {

// Set only by SetScenePicture; while true, both pictures and the ramp are ignored.
bool scene3d = false;  // the 3-D scene in place of the pictures
std::optional<Image> sceneColour;
std::optional<DepthPicture> sceneDepth;

// Whole file as bytes; no value when it cannot be opened, so callers treat missing and undecodable
// files alike.
std::optional<std::string> ReadFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(file), {});
}

// The depth at a pixel of a `width` x `height` surface: from the depth picture by the nearest
// pixel, or the ramp.
float DepthAt(int x, int y, int width, int height) {
  // Pixel centres: on a 4-wide surface the ramp gives 0.125, 0.375, 0.625 and 0.875, never exactly
  // 0 or 1.
  if (!sceneDepth) return (float(x) + 0.5f) / float(width);
  const DepthPicture& d = *sceneDepth;
  // Nearest pixel by integer division: on a 1920-wide surface with a 960-wide picture, x = 1001
  // reads column 1001 * 960 / 1920 = 500.
  return d.values[size_t(y * d.height / height) * size_t(d.width) + size_t(x * d.width / width)];
}

}  // namespace

uint32_t EncodeDepth(D3DFORMAT format, float value) {
  // Clamped into [0, 1] first, so out-of-range depths cannot overflow the integer scaling below.
  const double clamped = std::fmin(std::fmax(double(value), 0.0), 1.0);
  if (format == D3DFORMAT(MAKEFOURCC('R', 'A', 'W', 'Z'))) {
    // 0.5 gives lround(8388607.5) = 0x800000, packed as 0x80000000; the lowest byte of the word
    // always stays 0.
    const uint32_t bits = uint32_t(std::lround(clamped * 16777215.0));
    return (bits >> 16) << 24 | ((bits >> 8) & 0xFF) << 16 | (bits & 0xFF) << 8;
  }
  // Quantised to the format's steps but kept as a float: DF16 with 0.25 gives round(16383.75) /
  // 65535 = 16384 / 65535, about 0.250004.
  const double steps = format == D3DFORMAT(MAKEFOURCC('D', 'F', '1', '6')) ? 65535.0 : 16777215.0;
  const float stored = float(std::round(clamped * steps) / steps);
  uint32_t word;
  // The float's bit pattern becomes the word.
  std::memcpy(&word, &stored, 4);
  return word;
}

namespace {

// The 3-D scene into the colour target and the depth surface, each at its own size. The last
// frame drawn is kept: frames of a still camera cost nothing.
void Draw3DSceneInto(Surface* target, Surface* depth, const SceneCamera& camera) {
  // Kept across calls, so an unchanged camera and size reuse the frame.
  static SceneCamera lastCamera{};
  static std::optional<SceneFrame> frame;
  auto renderAt = [&](const Image& image) -> const SceneFrame& {
    // Re-renders when there is no frame, the size differs or any camera byte differs; a target and
    // depth surface of different sizes render twice per call.
    if (!frame || frame->width != image.width || frame->height != image.height ||
        std::memcmp(&lastCamera, &camera, sizeof camera) != 0) {
      frame = RenderScene(camera, image.width, image.height);
      lastCamera = camera;
    }
    return *frame;
  };
  if (target && target->Pixels()) {
    Image& to = *target->Pixels();
    to.pixels = renderAt(to).colour;
  }
  if (depth && depth->Pixels()) {
    Image& to = *depth->Pixels();
    const SceneFrame& from = renderAt(to);
    // The frame was rendered at the depth image's size, so both hold the same number of values.
    for (size_t i = 0; i < from.depth.size(); ++i) to.pixels[i] = EncodeDepth(depth->Format(), from.depth[i]);
  }
}

}  // namespace

void DrawSceneInto(IDirect3DDevice9* device, IDirect3DSurface9* targetSurface, const SceneCamera& camera) {
  // The 3-D scene replaces both pictures and the ramp.
  if (scene3d) return Draw3DSceneInto(static_cast<Surface*>(targetSurface), BoundDepthSurface(device), camera);
  // Without a colour picture the target is left as it was.
  if (auto* target = static_cast<Surface*>(targetSurface); target && target->Pixels() && sceneColour) {
    Image& to = *target->Pixels();
    const Image& from = *sceneColour;
    for (int y = 0; y < to.height; ++y)
      for (int x = 0; x < to.width; ++x) to.At(x, y) = from.At(x * from.width / to.width, y * from.height / to.height);
  }
  // Depth is written even when there is no colour target; depth surfaces without pixels are
  // skipped.
  if (Surface* depth = BoundDepthSurface(device); depth && depth->Pixels()) {
    Image& to = *depth->Pixels();
    for (int y = 0; y < to.height; ++y)
      for (int x = 0; x < to.width; ++x) to.At(x, y) = EncodeDepth(depth->Format(), DepthAt(x, y, to.width, to.height));
  }
}

bool SetScenePicture(const std::string& path) {
  // "3d" chooses the 3-D scene, and an empty path clears the colour picture; any other path is
  // read as a file.
  scene3d = path == "3d";
  if (path.empty() || scene3d) {
    sceneColour.reset();
    return true;
  }
  const std::optional<std::string> bytes = ReadFile(path);
  std::optional<DecodedPicture> picture = bytes ? DecodePicture(*bytes) : std::nullopt;
  // On failure the previous colour picture stays, but the 3-D scene is already off.
  if (!picture) return false;
  sceneColour = std::move(picture->image);
  return true;
}

bool SetSceneDepthPicture(const std::string& path) {
  if (path.empty()) {
    sceneDepth.reset();
    return true;
  }
  const std::optional<std::string> bytes = ReadFile(path);
  const std::optional<GreyPicture> grey = bytes ? DecodeGrey16(*bytes) : std::nullopt;
  if (!grey) return false;
  DepthPicture depth{grey->width, grey->height, {}};
  depth.values.reserve(grey->levels.size());
  // Level 65535 gives 1.0 and 32768 about 0.50001.
  for (uint16_t level : grey->levels) depth.values.push_back(float(level) / 65535.0f);
  sceneDepth = std::move(depth);
  return true;
}

}  // namespace simd3d
