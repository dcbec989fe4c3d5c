// The software Direct3D 9 device and the D3DX objects on it: every call recorded, sprites and
// text rasterised into the back buffer, failures injected on request.
#include <d3dx9.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "sim/d3d9/d3d9_control.h"
#include "sim/d3d9/effect.h"
#include "sim/d3d9/effect_draw.h"
#include "sim/d3d9/effect_source.h"
#include "sim/d3d9/image_files.h"
#include "sim/d3d9/raster.h"
#include "sim/d3d9/recording.h"
#include "sim/d3d9/surfaces.h"
#include "sim/win32/sandbox.h"

#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STB_IMAGE_WRITE_STATIC
#include <stb/stb_image_write.h>

namespace simd3d {
namespace {

// One flag per Fault, indexed by the enum's value; the five entries match the five members from
// CreateDevice to DeviceLost.
bool faults[5] = {};
// Recording is on by default, but Recording() also needs a sink, so nothing is formatted until
// SetCallSink has been given one.
bool recording = true;
// Shared by every device, sprite and font. When it is off, calls are still checked and recorded,
// but no pixel is written and Present keeps the previous frame.
bool rasterising = true;
std::function<void(const std::string&)> callSink;
// A copy of the back buffer's colour, taken at each Present with its alpha forced opaque. It stays
// empty until the first Present while rasterising.
Image presented;

// One recorded call, formatted as printf does, handed to the sink.
void Emit(const char* format, va_list arguments, const char* suffix) {
  // Each recorded line is cut to 511 characters by vsnprintf. Emit is only reached after
  // Recording() has confirmed that callSink is set.
  char line[512];
  std::vsnprintf(line, sizeof line, format, arguments);
  callSink(std::string(line) + suffix);
}

}  // namespace

// Reads the flag SetFault last stored. A fault stays armed across calls until it is cleared.
bool Failing(Fault fault) { return faults[int(fault)]; }
bool Recording() { return recording && callSink; }

// Recording is checked before va_start, so a call that is not being recorded costs no formatting.
void Record(const char* format, ...) {
  if (!Recording()) return;
  va_list arguments;
  va_start(arguments, format);
  Emit(format, arguments, "");
  va_end(arguments);
}

// Returns the result unchanged and appends it to the line, so a caller can wrap its return value.
// For example, D3D_OK adds " -> 0x0". The 24-byte suffix holds the longest eight-digit code.
HRESULT Recorded(HRESULT result, const char* format, ...) {
  if (!Recording()) return result;
  char suffix[24];
  std::snprintf(suffix, sizeof suffix, " -> 0x%lX", static_cast<unsigned long>(result));
  va_list arguments;
  va_start(arguments, format);
  Emit(format, arguments, suffix);
  va_end(arguments);
  return result;
}

namespace {

// Declared ahead so that the resource classes defined before Device's methods can hand their
// device out through GetDevice.
class Device;
HRESULT HandOut(Device* device, IDirect3DDevice9** out);

// The offers beyond the three standard depth formats. INTZ starts out offered and attachable;
// SetDepthFormats replaces the whole list.
std::vector<DepthFormatOffer> depthOffers = {{MAKEFOURCC('I', 'N', 'T', 'Z'), true}};

// What the driver offers of a format for depth: the standard depth formats always, a
// four-character code when told so.
enum class DepthSupport { None, Create, Attach };
// D24S8, D24X8 and D16 always attach. Any other format takes the first matching offer, so with a
// duplicate in the list the earlier entry decides. A format with no offer gives None.
DepthSupport DepthFormat(D3DFORMAT format) {
  if (format == D3DFMT_D24S8 || format == D3DFMT_D24X8 || format == D3DFMT_D16) return DepthSupport::Attach;
  for (const DepthFormatOffer& offer : depthOffers)
    if (offer.format == DWORD(format)) return offer.attachable ? DepthSupport::Attach : DepthSupport::Create;
  return DepthSupport::None;
}

// A format in the call record: its four letters when it is a four-character code, else its number.
std::string FormatName(D3DFORMAT format) {
  // Unpacks the code from the low byte up, as MAKEFOURCC packs it, so the INTZ code reads back as
  // INTZ. A numeric format such as D3DFMT_X8R8G8B8 (22) has non-alphanumeric bytes and is written
  // as its number.
  const DWORD value = DWORD(format);
  std::string letters;
  for (int shift = 0; shift < 32; shift += 8) letters += char((value >> shift) & 0xFF);
  for (char c : letters)
    if (!std::isalnum(static_cast<unsigned char>(c))) return std::to_string(value);
  return letters;
}


// ---- The device ----------------------------------------------------------------------------
class Direct3D;

// The device owns a Frame holding colour and depth, and wraps its colour in the back-buffer
// surface. It tracks every surface made on it, so each can be told when the device goes away. It
// keeps the state values that the getters read back, and counts default-pool resources so that
// Reset can refuse while any of them are alive.
class Device final : public Counted<IDirect3DDevice9> {
 public:
  Device(Direct3D* d3d, const D3DPRESENT_PARAMETERS& presentation);
  ~Device() override;

  Frame& BackBuffer() { return frame_; }
  Surface* DepthSurface() const { return depthStencil_; }
  bool DepthTest() const { return renderStates_.at(D3DRS_ZENABLE) != 0; }
  // Adds one only for D3DPOOL_DEFAULT; managed and system-memory resources never stop a Reset.
  void ResourceMade(D3DPOOL pool) { defaultPoolResources_ += pool == D3DPOOL_DEFAULT; }
  void ResourceGone(D3DPOOL pool) { defaultPoolResources_ -= pool == D3DPOOL_DEFAULT; }
  void SurfaceMade(Surface* surface) { surfaces_.insert(surface); }
  // Forgets a surface that is going away (there is no reference left to drop).
  void SurfaceGone(Surface* surface) {
    surfaces_.erase(surface);
    if (depthStencil_ == surface) depthStencil_ = nullptr;
    if (renderTarget_ == surface) {
      renderTarget_ = backBuffer_;
      if (backBuffer_) backBuffer_->AddRef();
    }
  }

  HRESULT WINAPI TestCooperativeLevel() override {
    // The DeviceLost fault makes this report D3DERR_DEVICELOST on every call until the fault is
    // cleared. It does not touch the device's resources.
    return Recorded(Failing(Fault::DeviceLost) ? D3DERR_DEVICELOST : D3D_OK, "IDirect3DDevice9::TestCooperativeLevel");
  }
  // A fixed 256 MiB, whatever has been created.
  UINT WINAPI GetAvailableTextureMem() override { return 256u << 20; }
  HRESULT WINAPI EvictManagedResources() override { return D3D_OK; }
  HRESULT WINAPI GetDirect3D(IDirect3D9** d3d) override;
  HRESULT WINAPI GetDeviceCaps(D3DCAPS9*) override { return UNSIMULATED("IDirect3DDevice9::GetDeviceCaps"); }
  HRESULT WINAPI GetDisplayMode(UINT, D3DDISPLAYMODE* mode) override {
    if (!mode) return D3DERR_INVALIDCALL;
    *mode = {UINT(frame_.colour.width), UINT(frame_.colour.height), 60, D3DFMT_X8R8G8B8};
    return D3D_OK;
  }
  HRESULT WINAPI GetCreationParameters(D3DDEVICE_CREATION_PARAMETERS*) override { return UNSIMULATED("IDirect3DDevice9::GetCreationParameters"); }
  HRESULT WINAPI SetCursorProperties(UINT, UINT, IDirect3DSurface9*) override { return UNSIMULATED("IDirect3DDevice9::SetCursorProperties"); }
  void WINAPI SetCursorPosition(int, int, DWORD) override {}
  BOOL WINAPI ShowCursor(BOOL) override { return FALSE; }
  HRESULT WINAPI CreateAdditionalSwapChain(D3DPRESENT_PARAMETERS*, IDirect3DSwapChain9**) override { return UNSIMULATED("IDirect3DDevice9::CreateAdditionalSwapChain"); }
  HRESULT WINAPI GetSwapChain(UINT, IDirect3DSwapChain9**) override { return UNSIMULATED("IDirect3DDevice9::GetSwapChain"); }
  UINT WINAPI GetNumberOfSwapChains() override { return 1; }
  HRESULT WINAPI Reset(D3DPRESENT_PARAMETERS* presentation) override;
  HRESULT WINAPI Present(const RECT*, const RECT*, HWND, const RGNDATA*) override;
  HRESULT WINAPI GetBackBuffer(UINT, UINT, D3DBACKBUFFER_TYPE, IDirect3DSurface9**) override { return UNSIMULATED("IDirect3DDevice9::GetBackBuffer"); }
  HRESULT WINAPI GetRasterStatus(UINT, D3DRASTER_STATUS*) override { return UNSIMULATED("IDirect3DDevice9::GetRasterStatus"); }
  HRESULT WINAPI SetDialogBoxMode(BOOL) override { return UNSIMULATED("IDirect3DDevice9::SetDialogBoxMode"); }
  void WINAPI SetGammaRamp(UINT, DWORD, const D3DGAMMARAMP*) override {}
  void WINAPI GetGammaRamp(UINT, D3DGAMMARAMP*) override {}
  HRESULT WINAPI CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                               IDirect3DTexture9** texture, HANDLE* shared) override;
  HRESULT WINAPI CreateVolumeTexture(UINT, UINT, UINT, UINT, DWORD, D3DFORMAT, D3DPOOL, IDirect3DVolumeTexture9**, HANDLE*) override { return UNSIMULATED("IDirect3DDevice9::CreateVolumeTexture"); }
  HRESULT WINAPI CreateCubeTexture(UINT, UINT, DWORD, D3DFORMAT, D3DPOOL, IDirect3DCubeTexture9**, HANDLE*) override { return UNSIMULATED("IDirect3DDevice9::CreateCubeTexture"); }
  HRESULT WINAPI CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool, IDirect3DVertexBuffer9** buffer,
                                    HANDLE* shared) override;
  HRESULT WINAPI CreateIndexBuffer(UINT, DWORD, D3DFORMAT, D3DPOOL, IDirect3DIndexBuffer9**, HANDLE*) override { return UNSIMULATED("IDirect3DDevice9::CreateIndexBuffer"); }
  HRESULT WINAPI CreateRenderTarget(UINT, UINT, D3DFORMAT, D3DMULTISAMPLE_TYPE, DWORD, BOOL, IDirect3DSurface9**, HANDLE*) override { return UNSIMULATED("IDirect3DDevice9::CreateRenderTarget"); }
  HRESULT WINAPI CreateDepthStencilSurface(UINT width, UINT height, D3DFORMAT format, D3DMULTISAMPLE_TYPE multiSample,
                                           DWORD quality, BOOL discard, IDirect3DSurface9** surface,
                                           HANDLE* shared) override;
  HRESULT WINAPI UpdateSurface(IDirect3DSurface9*, const RECT*, IDirect3DSurface9*, const POINT*) override { return UNSIMULATED("IDirect3DDevice9::UpdateSurface"); }
  HRESULT WINAPI UpdateTexture(IDirect3DBaseTexture9*, IDirect3DBaseTexture9*) override { return UNSIMULATED("IDirect3DDevice9::UpdateTexture"); }
  HRESULT WINAPI GetRenderTargetData(IDirect3DSurface9*, IDirect3DSurface9*) override { return UNSIMULATED("IDirect3DDevice9::GetRenderTargetData"); }
  HRESULT WINAPI GetFrontBufferData(UINT, IDirect3DSurface9*) override { return UNSIMULATED("IDirect3DDevice9::GetFrontBufferData"); }
  HRESULT WINAPI StretchRect(IDirect3DSurface9* source, const RECT* sourceRect, IDirect3DSurface9* dest,
                             const RECT* destRect, D3DTEXTUREFILTERTYPE filter) override;
  HRESULT WINAPI ColorFill(IDirect3DSurface9*, const RECT*, D3DCOLOR) override { return UNSIMULATED("IDirect3DDevice9::ColorFill"); }
  HRESULT WINAPI CreateOffscreenPlainSurface(UINT, UINT, D3DFORMAT, D3DPOOL, IDirect3DSurface9**, HANDLE*) override { return UNSIMULATED("IDirect3DDevice9::CreateOffscreenPlainSurface"); }
  HRESULT WINAPI SetRenderTarget(DWORD index, IDirect3DSurface9* renderTarget) override;
  HRESULT WINAPI GetRenderTarget(DWORD index, IDirect3DSurface9** renderTarget) override {
    // Only render target 0 exists. The caller receives its own reference through Bind and must
    // release it.
    const bool valid = index == 0 && renderTarget;
    if (valid) Bind(*renderTarget, renderTarget_);
    return Recorded(valid ? D3D_OK : D3DERR_INVALIDCALL, "IDirect3DDevice9::GetRenderTarget %lu %s", index,
                    valid ? renderTarget_->Name().c_str() : "");
  }
  HRESULT WINAPI SetDepthStencilSurface(IDirect3DSurface9* depthStencil) override;
  HRESULT WINAPI GetDepthStencilSurface(IDirect3DSurface9** depthStencil) override {
    // With nothing bound, Bind stores null in the out parameter and D3DERR_NOTFOUND is returned.
    if (!depthStencil) return Recorded(D3DERR_INVALIDCALL, "IDirect3DDevice9::GetDepthStencilSurface");
    Bind(*depthStencil, depthStencil_);
    return Recorded(depthStencil_ ? D3D_OK : D3DERR_NOTFOUND, "IDirect3DDevice9::GetDepthStencilSurface %s",
                    depthStencil_ ? depthStencil_->Name().c_str() : "none");
  }
  HRESULT WINAPI BeginScene() override { return Recorded(D3D_OK, "IDirect3DDevice9::BeginScene"); }
  HRESULT WINAPI EndScene() override { return Recorded(D3D_OK, "IDirect3DDevice9::EndScene"); }
  // The back buffer keeps its depth values with it; another target is cleared in colour only.
  HRESULT WINAPI Clear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR color, float z, DWORD) override {
    // Clearing rectangles is refused outright; only a whole-target clear is simulated.
    if (count || rects) return UNSIMULATED("IDirect3DDevice9::Clear of rectangles");
    // When the back buffer is bound, the frame clears colour, depth or both as the flags say. Any
    // other bound target has its colour filled, and z is ignored there because such a target
    // carries no depth.
    if (rasterising && renderTarget_ == backBuffer_) {
      frame_.Clear(flags & D3DCLEAR_TARGET, color, flags & D3DCLEAR_ZBUFFER, z);
    } else if (rasterising && (flags & D3DCLEAR_TARGET)) {
      std::fill(renderTarget_->Pixels()->pixels.begin(), renderTarget_->Pixels()->pixels.end(), color);
    }
    return Recorded(D3D_OK, "IDirect3DDevice9::Clear 0x%lX 0x%08lX %g", flags, color, double(z));
  }
  HRESULT WINAPI SetTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix) override {
    if (!matrix) return D3DERR_INVALIDCALL;
    // Transforms are stored without being recorded. GetTransform of a state that was never set
    // returns D3DERR_INVALIDCALL instead of an identity.
    transforms_[state] = *matrix;
    return D3D_OK;
  }
  HRESULT WINAPI GetTransform(D3DTRANSFORMSTATETYPE state, D3DMATRIX* matrix) override {
    auto it = transforms_.find(state);
    if (!matrix || it == transforms_.end()) return D3DERR_INVALIDCALL;
    *matrix = it->second;
    return D3D_OK;
  }
  HRESULT WINAPI MultiplyTransform(D3DTRANSFORMSTATETYPE, const D3DMATRIX*) override { return UNSIMULATED("IDirect3DDevice9::MultiplyTransform"); }
  HRESULT WINAPI SetViewport(const D3DVIEWPORT9*) override { return UNSIMULATED("IDirect3DDevice9::SetViewport"); }
  HRESULT WINAPI GetViewport(D3DVIEWPORT9* viewport) override {
    if (!viewport) return D3DERR_INVALIDCALL;
    *viewport = {0, 0, DWORD(frame_.colour.width), DWORD(frame_.colour.height), 0, 1};
    return D3D_OK;
  }
  HRESULT WINAPI SetMaterial(const D3DMATERIAL9*) override { return UNSIMULATED("IDirect3DDevice9::SetMaterial"); }
  HRESULT WINAPI GetMaterial(D3DMATERIAL9*) override { return UNSIMULATED("IDirect3DDevice9::GetMaterial"); }
  HRESULT WINAPI SetLight(DWORD, const D3DLIGHT9*) override { return UNSIMULATED("IDirect3DDevice9::SetLight"); }
  HRESULT WINAPI GetLight(DWORD, D3DLIGHT9*) override { return UNSIMULATED("IDirect3DDevice9::GetLight"); }
  HRESULT WINAPI LightEnable(DWORD, BOOL) override { return UNSIMULATED("IDirect3DDevice9::LightEnable"); }
  HRESULT WINAPI GetLightEnable(DWORD, BOOL*) override { return UNSIMULATED("IDirect3DDevice9::GetLightEnable"); }
  HRESULT WINAPI SetClipPlane(DWORD, const float*) override { return UNSIMULATED("IDirect3DDevice9::SetClipPlane"); }
  HRESULT WINAPI GetClipPlane(DWORD, float*) override { return UNSIMULATED("IDirect3DDevice9::GetClipPlane"); }
  HRESULT WINAPI SetRenderState(D3DRENDERSTATETYPE state, DWORD value) override {
    // ZENABLE written here is what DepthTest, and so sprite drawing, reads. The constructor seeds
    // it, so the at() in DepthTest always finds it.
    renderStates_[state] = value;
    return Recorded(D3D_OK, "IDirect3DDevice9::SetRenderState %d %lu", int(state), value);
  }
  HRESULT WINAPI GetRenderState(D3DRENDERSTATETYPE state, DWORD* value) override {
    if (!value) return Recorded(D3DERR_INVALIDCALL, "IDirect3DDevice9::GetRenderState %d", int(state));
    auto it = renderStates_.find(state);
    *value = it == renderStates_.end() ? 0 : it->second;
    return Recorded(D3D_OK, "IDirect3DDevice9::GetRenderState %d %lu", int(state), *value);
  }
  HRESULT WINAPI CreateStateBlock(D3DSTATEBLOCKTYPE, IDirect3DStateBlock9**) override { return UNSIMULATED("IDirect3DDevice9::CreateStateBlock"); }
  HRESULT WINAPI BeginStateBlock() override { return UNSIMULATED("IDirect3DDevice9::BeginStateBlock"); }
  HRESULT WINAPI EndStateBlock(IDirect3DStateBlock9**) override { return UNSIMULATED("IDirect3DDevice9::EndStateBlock"); }
  HRESULT WINAPI SetClipStatus(const D3DCLIPSTATUS9*) override { return UNSIMULATED("IDirect3DDevice9::SetClipStatus"); }
  HRESULT WINAPI GetClipStatus(D3DCLIPSTATUS9*) override { return UNSIMULATED("IDirect3DDevice9::GetClipStatus"); }
  HRESULT WINAPI GetTexture(DWORD, IDirect3DBaseTexture9**) override { return UNSIMULATED("IDirect3DDevice9::GetTexture"); }
  // The stage's texture is recorded; no draw samples it.
  HRESULT WINAPI SetTexture(DWORD stage, IDirect3DBaseTexture9* texture) override {
    return Recorded(D3D_OK, "IDirect3DDevice9::SetTexture %lu %s", stage,
                    texture ? static_cast<Texture*>(static_cast<IDirect3DTexture9*>(texture))->Name().c_str() : "null");
  }
  HRESULT WINAPI GetTextureStageState(DWORD, D3DTEXTURESTAGESTATETYPE, DWORD*) override { return UNSIMULATED("IDirect3DDevice9::GetTextureStageState"); }
  HRESULT WINAPI SetTextureStageState(DWORD, D3DTEXTURESTAGESTATETYPE, DWORD) override { return UNSIMULATED("IDirect3DDevice9::SetTextureStageState"); }
  HRESULT WINAPI GetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD* value) override {
    if (!value) return D3DERR_INVALIDCALL;
    // Sampler states are keyed by sampler and type together; unset ones read back as 0.
    auto it = samplerStates_.find({sampler, type});
    *value = it == samplerStates_.end() ? 0 : it->second;
    return D3D_OK;
  }
  HRESULT WINAPI SetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD value) override {
    samplerStates_[{sampler, type}] = value;
    return Recorded(D3D_OK, "IDirect3DDevice9::SetSamplerState %lu %d %lu", sampler, int(type), value);
  }
  HRESULT WINAPI ValidateDevice(DWORD*) override { return UNSIMULATED("IDirect3DDevice9::ValidateDevice"); }
  HRESULT WINAPI SetPaletteEntries(UINT, const PALETTEENTRY*) override { return UNSIMULATED("IDirect3DDevice9::SetPaletteEntries"); }
  HRESULT WINAPI GetPaletteEntries(UINT, PALETTEENTRY*) override { return UNSIMULATED("IDirect3DDevice9::GetPaletteEntries"); }
  HRESULT WINAPI SetCurrentTexturePalette(UINT) override { return UNSIMULATED("IDirect3DDevice9::SetCurrentTexturePalette"); }
  HRESULT WINAPI GetCurrentTexturePalette(UINT*) override { return UNSIMULATED("IDirect3DDevice9::GetCurrentTexturePalette"); }
  HRESULT WINAPI SetScissorRect(const RECT*) override { return UNSIMULATED("IDirect3DDevice9::SetScissorRect"); }
  HRESULT WINAPI GetScissorRect(RECT*) override { return UNSIMULATED("IDirect3DDevice9::GetScissorRect"); }
  HRESULT WINAPI SetSoftwareVertexProcessing(BOOL) override { return UNSIMULATED("IDirect3DDevice9::SetSoftwareVertexProcessing"); }
  BOOL WINAPI GetSoftwareVertexProcessing() override { return FALSE; }
  HRESULT WINAPI SetNPatchMode(float) override { return UNSIMULATED("IDirect3DDevice9::SetNPatchMode"); }
  float WINAPI GetNPatchMode() override { return 0; }
  // No shader program runs: a draw leaves its target as it is.
  // Inside an effect's pass, the pass's pixel shader runs over the whole target (the
  // plugins' quad covers it).
  HRESULT WINAPI DrawPrimitive(D3DPRIMITIVETYPE type, UINT startVertex, UINT count) override {
    // Outside a begun effect pass a draw changes no pixels. Inside one, the pass draws into the
    // bound render target, which may be the back buffer or a texture's surface.
    if (const BegunPass* pass = BegunPassOf(this); pass && rasterising) DrawBegunPass(*pass, *renderTarget_);
    return Recorded(D3D_OK, "IDirect3DDevice9::DrawPrimitive %d %u %u", int(type), startVertex, count);
  }
  HRESULT WINAPI DrawIndexedPrimitive(D3DPRIMITIVETYPE, INT, UINT, UINT, UINT, UINT) override { return UNSIMULATED("IDirect3DDevice9::DrawIndexedPrimitive"); }
  HRESULT WINAPI DrawPrimitiveUP(D3DPRIMITIVETYPE, UINT, const void*, UINT) override { return UNSIMULATED("IDirect3DDevice9::DrawPrimitiveUP"); }
  HRESULT WINAPI DrawIndexedPrimitiveUP(D3DPRIMITIVETYPE, UINT, UINT, UINT, const void*, D3DFORMAT, const void*, UINT) override { return UNSIMULATED("IDirect3DDevice9::DrawIndexedPrimitiveUP"); }
  HRESULT WINAPI ProcessVertices(UINT, UINT, UINT, IDirect3DVertexBuffer9*, IDirect3DVertexDeclaration9*, DWORD) override { return UNSIMULATED("IDirect3DDevice9::ProcessVertices"); }
  HRESULT WINAPI CreateVertexDeclaration(const D3DVERTEXELEMENT9*, IDirect3DVertexDeclaration9**) override { return UNSIMULATED("IDirect3DDevice9::CreateVertexDeclaration"); }
  HRESULT WINAPI SetVertexDeclaration(IDirect3DVertexDeclaration9* declaration) override {
    return Recorded(D3D_OK, "IDirect3DDevice9::SetVertexDeclaration %s", declaration ? "declaration" : "null");
  }
  HRESULT WINAPI GetVertexDeclaration(IDirect3DVertexDeclaration9**) override { return UNSIMULATED("IDirect3DDevice9::GetVertexDeclaration"); }
  HRESULT WINAPI SetFVF(DWORD fvf) override {
    // Kept only so that GetFVF returns it; no draw reads it.
    fvf_ = fvf;
    return Recorded(D3D_OK, "IDirect3DDevice9::SetFVF 0x%lX", fvf);
  }
  HRESULT WINAPI GetFVF(DWORD* fvf) override {
    if (!fvf) return D3DERR_INVALIDCALL;
    *fvf = fvf_;
    return D3D_OK;
  }
  HRESULT WINAPI CreateVertexShader(const DWORD*, IDirect3DVertexShader9**) override { return UNSIMULATED("IDirect3DDevice9::CreateVertexShader"); }
  HRESULT WINAPI SetVertexShader(IDirect3DVertexShader9*) override { return UNSIMULATED("IDirect3DDevice9::SetVertexShader"); }
  HRESULT WINAPI GetVertexShader(IDirect3DVertexShader9**) override { return UNSIMULATED("IDirect3DDevice9::GetVertexShader"); }
  HRESULT WINAPI SetVertexShaderConstantF(UINT, const float*, UINT) override { return UNSIMULATED("IDirect3DDevice9::SetVertexShaderConstantF"); }
  HRESULT WINAPI GetVertexShaderConstantF(UINT, float*, UINT) override { return UNSIMULATED("IDirect3DDevice9::GetVertexShaderConstantF"); }
  HRESULT WINAPI SetVertexShaderConstantI(UINT, const int*, UINT) override { return UNSIMULATED("IDirect3DDevice9::SetVertexShaderConstantI"); }
  HRESULT WINAPI GetVertexShaderConstantI(UINT, int*, UINT) override { return UNSIMULATED("IDirect3DDevice9::GetVertexShaderConstantI"); }
  HRESULT WINAPI SetVertexShaderConstantB(UINT, const BOOL*, UINT) override { return UNSIMULATED("IDirect3DDevice9::SetVertexShaderConstantB"); }
  HRESULT WINAPI GetVertexShaderConstantB(UINT, BOOL*, UINT) override { return UNSIMULATED("IDirect3DDevice9::GetVertexShaderConstantB"); }
  HRESULT WINAPI SetStreamSource(UINT stream, IDirect3DVertexBuffer9* data, UINT offset, UINT stride) override;
  HRESULT WINAPI GetStreamSource(UINT, IDirect3DVertexBuffer9**, UINT*, UINT*) override { return UNSIMULATED("IDirect3DDevice9::GetStreamSource"); }
  HRESULT WINAPI SetStreamSourceFreq(UINT, UINT) override { return UNSIMULATED("IDirect3DDevice9::SetStreamSourceFreq"); }
  HRESULT WINAPI GetStreamSourceFreq(UINT, UINT*) override { return UNSIMULATED("IDirect3DDevice9::GetStreamSourceFreq"); }
  HRESULT WINAPI SetIndices(IDirect3DIndexBuffer9*) override { return UNSIMULATED("IDirect3DDevice9::SetIndices"); }
  HRESULT WINAPI GetIndices(IDirect3DIndexBuffer9**) override { return UNSIMULATED("IDirect3DDevice9::GetIndices"); }
  HRESULT WINAPI CreatePixelShader(const DWORD*, IDirect3DPixelShader9**) override { return UNSIMULATED("IDirect3DDevice9::CreatePixelShader"); }
  HRESULT WINAPI SetPixelShader(IDirect3DPixelShader9*) override { return UNSIMULATED("IDirect3DDevice9::SetPixelShader"); }
  HRESULT WINAPI GetPixelShader(IDirect3DPixelShader9**) override { return UNSIMULATED("IDirect3DDevice9::GetPixelShader"); }
  HRESULT WINAPI SetPixelShaderConstantF(UINT, const float*, UINT) override { return UNSIMULATED("IDirect3DDevice9::SetPixelShaderConstantF"); }
  HRESULT WINAPI GetPixelShaderConstantF(UINT, float*, UINT) override { return UNSIMULATED("IDirect3DDevice9::GetPixelShaderConstantF"); }
  HRESULT WINAPI SetPixelShaderConstantI(UINT, const int*, UINT) override { return UNSIMULATED("IDirect3DDevice9::SetPixelShaderConstantI"); }
  HRESULT WINAPI GetPixelShaderConstantI(UINT, int*, UINT) override { return UNSIMULATED("IDirect3DDevice9::GetPixelShaderConstantI"); }
  HRESULT WINAPI SetPixelShaderConstantB(UINT, const BOOL*, UINT) override { return UNSIMULATED("IDirect3DDevice9::SetPixelShaderConstantB"); }
  HRESULT WINAPI GetPixelShaderConstantB(UINT, BOOL*, UINT) override { return UNSIMULATED("IDirect3DDevice9::GetPixelShaderConstantB"); }
  HRESULT WINAPI DrawRectPatch(UINT, const float*, const D3DRECTPATCH_INFO*) override { return UNSIMULATED("IDirect3DDevice9::DrawRectPatch"); }
  HRESULT WINAPI DrawTriPatch(UINT, const float*, const D3DTRIPATCH_INFO*) override { return UNSIMULATED("IDirect3DDevice9::DrawTriPatch"); }
  HRESULT WINAPI DeletePatch(UINT) override { return UNSIMULATED("IDirect3DDevice9::DeletePatch"); }
  HRESULT WINAPI CreateQuery(D3DQUERYTYPE, IDirect3DQuery9**) override { return UNSIMULATED("IDirect3DDevice9::CreateQuery"); }

 private:
  Direct3D* d3d_;
  // The back buffer's colour and depth pixels. backBuffer_ wraps frame_.colour, so the frame must
  // outlive that surface.
  Frame frame_;
  // Every surface made on this device that has not yet gone. The destructor uses it to tell those
  // surfaces to stop calling back.
  std::set<Surface*> surfaces_;
  Surface* backBuffer_ = nullptr;    // the frame's colour, owned by the device
  Surface* renderTarget_ = nullptr;  // one reference held
  Surface* depthStencil_ = nullptr;  // one reference held
  DWORD fvf_ = 0;
  // Live default-pool resources. Reset refuses while this is above zero.
  int defaultPoolResources_ = 0;

  // Hands out a bound surface with a reference for the caller.
  static void Bind(IDirect3DSurface9*& out, Surface* surface) {
    out = surface;
    if (surface) surface->AddRef();
  }
  void MakeAutoDepthStencil(const D3DPRESENT_PARAMETERS& presentation);
  // Keyed by the state's number. The constructor sets D3DRS_ZENABLE, so DepthTest can use at().
  std::map<int, DWORD> renderStates_;
  std::map<std::pair<DWORD, int>, DWORD> samplerStates_;
  std::map<int, D3DMATRIX> transforms_;
};

// ---- The Direct3D object ---------------------------------------------------------------------
class Direct3D final : public Counted<IDirect3D9> {
 public:
  HRESULT WINAPI RegisterSoftwareDevice(void*) override { return UNSIMULATED("IDirect3D9::RegisterSoftwareDevice"); }
  UINT WINAPI GetAdapterCount() override { return 1; }
  HRESULT WINAPI GetAdapterIdentifier(UINT, DWORD, D3DADAPTER_IDENTIFIER9*) override { return UNSIMULATED("IDirect3D9::GetAdapterIdentifier"); }
  UINT WINAPI GetAdapterModeCount(UINT, D3DFORMAT) override { return 0; }
  HRESULT WINAPI EnumAdapterModes(UINT, D3DFORMAT, UINT, D3DDISPLAYMODE*) override { return UNSIMULATED("IDirect3D9::EnumAdapterModes"); }
  HRESULT WINAPI GetAdapterDisplayMode(UINT adapter, D3DDISPLAYMODE* mode) override {
    if (adapter != 0 || !mode) return Recorded(D3DERR_INVALIDCALL, "IDirect3D9::GetAdapterDisplayMode %u", adapter);
    *mode = {1280, 1024, 60, D3DFMT_X8R8G8B8};
    return Recorded(D3D_OK, "IDirect3D9::GetAdapterDisplayMode %u", adapter);
  }
  HRESULT WINAPI CheckDeviceType(UINT, D3DDEVTYPE, D3DFORMAT, D3DFORMAT, BOOL) override { return D3D_OK; }
  // Four-character codes and depth formats as the device is told to offer them; colour formats always.
  HRESULT WINAPI CheckDeviceFormat(UINT adapter, D3DDEVTYPE type, D3DFORMAT adapterFormat, DWORD usage,
                                   D3DRESOURCETYPE resourceType, D3DFORMAT checkFormat) override {
    const bool special = (usage & D3DUSAGE_DEPTHSTENCIL) || FormatName(checkFormat).size() == 4;
    const bool offered = !special || DepthFormat(checkFormat) != DepthSupport::None;
    return Recorded(offered ? D3D_OK : D3DERR_NOTAVAILABLE, "IDirect3D9::CheckDeviceFormat %u %d %d 0x%lX %d %s",
                    adapter, int(type), int(adapterFormat), usage, int(resourceType),
                    FormatName(checkFormat).c_str());
  }
  HRESULT WINAPI CheckDeviceMultiSampleType(UINT, D3DDEVTYPE, D3DFORMAT, BOOL, D3DMULTISAMPLE_TYPE, DWORD*) override { return D3D_OK; }
  HRESULT WINAPI CheckDepthStencilMatch(UINT, D3DDEVTYPE, D3DFORMAT, D3DFORMAT, D3DFORMAT) override { return D3D_OK; }
  HRESULT WINAPI CheckDeviceFormatConversion(UINT, D3DDEVTYPE, D3DFORMAT, D3DFORMAT) override { return D3D_OK; }
  HRESULT WINAPI GetDeviceCaps(UINT, D3DDEVTYPE, D3DCAPS9*) override { return UNSIMULATED("IDirect3D9::GetDeviceCaps"); }
  HMONITOR WINAPI GetAdapterMonitor(UINT) override { return nullptr; }
  HRESULT WINAPI CreateDevice(UINT adapter, D3DDEVTYPE type, HWND, DWORD flags, D3DPRESENT_PARAMETERS* presentation,
                              IDirect3DDevice9** device) override {
    if (!presentation || !device) return Recorded(D3DERR_INVALIDCALL, "IDirect3D9::CreateDevice");
    *device = nullptr;
    if (Failing(Fault::CreateDevice))
      return Recorded(D3DERR_NOTAVAILABLE, "IDirect3D9::CreateDevice %u %d 0x%lX %ux%u", adapter, int(type), flags,
                      presentation->BackBufferWidth, presentation->BackBufferHeight);
    *device = new Device(this, *presentation);
    return Recorded(D3D_OK, "IDirect3D9::CreateDevice %u %d 0x%lX %ux%u", adapter, int(type), flags,
                    presentation->BackBufferWidth, presentation->BackBufferHeight);
  }
};

}  // namespace

void SurfaceMade(IDirect3DDevice9* device, Surface* surface) { static_cast<Device*>(device)->SurfaceMade(surface); }
void SurfaceGone(IDirect3DDevice9* device, Surface* surface) { static_cast<Device*>(device)->SurfaceGone(surface); }
void ResourceMade(IDirect3DDevice9* device, D3DPOOL pool) { static_cast<Device*>(device)->ResourceMade(pool); }
void ResourceGone(IDirect3DDevice9* device, D3DPOOL pool) { static_cast<Device*>(device)->ResourceGone(pool); }
Surface* BoundDepthSurface(IDirect3DDevice9* device) { return static_cast<Device*>(device)->DepthSurface(); }

void DefaultPoolMade(IDirect3DDevice9* device) { static_cast<Device*>(device)->ResourceMade(D3DPOOL_DEFAULT); }
void DefaultPoolGone(IDirect3DDevice9* device) { static_cast<Device*>(device)->ResourceGone(D3DPOOL_DEFAULT); }

namespace {

// ---- Vertex buffers ----------------------------------------------------------------------------
class VertexBuffer final : public Counted<IDirect3DVertexBuffer9> {
 public:
  VertexBuffer(Device* device, const D3DVERTEXBUFFER_DESC& desc)
      : device_(device), name_(NewResourceName("vertexbuffer")), desc_(desc), bytes_(desc.Size) {
    device_->AddRef();
    device_->ResourceMade(desc_.Pool);
  }
  ~VertexBuffer() override {
    device_->ResourceGone(desc_.Pool);
    device_->Release();
  }
  const std::string& Name() const { return name_; }

  HRESULT WINAPI GetDevice(IDirect3DDevice9** device) override { return HandOut(device_, device); }
  HRESULT WINAPI SetPrivateData(REFIID, const void*, DWORD, DWORD) override { return UNSIMULATED("IDirect3DVertexBuffer9::SetPrivateData"); }
  HRESULT WINAPI GetPrivateData(REFIID, void*, DWORD*) override { return UNSIMULATED("IDirect3DVertexBuffer9::GetPrivateData"); }
  HRESULT WINAPI FreePrivateData(REFIID) override { return UNSIMULATED("IDirect3DVertexBuffer9::FreePrivateData"); }
  DWORD WINAPI SetPriority(DWORD) override { return 0; }
  DWORD WINAPI GetPriority() override { return 0; }
  void WINAPI PreLoad() override {}
  D3DRESOURCETYPE WINAPI GetType() override { return D3DRTYPE_VERTEXBUFFER; }
  // Size 0 locks from the offset to the end.
  HRESULT WINAPI Lock(UINT offset, UINT size, void** data, DWORD flags) override {
    const bool valid = data && !locked_ && offset <= bytes_.size() && size <= bytes_.size() - offset;
    if (valid) {
      *data = bytes_.data() + offset;
      locked_ = true;
    }
    return Recorded(valid ? D3D_OK : D3DERR_INVALIDCALL, "IDirect3DVertexBuffer9::Lock %s %u %u 0x%lX",
                    name_.c_str(), offset, size, flags);
  }
  HRESULT WINAPI Unlock() override {
    const bool valid = locked_;
    locked_ = false;
    return Recorded(valid ? D3D_OK : D3DERR_INVALIDCALL, "IDirect3DVertexBuffer9::Unlock %s", name_.c_str());
  }
  HRESULT WINAPI GetDesc(D3DVERTEXBUFFER_DESC* desc) override {
    if (!desc) return D3DERR_INVALIDCALL;
    *desc = desc_;
    return D3D_OK;
  }
  const std::vector<uint8_t>& Bytes() const { return bytes_; }

 private:
  Device* device_;
  std::string name_;
  D3DVERTEXBUFFER_DESC desc_;
  std::vector<uint8_t> bytes_;
  bool locked_ = false;
};

// The caller gets its own reference to the device and must release it.
HRESULT HandOut(Device* device, IDirect3DDevice9** out) {
  if (!out) return D3DERR_INVALIDCALL;
  device->AddRef();
  *out = device;
  return D3D_OK;
}

// The frame is sized before the back-buffer surface is made, because that surface points at
// frame_.colour. The render target then takes a second reference on top of backBuffer_'s own, so
// unbinding it later never frees the back buffer.
Device::Device(Direct3D* d3d, const D3DPRESENT_PARAMETERS& presentation) : d3d_(d3d) {
  d3d_->AddRef();
  frame_.Resize(int(presentation.BackBufferWidth), int(presentation.BackBufferHeight));
  backBuffer_ = new Surface(this, "backbuffer",
                            {D3DFMT_X8R8G8B8, D3DRTYPE_SURFACE, D3DUSAGE_RENDERTARGET, D3DPOOL_DEFAULT,
                             D3DMULTISAMPLE_NONE, 0, presentation.BackBufferWidth, presentation.BackBufferHeight},
                            &frame_.colour, nullptr);
  renderTarget_ = backBuffer_;
  backBuffer_->AddRef();
  MakeAutoDepthStencil(presentation);
  // The default states of a device with an automatic depth buffer.
  renderStates_[D3DRS_ZENABLE] = presentation.EnableAutoDepthStencil ? 1 : 0;
}

// Bound references are dropped first, then the back buffer's own. Surfaces still alive elsewhere
// are then told that the device is gone, so they do not call back into it after it is freed.
Device::~Device() {
  for (Surface* bound : {std::exchange(renderTarget_, nullptr), std::exchange(depthStencil_, nullptr)})
    if (bound) bound->Release();
  std::exchange(backBuffer_, nullptr)->Release();
  for (Surface* surface : surfaces_) surface->ForgetDevice();
  d3d_->Release();
}

// The depth buffer that the device makes itself, bound in place of any other.
void Device::MakeAutoDepthStencil(const D3DPRESENT_PARAMETERS& presentation) {
  // The old depth binding is released even when no automatic buffer is wanted, so a Reset without
  // one leaves no depth bound.
  if (depthStencil_) std::exchange(depthStencil_, nullptr)->Release();
  if (!presentation.EnableAutoDepthStencil) return;
  // The automatic depth buffer gets no pixel image; its depth values live in the frame. It matches
  // the back buffer's size, and binding it to depthStencil_ holds its single reference.
  depthStencil_ = new Surface(this, NewResourceName("autodepth"),
                              {presentation.AutoDepthStencilFormat, D3DRTYPE_SURFACE, D3DUSAGE_DEPTHSTENCIL,
                               D3DPOOL_DEFAULT, D3DMULTISAMPLE_NONE, 0, presentation.BackBufferWidth,
                               presentation.BackBufferHeight},
                              nullptr, nullptr);
}

HRESULT Device::GetDirect3D(IDirect3D9** d3d) {
  if (!d3d) return D3DERR_INVALIDCALL;
  d3d_->AddRef();
  *d3d = d3d_;
  return D3D_OK;
}

HRESULT Device::Reset(D3DPRESENT_PARAMETERS* presentation) {
  if (!presentation) return Recorded(D3DERR_INVALIDCALL, "IDirect3DDevice9::Reset");
  const UINT width = presentation->BackBufferWidth, height = presentation->BackBufferHeight;
  // Checks run in order: a null argument, then the Reset fault, then live default-pool resources.
  // For example, one vertex buffer in the default pool still alive makes the call return
  // D3DERR_INVALIDCALL and leaves everything as it was.
  if (Failing(Fault::Reset)) return Recorded(D3DERR_DEVICELOST, "IDirect3DDevice9::Reset %ux%u", width, height);
  // Resources of the default pool must all be gone before a reset.
  if (defaultPoolResources_ > 0)
    return Recorded(D3DERR_INVALIDCALL, "IDirect3DDevice9::Reset %ux%u with %d default-pool resources alive", width,
                    height, defaultPoolResources_);
  // A zero width or height keeps the current size, but the bindings are still reset below.
  if (width && height) {
    frame_.Resize(int(width), int(height));
    backBuffer_->Resize(width, height);
  }
  // A reset binds the back buffer and a new automatic depth buffer.
  std::exchange(renderTarget_, backBuffer_)->Release();
  backBuffer_->AddRef();
  MakeAutoDepthStencil(*presentation);
  return Recorded(D3D_OK, "IDirect3DDevice9::Reset %ux%u", width, height);
}

HRESULT Device::Present(const RECT*, const RECT*, HWND, const RGNDATA*) {
  // The back buffer shows as X8R8G8B8: what its alpha bytes hold is never seen.
  if (rasterising) {
    presented = frame_.colour;
    // The alpha byte is forced on, so that 0x00336699 in the back buffer shows as 0xFF336699.
    for (uint32_t& pixel : presented.pixels) pixel |= 0xFF000000;
  }
  return Recorded(D3D_OK, "IDirect3DDevice9::Present");
}

HRESULT Device::CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                              IDirect3DTexture9** texture, HANDLE* shared) {
  // Invalid arguments are refused before the CreateTexture fault is consulted, so a malformed call
  // never reports out-of-memory. Each side must be 1 to 8192, and shared handles are refused.
  if (!texture || shared || width == 0 || height == 0 || width > 8192 || height > 8192)
    return Recorded(D3DERR_INVALIDCALL, "IDirect3DDevice9::CreateTexture");
  *texture = nullptr;
  if (Failing(Fault::CreateTexture))
    return Recorded(D3DERR_OUTOFVIDEOMEMORY, "IDirect3DDevice9::CreateTexture %ux%u", width, height);
  // A depth texture needs a format the driver offers for it.
  if ((usage & D3DUSAGE_DEPTHSTENCIL) && DepthFormat(format) == DepthSupport::None)
    return Recorded(D3DERR_NOTAVAILABLE, "IDirect3DDevice9::CreateTexture %ux%u %u 0x%lX %s %d", width, height, levels,
                    usage, FormatName(format).c_str(), int(pool));
  // The texture starts with a fresh image of the requested size, whatever the level count. Its
  // Name appears in the recorded line.
  auto* made = new Texture(this, Image(int(width), int(height)), usage, format, pool);
  *texture = made;
  return Recorded(D3D_OK, "IDirect3DDevice9::CreateTexture %ux%u %u 0x%lX %s %d %s", width, height, levels, usage,
                  FormatName(format).c_str(), int(pool), made->Name().c_str());
}

HRESULT Device::CreateDepthStencilSurface(UINT width, UINT height, D3DFORMAT format, D3DMULTISAMPLE_TYPE multiSample,
                                          DWORD quality, BOOL, IDirect3DSurface9** surface, HANDLE* shared) {
  // Depth surfaces follow the same size limits as textures, and any format offered for depth is
  // accepted. A ":noattach" format is therefore created here, but SetDepthStencilSurface refuses
  // to bind it.
  if (!surface || shared || width == 0 || height == 0 || width > 8192 || height > 8192)
    return Recorded(D3DERR_INVALIDCALL, "IDirect3DDevice9::CreateDepthStencilSurface");
  *surface = nullptr;
  if (DepthFormat(format) == DepthSupport::None)
    return Recorded(D3DERR_NOTAVAILABLE, "IDirect3DDevice9::CreateDepthStencilSurface %ux%u %s", width, height,
                    FormatName(format).c_str());
  // The surface has no pixel image, so StretchRect refuses it as a source or destination.
  auto* made = new Surface(this, NewResourceName("depth"),
                           {format, D3DRTYPE_SURFACE, D3DUSAGE_DEPTHSTENCIL, D3DPOOL_DEFAULT, multiSample, quality,
                            width, height},
                           nullptr, nullptr);
  *surface = made;
  return Recorded(D3D_OK, "IDirect3DDevice9::CreateDepthStencilSurface %ux%u %s %s", width, height,
                  FormatName(format).c_str(), made->Name().c_str());
}

HRESULT Device::CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool, IDirect3DVertexBuffer9** buffer,
                                   HANDLE* shared) {
  // A buffer may be from 1 byte to 64 MiB.
  if (!buffer || shared || length == 0 || length > (64u << 20))
    return Recorded(D3DERR_INVALIDCALL, "IDirect3DDevice9::CreateVertexBuffer %u", length);
  auto* made = new VertexBuffer(this, {D3DFMT_VERTEXDATA, D3DRTYPE_VERTEXBUFFER, usage, pool, length, fvf});
  *buffer = made;
  return Recorded(D3D_OK, "IDirect3DDevice9::CreateVertexBuffer %u 0x%lX 0x%lX %d %s", length, usage, fvf, int(pool),
                  made->Name().c_str());
}

HRESULT Device::SetStreamSource(UINT stream, IDirect3DVertexBuffer9* data, UINT offset, UINT stride) {
  // The buffer is named in the record but not bound; no draw reads vertex data. The cast requires
  // a buffer made by this device.
  return Recorded(D3D_OK, "IDirect3DDevice9::SetStreamSource %u %s %u %u", stream,
                  data ? static_cast<VertexBuffer*>(data)->Name().c_str() : "null", offset, stride);
}

HRESULT Device::SetRenderTarget(DWORD index, IDirect3DSurface9* renderTarget) {
  auto* surface = static_cast<Surface*>(renderTarget);
  const char* name = surface ? surface->Name().c_str() : "null";
  // Only target 0, not null, and not a depth surface. A refused call leaves the current binding as
  // it was.
  if (index != 0 || !surface || surface->IsDepth())
    return Recorded(D3DERR_INVALIDCALL, "IDirect3DDevice9::SetRenderTarget %lu %s", index, name);
  // AddRef comes before Release, so rebinding the surface already bound never drops it to zero
  // references in between.
  surface->AddRef();
  std::exchange(renderTarget_, surface)->Release();
  return Recorded(D3D_OK, "IDirect3DDevice9::SetRenderTarget %lu %s", index, name);
}

// A depth surface binds when its format may be attached (null unbinds).
HRESULT Device::SetDepthStencilSurface(IDirect3DSurface9* depthStencil) {
  auto* surface = static_cast<Surface*>(depthStencil);
  const char* name = surface ? surface->Name().c_str() : "null";
  // A surface that is not a depth surface, or whose format is only offered for creation, is
  // refused. Null is accepted and unbinds.
  if (surface && (!surface->IsDepth() || DepthFormat(surface->Format()) != DepthSupport::Attach))
    return Recorded(D3DERR_INVALIDCALL, "IDirect3DDevice9::SetDepthStencilSurface %s", name);
  if (surface) surface->AddRef();
  if (Surface* old = std::exchange(depthStencil_, surface)) old->Release();
  return Recorded(D3D_OK, "IDirect3DDevice9::SetDepthStencilSurface %s", name);
}

// Copies pixels between colour surfaces, scaled by the nearest pixel (depth surfaces have none).
HRESULT Device::StretchRect(IDirect3DSurface9* sourceSurface, const RECT* sourceRect, IDirect3DSurface9* destSurface,
                            const RECT* destRect, D3DTEXTUREFILTERTYPE filter) {
  auto* source = static_cast<Surface*>(sourceSurface);
  auto* dest = static_cast<Surface*>(destSurface);
  const auto record = [&](HRESULT result) {
    return Recorded(result, "IDirect3DDevice9::StretchRect %s -> %s %d", source ? source->Name().c_str() : "null",
                    dest ? dest->Name().c_str() : "null", int(filter));
  };
  // Both surfaces need pixel images and must differ, so depth surfaces and in-place copies are
  // refused.
  if (!source || !dest || !source->Pixels() || !dest->Pixels() || source == dest) return record(D3DERR_INVALIDCALL);
  const Image& from = *source->Pixels();
  Image& to = *dest->Pixels();
  const RECT whole[2] = {{0, 0, from.width, from.height}, {0, 0, to.width, to.height}};
  // A missing rectangle means the whole surface.
  const RECT a = sourceRect ? *sourceRect : whole[0], b = destRect ? *destRect : whole[1];
  const auto inside = [](const RECT& r, const Image& image) {
    return r.left >= 0 && r.top >= 0 && r.left < r.right && r.top < r.bottom && r.right <= image.width &&
           r.bottom <= image.height;
  };
  // Each rectangle must be non-empty and lie within its image; right and bottom are exclusive.
  if (!inside(a, from) || !inside(b, to)) return record(D3DERR_INVALIDCALL);
  if (rasterising) {
    const long aw = a.right - a.left, ah = a.bottom - a.top, bw = b.right - b.left, bh = b.bottom - b.top;
    // Each destination pixel samples the source at its proportional position. For example,
    // stretching 100 source columns into 50 maps destination x 10 to source x 20. The integer
    // division never reaches the source's right edge.
    for (long y = 0; y < bh; ++y)
      for (long x = 0; x < bw; ++x)
        to.At(int(b.left + x), int(b.top + y)) = from.At(int(a.left + x * aw / bw), int(a.top + y * ah / bh));
  }
  return record(D3D_OK);
}

// ---- Matrices ------------------------------------------------------------------------------
D3DMATRIX Identity() {
  D3DMATRIX m{};
  m._11 = m._22 = m._33 = m._44 = 1;
  return m;
}

// Row-major product, so with row vectors a point is transformed by a first and then by b.
D3DMATRIX Multiply(const D3DMATRIX& a, const D3DMATRIX& b) {
  D3DMATRIX out{};
  for (int row = 0; row < 4; ++row)
    for (int column = 0; column < 4; ++column)
      for (int k = 0; k < 4; ++k) out.m[row][column] += a.m[row][k] * b.m[k][column];
  return out;
}

D3DMATRIX Translation(float x, float y, float z) {
  D3DMATRIX m = Identity();
  // The offset sits in the fourth row, as row vectors need.
  m._41 = x, m._42 = y, m._43 = z;
  return m;
}

// Builds the rotation matrix of a unit quaternion in the row-vector layout that D3DX uses; the
// quaternion is not normalised first.
D3DMATRIX Rotation(const D3DXQUATERNION& q) {
  D3DMATRIX m = Identity();
  m._11 = 1 - 2 * (q.y * q.y + q.z * q.z), m._12 = 2 * (q.x * q.y + q.z * q.w), m._13 = 2 * (q.x * q.z - q.y * q.w);
  m._21 = 2 * (q.x * q.y - q.z * q.w), m._22 = 1 - 2 * (q.x * q.x + q.z * q.z), m._23 = 2 * (q.y * q.z + q.x * q.w);
  m._31 = 2 * (q.x * q.z + q.y * q.w), m._32 = 2 * (q.y * q.z - q.x * q.w), m._33 = 1 - 2 * (q.x * q.x + q.y * q.y);
  return m;
}

// Keeps the x and y scale and rotation terms and the x and y translation. The z terms and any
// perspective are dropped for drawing in screen space.
Affine AffineOf(const D3DMATRIX& m) { return {m._11, m._12, m._21, m._22, m._41, m._42}; }

// ---- Sprites -------------------------------------------------------------------------------
class Font;

// One sprite of a batch: a texture's pixels (held until the batch ends) or rendered text.
struct BatchItem {
  // Positioned with the sprite's transform as it was when the item was added, so later
  // SetTransform calls do not move it.
  Quad quad;
  size_t order = 0;  // submission order, which equal depths keep
  IDirect3DTexture9* texture = nullptr;  // one reference held while batched
  // Holds rendered text's coverage image alive until the batch is drawn, since the quad only
  // points at it.
  std::shared_ptr<const Image> text;
};

class Sprite final : public Counted<ID3DXSprite> {
 public:
  // The transform starts as the identity, so before any SetTransform sprites are drawn at their
  // screen positions.
  explicit Sprite(Device* device) : device_(device) {
    device_->AddRef();
    transform_ = {};
    static_cast<D3DMATRIX&>(transform_) = Identity();
  }
  ~Sprite() override {
    // Undrawn items give their texture references back.
    DropBatch();
    device_->Release();
  }

  HRESULT WINAPI GetDevice(IDirect3DDevice9** device) override { return HandOut(device_, device); }
  HRESULT WINAPI GetTransform(D3DXMATRIX* transform) override {
    if (!transform) return D3DERR_INVALIDCALL;
    *transform = transform_;
    return D3D_OK;
  }
  HRESULT WINAPI SetTransform(const D3DXMATRIX* transform) override {
    if (!transform) return D3DERR_INVALIDCALL;
    transform_ = *transform;
    // The record shows only the translation and the diagonal scale, not any rotation terms.
    return Recorded(D3D_OK, "ID3DXSprite::SetTransform x %g y %g z %g scale %g %g", double(transform_._41),
                    double(transform_._42), double(transform_._43), double(transform_._11), double(transform_._22));
  }
  HRESULT WINAPI SetWorldViewRH(const D3DXMATRIX*, const D3DXMATRIX*) override { return UNSIMULATED("ID3DXSprite::SetWorldViewRH"); }
  HRESULT WINAPI SetWorldViewLH(const D3DXMATRIX*, const D3DXMATRIX*) override { return UNSIMULATED("ID3DXSprite::SetWorldViewLH"); }
  HRESULT WINAPI Begin(DWORD flags) override {
    // Refused when the SpriteBegin fault is set or a batch is already open. Otherwise the flags
    // are kept, to choose sorting and blending when the batch is drawn.
    if (Failing(Fault::SpriteBegin) || begun_) return Recorded(D3DERR_INVALIDCALL, "ID3DXSprite::Begin 0x%lX", flags);
    begun_ = true;
    flags_ = flags;
    return Recorded(D3D_OK, "ID3DXSprite::Begin 0x%lX", flags);
  }
  HRESULT WINAPI Draw(IDirect3DTexture9* texture, const RECT* sourceRect, const D3DXVECTOR3* center,
                      const D3DXVECTOR3* position, D3DCOLOR color) override;
  // Draws and empties the batch but leaves the sprite begun; unlike End, it is not recorded.
  HRESULT WINAPI Flush() override {
    if (!begun_) return D3DERR_INVALIDCALL;
    DrawBatch();
    return D3D_OK;
  }
  HRESULT WINAPI End() override {
    if (!begun_) return Recorded(D3DERR_INVALIDCALL, "ID3DXSprite::End");
    DrawBatch();
    begun_ = false;
    return Recorded(D3D_OK, "ID3DXSprite::End");
  }
  // Sprites keep no device resources of their own, so losing or resetting the device needs no work
  // here.
  HRESULT WINAPI OnLostDevice() override { return D3D_OK; }
  HRESULT WINAPI OnResetDevice() override { return D3D_OK; }

  // Text drawn by a font through this sprite joins the batch at the current transform.
  bool Begun() const { return begun_; }
  // Text comes in already rendered as a coverage image. Sharing it keeps the image alive until the
  // batch is drawn, and its place in the batch sets its order among equal depths.
  void AddText(std::shared_ptr<const Image> coverage, float x, float y, D3DCOLOR color) {
    BatchItem item;
    item.quad = QuadAt(coverage.get(), 0, 0, coverage->width, coverage->height, x, y, color);
    item.text = std::move(coverage);
    item.order = batch_.size();
    batch_.push_back(std::move(item));
  }
  const D3DXMATRIX& Transform() const { return transform_; }

 private:
  Device* device_;
  D3DXMATRIX transform_;
  bool begun_ = false;
  DWORD flags_ = 0;
  std::vector<BatchItem> batch_;

  Quad QuadAt(const Image* source, int left, int top, int width, int height, float x, float y, D3DCOLOR color) const {
    Quad quad;
    quad.source = source;
    quad.left = left, quad.top = top, quad.width = width, quad.height = height;
    quad.offsetX = x, quad.offsetY = y;
    quad.transform = AffineOf(transform_);
    // The depth comes from the transform's z translation; Draw adds the item's own depth to it.
    quad.z = transform_._43;
    quad.colour = color;
    return quad;
  }

  void DropBatch() {
    // Drops the reference each batched texture has held since Draw.
    for (BatchItem& item : batch_)
      if (item.texture) item.texture->Release();
    batch_.clear();
  }

  // D3DX sorts a batch by depth when asked, keeping the submission order among equal depths
  // (sorted in place: a batch allocates nothing once it has grown).
  void DrawBatch() {
    if (flags_ & (D3DXSPRITE_SORT_DEPTH_FRONTTOBACK | D3DXSPRITE_SORT_DEPTH_BACKTOFRONT)) {
      const bool frontFirst = flags_ & D3DXSPRITE_SORT_DEPTH_FRONTTOBACK;
      // std::sort is not stable, so the order field breaks ties. With depths 0.5, 0.2 and 0.5
      // added in that order, back-to-front gives items 0, 2, 1, and front-to-back gives 1, 0, 2.
      std::sort(batch_.begin(), batch_.end(), [frontFirst](const BatchItem& a, const BatchItem& b) {
        if (a.quad.z != b.quad.z) return frontFirst ? a.quad.z < b.quad.z : a.quad.z > b.quad.z;
        return a.order < b.order;
      });
    }
    if (rasterising) {
      // Alpha blending follows the sprite's flags, and the depth test follows the device's ZENABLE
      // at the time of drawing, not at the time of Draw.
      const QuadState state{(flags_ & D3DXSPRITE_ALPHABLEND) != 0, device_->DepthTest()};
      // Sprites are always drawn into the back buffer, whichever render target is bound.
      for (const BatchItem& item : batch_) DrawQuad(device_->BackBuffer(), item.quad, state);
    }
    // Runs even with rasterising off, so textures are released and the batch starts empty after
    // each Flush or End.
    DropBatch();
  }
};

HRESULT Sprite::Draw(IDirect3DTexture9* texture, const RECT* sourceRect, const D3DXVECTOR3* center,
                     const D3DXVECTOR3* position, D3DCOLOR color) {
  // A draw outside Begin and End, or without a texture, is refused and nothing is batched.
  if (!begun_ || !texture) return Recorded(D3DERR_INVALIDCALL, "ID3DXSprite::Draw");
  const Image& pixels = static_cast<Texture*>(texture)->Pixels();
  RECT source = {0, 0, pixels.width, pixels.height};
  if (sourceRect) source = *sourceRect;
  // The quad's origin is the position minus the centre. For example, a position of 100,50 with a
  // centre of 16,16 puts the texture's corner at 84,34.
  const float x = (position ? position->x : 0) - (center ? center->x : 0);
  const float y = (position ? position->y : 0) - (center ? center->y : 0);
  BatchItem item;
  item.quad = QuadAt(&pixels, source.left, source.top, source.right - source.left, source.bottom - source.top, x, y,
                     color);
  // The position's and centre's z difference, scaled by the transform's z scale, is added to the
  // depth used for sorting.
  if (position || center)
    item.quad.z += ((position ? position->z : 0) - (center ? center->z : 0)) * transform_._33;
  // The reference is held until the batch is drawn or the sprite is released, so the caller may
  // release the texture right after Draw.
  texture->AddRef();
  item.texture = texture;
  item.order = batch_.size();
  batch_.push_back(std::move(item));
  return Recorded(D3D_OK, "ID3DXSprite::Draw %dx%d at %g %g 0x%08lX", int(source.right - source.left),
                  int(source.bottom - source.top), double(x), double(y), color);
}

// ---- Fonts -----------------------------------------------------------------------------------
class Font final : public Counted<ID3DXFont> {
 public:
  // Holds a device reference for its lifetime and shares the typeface loaded by D3DXCreateFontA.
  Font(Device* device, const FontSpec& spec, std::shared_ptr<const Typeface> face)
      : device_(device), spec_(spec), face_(std::move(face)) {
    device_->AddRef();
  }
  ~Font() override { device_->Release(); }

  HRESULT WINAPI GetDevice(IDirect3DDevice9** device) override { return HandOut(device_, device); }
  HRESULT WINAPI GetDescA(D3DXFONT_DESCA*) override { return UNSIMULATED("ID3DXFont::GetDescA"); }
  HRESULT WINAPI GetDescW(D3DXFONT_DESCW*) override { return UNSIMULATED("ID3DXFont::GetDescW"); }
  BOOL WINAPI GetTextMetricsA(TEXTMETRICA*) override { return Unsimulated("ID3DXFont::GetTextMetricsA", FALSE); }
  BOOL WINAPI GetTextMetricsW(TEXTMETRICW*) override { return Unsimulated("ID3DXFont::GetTextMetricsW", FALSE); }
  HDC WINAPI GetDC() override { return nullptr; }
  HRESULT WINAPI GetGlyphData(UINT, IDirect3DTexture9**, RECT*, POINT*) override { return UNSIMULATED("ID3DXFont::GetGlyphData"); }
  HRESULT WINAPI PreloadCharacters(UINT, UINT) override { return D3D_OK; }
  HRESULT WINAPI PreloadGlyphs(UINT, UINT) override { return D3D_OK; }
  HRESULT WINAPI PreloadTextA(LPCSTR, INT) override { return D3D_OK; }
  HRESULT WINAPI PreloadTextW(const WCHAR*, INT) override { return D3D_OK; }
  INT WINAPI DrawTextA(ID3DXSprite* sprite, LPCSTR text, INT count, RECT* rect, DWORD format, D3DCOLOR color) override;
  INT WINAPI DrawTextW(ID3DXSprite*, const WCHAR*, INT, RECT*, DWORD, D3DCOLOR) override { return Unsimulated("ID3DXFont::DrawTextW", 0); }
  HRESULT WINAPI OnLostDevice() override { return D3D_OK; }
  HRESULT WINAPI OnResetDevice() override { return D3D_OK; }

 private:
  Device* device_;
  FontSpec spec_;
  std::shared_ptr<const Typeface> face_;
};

INT Font::DrawTextA(ID3DXSprite* spriteInterface, LPCSTR text, INT count, RECT* rect, DWORD format, D3DCOLOR color) {
  if (!text || !rect) return 0;
  // A negative count means the text runs to its terminating zero.
  const std::string_view content(text, count < 0 ? std::strlen(text) : size_t(count));
  const int boxWidth = rect->right - rect->left, boxHeight = rect->bottom - rect->top;
  // The record shows at most 200 characters of the text.
  Record("ID3DXFont::DrawTextA \"%.*s\" %ldx%ld at %ld %ld 0x%lX 0x%08lX", int(std::min<size_t>(content.size(), 200)),
         content.data(), long(boxWidth), long(boxHeight), long(rect->left), long(rect->top), format, color);
  // Without the rasteriser no text is laid out, and the result is just the font's height without
  // its sign.
  if (!rasterising) return spec_.height > 0 ? spec_.height : -spec_.height;
  RenderedText rendered = RenderText(*face_, spec_, content, boxWidth, boxHeight, format);
  // DT_CALCRECT measures only: the box's bottom is moved to fit the laid-out height, and nothing
  // is drawn.
  if (format & DT_CALCRECT) {
    rect->bottom = rect->top + rendered.height;
    return rendered.height;
  }
  // Text that covers no pixels, such as an empty string, draws nothing but still reports its
  // height.
  if (rendered.coverage.pixels.empty()) return rendered.height;
  auto coverage = std::make_shared<const Image>(std::move(rendered.coverage));
  const float x = float(rect->left + rendered.originX), y = float(rect->top + rendered.originY);
  // The cast requires a sprite made by D3DXCreateSprite. Text joins that sprite's batch only while
  // the sprite is begun.
  auto* sprite = static_cast<Sprite*>(spriteInterface);
  if (sprite && sprite->Begun()) {
    sprite->AddText(coverage, x, y, color);
  } else {
    // Without a sprite batch the text is drawn at once, in screen space.
    Quad quad;
    quad.source = coverage.get();
    quad.width = coverage->width, quad.height = coverage->height;
    quad.offsetX = x, quad.offsetY = y;
    quad.colour = color;
    // Drawn immediately with alpha blending and no depth test, into the back buffer.
    DrawQuad(device_->BackBuffer(), quad, QuadState{true, false});
  }
  return rendered.height;
}

// Reads a picture file given by its Windows path; empty when it cannot be read: no such file,
// a folder, or a file larger than a 32-bit process can map (the largest picture read is far
// smaller).
std::string ReadWindowsFile(const char* path) {
  // 512 MiB: any larger file is treated as unreadable.
  constexpr uintmax_t kMaxPictureFileBytes = 512u << 20;
  const std::optional<std::string> host = simwin::ToHostPath(path ? path : "");
  std::error_code error;
  // Errors from both filesystem calls land in error, and it is tested after file_size. A failed
  // size query therefore also gives an empty result, which DecodePicture receives as no picture.
  if (!host || !std::filesystem::is_regular_file(*host, error) ||
      std::filesystem::file_size(*host, error) > kMaxPictureFileBytes || error)
    return {};
  std::ifstream in(*host, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The smallest power of two not below value. For example, 300 gives 512 and 256 stays 256.
UINT NextPowerOfTwo(UINT value) {
  UINT power = 1;
  while (power < value) power <<= 1;
  return power;
}

// The size D3DX gives a texture made from a picture of `picture` pixels.
UINT TextureSide(UINT requested, int picture) {
  if (requested == D3DX_DEFAULT) return NextPowerOfTwo(UINT(picture));
  if (requested == 0 || requested == D3DX_DEFAULT_NONPOW2) return UINT(picture);
  return requested;
}

// Pictures always report depth 1 and the texture resource type; the other fields come from the
// decoded file.
D3DXIMAGE_INFO InfoOf(const DecodedPicture& picture) {
  return {UINT(picture.image.width), UINT(picture.image.height), 1, picture.mipLevels, D3DFORMAT(picture.pixelFormat),
          D3DRTYPE_TEXTURE, D3DXIMAGE_FILEFORMAT(picture.fileFormat)};
}

}  // namespace

// ---- Control -----------------------------------------------------------------------------------
void SetFault(Fault fault, bool fail) { faults[int(fault)] = fail; }
// An empty function turns recording off, since Recording() needs a sink.
void SetCallSink(std::function<void(const std::string&)> sink) { callSink = std::move(sink); }
void SetRecording(bool on) { recording = on; }
void SetRasterising(bool on) { rasterising = on; }
// Replaces all earlier offers; an empty list leaves only the three standard depth formats.
void SetDepthFormats(std::vector<DepthFormatOffer> offers) { depthOffers = std::move(offers); }

std::optional<std::vector<DepthFormatOffer>> ParseDepthFormats(const std::string& list) {
  std::vector<DepthFormatOffer> offers;
  // "none" is the only way to get an empty list. An empty string gives one empty item and is
  // refused.
  if (list == "none") return offers;
  size_t at = 0;
  // The loop also runs for the text after the last comma, so a trailing comma produces an empty
  // item and is refused.
  while (at <= list.size()) {
    const size_t comma = std::min(list.find(',', at), list.size());
    std::string item = list.substr(at, comma - at);
    at = comma + 1;
    bool attachable = true;
    // The suffix only counts when something precedes it; a bare ":noattach" stays nine characters
    // and fails the length check.
    if (item.size() > 9 && item.compare(item.size() - 9, 9, ":noattach") == 0) {
      item.resize(item.size() - 9);
      attachable = false;
    }
    if (item.size() != 4) return std::nullopt;
    for (char& c : item) {
      if (!std::isalnum(static_cast<unsigned char>(c))) return std::nullopt;
      // Letters are upper-cased, so intz and INTZ give the same code.
      c = char(std::toupper(static_cast<unsigned char>(c)));
    }
    offers.push_back({MAKEFOURCC(item[0], item[1], item[2], item[3]), attachable});
  }
  return offers;
}
const Image& PresentedFrame() { return presented; }

bool WritePresentedFrame(const std::string& path) {
  if (presented.pixels.empty()) return false;
  // Reorders each 0xAARRGGBB pixel into the R, G, B, A byte order that stb_image_write expects.
  // Alpha is always 0xFF here, because Present set it.
  std::vector<uint8_t> rgba(presented.pixels.size() * 4);
  for (size_t i = 0; i < presented.pixels.size(); ++i) {
    const uint32_t p = presented.pixels[i];
    rgba[i * 4] = uint8_t(p >> 16), rgba[i * 4 + 1] = uint8_t(p >> 8), rgba[i * 4 + 2] = uint8_t(p);
    rgba[i * 4 + 3] = uint8_t(p >> 24);
  }
  return stbi_write_png(path.c_str(), presented.width, presented.height, 4, rgba.data(), presented.width * 4) != 0;
}

}  // namespace simd3d

using namespace simd3d;

// ---- The exported calls ---------------------------------------------------------------------------
extern "C" {

IDirect3D9* WINAPI Direct3DCreate9(UINT sdkVersion) {
  Record("Direct3DCreate9 %u", sdkVersion);
  // Only the SDK version that the headers define makes an object; any other version gets null, but
  // the call is still recorded.
  return sdkVersion == D3D_SDK_VERSION ? new Direct3D() : nullptr;
}

HRESULT WINAPI D3DXCreateSprite(IDirect3DDevice9* device, ID3DXSprite** sprite) {
  if (!device || !sprite) return Recorded(D3DERR_INVALIDCALL, "D3DXCreateSprite");
  *sprite = new Sprite(static_cast<Device*>(device));
  return Recorded(D3D_OK, "D3DXCreateSprite");
}

HRESULT WINAPI D3DXCreateFontA(IDirect3DDevice9* device, INT height, UINT width, UINT weight, UINT, BOOL italic,
                               DWORD charSet, DWORD, DWORD quality, DWORD, LPCSTR faceName, ID3DXFont** font) {
  const char* name = faceName ? faceName : "";
  if (!device || !font) return Recorded(D3DERR_INVALIDCALL, "D3DXCreateFontA \"%s\"", name);
  *font = nullptr;
  // Only height, width, weight and italic choose the typeface; the character set and quality are
  // just recorded.
  const FontSpec spec{height, int(width), int(weight), italic != FALSE};
  std::shared_ptr<const Typeface> face = LoadTypeface(spec);
  // No typeface file matching the spec gives E_FAIL with the out pointer left null.
  if (!face) return Recorded(E_FAIL, "D3DXCreateFontA \"%s\" (no font file)", name);
  *font = new Font(static_cast<Device*>(device), spec, std::move(face));
  return Recorded(D3D_OK, "D3DXCreateFontA \"%s\" %d %u %u %d %lu %lu", name, height, width, weight, italic, charSet,
                  quality);
}

HRESULT WINAPI D3DXGetImageInfoFromFileA(LPCSTR file, D3DXIMAGE_INFO* info) {
  const char* name = file ? file : "";
  if (!info) return Recorded(D3DERR_INVALIDCALL, "D3DXGetImageInfoFromFileA \"%s\"", name);
  // A missing path, an unreadable file or data that is not a picture all give D3DXERR_INVALIDDATA.
  const std::optional<DecodedPicture> picture = DecodePicture(ReadWindowsFile(file));
  if (!picture) return Recorded(D3DXERR_INVALIDDATA, "D3DXGetImageInfoFromFileA \"%s\"", name);
  *info = InfoOf(*picture);
  return Recorded(D3D_OK, "D3DXGetImageInfoFromFileA \"%s\" %ux%u", name, info->Width, info->Height);
}

// A texture from a picture file, as both D3DX calls make it; `call` names the call recorded.
static HRESULT CreateTextureFromFile(const char* call, IDirect3DDevice9* device, LPCSTR file, UINT width, UINT height,
                                     D3DFORMAT format, D3DPOOL pool, DWORD filter, D3DCOLOR colorKey,
                                     D3DXIMAGE_INFO* sourceInfo, IDirect3DTexture9** texture) {
  const char* name = file ? file : "";
  if (!device || !texture) return Recorded(D3DERR_INVALIDCALL, "%s \"%s\"", call, name);
  *texture = nullptr;
  // The CreateTexture fault is checked before the file is read, so it fails even for a path that
  // does not exist.
  if (Failing(Fault::CreateTexture))
    return Recorded(D3DERR_OUTOFVIDEOMEMORY, "%s \"%s\"", call, name);
  const std::optional<DecodedPicture> picture = DecodePicture(ReadWindowsFile(file));
  if (!picture) return Recorded(D3DXERR_INVALIDDATA, "%s \"%s\"", call, name);
  const Image& source = picture->image;
  Image pixels(int(TextureSide(width, source.width)), int(TextureSide(height, source.height)));
  // Without filtering the picture keeps its size at the top left and the rest is transparent
  // black; otherwise it is stretched over the texture (nearest texel).
  const bool stretch = (filter & 0xFF) != D3DX_FILTER_NONE;
  for (int y = 0; y < pixels.height; ++y)
    for (int x = 0; x < pixels.width; ++x) {
      // Nearest texel. A 300-pixel-wide picture stretched over 512 texels maps texel 511 to
      // picture column 299. Unstretched, texels beyond the picture are skipped and keep the
      // image's initial value.
      const int sx = stretch ? x * source.width / pixels.width : x;
      const int sy = stretch ? y * source.height / pixels.height : y;
      if (sx >= source.width || sy >= source.height) continue;
      const uint32_t texel = source.At(sx, sy);
      // Texels equal to the colour key become 0; a key of 0 turns keying off.
      pixels.At(x, y) = colorKey != 0 && texel == colorKey ? 0 : texel;
    }
  if (sourceInfo) *sourceInfo = InfoOf(*picture);
  *texture = new Texture(static_cast<Device*>(device), std::move(pixels), 0,
                         format == D3DFMT_UNKNOWN ? D3DFMT_A8R8G8B8 : format, pool);
  return Recorded(D3D_OK, "%s \"%s\" %dx%d pool %d key 0x%08lX", call, name, source.width,
                  source.height, int(pool), colorKey);
}

HRESULT WINAPI D3DXCreateTextureFromFileExA(IDirect3DDevice9* device, LPCSTR file, UINT width, UINT height, UINT,
                                            DWORD, D3DFORMAT format, D3DPOOL pool, DWORD filter, DWORD,
                                            D3DCOLOR colorKey, D3DXIMAGE_INFO* sourceInfo, PALETTEENTRY*,
                                            IDirect3DTexture9** texture) {
  return CreateTextureFromFile("D3DXCreateTextureFromFileExA", device, file, width, height, format, pool, filter,
                               colorKey, sourceInfo, texture);
}

// Power-of-two sides, the file's format, the managed pool, the default filter, no colour key.
HRESULT WINAPI D3DXCreateTextureFromFileA(IDirect3DDevice9* device, LPCSTR file, IDirect3DTexture9** texture) {
  return CreateTextureFromFile("D3DXCreateTextureFromFileA", device, file, D3DX_DEFAULT, D3DX_DEFAULT, D3DFMT_UNKNOWN,
                               D3DPOOL_MANAGED, D3DX_DEFAULT, 0, nullptr, texture);
}

HRESULT WINAPI D3DXCreateEffectFromFileA(IDirect3DDevice9* device, LPCSTR file, const D3DXMACRO*, ID3DXInclude*,
                                         DWORD flags, ID3DXEffectPool* pool, ID3DXEffect** effect,
                                         ID3DXBuffer** errors) {
  const char* name = file ? file : "";
  // The error buffer is cleared first, so every failure below leaves it null unless CreateEffect
  // fills it.
  if (errors) *errors = nullptr;
  if (!device || !file || !effect) return Recorded(D3DERR_INVALIDCALL, "D3DXCreateEffectFromFileA \"%s\"", name);
  *effect = nullptr;
  if (pool) return UNSIMULATED("D3DXCreateEffectFromFileA with an effect pool");
  // Read one byte past the limit, so that a longer file is refused without being read whole.
  const std::optional<std::string> host = simwin::ToHostPath(name);
  std::error_code error;
  std::ifstream in;
  // The stream is only opened for a regular file, so a folder or a missing path reports no such
  // file.
  if (host && std::filesystem::is_regular_file(*host, error)) in.open(*host, std::ios::binary);
  if (!in.is_open()) return Recorded(HRESULT(0x80070002L), "D3DXCreateEffectFromFileA \"%s\" 0x%lX (no such file)",
                                    name, flags);
  const uintmax_t size = std::filesystem::file_size(*host, error);
  // At most one byte over the limit is read, which is enough for CreateEffect to tell that the
  // file is too long. If the size cannot be read, nothing is read and the source is empty.
  std::string source(error ? 0 : size_t(std::min<uintmax_t>(size, fx::kMaxSourceBytes + 1)), '\0');
  in.read(source.data(), std::streamsize(source.size()));
  // Trims the buffer to what was actually read, in case the file shrank after its size was taken.
  source.resize(size_t(in.gcount()));
  return CreateEffect(device, name, source, effect, errors);
}

D3DXMATRIX* WINAPI D3DXMatrixTranslation(D3DXMATRIX* out, FLOAT x, FLOAT y, FLOAT z) {
  // Overwrites all sixteen entries; the out pointer must not be null.
  static_cast<D3DMATRIX&>(*out) = Translation(x, y, z);
  return out;
}

// Scales along each axis with no translation.
D3DXMATRIX* WINAPI D3DXMatrixScaling(D3DXMATRIX* out, FLOAT sx, FLOAT sy, FLOAT sz) {
  D3DMATRIX m = Identity();
  m._11 = sx, m._22 = sy, m._33 = sz;
  static_cast<D3DMATRIX&>(*out) = m;
  return out;
}

// Row vectors: a point turns by `angle` about the z axis (clockwise on a screen whose y points down).
D3DXMATRIX* WINAPI D3DXMatrixRotationZ(D3DXMATRIX* out, FLOAT angle) {
  D3DMATRIX m = Identity();
  m._11 = std::cos(angle), m._12 = std::sin(angle);
  m._21 = -std::sin(angle), m._22 = std::cos(angle);
  static_cast<D3DMATRIX&>(*out) = m;
  return out;
}

D3DXMATRIX* WINAPI D3DXMatrixMultiply(D3DXMATRIX* out, const D3DXMATRIX* a, const D3DXMATRIX* b) {
  // The product is built in a temporary before it is stored, so out may be the same matrix as a or
  // b.
  static_cast<D3DMATRIX&>(*out) = Multiply(*a, *b);
  return out;
}

D3DXMATRIX* WINAPI D3DXMatrixTransformation(D3DXMATRIX* out, const D3DXVECTOR3* scalingCenter,
                                            const D3DXQUATERNION* scalingRotation, const D3DXVECTOR3* scaling,
                                            const D3DXVECTOR3* rotationCenter, const D3DXQUATERNION* rotation,
                                            const D3DXVECTOR3* translation) {
  // Scaling about its centre and along its rotated axes, then rotation about its centre,
  // then translation (row vectors: the leftmost factor applies first).
  const D3DXVECTOR3 sc = scalingCenter ? *scalingCenter : D3DXVECTOR3(0, 0, 0);
  const D3DXVECTOR3 rc = rotationCenter ? *rotationCenter : D3DXVECTOR3(0, 0, 0);
  // With every argument null the result is the identity. With only a translation of 10,20,0, each
  // centred step cancels and the matrix simply moves points by 10,20.
  D3DMATRIX m = Translation(-sc.x, -sc.y, -sc.z);
  if (scalingRotation) {
    // Conjugating the quaternion inverts a unit rotation, so the scaling runs along the rotated
    // axes and is then turned back.
    const D3DXQUATERNION inverse = {-scalingRotation->x, -scalingRotation->y, -scalingRotation->z, scalingRotation->w};
    m = Multiply(m, Rotation(inverse));
  }
  if (scaling) {
    D3DMATRIX s = Identity();
    s._11 = scaling->x, s._22 = scaling->y, s._33 = scaling->z;
    m = Multiply(m, s);
  }
  if (scalingRotation) m = Multiply(m, Rotation(*scalingRotation));
  // Moves from the scaling centre to the rotation centre, so the rotation turns about its own
  // centre.
  m = Multiply(m, Translation(sc.x - rc.x, sc.y - rc.y, sc.z - rc.z));
  if (rotation) m = Multiply(m, Rotation(*rotation));
  m = Multiply(m, Translation(rc.x, rc.y, rc.z));
  if (translation) m = Multiply(m, Translation(translation->x, translation->y, translation->z));
  static_cast<D3DMATRIX&>(*out) = m;
  return out;
}

}  // extern "C"
