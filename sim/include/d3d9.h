// The Direct3D 9 interface for the simulated game process: the types, constants and COM
// interfaces that the plugins and the simulated game use. Each interface declares every
// method of its real method table, in order, so that a slot called by number (CreateDevice,
// slot 16 of IDirect3D9; Reset, slot 16 of the device) is where the game expects it. The
// implementation is the software device of sim/d3d9.
#pragma once
#include <windows.h>

// The version number callers pass to Direct3DCreate9.
#define D3D_SDK_VERSION 32

// ---- Results ----------------------------------------------------------------------------
#define S_OK ((HRESULT)0L)
// COM results: a value is a failure when its top bit is set, which is what FAILED tests.
#define E_FAIL ((HRESULT)0x80004005L)
#define E_NOINTERFACE ((HRESULT)0x80004002L)
#define E_OUTOFMEMORY ((HRESULT)0x8007000EL)
#define D3D_OK S_OK
// Direct3D failure codes. Each has the top bit set, so SUCCEEDED is false for all of them.
#define D3DERR_NOTAVAILABLE ((HRESULT)0x8876086AL)
#define D3DERR_INVALIDCALL ((HRESULT)0x8876086CL)
#define D3DERR_DEVICELOST ((HRESULT)0x88760868L)
#define D3DERR_OUTOFVIDEOMEMORY ((HRESULT)0x8876017CL)
#define D3DERR_NOTFOUND ((HRESULT)0x88760866L)
// The test treats the value as signed, so 0 (S_OK) and any positive value count as success.
// E_FAIL, 0x80004005, is negative and counts as failure.
#define SUCCEEDED(hr) (((HRESULT)(hr)) >= 0)
#define FAILED(hr) (((HRESULT)(hr)) < 0)

// A packed 32-bit color with alpha in the top byte, then red, green and blue.
typedef DWORD D3DCOLOR;
// Each component is masked to its low 8 bits before shifting. For example, (255, 16, 32, 64) gives
// 0xFF102040, and a component of 256 becomes 0.
#define D3DCOLOR_ARGB(a, r, g, b) \
  ((D3DCOLOR)((((a) & 0xff) << 24) | (((r) & 0xff) << 16) | (((g) & 0xff) << 8) | ((b) & 0xff)))

// 4 + 2 + 2 + 8 bytes make the 16-byte identifier that QueryInterface and the private-data calls
// receive by reference.
struct GUID {
  DWORD Data1;
  WORD Data2, Data3;
  BYTE Data4[8];
};
// Identifiers are passed by const reference, so callers never copy the 16 bytes.
typedef const GUID& REFIID;
typedef float FLOAT;
// Opaque handle and record types used only through pointers in the method signatures.
typedef struct HDC__* HDC;
typedef struct HMONITOR__* HMONITOR;
typedef struct _RGNDATA RGNDATA;
typedef struct _PALETTEENTRY PALETTEENTRY;

// ---- Enumerations (the values the plugins and the simulated game use) ---------------------
#define MAKEFOURCC(a, b, c, d) ((DWORD)(BYTE)(a) | ((DWORD)(BYTE)(b) << 8) | ((DWORD)(BYTE)(c) << 16) | \
                                 ((DWORD)(BYTE)(d) << 24))

// Only the formats the simulated game and plugins use are listed. Every value is fixed explicitly,
// so their listed order does not matter.
enum D3DFORMAT {
  D3DFMT_UNKNOWN = 0,
  D3DFMT_R8G8B8 = 20,
  D3DFMT_A8R8G8B8 = 21,
  D3DFMT_X8R8G8B8 = 22,
  D3DFMT_D24S8 = 75,
  D3DFMT_D24X8 = 77,
  D3DFMT_D16 = 80,
  D3DFMT_R32F = 114,
  D3DFMT_VERTEXDATA = 100,
  D3DFMT_DXT1 = 0x31545844,
  D3DFMT_DXT3 = 0x33545844,
  D3DFMT_DXT5 = 0x35545844,
  // The FORCE_DWORD entry in each enumeration makes its values span 32 bits, so the enumeration
  // has a DWORD's size in the records and call arguments.
  D3DFMT_FORCE_DWORD = 0x7fffffff
};
// The device kinds CreateDevice and the Check calls accept; the values start at 1, not 0.
enum D3DDEVTYPE { D3DDEVTYPE_HAL = 1, D3DDEVTYPE_REF = 2, D3DDEVTYPE_SW = 3, D3DDEVTYPE_FORCE_DWORD = 0x7fffffff };
// Where a resource's memory lives. The default pool is 0, so a zeroed description means the
// default pool.
enum D3DPOOL { D3DPOOL_DEFAULT = 0, D3DPOOL_MANAGED = 1, D3DPOOL_SYSTEMMEM = 2, D3DPOOL_SCRATCH = 3,
               D3DPOOL_FORCE_DWORD = 0x7fffffff };
enum D3DRESOURCETYPE { D3DRTYPE_SURFACE = 1, D3DRTYPE_TEXTURE = 3, D3DRTYPE_VERTEXBUFFER = 6,
                       D3DRTYPE_FORCE_DWORD = 0x7fffffff };
// Only "no multisampling" is declared, so any other type passed to the device is a value this
// header does not name.
enum D3DMULTISAMPLE_TYPE { D3DMULTISAMPLE_NONE = 0, D3DMULTISAMPLE_FORCE_DWORD = 0x7fffffff };
enum D3DSWAPEFFECT { D3DSWAPEFFECT_DISCARD = 1, D3DSWAPEFFECT_FORCE_DWORD = 0x7fffffff };
enum D3DBACKBUFFER_TYPE { D3DBACKBUFFER_TYPE_MONO = 0, D3DBACKBUFFER_TYPE_FORCE_DWORD = 0x7fffffff };
enum D3DTEXTUREFILTERTYPE { D3DTEXF_NONE = 0, D3DTEXF_POINT = 1, D3DTEXF_LINEAR = 2,
                            D3DTEXF_FORCE_DWORD = 0x7fffffff };
// Sampler state indices. The addressing, magnification, minification and mip filter states use the
// filter values 0 to 2 above.
enum D3DSAMPLERSTATETYPE { D3DSAMP_ADDRESSU = 1, D3DSAMP_MAGFILTER = 5, D3DSAMP_MINFILTER = 6,
                           D3DSAMP_MIPFILTER = 7, D3DSAMP_FORCE_DWORD = 0x7fffffff };
// Only the view (2) and projection (3) transforms are declared for SetTransform and GetTransform.
enum D3DTRANSFORMSTATETYPE { D3DTS_VIEW = 2, D3DTS_PROJECTION = 3, D3DTS_FORCE_DWORD = 0x7fffffff };
// Render state indices for SetRenderState and GetRenderState. The numbers are the states' own
// slots, so they are not consecutive.
enum D3DRENDERSTATETYPE { D3DRS_ZENABLE = 7, D3DRS_ALPHABLENDENABLE = 27, D3DRS_COLORWRITEENABLE = 168,
                          D3DRS_FORCE_DWORD = 0x7fffffff };
enum D3DTEXTURESTAGESTATETYPE { D3DTSS_COLOROP = 1, D3DTSS_FORCE_DWORD = 0x7fffffff };
enum D3DPRIMITIVETYPE { D3DPT_TRIANGLELIST = 4, D3DPT_TRIANGLESTRIP = 5, D3DPT_FORCE_DWORD = 0x7fffffff };
// The single state block kind and query kind that CreateStateBlock and CreateQuery are given here.
enum D3DSTATEBLOCKTYPE { D3DSBT_ALL = 1, D3DSBT_FORCE_DWORD = 0x7fffffff };
enum D3DQUERYTYPE { D3DQUERYTYPE_EVENT = 8, D3DQUERYTYPE_FORCE_DWORD = 0x7fffffff };

// CreateDevice behavior flags are separate bits combined with OR. Software (0x20) and hardware
// (0x40) vertex processing are different bits.
#define D3DCREATE_SOFTWARE_VERTEXPROCESSING 0x00000020L
#define D3DCREATE_HARDWARE_VERTEXPROCESSING 0x00000040L
#define D3DADAPTER_DEFAULT 0
// Clear flags combine with OR. For example, clearing both the color target and the depth buffer
// passes 0x1 | 0x2 = 3.
#define D3DCLEAR_TARGET 0x00000001L
#define D3DCLEAR_ZBUFFER 0x00000002L
// Resource usage bits that CreateTexture, CreateVertexBuffer and the surface descriptions carry.
#define D3DUSAGE_RENDERTARGET 0x00000001L
#define D3DUSAGE_DEPTHSTENCIL 0x00000002L
#define D3DUSAGE_WRITEONLY 0x00000008L
// Vertex format bits combined with OR. XYZRHW | TEX1 is 0x104, a vertex with a position and one
// set of texture coordinates.
#define D3DFVF_XYZRHW 0x004
#define D3DFVF_TEX1 0x100
// A Lock flag, given to vertex buffer or texture locks.
#define D3DLOCK_DISCARD 0x00002000L

// ---- Records -----------------------------------------------------------------------------
struct D3DPRESENT_PARAMETERS {
  // Fields keep their exact order and types because CreateDevice and Reset receive this record by
  // pointer and callers read it by offset.
  UINT BackBufferWidth;
  UINT BackBufferHeight;
  D3DFORMAT BackBufferFormat;
  UINT BackBufferCount;
  D3DMULTISAMPLE_TYPE MultiSampleType;
  DWORD MultiSampleQuality;
  D3DSWAPEFFECT SwapEffect;
  HWND hDeviceWindow;
  BOOL Windowed;
  BOOL EnableAutoDepthStencil;
  D3DFORMAT AutoDepthStencilFormat;
  DWORD Flags;
  UINT FullScreen_RefreshRateInHz;
  UINT PresentationInterval;
};

struct D3DMATRIX {
  // Both views share the same 16 floats row by row: _11 is m[0][0] and _23 is m[1][2].
  union {
    struct {
      float _11, _12, _13, _14;
      float _21, _22, _23, _24;
      float _31, _32, _33, _34;
      float _41, _42, _43, _44;
    };
    float m[4][4];
  };
};

struct D3DVECTOR {
  float x, y, z;
};

// A rectangle as two corners, used by Clear's list of rectangles.
struct D3DRECT {
  LONG x1, y1, x2, y2;
};

// The description that GetDesc and GetLevelDesc fill for a surface or texture level.
struct D3DSURFACE_DESC {
  D3DFORMAT Format;
  D3DRESOURCETYPE Type;
  DWORD Usage;
  D3DPOOL Pool;
  D3DMULTISAMPLE_TYPE MultiSampleType;
  DWORD MultiSampleQuality;
  UINT Width;
  UINT Height;
};

// The description a vertex buffer's GetDesc fills. Size is the buffer length in bytes.
struct D3DVERTEXBUFFER_DESC {
  D3DFORMAT Format;
  D3DRESOURCETYPE Type;
  DWORD Usage;
  D3DPOOL Pool;
  UINT Size;
  DWORD FVF;
};

// Pitch is the byte distance between rows, which may exceed width times pixel size. In a
// 256-pixel-wide A8R8G8B8 lock, pixel (x, y) starts at pBits + y * Pitch + x * 4, with Pitch at
// least 1024.
struct D3DLOCKED_RECT {
  INT Pitch;
  void* pBits;
};

// The viewport rectangle in pixels, and the depth range as floats.
struct D3DVIEWPORT9 {
  DWORD X, Y, Width, Height;
  float MinZ, MaxZ;
};

// The record that display mode and mode enumeration calls fill.
struct D3DDISPLAYMODE {
  UINT Width, Height, RefreshRate;
  D3DFORMAT Format;
};

// Records that the simulated device never fills; declared for the method signatures.
struct D3DCAPS9;
// Records declared without bodies, so they can be named only through pointers in the method
// signatures.
struct D3DDEVICE_CREATION_PARAMETERS;
struct D3DRASTER_STATUS;
struct D3DGAMMARAMP;
struct D3DMATERIAL9;
struct D3DLIGHT9;
struct D3DCLIPSTATUS9;
struct D3DVERTEXELEMENT9;
struct D3DRECTPATCH_INFO;
struct D3DTRIPATCH_INFO;
struct D3DADAPTER_IDENTIFIER9;

// ---- Interfaces --------------------------------------------------------------------------
#define D3D_METHOD(result) virtual result WINAPI

// Slots 0 to 2 of every interface below. WINAPI makes each method callee-cleaned, so a caller
// using slot numbers must push exactly the declared arguments.
struct IUnknown {
  D3D_METHOD(HRESULT) QueryInterface(REFIID riid, void** object) = 0;
  D3D_METHOD(ULONG) AddRef() = 0;
  D3D_METHOD(ULONG) Release() = 0;
};

// Interfaces declared only so the device's methods can name pointers to them; their own method
// tables are not declared.
struct IDirect3D9;
struct IDirect3DDevice9;
struct IDirect3DSwapChain9;
struct IDirect3DVolumeTexture9;
struct IDirect3DCubeTexture9;
struct IDirect3DVertexBuffer9;
struct IDirect3DIndexBuffer9;
struct IDirect3DStateBlock9;
struct IDirect3DVertexDeclaration9;
struct IDirect3DVertexShader9;
struct IDirect3DPixelShader9;
struct IDirect3DQuery9;

// Slots 3 to 10, shared by surfaces, textures and vertex buffers.
struct IDirect3DResource9 : IUnknown {
  D3D_METHOD(HRESULT) GetDevice(IDirect3DDevice9** device) = 0;
  D3D_METHOD(HRESULT) SetPrivateData(REFIID guid, const void* data, DWORD size, DWORD flags) = 0;
  D3D_METHOD(HRESULT) GetPrivateData(REFIID guid, void* data, DWORD* size) = 0;
  D3D_METHOD(HRESULT) FreePrivateData(REFIID guid) = 0;
  D3D_METHOD(DWORD) SetPriority(DWORD priority) = 0;
  D3D_METHOD(DWORD) GetPriority() = 0;
  D3D_METHOD(void) PreLoad() = 0;
  D3D_METHOD(D3DRESOURCETYPE) GetType() = 0;
};

// Slots 11 to 16. This LockRect takes no level, unlike the texture's version.
struct IDirect3DSurface9 : IDirect3DResource9 {
  D3D_METHOD(HRESULT) GetContainer(REFIID riid, void** container) = 0;
  D3D_METHOD(HRESULT) GetDesc(D3DSURFACE_DESC* desc) = 0;
  D3D_METHOD(HRESULT) LockRect(D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) = 0;
  D3D_METHOD(HRESULT) UnlockRect() = 0;
  D3D_METHOD(HRESULT) GetDC(HDC* dc) = 0;
  D3D_METHOD(HRESULT) ReleaseDC(HDC dc) = 0;
};

// Slots 11 to 16 of every texture.
struct IDirect3DBaseTexture9 : IDirect3DResource9 {
  D3D_METHOD(DWORD) SetLOD(DWORD lod) = 0;
  D3D_METHOD(DWORD) GetLOD() = 0;
  D3D_METHOD(DWORD) GetLevelCount() = 0;
  D3D_METHOD(HRESULT) SetAutoGenFilterType(D3DTEXTUREFILTERTYPE filter) = 0;
  D3D_METHOD(D3DTEXTUREFILTERTYPE) GetAutoGenFilterType() = 0;
  D3D_METHOD(void) GenerateMipSubLevels() = 0;
};

// Slots 17 to 21. The level argument picks the mip level, counted from 0.
struct IDirect3DTexture9 : IDirect3DBaseTexture9 {
  D3D_METHOD(HRESULT) GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) = 0;
  D3D_METHOD(HRESULT) GetSurfaceLevel(UINT level, IDirect3DSurface9** surface) = 0;
  D3D_METHOD(HRESULT) LockRect(UINT level, D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) = 0;
  D3D_METHOD(HRESULT) UnlockRect(UINT level) = 0;
  D3D_METHOD(HRESULT) AddDirtyRect(const RECT* rect) = 0;
};

// Slots 11 to 13. Lock gives a pointer into the buffer starting offset bytes in.
struct IDirect3DVertexBuffer9 : IDirect3DResource9 {
  D3D_METHOD(HRESULT) Lock(UINT offset, UINT size, void** data, DWORD flags) = 0;
  D3D_METHOD(HRESULT) Unlock() = 0;
  D3D_METHOD(HRESULT) GetDesc(D3DVERTEXBUFFER_DESC* desc) = 0;
};

// Slots 3 to 16 follow IUnknown's three, so CreateDevice, declared last, lands in slot 16.
struct IDirect3D9 : IUnknown {
  D3D_METHOD(HRESULT) RegisterSoftwareDevice(void* initialize) = 0;
  D3D_METHOD(UINT) GetAdapterCount() = 0;
  D3D_METHOD(HRESULT) GetAdapterIdentifier(UINT adapter, DWORD flags, D3DADAPTER_IDENTIFIER9* identifier) = 0;
  D3D_METHOD(UINT) GetAdapterModeCount(UINT adapter, D3DFORMAT format) = 0;
  D3D_METHOD(HRESULT) EnumAdapterModes(UINT adapter, D3DFORMAT format, UINT mode, D3DDISPLAYMODE* out) = 0;
  D3D_METHOD(HRESULT) GetAdapterDisplayMode(UINT adapter, D3DDISPLAYMODE* mode) = 0;
  D3D_METHOD(HRESULT) CheckDeviceType(UINT adapter, D3DDEVTYPE type, D3DFORMAT displayFormat,
                                      D3DFORMAT backBufferFormat, BOOL windowed) = 0;
  D3D_METHOD(HRESULT) CheckDeviceFormat(UINT adapter, D3DDEVTYPE type, D3DFORMAT adapterFormat, DWORD usage,
                                        D3DRESOURCETYPE resourceType, D3DFORMAT checkFormat) = 0;
  D3D_METHOD(HRESULT) CheckDeviceMultiSampleType(UINT adapter, D3DDEVTYPE type, D3DFORMAT surfaceFormat,
                                                 BOOL windowed, D3DMULTISAMPLE_TYPE multiSample,
                                                 DWORD* qualityLevels) = 0;
  D3D_METHOD(HRESULT) CheckDepthStencilMatch(UINT adapter, D3DDEVTYPE type, D3DFORMAT adapterFormat,
                                             D3DFORMAT renderTargetFormat, D3DFORMAT depthStencilFormat) = 0;
  D3D_METHOD(HRESULT) CheckDeviceFormatConversion(UINT adapter, D3DDEVTYPE type, D3DFORMAT sourceFormat,
                                                  D3DFORMAT targetFormat) = 0;
  D3D_METHOD(HRESULT) GetDeviceCaps(UINT adapter, D3DDEVTYPE type, D3DCAPS9* caps) = 0;
  D3D_METHOD(HMONITOR) GetAdapterMonitor(UINT adapter) = 0;
  D3D_METHOD(HRESULT) CreateDevice(UINT adapter, D3DDEVTYPE type, HWND focusWindow, DWORD behaviorFlags,
                                   D3DPRESENT_PARAMETERS* presentation, IDirect3DDevice9** device) = 0;
};

// Slots 3 to 118 in declaration order. Moving, adding or removing any method shifts the slot of
// every later one.
struct IDirect3DDevice9 : IUnknown {
  D3D_METHOD(HRESULT) TestCooperativeLevel() = 0;
  D3D_METHOD(UINT) GetAvailableTextureMem() = 0;
  D3D_METHOD(HRESULT) EvictManagedResources() = 0;
  D3D_METHOD(HRESULT) GetDirect3D(IDirect3D9** d3d) = 0;
  D3D_METHOD(HRESULT) GetDeviceCaps(D3DCAPS9* caps) = 0;
  D3D_METHOD(HRESULT) GetDisplayMode(UINT swapChain, D3DDISPLAYMODE* mode) = 0;
  D3D_METHOD(HRESULT) GetCreationParameters(D3DDEVICE_CREATION_PARAMETERS* parameters) = 0;
  D3D_METHOD(HRESULT) SetCursorProperties(UINT x, UINT y, IDirect3DSurface9* bitmap) = 0;
  D3D_METHOD(void) SetCursorPosition(int x, int y, DWORD flags) = 0;
  D3D_METHOD(BOOL) ShowCursor(BOOL show) = 0;
  D3D_METHOD(HRESULT) CreateAdditionalSwapChain(D3DPRESENT_PARAMETERS* presentation,
                                                IDirect3DSwapChain9** swapChain) = 0;
  D3D_METHOD(HRESULT) GetSwapChain(UINT index, IDirect3DSwapChain9** swapChain) = 0;
  D3D_METHOD(UINT) GetNumberOfSwapChains() = 0;
  // Slot 16, the thirteenth device method after IUnknown's three slots.
  D3D_METHOD(HRESULT) Reset(D3DPRESENT_PARAMETERS* presentation) = 0;
  // Slot 17, directly after Reset.
  D3D_METHOD(HRESULT) Present(const RECT* source, const RECT* dest, HWND window, const RGNDATA* dirty) = 0;
  D3D_METHOD(HRESULT) GetBackBuffer(UINT swapChain, UINT index, D3DBACKBUFFER_TYPE type,
                                    IDirect3DSurface9** backBuffer) = 0;
  D3D_METHOD(HRESULT) GetRasterStatus(UINT swapChain, D3DRASTER_STATUS* status) = 0;
  D3D_METHOD(HRESULT) SetDialogBoxMode(BOOL enable) = 0;
  D3D_METHOD(void) SetGammaRamp(UINT swapChain, DWORD flags, const D3DGAMMARAMP* ramp) = 0;
  D3D_METHOD(void) GetGammaRamp(UINT swapChain, D3DGAMMARAMP* ramp) = 0;
  D3D_METHOD(HRESULT) CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format,
                                    D3DPOOL pool, IDirect3DTexture9** texture, HANDLE* shared) = 0;
  D3D_METHOD(HRESULT) CreateVolumeTexture(UINT width, UINT height, UINT depth, UINT levels, DWORD usage,
                                          D3DFORMAT format, D3DPOOL pool, IDirect3DVolumeTexture9** texture,
                                          HANDLE* shared) = 0;
  D3D_METHOD(HRESULT) CreateCubeTexture(UINT edge, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                        IDirect3DCubeTexture9** texture, HANDLE* shared) = 0;
  D3D_METHOD(HRESULT) CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool,
                                         IDirect3DVertexBuffer9** buffer, HANDLE* shared) = 0;
  D3D_METHOD(HRESULT) CreateIndexBuffer(UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                        IDirect3DIndexBuffer9** buffer, HANDLE* shared) = 0;
  D3D_METHOD(HRESULT) CreateRenderTarget(UINT width, UINT height, D3DFORMAT format, D3DMULTISAMPLE_TYPE multiSample,
                                         DWORD quality, BOOL lockable, IDirect3DSurface9** surface,
                                         HANDLE* shared) = 0;
  D3D_METHOD(HRESULT) CreateDepthStencilSurface(UINT width, UINT height, D3DFORMAT format,
                                                D3DMULTISAMPLE_TYPE multiSample, DWORD quality, BOOL discard,
                                                IDirect3DSurface9** surface, HANDLE* shared) = 0;
  D3D_METHOD(HRESULT) UpdateSurface(IDirect3DSurface9* source, const RECT* sourceRect, IDirect3DSurface9* dest,
                                    const POINT* destPoint) = 0;
  D3D_METHOD(HRESULT) UpdateTexture(IDirect3DBaseTexture9* source, IDirect3DBaseTexture9* dest) = 0;
  D3D_METHOD(HRESULT) GetRenderTargetData(IDirect3DSurface9* renderTarget, IDirect3DSurface9* dest) = 0;
  D3D_METHOD(HRESULT) GetFrontBufferData(UINT swapChain, IDirect3DSurface9* dest) = 0;
  D3D_METHOD(HRESULT) StretchRect(IDirect3DSurface9* source, const RECT* sourceRect, IDirect3DSurface9* dest,
                                  const RECT* destRect, D3DTEXTUREFILTERTYPE filter) = 0;
  D3D_METHOD(HRESULT) ColorFill(IDirect3DSurface9* surface, const RECT* rect, D3DCOLOR color) = 0;
  D3D_METHOD(HRESULT) CreateOffscreenPlainSurface(UINT width, UINT height, D3DFORMAT format, D3DPOOL pool,
                                                  IDirect3DSurface9** surface, HANDLE* shared) = 0;
  D3D_METHOD(HRESULT) SetRenderTarget(DWORD index, IDirect3DSurface9* renderTarget) = 0;
  D3D_METHOD(HRESULT) GetRenderTarget(DWORD index, IDirect3DSurface9** renderTarget) = 0;
  D3D_METHOD(HRESULT) SetDepthStencilSurface(IDirect3DSurface9* depthStencil) = 0;
  D3D_METHOD(HRESULT) GetDepthStencilSurface(IDirect3DSurface9** depthStencil) = 0;
  // BeginScene and EndScene are slots 41 and 42, and Clear is slot 43.
  D3D_METHOD(HRESULT) BeginScene() = 0;
  D3D_METHOD(HRESULT) EndScene() = 0;
  D3D_METHOD(HRESULT) Clear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR color, float z,
                            DWORD stencil) = 0;
  D3D_METHOD(HRESULT) SetTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix) = 0;
  D3D_METHOD(HRESULT) GetTransform(D3DTRANSFORMSTATETYPE state, D3DMATRIX* matrix) = 0;
  D3D_METHOD(HRESULT) MultiplyTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix) = 0;
  D3D_METHOD(HRESULT) SetViewport(const D3DVIEWPORT9* viewport) = 0;
  D3D_METHOD(HRESULT) GetViewport(D3DVIEWPORT9* viewport) = 0;
  D3D_METHOD(HRESULT) SetMaterial(const D3DMATERIAL9* material) = 0;
  D3D_METHOD(HRESULT) GetMaterial(D3DMATERIAL9* material) = 0;
  D3D_METHOD(HRESULT) SetLight(DWORD index, const D3DLIGHT9* light) = 0;
  D3D_METHOD(HRESULT) GetLight(DWORD index, D3DLIGHT9* light) = 0;
  D3D_METHOD(HRESULT) LightEnable(DWORD index, BOOL enable) = 0;
  D3D_METHOD(HRESULT) GetLightEnable(DWORD index, BOOL* enable) = 0;
  D3D_METHOD(HRESULT) SetClipPlane(DWORD index, const float* plane) = 0;
  D3D_METHOD(HRESULT) GetClipPlane(DWORD index, float* plane) = 0;
  // Slot 57, taking an index from D3DRENDERSTATETYPE.
  D3D_METHOD(HRESULT) SetRenderState(D3DRENDERSTATETYPE state, DWORD value) = 0;
  D3D_METHOD(HRESULT) GetRenderState(D3DRENDERSTATETYPE state, DWORD* value) = 0;
  D3D_METHOD(HRESULT) CreateStateBlock(D3DSTATEBLOCKTYPE type, IDirect3DStateBlock9** block) = 0;
  D3D_METHOD(HRESULT) BeginStateBlock() = 0;
  D3D_METHOD(HRESULT) EndStateBlock(IDirect3DStateBlock9** block) = 0;
  D3D_METHOD(HRESULT) SetClipStatus(const D3DCLIPSTATUS9* status) = 0;
  D3D_METHOD(HRESULT) GetClipStatus(D3DCLIPSTATUS9* status) = 0;
  D3D_METHOD(HRESULT) GetTexture(DWORD stage, IDirect3DBaseTexture9** texture) = 0;
  // GetTexture (slot 64) comes before SetTexture (slot 65); this pair runs in the opposite order
  // from the other Set and Get pairs.
  D3D_METHOD(HRESULT) SetTexture(DWORD stage, IDirect3DBaseTexture9* texture) = 0;
  D3D_METHOD(HRESULT) GetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD* value) = 0;
  D3D_METHOD(HRESULT) SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value) = 0;
  D3D_METHOD(HRESULT) GetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD* value) = 0;
  D3D_METHOD(HRESULT) SetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD value) = 0;
  D3D_METHOD(HRESULT) ValidateDevice(DWORD* passes) = 0;
  D3D_METHOD(HRESULT) SetPaletteEntries(UINT palette, const PALETTEENTRY* entries) = 0;
  D3D_METHOD(HRESULT) GetPaletteEntries(UINT palette, PALETTEENTRY* entries) = 0;
  D3D_METHOD(HRESULT) SetCurrentTexturePalette(UINT palette) = 0;
  D3D_METHOD(HRESULT) GetCurrentTexturePalette(UINT* palette) = 0;
  D3D_METHOD(HRESULT) SetScissorRect(const RECT* rect) = 0;
  D3D_METHOD(HRESULT) GetScissorRect(RECT* rect) = 0;
  D3D_METHOD(HRESULT) SetSoftwareVertexProcessing(BOOL software) = 0;
  D3D_METHOD(BOOL) GetSoftwareVertexProcessing() = 0;
  D3D_METHOD(HRESULT) SetNPatchMode(float segments) = 0;
  D3D_METHOD(float) GetNPatchMode() = 0;
  D3D_METHOD(HRESULT) DrawPrimitive(D3DPRIMITIVETYPE type, UINT startVertex, UINT count) = 0;
  D3D_METHOD(HRESULT) DrawIndexedPrimitive(D3DPRIMITIVETYPE type, INT baseVertex, UINT minIndex, UINT vertices,
                                           UINT startIndex, UINT count) = 0;
  // Slot 83. Vertices come from the caller's memory with the given stride in bytes instead of from
  // a stream source.
  D3D_METHOD(HRESULT) DrawPrimitiveUP(D3DPRIMITIVETYPE type, UINT count, const void* vertices, UINT stride) = 0;
  D3D_METHOD(HRESULT) DrawIndexedPrimitiveUP(D3DPRIMITIVETYPE type, UINT minIndex, UINT vertices, UINT count,
                                             const void* indices, D3DFORMAT indexFormat, const void* vertexData,
                                             UINT stride) = 0;
  D3D_METHOD(HRESULT) ProcessVertices(UINT sourceStart, UINT destIndex, UINT count, IDirect3DVertexBuffer9* dest,
                                      IDirect3DVertexDeclaration9* declaration, DWORD flags) = 0;
  D3D_METHOD(HRESULT) CreateVertexDeclaration(const D3DVERTEXELEMENT9* elements,
                                              IDirect3DVertexDeclaration9** declaration) = 0;
  D3D_METHOD(HRESULT) SetVertexDeclaration(IDirect3DVertexDeclaration9* declaration) = 0;
  D3D_METHOD(HRESULT) GetVertexDeclaration(IDirect3DVertexDeclaration9** declaration) = 0;
  D3D_METHOD(HRESULT) SetFVF(DWORD fvf) = 0;
  D3D_METHOD(HRESULT) GetFVF(DWORD* fvf) = 0;
  D3D_METHOD(HRESULT) CreateVertexShader(const DWORD* function, IDirect3DVertexShader9** shader) = 0;
  D3D_METHOD(HRESULT) SetVertexShader(IDirect3DVertexShader9* shader) = 0;
  D3D_METHOD(HRESULT) GetVertexShader(IDirect3DVertexShader9** shader) = 0;
  D3D_METHOD(HRESULT) SetVertexShaderConstantF(UINT start, const float* data, UINT count) = 0;
  D3D_METHOD(HRESULT) GetVertexShaderConstantF(UINT start, float* data, UINT count) = 0;
  D3D_METHOD(HRESULT) SetVertexShaderConstantI(UINT start, const int* data, UINT count) = 0;
  D3D_METHOD(HRESULT) GetVertexShaderConstantI(UINT start, int* data, UINT count) = 0;
  D3D_METHOD(HRESULT) SetVertexShaderConstantB(UINT start, const BOOL* data, UINT count) = 0;
  D3D_METHOD(HRESULT) GetVertexShaderConstantB(UINT start, BOOL* data, UINT count) = 0;
  // Slot 100. The stride is the byte distance between consecutive vertices in the buffer.
  D3D_METHOD(HRESULT) SetStreamSource(UINT stream, IDirect3DVertexBuffer9* data, UINT offset, UINT stride) = 0;
  D3D_METHOD(HRESULT) GetStreamSource(UINT stream, IDirect3DVertexBuffer9** data, UINT* offset, UINT* stride) = 0;
  D3D_METHOD(HRESULT) SetStreamSourceFreq(UINT stream, UINT setting) = 0;
  D3D_METHOD(HRESULT) GetStreamSourceFreq(UINT stream, UINT* setting) = 0;
  D3D_METHOD(HRESULT) SetIndices(IDirect3DIndexBuffer9* indices) = 0;
  D3D_METHOD(HRESULT) GetIndices(IDirect3DIndexBuffer9** indices) = 0;
  D3D_METHOD(HRESULT) CreatePixelShader(const DWORD* function, IDirect3DPixelShader9** shader) = 0;
  D3D_METHOD(HRESULT) SetPixelShader(IDirect3DPixelShader9* shader) = 0;
  D3D_METHOD(HRESULT) GetPixelShader(IDirect3DPixelShader9** shader) = 0;
  D3D_METHOD(HRESULT) SetPixelShaderConstantF(UINT start, const float* data, UINT count) = 0;
  D3D_METHOD(HRESULT) GetPixelShaderConstantF(UINT start, float* data, UINT count) = 0;
  D3D_METHOD(HRESULT) SetPixelShaderConstantI(UINT start, const int* data, UINT count) = 0;
  D3D_METHOD(HRESULT) GetPixelShaderConstantI(UINT start, int* data, UINT count) = 0;
  D3D_METHOD(HRESULT) SetPixelShaderConstantB(UINT start, const BOOL* data, UINT count) = 0;
  D3D_METHOD(HRESULT) GetPixelShaderConstantB(UINT start, BOOL* data, UINT count) = 0;
  D3D_METHOD(HRESULT) DrawRectPatch(UINT handle, const float* segments, const D3DRECTPATCH_INFO* info) = 0;
  D3D_METHOD(HRESULT) DrawTriPatch(UINT handle, const float* segments, const D3DTRIPATCH_INFO* info) = 0;
  D3D_METHOD(HRESULT) DeletePatch(UINT handle) = 0;
  // Slot 118, the last slot, giving 119 slots in all.
  D3D_METHOD(HRESULT) CreateQuery(D3DQUERYTYPE type, IDirect3DQuery9** query) = 0;
};

// Pointer aliases in the names that Direct3D callers use.
typedef IDirect3D9* LPDIRECT3D9;
typedef IDirect3DDevice9* LPDIRECT3DDEVICE9;
typedef IDirect3DTexture9* LPDIRECT3DTEXTURE9;
typedef IDirect3DSurface9* LPDIRECT3DSURFACE9;
typedef IDirect3DVertexBuffer9* LPDIRECT3DVERTEXBUFFER9;

// C linkage keeps the exported name unmangled, so it can be found by name.
extern "C" IDirect3D9* WINAPI Direct3DCreate9(UINT sdkVersion);
