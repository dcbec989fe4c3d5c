// The game's 3-D scene: what the pixel at the screen's centre shows and how deep it is, worked
// out from the scene's geometry for cameras looking at a box face, down at the ground and at the
// sun.
#include "sim/d3d9/scene_3d.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace {

using simd3d::RenderScene;
using simd3d::SceneCamera;

constexpr float kNear = 10, kFar = 10000;

struct Vec {
  float x, y, z;
};

float Dot(Vec a, Vec b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
Vec Cross(Vec a, Vec b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }

// Direct3D's view (right, up, forward axes) and a 60-degree square projection.
SceneCamera Camera(Vec eye, Vec forward, Vec up, Vec sun) {
  SceneCamera camera{};
  const Vec right = Cross(forward, up), axes[3] = {right, up, forward};
  for (int axis = 0; axis < 3; ++axis) {
    const Vec a = axes[axis];
    camera.view[0 + axis] = a.x;
    camera.view[4 + axis] = a.y;
    camera.view[8 + axis] = a.z;
    camera.view[12 + axis] = -Dot(eye, a);
  }
  camera.view[15] = 1;
  const float scale = 1 / std::tan(3.14159265f / 6);
  camera.projection[0] = camera.projection[5] = scale;
  camera.projection[10] = kFar / (kFar - kNear);
  camera.projection[11] = 1;
  camera.projection[14] = -kNear * kFar / (kFar - kNear);
  camera.sunDirection[0] = sun.x, camera.sunDirection[1] = sun.y, camera.sunDirection[2] = sun.z;
  return camera;
}

// The depth buffer's value for a surface `distance` ahead of the camera.
float DepthAt(float distance) { return kFar / (kFar - kNear) * (1 - kNear / distance); }

TEST(Scene3D, TheScreenCentreShowsWhatLiesAheadAtItsDepth) {
  struct Case {
    const char* what;
    Vec eye, forward, up, sun;
    float depth;      // 1: only sky
    uint32_t colour;  // 0xAARRGGBB
  } cases[] = {
      // The red box's face at y = -1024, lit head-on: its full colour, 1024 units ahead.
      {"box face", {1024, -2048, 256}, {0, 1, 0}, {0, 0, 1}, {0, -1, 0}, DepthAt(1024), 0xFFB04030},
      // The same face with the sun behind the box: only the ambient 0.4 of its colour.
      {"box face in shade", {1024, -2048, 256}, {0, 1, 0}, {0, 0, 1}, {0, 1, 0}, DepthAt(1024), 0xFF461A13},
      // Straight down on the ground tile at (100, -2000), lit from overhead.
      {"ground", {100, -2000, 1000}, {0, 0, -1}, {0, 1, 0}, {0, 0, 1}, DepthAt(1000), 0xFF507838},
      // The tile next to it along x has the other colour of the checkerboard.
      {"next ground tile", {356, -2000, 1000}, {0, 0, -1}, {0, 1, 0}, {0, 0, 1}, DepthAt(1000), 0xFF446830},
      // Up at the sun, and just beside it (3 degrees, past the disc's 2.5): the zenith's colour.
      {"sun", {-3000, -3000, 100}, {0, 0, 1}, {0, 1, 0}, {0, 0, 1}, 1, 0xFFFFF8E0},
      {"beside the sun", {-3000, -3000, 100}, {0, 0, 1}, {0, 1, 0}, {0, std::sin(0.0524f), std::cos(0.0524f)}, 1, 0xFF3060A0},
      // Beyond the far plane nothing is drawn: the box 10024 units ahead is sky (horizon colour).
      {"past the far plane", {1024, -11048, 256}, {0, 1, 0}, {0, 0, 1}, {0, 0, 1}, 1, 0xFFB8C8D8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto frame = RenderScene(Camera(c.eye, c.forward, c.up, c.sun), 11, 11);
    ASSERT_EQ(frame.colour.size(), 121u);
    EXPECT_NEAR(frame.depth[60], c.depth, 1e-6);
    EXPECT_EQ(frame.colour[60], c.colour) << std::hex << frame.colour[60];
  }
}

TEST(Scene3D, ASingularViewShowsNothingAndKeepsFarDepth) {
  SceneCamera camera{};
  const auto frame = RenderScene(camera, 4, 3);
  ASSERT_EQ(frame.depth.size(), 12u);
  for (size_t i = 0; i < frame.depth.size(); ++i) {
    EXPECT_EQ(frame.depth[i], 1.0f);
    EXPECT_EQ(frame.colour[i], 0xFF000000u);
  }
}

}  // namespace
