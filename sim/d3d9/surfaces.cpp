/*
 * Names resources by creation number, hands out the owning device with a reference, and ties a
 * texture's lifetime to its device: the texture holds a device reference and is counted in its
 * pool from construction to destruction.
 */
#include "sim/d3d9/surfaces.h"

namespace simd3d {

// Resources are named in the call record by kind and creation number ("texture#3").
std::string NewResourceName(const char* kind) {
  // One counter for all kinds, so numbers are unique across kinds, not per kind.
  static unsigned created = 0;
  return std::string(kind) + "#" + std::to_string(++created);
}

HRESULT HandOutDevice(IDirect3DDevice9* device, IDirect3DDevice9** out) {
  if (!device || !out) return D3DERR_INVALIDCALL;
  device->AddRef();
  *out = device;
  return D3D_OK;
}

Texture::Texture(IDirect3DDevice9* device, Image image, DWORD usage, D3DFORMAT format, D3DPOOL pool)
    : device_(device),
      name_(NewResourceName("texture")),
      image_(std::move(image)),
      pool_(pool),
      surface_(device, name_ + ".0",
               {format, D3DRTYPE_SURFACE, usage, pool, D3DMULTISAMPLE_NONE, 0, UINT(image_.width), UINT(image_.height)},
               &image_, this) {
  device_->AddRef();
  ResourceMade(device_, pool_);
}

Texture::~Texture() {
  ResourceGone(device_, pool_);
  device_->Release();
}

HRESULT Texture::GetDevice(IDirect3DDevice9** device) { return HandOutDevice(device_, device); }

}  // namespace simd3d
