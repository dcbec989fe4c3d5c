// The D3DX effect framework of the software device: effects built from .fx source.
#pragma once
#include <d3dx9.h>

#include <string>

namespace simd3d {

// Builds the effect that `source` (read from `file`) describes. On a syntax error answers
// E_FAIL with the compiler's text in a new error buffer (when `errors` is given).
HRESULT CreateEffect(IDirect3DDevice9* device, const std::string& file, const std::string& source,
                     ID3DXEffect** effect, ID3DXBuffer** errors);

}  // namespace simd3d
