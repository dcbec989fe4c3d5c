// The exchange between the simulated device and the fxrun helper, over the helper's standard
// input and output. The device sends text lines; the pictures travel in shared-memory files.
//
//   source KEY BYTES\n<BYTES of effect source>     keeps an effect's source under KEY
//   pass KEY TECHNIQUE PASS\n                       starts a pass of that effect (indices)
//   value NAME COUNT V1 ... VCOUNT\n                a parameter's numbers (row by row)
//   texture NAME FILE WIDTH HEIGHT ENCODING\n       a texture parameter's pixels
//   target FILE WIDTH HEIGHT ENCODING\n             the render target, read and written in place
//   run\n                                           draws the pass over the whole target
//
// Every request is answered by one line: "ok" or "error MESSAGE". The shared files hold
// WIDTH*HEIGHT 32-bit words, rows top-down: ARGB colour (encoding "argb"), a float depth
// value between 0 (near) and 1 (far) that reads as that value in every channel (encoding
// "depth"), or a float that reads as (value, 1, 1, 1), as R32F does (encoding "float"; a
// target of this encoding keeps the pixel shader's red).
#pragma once

namespace fxrun {

constexpr const char* kArgb = "argb";
constexpr const char* kDepth = "depth";
constexpr const char* kFloat = "float";

}  // namespace fxrun
