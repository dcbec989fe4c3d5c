// The effects drawn over the whole screen every frame: the per-frame constants, the quad they
// are drawn with, the pass sequence, and what happens to both when the device is lost and reset.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "game/renderer.h"
#include "shader/core/plugin_state.h"
#include "shader/core/settings.h"
#include "shader/depth/depth_buffer.h"
#include "shader/effects/shader_manager.h"
#include "shader/textures/texture_manager.h"

namespace lyrex {
namespace {

// The quad: four pre-transformed vertices with one texture coordinate, as a triangle strip.
struct QuadVertex {
  float x, y, z, rhw, u, v;
};
constexpr DWORD kQuadFVF = D3DFVF_XYZRHW | D3DFVF_TEX1;
constexpr UINT kQuadStride = sizeof(QuadVertex);
static_assert(kQuadStride == 24);

// What every pass needs of the device, set through the game's render-state cache: all colour
// channels written, no blending, no depth test.
struct RenderStateValue {
  D3DRENDERSTATETYPE state;
  DWORD value;
};
constexpr RenderStateValue kPassStates[] = {
    {D3DRS_COLORWRITEENABLE, 15}, {D3DRS_ALPHABLENDENABLE, 0}, {D3DRS_ZENABLE, 0}};
constexpr game::ScreenPort kFullScreenPort{0, 1, 1, 0};

const char kConversionEffect[] = "RAWZfix.fx";

// Every pass draws the quad into `target`; a pass after the first reads the one before it as
// "lastpass".
void DrawPasses(IDirect3DDevice9* device, ID3DXEffect* effect, IDirect3DSurface9* target,
                IDirect3DSurface9* lastpass) {
  UINT passes = 0;
  if (FAILED(effect->Begin(&passes, 0))) return;
  for (UINT pass = 0; pass < passes; ++pass) {
    if (pass > 0) device->StretchRect(target, nullptr, lastpass, nullptr, D3DTEXF_NONE);
    effect->BeginPass(pass);
    device->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2);
    effect->EndPass();
  }
  effect->End();
}

// An enabled effect drawn over the target, whose result the next effect reads as "thisframe".
void DrawScreenEffect(IDirect3DDevice9* device, const ShaderRecord& record, const ShaderConstants& constants,
                      IDirect3DSurface9* target, const TextureManager::ScreenTextures& screen) {
  if (!record.enabled || !record.effect) return;
  record.SetFrameInputs(constants);
  DrawPasses(device, record.effect, target, screen.lastpassSurface);
  device->StretchRect(target, nullptr, screen.thisframeSurface, nullptr, D3DTEXF_NONE);
}

// The RAWZ depth texture converted into plain depth values, drawn into the conversion target
// between scenes of their own. The conversion effect is made on first use.
void ConvertRAWZ(IDirect3DDevice9* device, std::unique_ptr<ShaderRecord>& conversion, IDirect3DSurface9* target,
                 const TextureManager::ScreenTextures& screen) {
  if (!conversion) {
    conversion = std::make_unique<ShaderRecord>();
    if (conversion->LoadEffect(kConversionEffect)) conversion->effect->SetTexture("RAWZdepth", screen.rawzSource);
  }
  if (!conversion->effect) return;  // it did not load; the log said why
  device->EndScene();
  device->SetRenderTarget(0, screen.rawzConvertedSurface);
  device->BeginScene();
  DrawPasses(device, conversion->effect, screen.rawzConvertedSurface, screen.lastpassSurface);
  device->EndScene();
  device->SetRenderTarget(0, target);
  device->BeginScene();
}

// The seconds as the game counts them, as (seconds, hours, minutes, seconds of the minute).
void SetTime(float (&time)[4], float seconds) {
  const double t = std::isfinite(seconds) ? std::clamp(double(seconds), -2147483647.0, 2147483647.0) : 0.0;
  const int32_t minutes = int32_t(t / 60);
  time[0] = seconds;
  time[1] = float(minutes / 60);
  time[2] = float(minutes % 60);
  time[3] = float(int32_t(t) % 60);
}

// The sun's direction at the end of the sky's chain of objects, made unit length; (0, 0, 0, 0)
// when the chain is broken or the vector has no length.
void SetSunDirection(float (&direction)[4]) {
  std::fill(std::begin(direction), std::end(direction), 0.0f);
  const uint8_t* object = static_cast<const uint8_t*>(game::GetSky());
  for (uint32_t offset : game::kSkyToSunChain)
    object = object ? *reinterpret_cast<const uint8_t* const*>(object + offset) : nullptr;
  if (!object) return;
  const float* sun = reinterpret_cast<const float*>(object + game::kSunDirectionOffset);
  const float length = std::sqrt(sun[0] * sun[0] + sun[1] * sun[1] + sun[2] * sun[2]);
  if (!(length > 0)) return;
  for (int i = 0; i < 3; ++i) direction[i] = sun[i] / length;
}

}  // namespace

// An effect that does not declare an input ignores it.
void ShaderRecord::SetFrameInputs(const ShaderConstants& c) const {
  if (!effect) return;
  const D3DXVECTOR4 time(c.f4Time[0], c.f4Time[1], c.f4Time[2], c.f4Time[3]);
  const D3DXVECTOR4 sun(c.f4SunDir[0], c.f4SunDir[1], c.f4SunDir[2], c.f4SunDir[3]);
  effect->SetMatrix("m44world", &c.m44world);
  effect->SetMatrix("m44view", &c.m44view);
  effect->SetMatrix("m44proj", &c.m44proj);
  effect->SetVector("f4Time", &time);
  effect->SetVector("f4SunDir", &sun);
  effect->SetFloatArray("f3EyeForward", c.f3EyeForward, 3);
}

void ShaderManager::UpdateConstants() {
  game::Renderer* renderer = game::GetRenderer();
  game::Camera* camera = game::GetMainCamera();
  if (!renderer || !camera) return;
  game::UpdateCamera(renderer, camera);
  D3DXMatrixTranslation(&constants_.m44world, -camera->position[0], -camera->position[1], -camera->position[2]);
  std::memcpy(&constants_.m44view, renderer->view, sizeof renderer->view);
  std::memcpy(&constants_.m44proj, renderer->projection, sizeof renderer->projection);
  // The first column of the camera's rotation: where it looks.
  constants_.f3EyeForward[0] = camera->rotation[0];
  constants_.f3EyeForward[1] = camera->rotation[3];
  constants_.f3EyeForward[2] = camera->rotation[6];
  SetTime(constants_.f4Time, game::GameSeconds(0, 1));
  SetSunDirection(constants_.f4SunDir);
}

void ShaderManager::CreateQuad() {
  Log.Log(kMessage, "Creating vertex buffers.");
  const game::Renderer* renderer = game::GetRenderer();
  IDirect3DDevice9* device = renderer ? renderer->device : nullptr;
  if (!device) return;
  const float w = float(renderer->screenWidth), h = float(renderer->screenHeight);
  // Half-pixel offsets put the texels' centres on the pixels' centres.
  const QuadVertex vertices[4] = {{-0.5f, -0.5f, 0, 1, 0, 0},
                                  {-0.5f, h - 0.5f, 0, 1, 0, 1},
                                  {w - 0.5f, -0.5f, 0, 1, 1, 0},
                                  {w - 0.5f, h - 0.5f, 0, 1, 1, 1}};
  if (FAILED(device->CreateVertexBuffer(sizeof vertices, D3DUSAGE_WRITEONLY, kQuadFVF, D3DPOOL_DEFAULT, &quad_,
                                        nullptr))) {
    quad_ = nullptr;
    Log.Log(kMessage, "Failed to create the vertex buffer.");
  } else {
    void* data = nullptr;
    if (SUCCEEDED(quad_->Lock(0, 0, &data, 0))) {
      std::memcpy(data, vertices, sizeof vertices);
      quad_->Unlock();
    }
  }
  constants_.rcpres[0] = w > 0 ? 1 / w : 0;
  constants_.rcpres[1] = h > 0 ? 1 / h : 0;
  constants_.bHasDepth = HasDepth();
}

void ShaderManager::ReleaseQuad() {
  if (!quad_) return;
  Log.Log(kMessage, "Releasing shader vertex buffer.");
  ReleaseCompletely(quad_);
  quad_ = nullptr;
}

void ShaderManager::RenderFrame(IDirect3DDevice9* device, IDirect3DSurface9* target, IDirect3DSurface9* source) {
  const TextureManager::ScreenTextures& screen = TextureManager::Get().Screen();
  game::Renderer* renderer = game::GetRenderer();
  // Without the quad or the screen textures (their creation failed) the scene is shown as it is.
  if (!renderer || !quad_ || !screen.thisframeSurface || !screen.lastpassSurface || !screen.lastframeSurface) {
    device->StretchRect(source, nullptr, target, nullptr, D3DTEXF_NONE);
    return;
  }

  device->SetStreamSource(0, quad_, 0, kQuadStride);
  if (game::RenderState* states = renderer->renderState) {
    game::VirtualSlot<game::RenderStateFVFFn>(states, game::kRenderStateFVFSlot)(states, kQuadFVF, 0);
    for (const RenderStateValue& s : kPassStates)
      game::VirtualSlot<game::RenderStateValueFn>(states, game::kRenderStateValueSlot)(states, s.state, s.value, 0);
  }
  game::VirtualSlot<game::RendererScreenPortFn>(renderer, game::kRendererScreenPortSlot)(renderer, &kFullScreenPort);
  UpdateConstants();
  if (screen.rawzFixActive) ConvertRAWZ(device, rawzFix_, target, screen);

  device->StretchRect(source, nullptr, screen.thisframeSurface, nullptr, D3DTEXF_NONE);
  device->StretchRect(source, nullptr, target, nullptr, D3DTEXF_NONE);
  if (bUseShaderList.Get())
    for (const auto& record : listEffects_) DrawScreenEffect(device, *record, constants_, target, screen);
  for (const auto& [index, record] : scriptEffects_) DrawScreenEffect(device, *record, constants_, target, screen);
  device->StretchRect(target, nullptr, screen.lastframeSurface, nullptr, D3DTEXF_NONE);
  // The render states stay as the passes left them.
}

// An effect holds a reference to every texture bound to it: the screen and depth textures
// could not be released while it does.
void ShaderManager::ReleaseScreenInputs() {
  ForEachEffect([](const ShaderRecord& record) {
    for (const char* input : {"thisframe", "lastpass", "lastframe", "Depth"}) record.effect->SetTexture(input, nullptr);
  });
  if (rawzFix_ && rawzFix_->effect) rawzFix_->effect->SetTexture("RAWZdepth", nullptr);
}

void ShaderManager::OnLostDevice() {
  ReleaseQuad();
  ForEachEffect([](const ShaderRecord& record) { record.effect->OnLostDevice(); });
  if (rawzFix_ && rawzFix_->effect) rawzFix_->effect->OnLostDevice();
}

// The screen textures are new objects by now: every effect is bound to them again, and the
// conversion effect to the new RAWZ depth texture.
void ShaderManager::OnResetDevice() {
  CreateQuad();
  ForEachEffect([this](ShaderRecord& record) {
    record.effect->OnResetDevice();
    record.BindStandardInputs(constants_, false);
  });
  if (rawzFix_ && rawzFix_->effect) {
    rawzFix_->effect->OnResetDevice();
    rawzFix_->effect->SetTexture("RAWZdepth", TextureManager::Get().Screen().rawzSource);
  }
}

}  // namespace lyrex
