/*
 * Runs a begun effect pass through fxrun onto a render target by gathering the pass's source,
 * technique, pass index, numeric parameters and textures into a PassRequest for RunPass. Failures
 * are reported once for each distinct source, technique, pass and error text.
 */
#include "sim/d3d9/effect_draw.h"

#include <cstdio>
#include <set>
#include <tuple>

#include "sim/d3d9/fxrun_client.h"
#include "sim/d3d9/surfaces.h"

namespace simd3d {

void DrawBegunPass(const BegunPass& pass, Surface& target) {
  if (!FxRunEnabled() || !target.Pixels()) return;
  PassRequest request;
  request.sourceId = pass.SourceId();
  request.source = &pass.SourceText();
  request.technique = pass.Technique();
  request.pass = pass.Pass();
  pass.ForEachParameter([&](const std::string& name, const std::vector<float>& numbers, IDirect3DBaseTexture9* texture) {
    if (texture) {
      // Texture parameters are read as the device's own 2D Texture objects, and level 0's format
      // and usage pick the picture encoding.
      auto* texture2d = static_cast<Texture*>(static_cast<IDirect3DTexture9*>(texture));
      D3DSURFACE_DESC desc{};
      texture2d->GetLevelDesc(0, &desc);
      request.pictures.push_back({name, &texture2d->Pixels(), PictureEncoding(desc.Format, desc.Usage)});
    } else if (!numbers.empty()) {
      // Parameters with neither a texture nor numbers are left out.
      request.values.push_back({name, numbers});
    }
  });
  std::string error;
  D3DSURFACE_DESC desc{};
  target.GetDesc(&desc);
  // A failure that sets no error text is silent.
  if (RunPass(request, *target.Pixels(), PictureEncoding(desc.Format, desc.Usage), error) || error.empty()) return;
  // The static set lasts across calls, so a repeated failure is not printed again.
  static std::set<std::tuple<unsigned, unsigned, unsigned, std::string>> logged;
  if (logged.insert({request.sourceId, request.technique, request.pass, error}).second)
    std::fprintf(stderr, "fxrun: %s technique %u pass %u: %s\n", pass.File().c_str(), request.technique, request.pass,
                 error.c_str());
}

}  // namespace simd3d
