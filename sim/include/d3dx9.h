// The D3DX 9 subset of the simulated game process: vectors and matrices, image information,
// textures from files, sprites, fonts and effects. Interfaces declare every method of their real
// method tables, in order. The implementation is the software device of sim/d3d9.
#pragma once
#include <d3d9.h>

// Each sentinel casts a small negative number to UINT, so it lands at the top of the unsigned
// range. On 32-bit x86, D3DX_DEFAULT is 0xFFFFFFFF, D3DX_DEFAULT_NONPOW2 is 0xFFFFFFFE and
// D3DX_FROM_FILE is 0xFFFFFFFD. None of them can equal a real width, height or mip count passed to
// D3DXCreateTextureFromFileExA.
#define D3DX_DEFAULT ((UINT)-1)
#define D3DX_DEFAULT_NONPOW2 ((UINT)-2)
#define D3DX_FROM_FILE ((UINT)-3)
// Filter choices for the filter and mipFilter arguments of D3DXCreateTextureFromFileExA.
#define D3DX_FILTER_NONE 1
#define D3DX_FILTER_POINT 2
#define D3DX_FILTER_LINEAR 3
#define D3DXERR_INVALIDDATA ((HRESULT)0x88760B59L)

// Each sprite flag is a separate bit, so callers OR them together into the single DWORD given to
// ID3DXSprite::Begin.
#define D3DXSPRITE_DONOTSAVESTATE 0x00000001
#define D3DXSPRITE_DONOTMODIFY_RENDERSTATE 0x00000002
#define D3DXSPRITE_OBJECTSPACE 0x00000004
#define D3DXSPRITE_BILLBOARD 0x00000008
#define D3DXSPRITE_ALPHABLEND 0x00000010
#define D3DXSPRITE_SORT_TEXTURE 0x00000020
#define D3DXSPRITE_SORT_DEPTH_FRONTTOBACK 0x00000040
#define D3DXSPRITE_SORT_DEPTH_BACKTOFRONT 0x00000080

// The defaulted constructor leaves x and y indeterminate in a default-constructed local. Only the
// two-float constructor guarantees both are set.
struct D3DXVECTOR2 {
  float x, y;
  D3DXVECTOR2() = default;
  D3DXVECTOR2(float x_, float y_) : x(x_), y(y_) {}
};

// D3DXVECTOR3 adds no data members to D3DVECTOR, so a pointer to it can go wherever a D3DVECTOR
// pointer is expected. Its constructor brace-initialises the base's three floats in x, y, z order.
struct D3DXVECTOR3 : D3DVECTOR {
  D3DXVECTOR3() = default;
  D3DXVECTOR3(float x_, float y_, float z_) : D3DVECTOR{x_, y_, z_} {}
};

// Four floats in x, y, z, w order. This is the type that the effect's SetVector and GetVector copy
// in and out.
struct D3DXVECTOR4 {
  float x, y, z, w;
  D3DXVECTOR4() = default;
  D3DXVECTOR4(float x_, float y_, float z_, float w_) : x(x_), y(y_), z(z_), w(w_) {}
};

// A plain aggregate with no constructors. In this header it appears only as the two rotation
// arguments of D3DXMatrixTransformation.
struct D3DXQUATERNION {
  float x, y, z, w;
};

// D3DXMATRIX adds nothing to D3DMATRIX, so it can be handed to device calls that take D3DMATRIX.
// Its defaulted constructor leaves the elements unset, so fill it with a D3DXMatrix function or a
// copy before reading it.
struct D3DXMATRIX : D3DMATRIX {
  D3DXMATRIX() = default;
};

// The FORCE_DWORD enumerator keeps the enum 32 bits wide. That keeps D3DXIMAGE_INFO's layout fixed
// for code that reads the struct by offset.
enum D3DXIMAGE_FILEFORMAT {
  D3DXIFF_BMP = 0,
  D3DXIFF_JPG = 1,
  D3DXIFF_TGA = 2,
  D3DXIFF_PNG = 3,
  D3DXIFF_DDS = 4,
  D3DXIFF_FORCE_DWORD = 0x7fffffff
};

// D3DXGetImageInfoFromFileA fills this, as does the sourceInfo argument of
// D3DXCreateTextureFromFileExA. It describes the image as stored in the file, not the texture
// built from it.
struct D3DXIMAGE_INFO {
  UINT Width;
  UINT Height;
  UINT Depth;
  UINT MipLevels;
  D3DFORMAT Format;
  D3DRESOURCETYPE ResourceType;
  D3DXIMAGE_FILEFORMAT ImageFileFormat;
};

// These are declared but never defined, so code here can only pass pointers to them, such as null,
// and cannot read their fields.
struct D3DXFONT_DESCA;
struct D3DXFONT_DESCW;
struct TEXTMETRICA;
struct TEXTMETRICW;

// ID3DXSprite inherits IUnknown, so QueryInterface, AddRef and Release occupy the first slots and
// GetDevice follows them. Callers reach methods by slot position, so inserting, removing or
// reordering a declaration shifts every later method.
struct ID3DXSprite : IUnknown {
  D3D_METHOD(HRESULT) GetDevice(IDirect3DDevice9** device) = 0;
  D3D_METHOD(HRESULT) GetTransform(D3DXMATRIX* transform) = 0;
  D3D_METHOD(HRESULT) SetTransform(const D3DXMATRIX* transform) = 0;
  D3D_METHOD(HRESULT) SetWorldViewRH(const D3DXMATRIX* world, const D3DXMATRIX* view) = 0;
  D3D_METHOD(HRESULT) SetWorldViewLH(const D3DXMATRIX* world, const D3DXMATRIX* view) = 0;
  // Begin takes the D3DXSPRITE_ flags above. Draw calls belong between Begin and End, and Flush
  // submits what has been queued without ending the batch.
  D3D_METHOD(HRESULT) Begin(DWORD flags) = 0;
  D3D_METHOD(HRESULT) Draw(IDirect3DTexture9* texture, const RECT* sourceRect, const D3DXVECTOR3* center,
                           const D3DXVECTOR3* position, D3DCOLOR color) = 0;
  D3D_METHOD(HRESULT) Flush() = 0;
  D3D_METHOD(HRESULT) End() = 0;
  // This pair brackets a device reset: OnLostDevice before the device is reset, OnResetDevice
  // after it succeeds.
  D3D_METHOD(HRESULT) OnLostDevice() = 0;
  D3D_METHOD(HRESULT) OnResetDevice() = 0;
};

// Like the sprite, the font's slots start after the three IUnknown methods. The A/W pairs sit side
// by side, so both must stay declared for the later slots to line up.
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
  // The format argument takes the DT_ flags declared in windows.h.
  D3D_METHOD(INT) DrawTextA(ID3DXSprite* sprite, LPCSTR text, INT count, RECT* rect, DWORD format,
                            D3DCOLOR color) = 0;
  D3D_METHOD(INT) DrawTextW(ID3DXSprite* sprite, const WCHAR* text, INT count, RECT* rect, DWORD format,
                            D3DCOLOR color) = 0;
  D3D_METHOD(HRESULT) OnLostDevice() = 0;
  D3D_METHOD(HRESULT) OnResetDevice() = 0;
};

// ---- Effects -------------------------------------------------------------------------------
// A handle names a parameter, annotation, technique or pass: either one that the effect handed
// out, or the name itself as a string.
typedef LPCSTR D3DXHANDLE;

// The three DONOTSAVE flags belong to the flags argument of ID3DXEffect::Begin.
// D3DXFX_NOT_CLONEABLE is a creation flag for D3DXCreateEffectFromFileA.
#define D3DXFX_DONOTSAVESTATE 0x00000001
#define D3DXFX_DONOTSAVESHADERSTATE 0x00000002
#define D3DXFX_DONOTSAVESAMPLERSTATE 0x00000004
#define D3DXFX_NOT_CLONEABLE 0x00000800

// As with the image format, FORCE_DWORD pins this enum, and D3DXPARAMETER_TYPE below, to 32 bits
// so D3DXPARAMETER_DESC keeps its layout.
enum D3DXPARAMETER_CLASS {
  D3DXPC_SCALAR = 0,
  D3DXPC_VECTOR = 1,
  D3DXPC_MATRIX_ROWS = 2,
  D3DXPC_MATRIX_COLUMNS = 3,
  D3DXPC_OBJECT = 4,
  D3DXPC_STRUCT = 5,
  D3DXPC_FORCE_DWORD = 0x7fffffff
};

enum D3DXPARAMETER_TYPE {
  D3DXPT_VOID = 0,
  D3DXPT_BOOL = 1,
  D3DXPT_INT = 2,
  D3DXPT_FLOAT = 3,
  D3DXPT_STRING = 4,
  D3DXPT_TEXTURE = 5,
  D3DXPT_TEXTURE1D = 6,
  D3DXPT_TEXTURE2D = 7,
  D3DXPT_TEXTURE3D = 8,
  D3DXPT_TEXTURECUBE = 9,
  D3DXPT_SAMPLER = 10,
  D3DXPT_SAMPLER1D = 11,
  D3DXPT_SAMPLER2D = 12,
  D3DXPT_SAMPLER3D = 13,
  D3DXPT_SAMPLERCUBE = 14,
  D3DXPT_PIXELSHADER = 15,
  D3DXPT_VERTEXSHADER = 16,
  D3DXPT_FORCE_DWORD = 0x7fffffff
};

// Parameters and Techniques give the count of valid indices for GetParameter and GetTechnique at
// the top level.
struct D3DXEFFECT_DESC {
  LPCSTR Creator;
  UINT Parameters;
  UINT Techniques;
  UINT Functions;
};

// The effect fills this through GetParameterDesc for a handle that GetParameter or one of the
// ByName/BySemantic lookups returned.
struct D3DXPARAMETER_DESC {
  LPCSTR Name;
  LPCSTR Semantic;
  D3DXPARAMETER_CLASS Class;
  D3DXPARAMETER_TYPE Type;
  UINT Rows;
  UINT Columns;
  UINT Elements;
  UINT Annotations;
  UINT StructMembers;
  DWORD Flags;
  UINT Bytes;
};

struct D3DXTECHNIQUE_DESC {
  LPCSTR Name;
  UINT Passes;
  UINT Annotations;
};

// The two function pointers point at shader tokens, which is why they are typed as DWORD arrays
// rather than bytes.
struct D3DXPASS_DESC {
  LPCSTR Name;
  UINT Annotations;
  const DWORD* pVertexShaderFunction;
  const DWORD* pPixelShaderFunction;
};

// A defines array passed to D3DXCreateEffectFromFileA is a list of these, closed by an entry whose
// Name is null.
struct D3DXMACRO {
  LPCSTR Name;
  LPCSTR Definition;
};

struct D3DXFUNCTION_DESC;
struct ID3DXInclude;
struct ID3DXEffectPool;
struct ID3DXEffectStateManager;

// The buffer that D3DXCreateEffectFromFileA fills with error text. GetBufferSize gives the byte
// count behind GetBufferPointer, and the caller drops the buffer with Release.
struct ID3DXBuffer : IUnknown {
  D3D_METHOD(LPVOID) GetBufferPointer() = 0;
  D3D_METHOD(DWORD) GetBufferSize() = 0;
};

// Every getter works through D3DXHANDLE, so a handle from an earlier lookup and a plain name
// string are both accepted. The Set/Get pairs alternate, which makes the order of this long list
// part of the layout.
struct ID3DXBaseEffect : IUnknown {
  D3D_METHOD(HRESULT) GetDesc(D3DXEFFECT_DESC* desc) = 0;
  D3D_METHOD(HRESULT) GetParameterDesc(D3DXHANDLE parameter, D3DXPARAMETER_DESC* desc) = 0;
  D3D_METHOD(HRESULT) GetTechniqueDesc(D3DXHANDLE technique, D3DXTECHNIQUE_DESC* desc) = 0;
  D3D_METHOD(HRESULT) GetPassDesc(D3DXHANDLE pass, D3DXPASS_DESC* desc) = 0;
  D3D_METHOD(HRESULT) GetFunctionDesc(D3DXHANDLE function, D3DXFUNCTION_DESC* desc) = 0;
  // Passing a null parent asks for a top-level parameter; a parent handle asks for a struct member
  // of that parameter.
  D3D_METHOD(D3DXHANDLE) GetParameter(D3DXHANDLE parent, UINT index) = 0;
  D3D_METHOD(D3DXHANDLE) GetParameterByName(D3DXHANDLE parent, LPCSTR name) = 0;
  D3D_METHOD(D3DXHANDLE) GetParameterBySemantic(D3DXHANDLE parent, LPCSTR semantic) = 0;
  D3D_METHOD(D3DXHANDLE) GetParameterElement(D3DXHANDLE parent, UINT index) = 0;
  D3D_METHOD(D3DXHANDLE) GetTechnique(UINT index) = 0;
  D3D_METHOD(D3DXHANDLE) GetTechniqueByName(LPCSTR name) = 0;
  D3D_METHOD(D3DXHANDLE) GetPass(D3DXHANDLE technique, UINT index) = 0;
  D3D_METHOD(D3DXHANDLE) GetPassByName(D3DXHANDLE technique, LPCSTR name) = 0;
  D3D_METHOD(D3DXHANDLE) GetFunction(UINT index) = 0;
  D3D_METHOD(D3DXHANDLE) GetFunctionByName(LPCSTR name) = 0;
  D3D_METHOD(D3DXHANDLE) GetAnnotation(D3DXHANDLE object, UINT index) = 0;
  D3D_METHOD(D3DXHANDLE) GetAnnotationByName(D3DXHANDLE object, LPCSTR name) = 0;
  // SetValue and GetValue copy the given number of raw bytes with no type conversion.
  D3D_METHOD(HRESULT) SetValue(D3DXHANDLE parameter, LPCVOID data, UINT bytes) = 0;
  D3D_METHOD(HRESULT) GetValue(D3DXHANDLE parameter, LPVOID data, UINT bytes) = 0;
  D3D_METHOD(HRESULT) SetBool(D3DXHANDLE parameter, BOOL value) = 0;
  D3D_METHOD(HRESULT) GetBool(D3DXHANDLE parameter, BOOL* value) = 0;
  D3D_METHOD(HRESULT) SetBoolArray(D3DXHANDLE parameter, const BOOL* values, UINT count) = 0;
  D3D_METHOD(HRESULT) GetBoolArray(D3DXHANDLE parameter, BOOL* values, UINT count) = 0;
  D3D_METHOD(HRESULT) SetInt(D3DXHANDLE parameter, INT value) = 0;
  D3D_METHOD(HRESULT) GetInt(D3DXHANDLE parameter, INT* value) = 0;
  D3D_METHOD(HRESULT) SetIntArray(D3DXHANDLE parameter, const INT* values, UINT count) = 0;
  D3D_METHOD(HRESULT) GetIntArray(D3DXHANDLE parameter, INT* values, UINT count) = 0;
  D3D_METHOD(HRESULT) SetFloat(D3DXHANDLE parameter, FLOAT value) = 0;
  D3D_METHOD(HRESULT) GetFloat(D3DXHANDLE parameter, FLOAT* value) = 0;
  D3D_METHOD(HRESULT) SetFloatArray(D3DXHANDLE parameter, const FLOAT* values, UINT count) = 0;
  D3D_METHOD(HRESULT) GetFloatArray(D3DXHANDLE parameter, FLOAT* values, UINT count) = 0;
  D3D_METHOD(HRESULT) SetVector(D3DXHANDLE parameter, const D3DXVECTOR4* vector) = 0;
  D3D_METHOD(HRESULT) GetVector(D3DXHANDLE parameter, D3DXVECTOR4* vector) = 0;
  D3D_METHOD(HRESULT) SetVectorArray(D3DXHANDLE parameter, const D3DXVECTOR4* vectors, UINT count) = 0;
  D3D_METHOD(HRESULT) GetVectorArray(D3DXHANDLE parameter, D3DXVECTOR4* vectors, UINT count) = 0;
  D3D_METHOD(HRESULT) SetMatrix(D3DXHANDLE parameter, const D3DXMATRIX* matrix) = 0;
  D3D_METHOD(HRESULT) GetMatrix(D3DXHANDLE parameter, D3DXMATRIX* matrix) = 0;
  D3D_METHOD(HRESULT) SetMatrixArray(D3DXHANDLE parameter, const D3DXMATRIX* matrices, UINT count) = 0;
  D3D_METHOD(HRESULT) GetMatrixArray(D3DXHANDLE parameter, D3DXMATRIX* matrices, UINT count) = 0;
  // The PointerArray variants take an array of matrix pointers rather than a contiguous array of
  // matrices.
  D3D_METHOD(HRESULT) SetMatrixPointerArray(D3DXHANDLE parameter, const D3DXMATRIX** matrices, UINT count) = 0;
  D3D_METHOD(HRESULT) GetMatrixPointerArray(D3DXHANDLE parameter, D3DXMATRIX** matrices, UINT count) = 0;
  // The Transpose variants store or return the matrix transposed, for shaders that expect the
  // other row/column order.
  D3D_METHOD(HRESULT) SetMatrixTranspose(D3DXHANDLE parameter, const D3DXMATRIX* matrix) = 0;
  D3D_METHOD(HRESULT) GetMatrixTranspose(D3DXHANDLE parameter, D3DXMATRIX* matrix) = 0;
  D3D_METHOD(HRESULT) SetMatrixTransposeArray(D3DXHANDLE parameter, const D3DXMATRIX* matrices, UINT count) = 0;
  D3D_METHOD(HRESULT) GetMatrixTransposeArray(D3DXHANDLE parameter, D3DXMATRIX* matrices, UINT count) = 0;
  D3D_METHOD(HRESULT) SetMatrixTransposePointerArray(D3DXHANDLE parameter, const D3DXMATRIX** matrices,
                                                     UINT count) = 0;
  D3D_METHOD(HRESULT) GetMatrixTransposePointerArray(D3DXHANDLE parameter, D3DXMATRIX** matrices, UINT count) = 0;
  D3D_METHOD(HRESULT) SetString(D3DXHANDLE parameter, LPCSTR text) = 0;
  D3D_METHOD(HRESULT) GetString(D3DXHANDLE parameter, LPCSTR* text) = 0;
  D3D_METHOD(HRESULT) SetTexture(D3DXHANDLE parameter, IDirect3DBaseTexture9* texture) = 0;
  D3D_METHOD(HRESULT) GetTexture(D3DXHANDLE parameter, IDirect3DBaseTexture9** texture) = 0;
  D3D_METHOD(HRESULT) GetPixelShader(D3DXHANDLE parameter, IDirect3DPixelShader9** shader) = 0;
  D3D_METHOD(HRESULT) GetVertexShader(D3DXHANDLE parameter, IDirect3DVertexShader9** shader) = 0;
  D3D_METHOD(HRESULT) SetArrayRange(D3DXHANDLE parameter, UINT start, UINT end) = 0;
};

// ID3DXEffect's own methods come after every ID3DXBaseEffect slot. Drawing follows SetTechnique,
// then Begin, which reports the pass count. For each pass, BeginPass runs, then the draws, then
// EndPass, and End closes the sequence. Parameters changed inside a pass need CommitChanges before
// the next draw.
struct ID3DXEffect : ID3DXBaseEffect {
  D3D_METHOD(HRESULT) GetPool(ID3DXEffectPool** pool) = 0;
  D3D_METHOD(HRESULT) SetTechnique(D3DXHANDLE technique) = 0;
  D3D_METHOD(D3DXHANDLE) GetCurrentTechnique() = 0;
  D3D_METHOD(HRESULT) ValidateTechnique(D3DXHANDLE technique) = 0;
  D3D_METHOD(HRESULT) FindNextValidTechnique(D3DXHANDLE technique, D3DXHANDLE* next) = 0;
  D3D_METHOD(BOOL) IsParameterUsed(D3DXHANDLE parameter, D3DXHANDLE technique) = 0;
  D3D_METHOD(HRESULT) Begin(UINT* passes, DWORD flags) = 0;
  D3D_METHOD(HRESULT) BeginPass(UINT pass) = 0;
  D3D_METHOD(HRESULT) CommitChanges() = 0;
  D3D_METHOD(HRESULT) EndPass() = 0;
  D3D_METHOD(HRESULT) End() = 0;
  D3D_METHOD(HRESULT) GetDevice(IDirect3DDevice9** device) = 0;
  D3D_METHOD(HRESULT) OnLostDevice() = 0;
  D3D_METHOD(HRESULT) OnResetDevice() = 0;
  D3D_METHOD(HRESULT) SetStateManager(ID3DXEffectStateManager* manager) = 0;
  D3D_METHOD(HRESULT) GetStateManager(ID3DXEffectStateManager** manager) = 0;
  // Parameter sets made between BeginParameterBlock and EndParameterBlock are recorded under the
  // returned handle. ApplyParameterBlock replays them, and DeleteParameterBlock frees them.
  D3D_METHOD(HRESULT) BeginParameterBlock() = 0;
  D3D_METHOD(D3DXHANDLE) EndParameterBlock() = 0;
  D3D_METHOD(HRESULT) ApplyParameterBlock(D3DXHANDLE block) = 0;
  D3D_METHOD(HRESULT) DeleteParameterBlock(D3DXHANDLE block) = 0;
  D3D_METHOD(HRESULT) CloneEffect(IDirect3DDevice9* device, ID3DXEffect** effect) = 0;
  // SetRawValue writes bytes starting at offset within the parameter, so part of an array or
  // struct can be updated without rewriting the rest.
  D3D_METHOD(HRESULT) SetRawValue(D3DXHANDLE parameter, LPCVOID data, UINT offset, UINT bytes) = 0;
};

typedef ID3DXBuffer* LPD3DXBUFFER;
typedef ID3DXEffect* LPD3DXEFFECT;

typedef ID3DXSprite* LPD3DXSPRITE;
typedef ID3DXFont* LPD3DXFONT;

extern "C" {
// These are declared extern "C" with WINAPI, so they keep the unmangled stdcall names that callers
// resolve by name.
HRESULT WINAPI D3DXCreateSprite(IDirect3DDevice9* device, ID3DXSprite** sprite);
HRESULT WINAPI D3DXCreateFontA(IDirect3DDevice9* device, INT height, UINT width, UINT weight, UINT mipLevels,
                               BOOL italic, DWORD charSet, DWORD outputPrecision, DWORD quality,
                               DWORD pitchAndFamily, LPCSTR faceName, ID3DXFont** font);
// width, height and mipLevels accept the D3DX_ sentinels, and filter and mipFilter accept the
// D3DX_FILTER_ values. sourceInfo, when not null, receives the file's own dimensions and format.
HRESULT WINAPI D3DXCreateTextureFromFileExA(IDirect3DDevice9* device, LPCSTR file, UINT width, UINT height,
                                            UINT mipLevels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                            DWORD filter, DWORD mipFilter, D3DCOLOR colorKey,
                                            D3DXIMAGE_INFO* sourceInfo, PALETTEENTRY* palette,
                                            IDirect3DTexture9** texture);
HRESULT WINAPI D3DXCreateTextureFromFileA(IDirect3DDevice9* device, LPCSTR file, IDirect3DTexture9** texture);
// Reads effect source and builds the effect; on a syntax error answers E_FAIL with the
// compiler's text ("FILE(LINE,COLUMN): error X3000: ...") in the error buffer.
HRESULT WINAPI D3DXCreateEffectFromFileA(IDirect3DDevice9* device, LPCSTR file, const D3DXMACRO* defines,
                                         ID3DXInclude* include, DWORD flags, ID3DXEffectPool* pool,
                                         ID3DXEffect** effect, ID3DXBuffer** errors);
// Each matrix function returns its out pointer, so calls can be nested as arguments to
// D3DXMatrixMultiply.
D3DXMATRIX* WINAPI D3DXMatrixTranslation(D3DXMATRIX* out, FLOAT x, FLOAT y, FLOAT z);
D3DXMATRIX* WINAPI D3DXMatrixScaling(D3DXMATRIX* out, FLOAT sx, FLOAT sy, FLOAT sz);
D3DXMATRIX* WINAPI D3DXMatrixRotationZ(D3DXMATRIX* out, FLOAT angle);
// D3DX uses row vectors, so out = a * b applies a's transform first and then b's.
D3DXMATRIX* WINAPI D3DXMatrixMultiply(D3DXMATRIX* out, const D3DXMATRIX* a, const D3DXMATRIX* b);
HRESULT WINAPI D3DXGetImageInfoFromFileA(LPCSTR file, D3DXIMAGE_INFO* info);
// The transformation combines scaling about scalingCenter, rotation about rotationCenter, and
// translation, with separate vectors and quaternions for each part.
D3DXMATRIX* WINAPI D3DXMatrixTransformation(D3DXMATRIX* out, const D3DXVECTOR3* scalingCenter,
                                            const D3DXQUATERNION* scalingRotation, const D3DXVECTOR3* scaling,
                                            const D3DXVECTOR3* rotationCenter, const D3DXQUATERNION* rotation,
                                            const D3DXVECTOR3* translation);
}
