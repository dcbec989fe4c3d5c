// The draw path of effects: a draw call between an effect's BeginPass and EndPass runs the
// pass's pixel shader over the render target (in fxrun), with the effect's parameter values
// and textures.
#pragma once
#include "sim/d3d9/effect.h"
#include "sim/d3d9/surfaces.h"

namespace simd3d {

// Runs the pass over `target`. What cannot run leaves the target as it was, with one line on
// the standard error for each pass and reason.
void DrawBegunPass(const BegunPass& pass, Surface& target);

}  // namespace simd3d
