// The device's side of fxrun, the helper that runs effects' pixel shaders: started on first
// use, handed a pass with its parameter values and pictures (in shared-memory files), and
// given a bounded time for each answer. A helper that is missing, dies or does not answer in
// time is stopped and not asked again.
#pragma once
#include <string>
#include <vector>

#include <d3d9.h>

#include "sim/d3d9/raster.h"

namespace simd3d {

// A picture's words and how they read: fxrun::kArgb, kDepth or kFloat (sim/fxrun/protocol.h).
struct PassPicture {
  std::string parameter;  // the texture parameter that holds it (none for the target)
  const Image* image = nullptr;
  const char* encoding = nullptr;
};

// The encoding of a surface's words by its format and use.
const char* PictureEncoding(D3DFORMAT format, DWORD usage);

struct PassRequest {
  unsigned sourceId = 0;
  const std::string* source = nullptr;
  unsigned technique = 0, pass = 0;
  std::vector<std::pair<std::string, std::vector<float>>> values;
  std::vector<PassPicture> pictures;
};

// Runs the pass over `target` (ARGB or float words). False when the pass did not run (the target
// is then as it was), with the reason unless it was given before (the helper is gone).
bool RunPass(const PassRequest& request, Image& target, const char* targetEncoding, std::string& error);

// Whether passes run at all (SetFxRunEnabled, d3d9_control.h).
bool FxRunEnabled();

}  // namespace simd3d
