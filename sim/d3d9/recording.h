// What every object of the software device shares: the call record, the injected failures and
// COM reference counting.
#pragma once
#include <d3d9.h>

#include "sim/d3d9/d3d9_control.h"

namespace simd3d {

bool Recording();  // whether a recorded line goes anywhere

// Records one call line, formatted as printf does.
__attribute__((format(printf, 1, 2))) void Record(const char* format, ...);

// Records the call with its result (" -> 0xRESULT"), and answers the result.
__attribute__((format(printf, 2, 3))) HRESULT Recorded(HRESULT result, const char* format, ...);

// Counts what must be gone (or released for a lost device) before the device can be reset.
void DefaultPoolMade(IDirect3DDevice9* device);
void DefaultPoolGone(IDirect3DDevice9* device);

// A method the software device does not simulate: recorded, and answered as given.
template <typename T>
T Unsimulated(const char* name, T answer) {
  Record("%s (not simulated)", name);
  return answer;
}
#define UNSIMULATED(name) Unsimulated(name, D3DERR_INVALIDCALL)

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

}  // namespace simd3d
