// The game's scene as the simulated game draws it each frame before its screen effects: a
// colour picture scaled to the scene's target, and depth values in the depth surface bound at
// the time, in the encoding of its format. Without pictures the target keeps what the game
// cleared it to and the depth is a ramp: 0 (near) at the left edge to 1 (far) at the right.
// The 3-D scene (scene_3d.h), when chosen, gives both colour and depth.
#pragma once
#include <d3d9.h>

#include <cstdint>
#include <string>
#include <vector>

#include "sim/d3d9/raster.h"
#include "sim/d3d9/scene_3d.h"

namespace simd3d {

// A depth picture's values between 0 and 1, rows top-down.
struct DepthPicture {
  int width = 0, height = 0;
  std::vector<float> values;
};

// The words a depth texture of `format` holds for depth `value`: INTZ and DF24 (24 bits) and
// DF16 (16 bits) as the float they read as; RAWZ packed as drivers keep it, the top 8 of its
// 24 bits in alpha, the next in red, the lowest in green.
uint32_t EncodeDepth(D3DFORMAT format, float value);

// Draws the scene into `target` (colour; may be null) and the depth surface bound on `device`
// (when it is a depth texture's surface: other depth surfaces keep nothing). `camera` is what
// the game sees the 3-D scene through.
void DrawSceneInto(IDirect3DDevice9* device, IDirect3DSurface9* target, const SceneCamera& camera);

}  // namespace simd3d
