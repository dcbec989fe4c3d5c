// The software Direct3D 9 device and the D3DX objects on it: every call recorded, sprites and
// text rasterised into the back buffer, failures injected on request.
#include <d3dx9.h>

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "sim/d3d9/d3d9_control.h"
#include "sim/d3d9/image_files.h"
#include "sim/d3d9/raster.h"
#include "sim/win32/sandbox.h"

#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STB_IMAGE_WRITE_STATIC
#include <stb/stb_image_write.h>

namespace simd3d {
namespace {

bool faults[4] = {};
bool recording = true;
bool rasterising = true;
std::function<void(const std::string&)> callSink;
Image presented;

bool Failing(Fault fault) { return faults[int(fault)]; }

// One recorded call, formatted as printf does, handed to the sink.
void Emit(const char* format, va_list arguments, const char* suffix) {
  char line[512];
  std::vsnprintf(line, sizeof line, format, arguments);
  callSink(std::string(line) + suffix);
}

__attribute__((format(printf, 1, 2))) void Record(const char* format, ...) {
  if (!recording || !callSink) return;
  va_list arguments;
  va_start(arguments, format);
  Emit(format, arguments, "");
  va_end(arguments);
}

// Records the call with its result, and answers the result.
__attribute__((format(printf, 2, 3))) HRESULT Recorded(HRESULT result, const char* format, ...) {
  if (!recording || !callSink) return result;
  char suffix[24];
  std::snprintf(suffix, sizeof suffix, " -> 0x%lX", static_cast<unsigned long>(result));
  va_list arguments;
  va_start(arguments, format);
  Emit(format, arguments, suffix);
  va_end(arguments);
  return result;
}

// A method the software device does not simulate: recorded, and answered as an invalid call.
template <typename T>
T Unsimulated(const char* name, T answer) {
  Record("%s (not simulated)", name);
  return answer;
}
#define UNSIMULATED(name) Unsimulated(name, D3DERR_INVALIDCALL)

class Device;
HRESULT HandOut(Device* device, IDirect3DDevice9** out);

// Reference counting shared by every object.
template <typename Interface>
class Counted : public Interface {
 public:
  HRESULT WINAPI QueryInterface(REFIID, void** object) override {
    if (object) *object = nullptr;
    return E_NOINTERFACE;
  }
  ULONG WINAPI AddRef() override { return ++references_; }
  ULONG WINAPI Release() override {
    const ULONG left = --references_;
    if (left == 0) delete this;
    return left;
  }

 protected:
  virtual ~Counted() = default;

 private:
  ULONG references_ = 1;
};

// ---- Textures ----------------------------------------------------------------------------
class Texture final : public Counted<IDirect3DTexture9> {
 public:
  Texture(Device* device, Image image, D3DFORMAT format, D3DPOOL pool);
  ~Texture() override;
  const Image& Pixels() const { return image_; }

  HRESULT WINAPI GetDevice(IDirect3DDevice9** device) override;
  HRESULT WINAPI SetPrivateData(REFIID, const void*, DWORD, DWORD) override { return UNSIMULATED("IDirect3DTexture9::SetPrivateData"); }
  HRESULT WINAPI GetPrivateData(REFIID, void*, DWORD*) override { return UNSIMULATED("IDirect3DTexture9::GetPrivateData"); }
  HRESULT WINAPI FreePrivateData(REFIID) override { return UNSIMULATED("IDirect3DTexture9::FreePrivateData"); }
  DWORD WINAPI SetPriority(DWORD) override { return 0; }
  DWORD WINAPI GetPriority() override { return 0; }
  void WINAPI PreLoad() override {}
  D3DRESOURCETYPE WINAPI GetType() override { return D3DRTYPE_TEXTURE; }
  DWORD WINAPI SetLOD(DWORD) override { return 0; }
  DWORD WINAPI GetLOD() override { return 0; }
  DWORD WINAPI GetLevelCount() override { return 1; }
  HRESULT WINAPI SetAutoGenFilterType(D3DTEXTUREFILTERTYPE) override { return UNSIMULATED("IDirect3DTexture9::SetAutoGenFilterType"); }
  D3DTEXTUREFILTERTYPE WINAPI GetAutoGenFilterType() override { return D3DTEXF_NONE; }
  void WINAPI GenerateMipSubLevels() override {}
  HRESULT WINAPI GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) override {
    if (level != 0 || !desc) return D3DERR_INVALIDCALL;
    *desc = {format_, D3DRTYPE_TEXTURE, 0, pool_, D3DMULTISAMPLE_NONE, 0, UINT(image_.width), UINT(image_.height)};
    return D3D_OK;
  }
  HRESULT WINAPI GetSurfaceLevel(UINT, IDirect3DSurface9**) override { return UNSIMULATED("IDirect3DTexture9::GetSurfaceLevel"); }
  HRESULT WINAPI LockRect(UINT level, D3DLOCKED_RECT* locked, const RECT* rect, DWORD) override {
    if (level != 0 || !locked || rect) return D3DERR_INVALIDCALL;
    locked->Pitch = image_.width * 4;
    locked->pBits = image_.pixels.data();
    return D3D_OK;
  }
  HRESULT WINAPI UnlockRect(UINT level) override { return level == 0 ? D3D_OK : D3DERR_INVALIDCALL; }
  HRESULT WINAPI AddDirtyRect(const RECT*) override { return D3D_OK; }

 private:
  Device* device_;
  Image image_;
  D3DFORMAT format_;
  D3DPOOL pool_;
};

// ---- The device ----------------------------------------------------------------------------
class Direct3D;

class Device final : public Counted<IDirect3DDevice9> {
 public:
  Device(Direct3D* d3d, const D3DPRESENT_PARAMETERS& presentation);
  ~Device() override;

  Frame& BackBuffer() { return frame_; }
  bool DepthTest() const { return renderStates_.at(D3DRS_ZENABLE) != 0; }
  void TextureMade(D3DPOOL pool) { defaultPoolTextures_ += pool == D3DPOOL_DEFAULT; }
  void TextureGone(D3DPOOL pool) { defaultPoolTextures_ -= pool == D3DPOOL_DEFAULT; }

  HRESULT WINAPI TestCooperativeLevel() override { return D3D_OK; }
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
  HRESULT WINAPI CreateVertexBuffer(UINT, DWORD, DWORD, D3DPOOL, IDirect3DVertexBuffer9**, HANDLE*) override { return UNSIMULATED("IDirect3DDevice9::CreateVertexBuffer"); }
  HRESULT WINAPI CreateIndexBuffer(UINT, DWORD, D3DFORMAT, D3DPOOL, IDirect3DIndexBuffer9**, HANDLE*) override { return UNSIMULATED("IDirect3DDevice9::CreateIndexBuffer"); }
  HRESULT WINAPI CreateRenderTarget(UINT, UINT, D3DFORMAT, D3DMULTISAMPLE_TYPE, DWORD, BOOL, IDirect3DSurface9**, HANDLE*) override { return UNSIMULATED("IDirect3DDevice9::CreateRenderTarget"); }
  HRESULT WINAPI CreateDepthStencilSurface(UINT, UINT, D3DFORMAT, D3DMULTISAMPLE_TYPE, DWORD, BOOL, IDirect3DSurface9**, HANDLE*) override { return UNSIMULATED("IDirect3DDevice9::CreateDepthStencilSurface"); }
  HRESULT WINAPI UpdateSurface(IDirect3DSurface9*, const RECT*, IDirect3DSurface9*, const POINT*) override { return UNSIMULATED("IDirect3DDevice9::UpdateSurface"); }
  HRESULT WINAPI UpdateTexture(IDirect3DBaseTexture9*, IDirect3DBaseTexture9*) override { return UNSIMULATED("IDirect3DDevice9::UpdateTexture"); }
  HRESULT WINAPI GetRenderTargetData(IDirect3DSurface9*, IDirect3DSurface9*) override { return UNSIMULATED("IDirect3DDevice9::GetRenderTargetData"); }
  HRESULT WINAPI GetFrontBufferData(UINT, IDirect3DSurface9*) override { return UNSIMULATED("IDirect3DDevice9::GetFrontBufferData"); }
  HRESULT WINAPI StretchRect(IDirect3DSurface9*, const RECT*, IDirect3DSurface9*, const RECT*, D3DTEXTUREFILTERTYPE) override { return UNSIMULATED("IDirect3DDevice9::StretchRect"); }
  HRESULT WINAPI ColorFill(IDirect3DSurface9*, const RECT*, D3DCOLOR) override { return UNSIMULATED("IDirect3DDevice9::ColorFill"); }
  HRESULT WINAPI CreateOffscreenPlainSurface(UINT, UINT, D3DFORMAT, D3DPOOL, IDirect3DSurface9**, HANDLE*) override { return UNSIMULATED("IDirect3DDevice9::CreateOffscreenPlainSurface"); }
  HRESULT WINAPI SetRenderTarget(DWORD, IDirect3DSurface9*) override { return UNSIMULATED("IDirect3DDevice9::SetRenderTarget"); }
  HRESULT WINAPI GetRenderTarget(DWORD, IDirect3DSurface9**) override { return UNSIMULATED("IDirect3DDevice9::GetRenderTarget"); }
  HRESULT WINAPI SetDepthStencilSurface(IDirect3DSurface9*) override { return UNSIMULATED("IDirect3DDevice9::SetDepthStencilSurface"); }
  HRESULT WINAPI GetDepthStencilSurface(IDirect3DSurface9**) override { return UNSIMULATED("IDirect3DDevice9::GetDepthStencilSurface"); }
  HRESULT WINAPI BeginScene() override { return Recorded(D3D_OK, "IDirect3DDevice9::BeginScene"); }
  HRESULT WINAPI EndScene() override { return Recorded(D3D_OK, "IDirect3DDevice9::EndScene"); }
  HRESULT WINAPI Clear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR color, float z, DWORD) override {
    if (count || rects) return UNSIMULATED("IDirect3DDevice9::Clear of rectangles");
    if (rasterising) frame_.Clear(flags & D3DCLEAR_TARGET, color, flags & D3DCLEAR_ZBUFFER, z);
    return Recorded(D3D_OK, "IDirect3DDevice9::Clear 0x%lX 0x%08lX %g", flags, color, double(z));
  }
  HRESULT WINAPI SetTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix) override {
    if (!matrix) return D3DERR_INVALIDCALL;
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
    renderStates_[state] = value;
    return Recorded(D3D_OK, "IDirect3DDevice9::SetRenderState %d %lu", int(state), value);
  }
  HRESULT WINAPI GetRenderState(D3DRENDERSTATETYPE state, DWORD* value) override {
    if (!value) return D3DERR_INVALIDCALL;
    auto it = renderStates_.find(state);
    *value = it == renderStates_.end() ? 0 : it->second;
    return D3D_OK;
  }
  HRESULT WINAPI CreateStateBlock(D3DSTATEBLOCKTYPE, IDirect3DStateBlock9**) override { return UNSIMULATED("IDirect3DDevice9::CreateStateBlock"); }
  HRESULT WINAPI BeginStateBlock() override { return UNSIMULATED("IDirect3DDevice9::BeginStateBlock"); }
  HRESULT WINAPI EndStateBlock(IDirect3DStateBlock9**) override { return UNSIMULATED("IDirect3DDevice9::EndStateBlock"); }
  HRESULT WINAPI SetClipStatus(const D3DCLIPSTATUS9*) override { return UNSIMULATED("IDirect3DDevice9::SetClipStatus"); }
  HRESULT WINAPI GetClipStatus(D3DCLIPSTATUS9*) override { return UNSIMULATED("IDirect3DDevice9::GetClipStatus"); }
  HRESULT WINAPI GetTexture(DWORD, IDirect3DBaseTexture9**) override { return UNSIMULATED("IDirect3DDevice9::GetTexture"); }
  HRESULT WINAPI SetTexture(DWORD, IDirect3DBaseTexture9*) override { return UNSIMULATED("IDirect3DDevice9::SetTexture"); }
  HRESULT WINAPI GetTextureStageState(DWORD, D3DTEXTURESTAGESTATETYPE, DWORD*) override { return UNSIMULATED("IDirect3DDevice9::GetTextureStageState"); }
  HRESULT WINAPI SetTextureStageState(DWORD, D3DTEXTURESTAGESTATETYPE, DWORD) override { return UNSIMULATED("IDirect3DDevice9::SetTextureStageState"); }
  HRESULT WINAPI GetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD* value) override {
    if (!value) return D3DERR_INVALIDCALL;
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
  HRESULT WINAPI DrawPrimitive(D3DPRIMITIVETYPE, UINT, UINT) override { return UNSIMULATED("IDirect3DDevice9::DrawPrimitive"); }
  HRESULT WINAPI DrawIndexedPrimitive(D3DPRIMITIVETYPE, INT, UINT, UINT, UINT, UINT) override { return UNSIMULATED("IDirect3DDevice9::DrawIndexedPrimitive"); }
  HRESULT WINAPI DrawPrimitiveUP(D3DPRIMITIVETYPE, UINT, const void*, UINT) override { return UNSIMULATED("IDirect3DDevice9::DrawPrimitiveUP"); }
  HRESULT WINAPI DrawIndexedPrimitiveUP(D3DPRIMITIVETYPE, UINT, UINT, UINT, const void*, D3DFORMAT, const void*, UINT) override { return UNSIMULATED("IDirect3DDevice9::DrawIndexedPrimitiveUP"); }
  HRESULT WINAPI ProcessVertices(UINT, UINT, UINT, IDirect3DVertexBuffer9*, IDirect3DVertexDeclaration9*, DWORD) override { return UNSIMULATED("IDirect3DDevice9::ProcessVertices"); }
  HRESULT WINAPI CreateVertexDeclaration(const D3DVERTEXELEMENT9*, IDirect3DVertexDeclaration9**) override { return UNSIMULATED("IDirect3DDevice9::CreateVertexDeclaration"); }
  HRESULT WINAPI SetVertexDeclaration(IDirect3DVertexDeclaration9*) override { return UNSIMULATED("IDirect3DDevice9::SetVertexDeclaration"); }
  HRESULT WINAPI GetVertexDeclaration(IDirect3DVertexDeclaration9**) override { return UNSIMULATED("IDirect3DDevice9::GetVertexDeclaration"); }
  HRESULT WINAPI SetFVF(DWORD) override { return UNSIMULATED("IDirect3DDevice9::SetFVF"); }
  HRESULT WINAPI GetFVF(DWORD*) override { return UNSIMULATED("IDirect3DDevice9::GetFVF"); }
  HRESULT WINAPI CreateVertexShader(const DWORD*, IDirect3DVertexShader9**) override { return UNSIMULATED("IDirect3DDevice9::CreateVertexShader"); }
  HRESULT WINAPI SetVertexShader(IDirect3DVertexShader9*) override { return UNSIMULATED("IDirect3DDevice9::SetVertexShader"); }
  HRESULT WINAPI GetVertexShader(IDirect3DVertexShader9**) override { return UNSIMULATED("IDirect3DDevice9::GetVertexShader"); }
  HRESULT WINAPI SetVertexShaderConstantF(UINT, const float*, UINT) override { return UNSIMULATED("IDirect3DDevice9::SetVertexShaderConstantF"); }
  HRESULT WINAPI GetVertexShaderConstantF(UINT, float*, UINT) override { return UNSIMULATED("IDirect3DDevice9::GetVertexShaderConstantF"); }
  HRESULT WINAPI SetVertexShaderConstantI(UINT, const int*, UINT) override { return UNSIMULATED("IDirect3DDevice9::SetVertexShaderConstantI"); }
  HRESULT WINAPI GetVertexShaderConstantI(UINT, int*, UINT) override { return UNSIMULATED("IDirect3DDevice9::GetVertexShaderConstantI"); }
  HRESULT WINAPI SetVertexShaderConstantB(UINT, const BOOL*, UINT) override { return UNSIMULATED("IDirect3DDevice9::SetVertexShaderConstantB"); }
  HRESULT WINAPI GetVertexShaderConstantB(UINT, BOOL*, UINT) override { return UNSIMULATED("IDirect3DDevice9::GetVertexShaderConstantB"); }
  HRESULT WINAPI SetStreamSource(UINT, IDirect3DVertexBuffer9*, UINT, UINT) override { return UNSIMULATED("IDirect3DDevice9::SetStreamSource"); }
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
  Frame frame_;
  int defaultPoolTextures_ = 0;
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
  HRESULT WINAPI GetAdapterDisplayMode(UINT, D3DDISPLAYMODE*) override { return UNSIMULATED("IDirect3D9::GetAdapterDisplayMode"); }
  HRESULT WINAPI CheckDeviceType(UINT, D3DDEVTYPE, D3DFORMAT, D3DFORMAT, BOOL) override { return D3D_OK; }
  HRESULT WINAPI CheckDeviceFormat(UINT, D3DDEVTYPE, D3DFORMAT, DWORD, D3DRESOURCETYPE, D3DFORMAT) override { return D3D_OK; }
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

Texture::Texture(Device* device, Image image, D3DFORMAT format, D3DPOOL pool)
    : device_(device), image_(std::move(image)), format_(format), pool_(pool) {
  device_->AddRef();
  device_->TextureMade(pool_);
}

Texture::~Texture() {
  device_->TextureGone(pool_);
  device_->Release();
}

HRESULT Texture::GetDevice(IDirect3DDevice9** device) { return HandOut(device_, device); }

HRESULT HandOut(Device* device, IDirect3DDevice9** out) {
  if (!out) return D3DERR_INVALIDCALL;
  device->AddRef();
  *out = device;
  return D3D_OK;
}

Device::Device(Direct3D* d3d, const D3DPRESENT_PARAMETERS& presentation) : d3d_(d3d) {
  d3d_->AddRef();
  frame_.Resize(int(presentation.BackBufferWidth), int(presentation.BackBufferHeight));
  // The default states of a device with an automatic depth buffer.
  renderStates_[D3DRS_ZENABLE] = presentation.EnableAutoDepthStencil ? 1 : 0;
}

Device::~Device() { d3d_->Release(); }

HRESULT Device::GetDirect3D(IDirect3D9** d3d) {
  if (!d3d) return D3DERR_INVALIDCALL;
  d3d_->AddRef();
  *d3d = d3d_;
  return D3D_OK;
}

HRESULT Device::Reset(D3DPRESENT_PARAMETERS* presentation) {
  if (!presentation) return Recorded(D3DERR_INVALIDCALL, "IDirect3DDevice9::Reset");
  const UINT width = presentation->BackBufferWidth, height = presentation->BackBufferHeight;
  if (Failing(Fault::Reset)) return Recorded(D3DERR_DEVICELOST, "IDirect3DDevice9::Reset %ux%u", width, height);
  // Resources of the default pool must all be gone before a reset.
  if (defaultPoolTextures_ > 0)
    return Recorded(D3DERR_INVALIDCALL, "IDirect3DDevice9::Reset %ux%u with %d default-pool textures alive", width,
                    height, defaultPoolTextures_);
  if (width && height) frame_.Resize(int(width), int(height));
  return Recorded(D3D_OK, "IDirect3DDevice9::Reset %ux%u", width, height);
}

HRESULT Device::Present(const RECT*, const RECT*, HWND, const RGNDATA*) {
  // The back buffer shows as X8R8G8B8: what its alpha bytes hold is never seen.
  if (rasterising) {
    presented = frame_.colour;
    for (uint32_t& pixel : presented.pixels) pixel |= 0xFF000000;
  }
  return Recorded(D3D_OK, "IDirect3DDevice9::Present");
}

HRESULT Device::CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                              IDirect3DTexture9** texture, HANDLE* shared) {
  if (!texture || shared || width == 0 || height == 0 || width > 8192 || height > 8192)
    return Recorded(D3DERR_INVALIDCALL, "IDirect3DDevice9::CreateTexture");
  *texture = nullptr;
  if (Failing(Fault::CreateTexture))
    return Recorded(D3DERR_OUTOFVIDEOMEMORY, "IDirect3DDevice9::CreateTexture %ux%u", width, height);
  *texture = new Texture(this, Image(int(width), int(height)), format, pool);
  return Recorded(D3D_OK, "IDirect3DDevice9::CreateTexture %ux%u %u 0x%lX %d %d", width, height, levels, usage,
                  int(format), int(pool));
}

// ---- Matrices ------------------------------------------------------------------------------
D3DMATRIX Identity() {
  D3DMATRIX m{};
  m._11 = m._22 = m._33 = m._44 = 1;
  return m;
}

D3DMATRIX Multiply(const D3DMATRIX& a, const D3DMATRIX& b) {
  D3DMATRIX out{};
  for (int row = 0; row < 4; ++row)
    for (int column = 0; column < 4; ++column)
      for (int k = 0; k < 4; ++k) out.m[row][column] += a.m[row][k] * b.m[k][column];
  return out;
}

D3DMATRIX Translation(float x, float y, float z) {
  D3DMATRIX m = Identity();
  m._41 = x, m._42 = y, m._43 = z;
  return m;
}

D3DMATRIX Rotation(const D3DXQUATERNION& q) {
  D3DMATRIX m = Identity();
  m._11 = 1 - 2 * (q.y * q.y + q.z * q.z), m._12 = 2 * (q.x * q.y + q.z * q.w), m._13 = 2 * (q.x * q.z - q.y * q.w);
  m._21 = 2 * (q.x * q.y - q.z * q.w), m._22 = 1 - 2 * (q.x * q.x + q.z * q.z), m._23 = 2 * (q.y * q.z + q.x * q.w);
  m._31 = 2 * (q.x * q.z + q.y * q.w), m._32 = 2 * (q.y * q.z - q.x * q.w), m._33 = 1 - 2 * (q.x * q.x + q.y * q.y);
  return m;
}

Affine AffineOf(const D3DMATRIX& m) { return {m._11, m._12, m._21, m._22, m._41, m._42}; }

// ---- Sprites -------------------------------------------------------------------------------
class Font;

// One sprite of a batch: a texture's pixels (held until the batch ends) or rendered text.
struct BatchItem {
  Quad quad;
  size_t order = 0;  // submission order, which equal depths keep
  IDirect3DTexture9* texture = nullptr;  // one reference held while batched
  std::shared_ptr<const Image> text;
};

class Sprite final : public Counted<ID3DXSprite> {
 public:
  explicit Sprite(Device* device) : device_(device) {
    device_->AddRef();
    transform_ = {};
    static_cast<D3DMATRIX&>(transform_) = Identity();
  }
  ~Sprite() override {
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
    return Recorded(D3D_OK, "ID3DXSprite::SetTransform x %g y %g z %g scale %g %g", double(transform_._41),
                    double(transform_._42), double(transform_._43), double(transform_._11), double(transform_._22));
  }
  HRESULT WINAPI SetWorldViewRH(const D3DXMATRIX*, const D3DXMATRIX*) override { return UNSIMULATED("ID3DXSprite::SetWorldViewRH"); }
  HRESULT WINAPI SetWorldViewLH(const D3DXMATRIX*, const D3DXMATRIX*) override { return UNSIMULATED("ID3DXSprite::SetWorldViewLH"); }
  HRESULT WINAPI Begin(DWORD flags) override {
    if (Failing(Fault::SpriteBegin) || begun_) return Recorded(D3DERR_INVALIDCALL, "ID3DXSprite::Begin 0x%lX", flags);
    begun_ = true;
    flags_ = flags;
    return Recorded(D3D_OK, "ID3DXSprite::Begin 0x%lX", flags);
  }
  HRESULT WINAPI Draw(IDirect3DTexture9* texture, const RECT* sourceRect, const D3DXVECTOR3* center,
                      const D3DXVECTOR3* position, D3DCOLOR color) override;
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
  HRESULT WINAPI OnLostDevice() override { return D3D_OK; }
  HRESULT WINAPI OnResetDevice() override { return D3D_OK; }

  // Text drawn by a font through this sprite joins the batch at the current transform.
  bool Begun() const { return begun_; }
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
    quad.z = transform_._43;
    quad.colour = color;
    return quad;
  }

  void DropBatch() {
    for (BatchItem& item : batch_)
      if (item.texture) item.texture->Release();
    batch_.clear();
  }

  // D3DX sorts a batch by depth when asked, keeping the submission order among equal depths
  // (sorted in place: a batch allocates nothing once it has grown).
  void DrawBatch() {
    if (flags_ & (D3DXSPRITE_SORT_DEPTH_FRONTTOBACK | D3DXSPRITE_SORT_DEPTH_BACKTOFRONT)) {
      const bool frontFirst = flags_ & D3DXSPRITE_SORT_DEPTH_FRONTTOBACK;
      std::sort(batch_.begin(), batch_.end(), [frontFirst](const BatchItem& a, const BatchItem& b) {
        if (a.quad.z != b.quad.z) return frontFirst ? a.quad.z < b.quad.z : a.quad.z > b.quad.z;
        return a.order < b.order;
      });
    }
    if (rasterising) {
      const QuadState state{(flags_ & D3DXSPRITE_ALPHABLEND) != 0, device_->DepthTest()};
      for (const BatchItem& item : batch_) DrawQuad(device_->BackBuffer(), item.quad, state);
    }
    DropBatch();
  }
};

HRESULT Sprite::Draw(IDirect3DTexture9* texture, const RECT* sourceRect, const D3DXVECTOR3* center,
                     const D3DXVECTOR3* position, D3DCOLOR color) {
  if (!begun_ || !texture) return Recorded(D3DERR_INVALIDCALL, "ID3DXSprite::Draw");
  const Image& pixels = static_cast<Texture*>(texture)->Pixels();
  RECT source = {0, 0, pixels.width, pixels.height};
  if (sourceRect) source = *sourceRect;
  const float x = (position ? position->x : 0) - (center ? center->x : 0);
  const float y = (position ? position->y : 0) - (center ? center->y : 0);
  BatchItem item;
  item.quad = QuadAt(&pixels, source.left, source.top, source.right - source.left, source.bottom - source.top, x, y,
                     color);
  if (position || center)
    item.quad.z += ((position ? position->z : 0) - (center ? center->z : 0)) * transform_._33;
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
  const std::string_view content(text, count < 0 ? std::strlen(text) : size_t(count));
  const int boxWidth = rect->right - rect->left, boxHeight = rect->bottom - rect->top;
  Record("ID3DXFont::DrawTextA \"%.*s\" %ldx%ld at %ld %ld 0x%lX 0x%08lX", int(std::min<size_t>(content.size(), 200)),
         content.data(), long(boxWidth), long(boxHeight), long(rect->left), long(rect->top), format, color);
  if (!rasterising) return spec_.height > 0 ? spec_.height : -spec_.height;
  RenderedText rendered = RenderText(*face_, spec_, content, boxWidth, boxHeight, format);
  if (format & DT_CALCRECT) {
    rect->bottom = rect->top + rendered.height;
    return rendered.height;
  }
  if (rendered.coverage.pixels.empty()) return rendered.height;
  auto coverage = std::make_shared<const Image>(std::move(rendered.coverage));
  const float x = float(rect->left + rendered.originX), y = float(rect->top + rendered.originY);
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
    DrawQuad(device_->BackBuffer(), quad, QuadState{true, false});
  }
  return rendered.height;
}

// Reads a file given by its Windows path; empty when it cannot be read.
std::string ReadWindowsFile(const char* path) {
  const std::optional<std::string> host = simwin::ToHostPath(path ? path : "");
  if (!host) return {};
  std::ifstream in(*host, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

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

D3DXIMAGE_INFO InfoOf(const DecodedPicture& picture) {
  return {UINT(picture.image.width), UINT(picture.image.height), 1, picture.mipLevels, D3DFORMAT(picture.pixelFormat),
          D3DRTYPE_TEXTURE, D3DXIMAGE_FILEFORMAT(picture.fileFormat)};
}

}  // namespace

// ---- Control -----------------------------------------------------------------------------------
void SetFault(Fault fault, bool fail) { faults[int(fault)] = fail; }
void SetCallSink(std::function<void(const std::string&)> sink) { callSink = std::move(sink); }
void SetRecording(bool on) { recording = on; }
void SetRasterising(bool on) { rasterising = on; }
const Image& PresentedFrame() { return presented; }

bool WritePresentedFrame(const std::string& path) {
  if (presented.pixels.empty()) return false;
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
  const FontSpec spec{height, int(width), int(weight), italic != FALSE};
  std::shared_ptr<const Typeface> face = LoadTypeface(spec);
  if (!face) return Recorded(E_FAIL, "D3DXCreateFontA \"%s\" (no font file)", name);
  *font = new Font(static_cast<Device*>(device), spec, std::move(face));
  return Recorded(D3D_OK, "D3DXCreateFontA \"%s\" %d %u %u %d %lu %lu", name, height, width, weight, italic, charSet,
                  quality);
}

HRESULT WINAPI D3DXGetImageInfoFromFileA(LPCSTR file, D3DXIMAGE_INFO* info) {
  const char* name = file ? file : "";
  if (!info) return Recorded(D3DERR_INVALIDCALL, "D3DXGetImageInfoFromFileA \"%s\"", name);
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
      const int sx = stretch ? x * source.width / pixels.width : x;
      const int sy = stretch ? y * source.height / pixels.height : y;
      if (sx >= source.width || sy >= source.height) continue;
      const uint32_t texel = source.At(sx, sy);
      pixels.At(x, y) = colorKey != 0 && texel == colorKey ? 0 : texel;
    }
  if (sourceInfo) *sourceInfo = InfoOf(*picture);
  *texture = new Texture(static_cast<Device*>(device), std::move(pixels),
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
  D3DMATRIX m = Translation(-sc.x, -sc.y, -sc.z);
  if (scalingRotation) {
    const D3DXQUATERNION inverse = {-scalingRotation->x, -scalingRotation->y, -scalingRotation->z, scalingRotation->w};
    m = Multiply(m, Rotation(inverse));
  }
  if (scaling) {
    D3DMATRIX s = Identity();
    s._11 = scaling->x, s._22 = scaling->y, s._33 = scaling->z;
    m = Multiply(m, s);
  }
  if (scalingRotation) m = Multiply(m, Rotation(*scalingRotation));
  m = Multiply(m, Translation(sc.x - rc.x, sc.y - rc.y, sc.z - rc.z));
  if (rotation) m = Multiply(m, Rotation(*rotation));
  m = Multiply(m, Translation(rc.x, rc.y, rc.z));
  if (translation) m = Multiply(m, Translation(translation->x, translation->y, translation->z));
  static_cast<D3DMATRIX&>(*out) = m;
  return out;
}

}  // extern "C"
