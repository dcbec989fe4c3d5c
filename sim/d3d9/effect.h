// The D3DX effect framework of the software device: effects built from .fx source.
#pragma once
#include <d3dx9.h>

#include <functional>
#include <string>
#include <vector>

namespace simd3d {

// An effect's pass between BeginPass and EndPass, as the device's draw path reads it.
class BegunPass {
 public:
  virtual const std::string& File() const = 0;
  virtual const std::string& SourceText() const = 0;
  virtual unsigned SourceId() const = 0;  // unique to the effect object, for caches of its source
  virtual UINT Technique() const = 0;     // the current technique's index
  virtual UINT Pass() const = 0;
  // Every top-level parameter: its name, its numbers (row by row) and, for a texture, its texture.
  virtual void ForEachParameter(
      const std::function<void(const std::string&, const std::vector<float>&, IDirect3DBaseTexture9*)>& visit) const = 0;

 protected:
  ~BegunPass() = default;
};

// The pass begun on `device`, or null.
const BegunPass* BegunPassOf(IDirect3DDevice9* device);

// Builds the effect that `source` (read from `file`) describes. On a syntax error answers
// E_FAIL with the compiler's text in a new error buffer (when `errors` is given).
HRESULT CreateEffect(IDirect3DDevice9* device, const std::string& file, const std::string& source,
                     ID3DXEffect** effect, ID3DXBuffer** errors);

}  // namespace simd3d
