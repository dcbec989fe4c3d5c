// The game's 3-D scene: a ground plane, a few boxes at fixed world positions, a sky gradient and
// a sun disc, seen through the game's view and projection matrices (Direct3D's row-vector form:
// clip = world * view * projection). Each pixel centre casts the ray that the matrices give
// it, so the depth is exactly what a depth-tested triangle rasteriser would keep there.
// Deterministic and free of device state.
#pragma once
#include <cstdint>
#include <vector>

namespace simd3d {

// An axis-aligned box of the scene, in world units (z is up; the ground is z = 0).
struct SceneBox {
  float min[3], max[3];
  uint32_t colour;  // 0xRRGGBB in full sunlight
};

// The boxes, which tests use to find known corners.
extern const SceneBox kSceneBoxes[4];

struct SceneCamera {
  float view[16];        // world -> view
  float projection[16];  // view -> clip
  float sunDirection[3]; // towards the sun, any length
};

struct SceneFrame {
  int width = 0, height = 0;
  std::vector<uint32_t> colour;  // 0xFFRRGGBB, rows top-down
  std::vector<float> depth;      // z / w of the nearest surface (1 where only sky)
};

SceneFrame RenderScene(const SceneCamera& camera, int width, int height);

}  // namespace simd3d
