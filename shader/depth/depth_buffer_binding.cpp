// The readable depth buffer's plugin-wide state, set by its hooks and read by the screen
// textures when they are made.
#include "shader/depth/depth_buffer.h"

#include "shader/depth/depth_state.h"

namespace lyrex {

DepthState Depth;

IDirect3DTexture9* ReadableDepthTexture() { return Depth.texture; }
bool HasDepth() { return Depth.hasDepth; }
bool IsRAWZ() { return Depth.isRAWZ; }

}  // namespace lyrex
