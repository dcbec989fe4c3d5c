// Surfaces and textures of the software device. A surface of a texture shares the texture's
// reference count, as in Direct3D; a surface of its own (a depth-stencil surface, the back
// buffer) counts for itself.
#pragma once
#include <d3d9.h>

#include <string>

#include "sim/d3d9/raster.h"
#include "sim/d3d9/recording.h"

namespace simd3d {

class Surface;

// What the device that owns them keeps count of (defined with the device).
void SurfaceMade(IDirect3DDevice9* device, Surface* surface);
void SurfaceGone(IDirect3DDevice9* device, Surface* surface);
void ResourceMade(IDirect3DDevice9* device, D3DPOOL pool);
void ResourceGone(IDirect3DDevice9* device, D3DPOOL pool);
Surface* BoundDepthSurface(IDirect3DDevice9* device);  // null when none is bound

// The device with a reference for the caller; D3DERR_INVALIDCALL without one of either.
HRESULT HandOutDevice(IDirect3DDevice9* device, IDirect3DDevice9** out);

std::string NewResourceName(const char* kind);

// Colour surfaces and the surfaces of textures have pixels; depth-stencil surfaces keep none.
// The device knows its surfaces: one that goes while bound is unbound first, and a device that
// goes first is forgotten, so neither reaches the other dead.
class Surface final : public IDirect3DSurface9 {
 public:
  // Registers with the device at once; `pixels` is never freed here, so its owner must keep it
  // alive as long as the surface; a container makes the surface count on it.
  Surface(IDirect3DDevice9* device, std::string name, const D3DSURFACE_DESC& desc, Image* pixels, IUnknown* container)
      : device_(device), name_(std::move(name)), desc_(desc), pixels_(pixels), container_(container) {
    SurfaceMade(device_, this);
  }
  ~Surface() {
    // After ForgetDevice there is no device left to tell.
    if (device_) SurfaceGone(device_, this);
  }
  // Also makes GetDevice answer D3DERR_INVALIDCALL from then on.
  void ForgetDevice() { device_ = nullptr; }

  const std::string& Name() const { return name_; }
  Image* Pixels() const { return pixels_; }
  // Any surface with the depth-stencil usage bit counts, whatever its format.
  bool IsDepth() const { return desc_.Usage & D3DUSAGE_DEPTHSTENCIL; }
  D3DFORMAT Format() const { return desc_.Format; }
  // Only the described size changes; LockRect still uses the image's own width.
  void Resize(UINT width, UINT height) { desc_.Width = width, desc_.Height = height; }

  // No interface is offered, not even IUnknown; the out pointer is cleared.
  HRESULT WINAPI QueryInterface(REFIID, void** object) override {
    if (object) *object = nullptr;
    return E_NOINTERFACE;
  }
  // A texture's level forwards to the texture: with the texture at 1, GetSurfaceLevel makes 2 and
  // the surface's Release brings it back to 1.
  ULONG WINAPI AddRef() override { return container_ ? container_->AddRef() : ++references_; }
  ULONG WINAPI Release() override {
    if (container_) return container_->Release();
    const ULONG left = --references_;
    // Only a surface without a container deletes itself; a texture's level is a member and goes
    // with the texture.
    if (left == 0) delete this;
    return left;
  }
  HRESULT WINAPI GetDevice(IDirect3DDevice9** device) override {
    return HandOutDevice(device_, device);
  }
  HRESULT WINAPI SetPrivateData(REFIID, const void*, DWORD, DWORD) override { return UNSIMULATED("IDirect3DSurface9::SetPrivateData"); }
  HRESULT WINAPI GetPrivateData(REFIID, void*, DWORD*) override { return UNSIMULATED("IDirect3DSurface9::GetPrivateData"); }
  HRESULT WINAPI FreePrivateData(REFIID) override { return UNSIMULATED("IDirect3DSurface9::FreePrivateData"); }
  // Priority and preloading are not modelled: answered with 0 or nothing and not recorded, unlike
  // the UNSIMULATED methods, which record and fail.
  DWORD WINAPI SetPriority(DWORD) override { return 0; }
  DWORD WINAPI GetPriority() override { return 0; }
  void WINAPI PreLoad() override {}
  D3DRESOURCETYPE WINAPI GetType() override { return D3DRTYPE_SURFACE; }
  HRESULT WINAPI GetContainer(REFIID, void**) override { return UNSIMULATED("IDirect3DSurface9::GetContainer"); }
  HRESULT WINAPI GetDesc(D3DSURFACE_DESC* desc) override {
    if (!desc) return D3DERR_INVALIDCALL;
    *desc = desc_;
    return D3D_OK;
  }
  // Whole-surface locks only: a rect, a null out pointer or a surface without pixels fails; pitch
  // is width * 4 (640 wide gives 2560), and no lock state is kept.
  HRESULT WINAPI LockRect(D3DLOCKED_RECT* locked, const RECT* rect, DWORD) override {
    if (!locked || rect || !pixels_) return D3DERR_INVALIDCALL;
    locked->Pitch = pixels_->width * 4;
    locked->pBits = pixels_->pixels.data();
    return D3D_OK;
  }
  HRESULT WINAPI UnlockRect() override { return pixels_ ? D3D_OK : D3DERR_INVALIDCALL; }
  HRESULT WINAPI GetDC(HDC*) override { return UNSIMULATED("IDirect3DSurface9::GetDC"); }
  HRESULT WINAPI ReleaseDC(HDC) override { return UNSIMULATED("IDirect3DSurface9::ReleaseDC"); }

 private:
  IDirect3DDevice9* device_;
  std::string name_;
  D3DSURFACE_DESC desc_;
  Image* pixels_;
  IUnknown* container_;
  ULONG references_ = 1;
};

// A single-level texture whose pixels live in image_ and are reached also through its level-0
// surface.
class Texture final : public Counted<IDirect3DTexture9> {
 public:
  Texture(IDirect3DDevice9* device, Image image, DWORD usage, D3DFORMAT format, D3DPOOL pool);
  ~Texture() override;
  const Image& Pixels() const { return image_; }
  const std::string& Name() const { return name_; }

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
  // Only level 0 exists, and every level method rejects any other.
  DWORD WINAPI GetLevelCount() override { return 1; }
  HRESULT WINAPI SetAutoGenFilterType(D3DTEXTUREFILTERTYPE) override { return UNSIMULATED("IDirect3DTexture9::SetAutoGenFilterType"); }
  D3DTEXTUREFILTERTYPE WINAPI GetAutoGenFilterType() override { return D3DTEXF_NONE; }
  void WINAPI GenerateMipSubLevels() override {}
  HRESULT WINAPI GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) override {
    if (level != 0 || !desc) return D3DERR_INVALIDCALL;
    return surface_.GetDesc(desc);
  }
  HRESULT WINAPI GetSurfaceLevel(UINT level, IDirect3DSurface9** surface) override {
    // Both outcomes are recorded with the texture's name and the level.
    if (level != 0 || !surface) return Recorded(D3DERR_INVALIDCALL, "IDirect3DTexture9::GetSurfaceLevel %s %u", name_.c_str(), level);
    // The reference goes to the texture, so the caller's surface keeps the texture alive until
    // released.
    surface_.AddRef();
    *surface = &surface_;
    return Recorded(D3D_OK, "IDirect3DTexture9::GetSurfaceLevel %s %u", name_.c_str(), level);
  }
  // The same whole-image lock as Surface::LockRect, on the same pixels.
  HRESULT WINAPI LockRect(UINT level, D3DLOCKED_RECT* locked, const RECT* rect, DWORD) override {
    if (level != 0 || !locked || rect) return D3DERR_INVALIDCALL;
    locked->Pitch = image_.width * 4;
    locked->pBits = image_.pixels.data();
    return D3D_OK;
  }
  HRESULT WINAPI UnlockRect(UINT level) override { return level == 0 ? D3D_OK : D3DERR_INVALIDCALL; }
  // Accepted and ignored.
  HRESULT WINAPI AddDirtyRect(const RECT*) override { return D3D_OK; }

 private:
  IDirect3DDevice9* device_;
  std::string name_;
  // Declared before surface_, which takes its address and size when constructed, so it must stay
  // first.
  Image image_;
  D3DPOOL pool_;
  Surface surface_;  // level 0, sharing this texture's reference count
};

}  // namespace simd3d
