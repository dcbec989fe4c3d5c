// The D3DX 9 subset of the simulated game process: vectors and matrices, image information,
// textures from files, sprites and fonts. Interfaces declare every method of their real
// method tables, in order. The implementation is the software device of sim/d3d9.
#pragma once
#include <d3d9.h>

#define D3DX_DEFAULT ((UINT)-1)
#define D3DX_DEFAULT_NONPOW2 ((UINT)-2)
#define D3DX_FROM_FILE ((UINT)-3)
#define D3DX_FILTER_NONE 1
#define D3DX_FILTER_POINT 2
#define D3DX_FILTER_LINEAR 3
#define D3DXERR_INVALIDDATA ((HRESULT)0x88760B59L)

#define D3DXSPRITE_DONOTSAVESTATE 0x00000001
#define D3DXSPRITE_DONOTMODIFY_RENDERSTATE 0x00000002
#define D3DXSPRITE_OBJECTSPACE 0x00000004
#define D3DXSPRITE_BILLBOARD 0x00000008
#define D3DXSPRITE_ALPHABLEND 0x00000010
#define D3DXSPRITE_SORT_TEXTURE 0x00000020
#define D3DXSPRITE_SORT_DEPTH_FRONTTOBACK 0x00000040
#define D3DXSPRITE_SORT_DEPTH_BACKTOFRONT 0x00000080

struct D3DXVECTOR2 {
  float x, y;
  D3DXVECTOR2() = default;
  D3DXVECTOR2(float x_, float y_) : x(x_), y(y_) {}
};

struct D3DXVECTOR3 : D3DVECTOR {
  D3DXVECTOR3() = default;
  D3DXVECTOR3(float x_, float y_, float z_) : D3DVECTOR{x_, y_, z_} {}
};

struct D3DXQUATERNION {
  float x, y, z, w;
};

struct D3DXMATRIX : D3DMATRIX {
  D3DXMATRIX() = default;
};

enum D3DXIMAGE_FILEFORMAT {
  D3DXIFF_BMP = 0,
  D3DXIFF_JPG = 1,
  D3DXIFF_TGA = 2,
  D3DXIFF_PNG = 3,
  D3DXIFF_DDS = 4,
  D3DXIFF_FORCE_DWORD = 0x7fffffff
};

struct D3DXIMAGE_INFO {
  UINT Width;
  UINT Height;
  UINT Depth;
  UINT MipLevels;
  D3DFORMAT Format;
  D3DRESOURCETYPE ResourceType;
  D3DXIMAGE_FILEFORMAT ImageFileFormat;
};

struct D3DXFONT_DESCA;
struct D3DXFONT_DESCW;
struct TEXTMETRICA;
struct TEXTMETRICW;

struct ID3DXSprite : IUnknown {
  D3D_METHOD(HRESULT) GetDevice(IDirect3DDevice9** device) = 0;
  D3D_METHOD(HRESULT) GetTransform(D3DXMATRIX* transform) = 0;
  D3D_METHOD(HRESULT) SetTransform(const D3DXMATRIX* transform) = 0;
  D3D_METHOD(HRESULT) SetWorldViewRH(const D3DXMATRIX* world, const D3DXMATRIX* view) = 0;
  D3D_METHOD(HRESULT) SetWorldViewLH(const D3DXMATRIX* world, const D3DXMATRIX* view) = 0;
  D3D_METHOD(HRESULT) Begin(DWORD flags) = 0;
  D3D_METHOD(HRESULT) Draw(IDirect3DTexture9* texture, const RECT* sourceRect, const D3DXVECTOR3* center,
                           const D3DXVECTOR3* position, D3DCOLOR color) = 0;
  D3D_METHOD(HRESULT) Flush() = 0;
  D3D_METHOD(HRESULT) End() = 0;
  D3D_METHOD(HRESULT) OnLostDevice() = 0;
  D3D_METHOD(HRESULT) OnResetDevice() = 0;
};

struct ID3DXFont : IUnknown {
  D3D_METHOD(HRESULT) GetDevice(IDirect3DDevice9** device) = 0;
  D3D_METHOD(HRESULT) GetDescA(D3DXFONT_DESCA* desc) = 0;
  D3D_METHOD(HRESULT) GetDescW(D3DXFONT_DESCW* desc) = 0;
  D3D_METHOD(BOOL) GetTextMetricsA(TEXTMETRICA* metrics) = 0;
  D3D_METHOD(BOOL) GetTextMetricsW(TEXTMETRICW* metrics) = 0;
  D3D_METHOD(HDC) GetDC() = 0;
  D3D_METHOD(HRESULT) GetGlyphData(UINT glyph, IDirect3DTexture9** texture, RECT* blackBox, POINT* cellInc) = 0;
  D3D_METHOD(HRESULT) PreloadCharacters(UINT first, UINT last) = 0;
  D3D_METHOD(HRESULT) PreloadGlyphs(UINT first, UINT last) = 0;
  D3D_METHOD(HRESULT) PreloadTextA(LPCSTR text, INT count) = 0;
  D3D_METHOD(HRESULT) PreloadTextW(const WCHAR* text, INT count) = 0;
  D3D_METHOD(INT) DrawTextA(ID3DXSprite* sprite, LPCSTR text, INT count, RECT* rect, DWORD format,
                            D3DCOLOR color) = 0;
  D3D_METHOD(INT) DrawTextW(ID3DXSprite* sprite, const WCHAR* text, INT count, RECT* rect, DWORD format,
                            D3DCOLOR color) = 0;
  D3D_METHOD(HRESULT) OnLostDevice() = 0;
  D3D_METHOD(HRESULT) OnResetDevice() = 0;
};

typedef ID3DXSprite* LPD3DXSPRITE;
typedef ID3DXFont* LPD3DXFONT;

extern "C" {
HRESULT WINAPI D3DXCreateSprite(IDirect3DDevice9* device, ID3DXSprite** sprite);
HRESULT WINAPI D3DXCreateFontA(IDirect3DDevice9* device, INT height, UINT width, UINT weight, UINT mipLevels,
                               BOOL italic, DWORD charSet, DWORD outputPrecision, DWORD quality,
                               DWORD pitchAndFamily, LPCSTR faceName, ID3DXFont** font);
HRESULT WINAPI D3DXCreateTextureFromFileExA(IDirect3DDevice9* device, LPCSTR file, UINT width, UINT height,
                                            UINT mipLevels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                            DWORD filter, DWORD mipFilter, D3DCOLOR colorKey,
                                            D3DXIMAGE_INFO* sourceInfo, PALETTEENTRY* palette,
                                            IDirect3DTexture9** texture);
HRESULT WINAPI D3DXCreateTextureFromFileA(IDirect3DDevice9* device, LPCSTR file, IDirect3DTexture9** texture);
D3DXMATRIX* WINAPI D3DXMatrixScaling(D3DXMATRIX* out, FLOAT sx, FLOAT sy, FLOAT sz);
D3DXMATRIX* WINAPI D3DXMatrixRotationZ(D3DXMATRIX* out, FLOAT angle);
D3DXMATRIX* WINAPI D3DXMatrixMultiply(D3DXMATRIX* out, const D3DXMATRIX* a, const D3DXMATRIX* b);
HRESULT WINAPI D3DXGetImageInfoFromFileA(LPCSTR file, D3DXIMAGE_INFO* info);
D3DXMATRIX* WINAPI D3DXMatrixTransformation(D3DXMATRIX* out, const D3DXVECTOR3* scalingCenter,
                                            const D3DXQUATERNION* scalingRotation, const D3DXVECTOR3* scaling,
                                            const D3DXVECTOR3* rotationCenter, const D3DXQUATERNION* rotation,
                                            const D3DXVECTOR3* translation);
}
