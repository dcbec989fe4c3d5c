// What the depth buffer's hooks keep between the device's creation, its resets and the frames.
#pragma once
#include <d3d9.h>

namespace lyrex {

struct DepthState {
  IDirect3DTexture9* texture = nullptr;   // the readable depth texture, null when there is none
  IDirect3DSurface9* surface = nullptr;   // its level 0, attached as the depth-stencil surface
  bool hasDepth = false;                  // the texture is attached in place of the game's buffer
  bool isRAWZ = false;                    // the texture is RAWZ and effects need it converted
};

extern DepthState Depth;

}  // namespace lyrex
