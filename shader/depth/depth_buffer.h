// The readable depth buffer: a depth-stencil texture in a driver format that effects can read
// as "Depth", attached in place of the game's own depth buffer by patches of its renderer.
#pragma once
#include <d3d9.h>

namespace lyrex {

// Writes the game patches (plugin load, outside the editor).
void InstallDepthPatches();

// What the screen textures pick up when they are made: the readable depth texture (null when
// there is none), whether one is attached, and whether it is RAWZ and must be converted first.
IDirect3DTexture9* ReadableDepthTexture();
bool HasDepth();
bool IsRAWZ();

}  // namespace lyrex
