/*
 * Ray casts the scene pixel by pixel. View times projection is inverted, and each pixel centre's
 * points on the near (z 0) and far (z 1) clip planes are carried back to world space. The segment
 * between them is tested against the ground and the four boxes. The nearest hit is shaded by its
 * angle to the sun, and its depth is the hit projected again to clip z / w. A ray that hits
 * nothing before the far plane takes the sky colour and depth 1, and a singular matrix leaves the
 * whole frame black at depth 1.
 */
#include "sim/d3d9/scene_3d.h"

#include <array>
#include <cmath>
#include <limits>
#include <optional>

namespace simd3d {

// Each box stands on the ground (min z 0); colours are 0xRRGGBB.
const SceneBox kSceneBoxes[4] = {
    {{768, -1024, 0}, {1280, -512, 512}, 0xB04030},
    {{-256, 0, 0}, {256, 512, 1024}, 0x3060C0},
    {{1536, -1536, 0}, {1792, -1280, 256}, 0xD0B040},
    {{2048, 512, 0}, {2560, 1024, 768}, 0x909090},
};

namespace {

using Vec3 = std::array<double, 3>;
using Matrix = std::array<double, 16>;  // row-major, row vectors

constexpr double kGroundExtent = 16384;       // the ground reaches this far from the origin
constexpr double kSunCosine = 0.99904822;     // cos 2.5 degrees: the sun disc's radius
constexpr uint32_t kSunColour = 0xFFF8E0;
constexpr uint32_t kHorizonColour = 0xB8C8D8, kZenithColour = 0x3060A0;
constexpr uint32_t kGroundColours[2] = {0x507838, 0x446830};  // a checkerboard of 256-unit tiles

double Dot(const Vec3& a, const Vec3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

Vec3 Normalised(const Vec3& v) {
  const double length = std::sqrt(Dot(v, v));
  // A zero vector comes back unchanged rather than divided by zero: a zero sunDirection shows no
  // sun disc and lights every surface at the ambient 0.4.
  return length > 0 ? Vec3{v[0] / length, v[1] / length, v[2] / length} : v;
}

// With row vectors a point passes through `a` first, so Multiply(view, projection) maps world to
// clip.
Matrix Multiply(const float* a, const float* b) {
  Matrix m{};
  for (int row = 0; row < 4; ++row)
    for (int column = 0; column < 4; ++column)
      for (int k = 0; k < 4; ++k) m[row * 4 + column] += double(a[row * 4 + k]) * double(b[k * 4 + column]);
  return m;
}

// The inverse by cofactors; none for a singular matrix.
std::optional<Matrix> Inverse(const Matrix& m) {
  // The 3 x 3 determinant of m without one row and column, expanded along its first row.
  auto minor = [&](int skipRow, int skipColumn) {
    double a[9];
    int n = 0;
    for (int row = 0; row < 4; ++row)
      for (int column = 0; column < 4; ++column)
        if (row != skipRow && column != skipColumn) a[n++] = m[row * 4 + column];
    return a[0] * (a[4] * a[8] - a[5] * a[7]) - a[1] * (a[3] * a[8] - a[5] * a[6]) + a[2] * (a[3] * a[7] - a[4] * a[6]);
  };
  Matrix inverse{};
  double determinant = 0;
  for (int row = 0; row < 4; ++row)
    for (int column = 0; column < 4; ++column) {
      const double cofactor = ((row + column) % 2 ? -1 : 1) * minor(row, column);
      // Stored transposed, giving the adjugate.
      inverse[column * 4 + row] = cofactor;
      // The determinant by expansion along row 0: the sum of m[0][c] times its cofactor.
      if (row == 0) determinant += m[column] * cofactor;
    }
  // Only a determinant below 1e-300 in magnitude counts as singular.
  if (std::fabs(determinant) < 1e-300) return std::nullopt;
  for (double& value : inverse) value /= determinant;
  return inverse;
}

// (x, y, z, 1) * m, divided by w.
Vec3 Transform(const Matrix& m, const Vec3& p, double* w = nullptr) {
  double out[4];
  for (int column = 0; column < 4; ++column)
    out[column] = p[0] * m[column] + p[1] * m[4 + column] + p[2] * m[8 + column] + m[12 + column];
  if (w) *w = out[3];
  return {out[0] / out[3], out[1] / out[3], out[2] / out[3]};
}

uint32_t Scaled(uint32_t rgb, double factor) {
  uint32_t out = 0;
  for (int shift = 0; shift < 24; shift += 8) {
    // Each byte is scaled and capped at 255: 0xB04030 at 0.4 gives 70, 26 and 19, i.e. 0x461A13;
    // the top byte stays 0.
    const double channel = std::fmin(255.0, std::round(double((rgb >> shift) & 0xFF) * factor));
    out |= uint32_t(channel) << shift;
  }
  return out;
}

uint32_t Mixed(uint32_t a, uint32_t b, double t) {
  uint32_t out = 0;
  for (int shift = 0; shift < 24; shift += 8) {
    const double from = (a >> shift) & 0xFF, to = (b >> shift) & 0xFF;
    // Linear per channel: t = 0 gives a, t = 1 gives b.
    out |= uint32_t(std::lround(from + (to - from) * t)) << shift;
  }
  return out;
}

struct Hit {
  // Ray length 1 reaches the far plane.
  double distance = std::numeric_limits<double>::infinity();  // along the ray, in ray lengths
  Vec3 normal{};
  uint32_t colour = 0;
};

// The ray's entry into a box (slab test), when it enters in front of the origin.
void HitBox(const Vec3& origin, const Vec3& direction, const SceneBox& box, Hit& nearest) {
  // enter starts at 0, so an entry behind the origin is never taken; enterAxis stays -1 when the
  // origin is inside every slab.
  double enter = 0, leave = std::numeric_limits<double>::infinity();
  int enterAxis = -1;
  for (int axis = 0; axis < 3; ++axis) {
    // A ray parallel to a slab misses unless its origin lies between the slab's planes.
    if (direction[axis] == 0) {
      if (origin[axis] < box.min[axis] || origin[axis] > box.max[axis]) return;
      continue;
    }
    // Origin x 0, direction x 2000, box x 768 to 1280: entry 0.384, departure 0.64.
    double entry = (box.min[axis] - origin[axis]) / direction[axis];
    double departure = (box.max[axis] - origin[axis]) / direction[axis];
    if (entry > departure) std::swap(entry, departure);
    // The last slab entered is the face hit, and it gives the normal.
    if (entry > enter) enter = entry, enterAxis = axis;
    leave = std::fmin(leave, departure);
    if (enter > leave) return;
  }
  if (enterAxis < 0 || enter >= nearest.distance) return;  // inside the box, or behind a nearer hit
  nearest.distance = enter;
  nearest.normal = {};
  // The normal faces against the ray: a ray going +x meets the face whose normal is -x.
  nearest.normal[size_t(enterAxis)] = direction[size_t(enterAxis)] > 0 ? -1 : 1;
  nearest.colour = box.colour;
}

void HitGround(const Vec3& origin, const Vec3& direction, Hit& nearest) {
  if (direction[2] == 0) return;
  // Ground is z = 0; t <= 0 means the ground is behind the origin or the origin lies on it.
  const double t = -origin[2] / direction[2];
  if (t <= 0 || t >= nearest.distance) return;
  const double x = origin[0] + t * direction[0], y = origin[1] + t * direction[1];
  if (std::fabs(x) > kGroundExtent || std::fabs(y) > kGroundExtent) return;
  nearest.distance = t;
  nearest.normal = {0, 0, 1};
  // Tile parity: x 300, y -10 gives 1 + (-1) = 0, the first colour.
  nearest.colour = kGroundColours[(int(std::floor(x / 256)) + int(std::floor(y / 256))) & 1];
}

uint32_t SkyColour(const Vec3& direction, const Vec3& sun) {
  const Vec3 unit = Normalised(direction);
  // Within 2.5 degrees of the sun the disc colour; otherwise horizon to zenith by the upward
  // component, so any downward ray gets the horizon colour.
  if (Dot(unit, sun) >= kSunCosine) return kSunColour;
  return Mixed(kHorizonColour, kZenithColour, std::fmax(0.0, unit[2]));
}

}  // namespace

SceneFrame RenderScene(const SceneCamera& camera, int width, int height) {
  SceneFrame frame;
  frame.width = width;
  frame.height = height;
  // Opaque black at depth 1: all a singular matrix leaves.
  frame.colour.assign(size_t(width) * size_t(height), 0xFF000000);
  frame.depth.assign(frame.colour.size(), 1.0f);
  const Matrix toClip = Multiply(camera.view, camera.projection);
  const std::optional<Matrix> fromClip = Inverse(toClip);
  if (!fromClip) return frame;
  const Vec3 sun = Normalised({camera.sunDirection[0], camera.sunDirection[1], camera.sunDirection[2]});
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      // The pixel centre on the near and the far plane.
      const double ndcX = (x + 0.5) / width * 2 - 1, ndcY = 1 - (y + 0.5) / height * 2;
      // Direct3D clip z runs from 0 at the near plane to 1 at the far, so parameter 0 to 1 along
      // origin to end spans the visible depth.
      const Vec3 origin = Transform(*fromClip, {ndcX, ndcY, 0});
      const Vec3 end = Transform(*fromClip, {ndcX, ndcY, 1});
      const Vec3 direction{end[0] - origin[0], end[1] - origin[1], end[2] - origin[2]};
      Hit hit;
      hit.distance = 1;  // nothing beyond the far plane
      HitGround(origin, direction, hit);
      for (const SceneBox& box : kSceneBoxes) HitBox(origin, direction, box, hit);
      const size_t at = size_t(y) * size_t(width) + size_t(x);
      if (hit.distance >= 1) {
        // Sky keeps depth 1.
        frame.colour[at] = 0xFF000000 | SkyColour(direction, sun);
        continue;
      }
      const Vec3 point{origin[0] + hit.distance * direction[0], origin[1] + hit.distance * direction[1],
                       origin[2] + hit.distance * direction[2]};
      // Projecting the world hit again gives z / w as a rasteriser would keep it, not the linear
      // ray parameter.
      frame.depth[at] = float(Transform(toClip, point)[2]);
      // Ambient 0.4 plus 0.6 times the cosine to the sun: a face turned away gets 40%, and the
      // ground under a sun straight up gets full colour.
      const double light = 0.4 + 0.6 * std::fmax(0.0, Dot(hit.normal, sun));
      frame.colour[at] = 0xFF000000 | Scaled(hit.colour, light);
    }
  return frame;
}

}  // namespace simd3d
