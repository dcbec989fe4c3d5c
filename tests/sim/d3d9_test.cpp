// The software Direct3D device: method-table slots the game calls by number, the rasteriser's
// placement, blending and depth test, D3DX transforms and text layout.
#include <d3dx9.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "sim/d3d9/d3d9_control.h"
#include "sim/d3d9/image_files.h"
#include "sim/d3d9/raster.h"

namespace {

using simd3d::Frame;
using simd3d::Image;
using simd3d::Quad;
using simd3d::QuadState;

// Reads the object's first word as a pointer to its table of method pointers and casts entry slot
// to Fn. A test can then call a method by its number, as the game does, instead of through the
// interface's declared methods. The object must begin with such a table, and slot must lie inside
// it; nothing here checks either.
template <typename Fn>
Fn Slot(void* object, int slot) {
  return reinterpret_cast<Fn>((*static_cast<void***>(object))[slot]);
}

// Follows the path the game takes by slot number: slot 16 of the IDirect3D9 table as CreateDevice,
// then slots 16 and 17 of the device table as Reset and Present. It then checks the default-pool
// and fault rules for Reset through the ordinary methods.
TEST(D3d9Stand_in, TheGameCallsCreateDeviceAndResetBySlot) {
  IDirect3D9* d3d = Direct3DCreate9(D3D_SDK_VERSION);
  ASSERT_NE(d3d, nullptr);
  D3DPRESENT_PARAMETERS presentation{};
  presentation.BackBufferWidth = 320;
  presentation.BackBufferHeight = 200;
  IDirect3DDevice9* device = nullptr;
  using CreateDevice = HRESULT(WINAPI*)(IDirect3D9*, UINT, D3DDEVTYPE, HWND, DWORD, D3DPRESENT_PARAMETERS*,
                                        IDirect3DDevice9**);
  // The back buffer is 320 x 200 at creation. The reset below changes only the width, so the
  // presented width shows which parameters the device took.
  ASSERT_EQ(Slot<CreateDevice>(d3d, 16)(d3d, 0, D3DDEVTYPE_HAL, nullptr, 0, &presentation, &device), D3D_OK);
  ASSERT_NE(device, nullptr);

  // Only the width changes, so a presented width of 640 can come only from the reset.
  presentation.BackBufferWidth = 640;
  using Reset = HRESULT(WINAPI*)(IDirect3DDevice9*, D3DPRESENT_PARAMETERS*);
  // 0x40 / 4 is slot 16 of the device table, called as Reset.
  EXPECT_EQ(Slot<Reset>(device, 0x40 / 4)(device, &presentation), D3D_OK);
  using Present = HRESULT(WINAPI*)(IDirect3DDevice9*, const RECT*, const RECT*, HWND, const RGNDATA*);
  EXPECT_EQ(Slot<Present>(device, 17)(device, nullptr, nullptr, nullptr, nullptr), D3D_OK);
  // A width of 640 rather than 320 shows that Reset replaced the back buffer and that Present
  // shows the new one.
  EXPECT_EQ(simd3d::PresentedFrame().width, 640);

  // Default-pool textures alive make a reset fail, as on a real device; a told failure too.
  IDirect3DTexture9* texture = nullptr;
  // The texture stays alive across the next Reset, so the device has one default-pool resource
  // outstanding.
  ASSERT_EQ(device->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &texture, nullptr), D3D_OK);
  EXPECT_EQ(device->Reset(&presentation), D3DERR_INVALIDCALL);
  texture->Release();
  // With the texture gone, the failure here comes only from the fault, which stays on until it is
  // switched off two lines down.
  simd3d::SetFault(simd3d::Fault::Reset, true);
  EXPECT_EQ(device->Reset(&presentation), D3DERR_DEVICELOST);
  simd3d::SetFault(simd3d::Fault::Reset, false);
  // With no default-pool resource and no fault, the reset succeeds.
  EXPECT_EQ(device->Reset(&presentation), D3D_OK);
  device->Release();
  d3d->Release();
}

// Builds a frame of the given size with its colour cleared to colour and its depth to 1.0. A quad
// with z below 1.0 therefore wins against any pixel that has not been drawn yet.
Frame MakeFrame(int width, int height, uint32_t colour) {
  Frame frame;
  frame.Resize(width, height);
  frame.Clear(true, colour, true, 1.0f);
  return frame;
}

// The 64 x 32 quad, moved by m41 and m42 to (1216, 992), covers columns 1216 to 1279 and rows 992
// to 1023. It ends exactly on the last pixel of the 1280 x 1024 frame, with no spread into the
// neighbouring pixels.
TEST(Rasteriser, PlacesAQuadOnWholePixels) {
  Frame frame = MakeFrame(1280, 1024, 0xFF000000);
  Image picture(64, 32, 0xFFFF0000);
  Quad quad;
  quad.source = &picture;
  quad.width = 64, quad.height = 32;
  quad.transform.m41 = 1216, quad.transform.m42 = 992;
  simd3d::DrawQuad(frame, quad, QuadState{});
  const struct {
    int x, y;
    uint32_t expected;
  } cases[] = {{1216, 992, 0xFFFF0000}, {1279, 1023, 0xFFFF0000}, {1215, 992, 0xFF000000}, {1216, 991, 0xFF000000}};
  for (const auto& c : cases) EXPECT_EQ(frame.colour.At(c.x, c.y), c.expected) << c.x << "," << c.y;
}

// Point sampling scaled by 2: with m11 = m22 = 2 and m41 = 1, texel 0 lands on columns 1 and 2 and
// texel 1 on columns 3 and 4, in rows 0 and 1. Column 0, columns 5 to 7 and row 2 keep the cleared
// 0, and no column mixes the two texels.
TEST(Rasteriser, ScalesWithPointSampling) {
  Frame frame = MakeFrame(8, 4, 0);
  Image picture(2, 1);
  picture.At(0, 0) = 0xFF0000FF;
  picture.At(1, 0) = 0xFF00FF00;
  Quad quad;
  quad.source = &picture;
  quad.width = 2, quad.height = 1;
  quad.transform.m11 = 2, quad.transform.m22 = 2, quad.transform.m41 = 1;
  simd3d::DrawQuad(frame, quad, QuadState{});
  const uint32_t row[8] = {0, 0xFF0000FF, 0xFF0000FF, 0xFF00FF00, 0xFF00FF00, 0, 0, 0};
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 8; ++x) EXPECT_EQ(frame.colour.At(x, y), row[x]) << x << "," << y;
  EXPECT_EQ(frame.colour.At(1, 2), 0u);
}

// The quad's colour multiplies the white texel, then blends over the blue frame by its alpha. With
// alpha 0x80 (128/255, about 0.5), red 0xFF x 0.5 gives 0x80 and blue 0xFF x (1 - 0.5) gives 0x7F.
// Alpha blends the same way: 0x80 x 0.5 + 0xFF x 0.5 gives 0xBF.
TEST(Rasteriser, ModulatesBlendsAndTestsDepth) {
  Frame frame = MakeFrame(3, 1, 0xFF0000FF);
  Image white(1, 1, 0xFFFFFFFF);
  Quad quad;
  quad.source = &white;
  quad.width = quad.height = 1;
  quad.colour = 0x80FF0000;  // half-transparent red
  simd3d::DrawQuad(frame, quad, QuadState{});
  EXPECT_EQ(frame.colour.At(0, 0), 0xBF80007Fu);  // alpha blends like the colours

  quad.colour = 0x00FF0000;  // alpha 0 fails the alpha test and leaves the depth alone
  quad.transform.m41 = 1;
  quad.z = 0.5f;
  simd3d::DrawQuad(frame, quad, QuadState{});
  EXPECT_EQ(frame.colour.At(1, 0), 0xFF0000FFu);
  // The depth at column 1 stays at the cleared 1.0, so a rejected pixel writes neither colour nor
  // depth.
  EXPECT_EQ(frame.depth[1], 1.0f);

  // A nearer sprite drawn first keeps its pixels against a farther one drawn later.
  quad.colour = 0xFF00FF00;
  // Green is drawn first at z 0.25, then red at z 0.5 on the same pixel. The stored 0.25 is
  // nearer, so the red draw is rejected and green remains.
  quad.z = 0.25f;
  simd3d::DrawQuad(frame, quad, QuadState{});
  quad.colour = 0xFFFF0000;
  quad.z = 0.5f;
  simd3d::DrawQuad(frame, quad, QuadState{});
  EXPECT_EQ(frame.colour.At(1, 0), 0xFF00FF00u);
  // Drawn again with QuadState {true, false}, the same red quad at z 0.5 replaces the green, so
  // with that state the stored 0.25 no longer stops it.
  simd3d::DrawQuad(frame, quad, QuadState{true, false});
  EXPECT_EQ(frame.colour.At(1, 0), 0xFFFF0000u);
}

// Only scaling (2, 3, 1) and translation (10, 20, 0.5) are given. The result has the scale on the
// diagonal and the translation in the fourth row, m41 to m43, the row-vector layout.
TEST(D3dxMatrix, TransformationScalesThenTranslates) {
  D3DXMATRIX m;
  const D3DXVECTOR3 scaling(2, 3, 1), translation(10, 20, 0.5f);
  D3DXMatrixTransformation(&m, nullptr, nullptr, &scaling, nullptr, nullptr, &translation);
  const float expected[16] = {2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 1, 0, 10, 20, 0.5f, 1};
  // i / 4 picks the row and i % 4 the column, so i = 13 checks m[3][1], which must be 20.
  for (int i = 0; i < 16; ++i) EXPECT_FLOAT_EQ(m.m[i / 4][i % 4], expected[i]) << i;
}

TEST(TextLayout, AlignsInTheBoxAndAnswersTheHeight) {
  const simd3d::FontSpec spec{16, 0, 400, false};
  auto face = simd3d::LoadTypeface(spec);
  ASSERT_NE(face, nullptr);
  // Returns the first and last columns holding any pixel with nonzero alpha, the top byte, or
  // (width, -1) when the image has no ink.
  auto inkColumns = [](const Image& image) {
    int first = image.width, last = -1;
    for (int y = 0; y < image.height; ++y)
      for (int x = 0; x < image.width; ++x)
        if (image.At(x, y) >> 24) first = std::min(first, x), last = std::max(last, x);
    return std::pair{first, last};
  };
  const auto left = simd3d::RenderText(*face, spec, "Mm", 200, 40, 0);
  const auto centred = simd3d::RenderText(*face, spec, "Mm", 200, 40, simd3d::kTextCenter);
  const auto right = simd3d::RenderText(*face, spec, "Mm", 200, 40, simd3d::kTextRight);
  EXPECT_EQ(left.height, 16);
  EXPECT_LT(inkColumns(left.coverage).first, 3);
  EXPECT_NEAR(inkColumns(centred.coverage).first + inkColumns(centred.coverage).second, 199, 4);
  EXPECT_GT(inkColumns(right.coverage).second, 195);

  // Word breaking makes lines; single-line text ignores line feeds.
  EXPECT_EQ(simd3d::RenderText(*face, spec, "one two three", 40, 100, simd3d::kTextWordBreak).height, 48);
  // In a single-line layout the line feed is ignored, leaving one 16-pixel line; the word-broken
  // "one two three" above needed three lines in 40 pixels, 3 x 16 = 48.
  EXPECT_EQ(simd3d::RenderText(*face, spec, "a\nb", 40, 100, simd3d::kTextSingleLine).height, 16);
  // With no flags the line feed starts a second line, 2 x 16 = 32.
  EXPECT_EQ(simd3d::RenderText(*face, spec, "a\nb", 40, 100, 0).height, 32);
}

// A 4 x 4 DDS of one block: the header's size, flags, height, width, mip count, pixel format
// flags and four-character code, then the block.
std::string Dds(const char* fourCC, const std::string& block) {
  // The 128 zero bytes are the four-byte magic plus the 124-byte header whose size the first field
  // records; the block follows at offset 128.
  std::string file(128, '\0');
  std::memcpy(&file[0], "DDS ", 4);
  const uint32_t fields[][2] = {{4, 124}, {8, 0x1007}, {12, 4}, {16, 4}, {28, 1}, {76, 32}, {80, 0x4}};
  // Each pair is a byte offset into the file and the 32-bit value copied there in the host's byte
  // order.
  for (const auto& field : fields) std::memcpy(&file[field[0]], &field[1], 4);
  // The four-character code goes at offset 84, just after the pixel format flags written at 80.
  std::memcpy(&file[84], fourCC, 4);
  return file + block;
}

// Each format decodes one block into a 4 x 4 image, checked at its last pixel, (3, 3). DXT3 puts
// eight bytes of alpha before the same eight-byte colour block. DXT5 puts an eight-byte alpha
// block, two endpoint bytes and six index bytes, before it.
TEST(PictureFiles, DecodesDxtBlocks) {
  const std::string red565 = std::string("\x00\xF8\x00\xF8", 4) + std::string(4, '\0');
  const struct {
    const char* fourCC;
    std::string block;
    uint32_t pixel;
  } cases[] = {
      {"DXT1", red565, 0xFFFF0000},
      {"DXT3", std::string(8, '\x88') + red565, 0x88FF0000},                             // 4-bit alpha 8
      {"DXT5", std::string("\x80\x80", 2) + std::string(6, '\0') + red565, 0x80FF0000},  // alpha 0x80
  };
  for (const auto& c : cases) {
    const auto picture = simd3d::DecodePicture(Dds(c.fourCC, c.block));
    ASSERT_TRUE(picture) << c.fourCC;
    EXPECT_EQ(picture->image.width, 4);
    EXPECT_EQ(picture->image.At(3, 3), c.pixel) << c.fourCC;
  }
  // A truncated block and an unknown code are refused, not read past.
  EXPECT_FALSE(simd3d::DecodePicture(Dds("DXT5", red565)));
  // ATI2 with a full 16 bytes still fails, so this refusal comes from the code, not the length.
  EXPECT_FALSE(simd3d::DecodePicture(Dds("ATI2", red565 + red565)));
}

}  // namespace

// ---- Render targets, depth buffers and the calls of a full-screen pass ------------------------

class DeviceTest : public testing::Test {
 protected:
  // Each test gets an 8 x 4 device with an automatic D24S8 depth surface. Every line the device
  // records is appended to calls_ in order, so tests can check the record by index.
  void SetUp() override {
    d3d_ = Direct3DCreate9(D3D_SDK_VERSION);
    presentation_.BackBufferWidth = 8;
    presentation_.BackBufferHeight = 4;
    presentation_.EnableAutoDepthStencil = TRUE;
    presentation_.AutoDepthStencilFormat = D3DFMT_D24S8;
    ASSERT_EQ(d3d_->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, 0, &presentation_, &device_), D3D_OK);
    simd3d::SetCallSink([this](const std::string& line) { calls_.push_back(line); });
  }
  // The sink is removed first, so the releases below add nothing to calls_. The offered depth
  // formats go back to INTZ alone, so a test that changed them does not affect the next one.
  void TearDown() override {
    simd3d::SetCallSink(nullptr);
    simd3d::SetDepthFormats(*simd3d::ParseDepthFormats("INTZ"));
    device_->Release();
    d3d_->Release();
  }

  // Creates an 8 x 4 X8R8G8B8 render-target texture, the back buffer's size. It uses EXPECT rather
  // than ASSERT because it returns a value, and it hands back nullptr when creation fails.
  IDirect3DTexture9* RenderTarget() {
    IDirect3DTexture9* texture = nullptr;
    EXPECT_EQ(device_->CreateTexture(8, 4, 1, D3DUSAGE_RENDERTARGET, D3DFMT_X8R8G8B8, D3DPOOL_DEFAULT, &texture,
                                     nullptr),
              D3D_OK);
    return texture;
  }

  // The first of INTZ, DF24, DF16, RAWZ that makes a depth texture that attaches (-1: none).
  int AttachReadableDepth() {
    const DWORD formats[] = {MAKEFOURCC('I', 'N', 'T', 'Z'), MAKEFOURCC('D', 'F', '2', '4'),
                             MAKEFOURCC('D', 'F', '1', '6'), MAKEFOURCC('R', 'A', 'W', 'Z')};
    // The formats are tried in this fixed order whatever order the device offers them in, so the
    // returned index follows this list.
    for (int attempt = 0; attempt < 4; ++attempt) {
      IDirect3DTexture9* texture = nullptr;
      // A format the device does not offer fails here, and the next one is tried.
      if (FAILED(device_->CreateTexture(8, 4, 1, D3DUSAGE_DEPTHSTENCIL, D3DFORMAT(formats[attempt]), D3DPOOL_DEFAULT,
                                        &texture, nullptr)))
        continue;
      IDirect3DSurface9* surface = nullptr;
      EXPECT_EQ(texture->GetSurfaceLevel(0, &surface), D3D_OK);
      // Creation can succeed while binding fails (the :noattach cases below), so a format counts
      // only when both work.
      const bool attached = SUCCEEDED(device_->SetDepthStencilSurface(surface));
      // Both local references are dropped even on success. What stays bound is what the test reads
      // back with GetDepthStencilSurface.
      surface->Release();
      texture->Release();
      if (attached) return attempt;
    }
    return -1;
  }

  IDirect3D9* d3d_ = nullptr;
  IDirect3DDevice9* device_ = nullptr;
  D3DPRESENT_PARAMETERS presentation_{};
  std::vector<std::string> calls_;
};

// Copies the back buffer into a render-target texture and back again with StretchRect, then checks
// the rectangles and surfaces StretchRect refuses. Last, it reads how the record names the texture
// and its level.
TEST_F(DeviceTest, StretchRectCopiesPixelsBetweenTargets) {
  IDirect3DTexture9* texture = RenderTarget();
  IDirect3DSurface9 *surface = nullptr, *backBuffer = nullptr;
  ASSERT_EQ(texture->GetSurfaceLevel(0, &surface), D3D_OK);
  ASSERT_EQ(device_->GetRenderTarget(0, &backBuffer), D3D_OK);
  ASSERT_EQ(device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF112233, 1, 0), D3D_OK);
  EXPECT_EQ(device_->StretchRect(backBuffer, nullptr, surface, nullptr, D3DTEXF_NONE), D3D_OK);
  D3DLOCKED_RECT locked{};
  ASSERT_EQ(texture->LockRect(0, &locked, nullptr, 0), D3D_OK);
  // Index 31 is the last of the 8 x 4 = 32 pixels when rows lie 8 pixels apart, so the copy
  // reached the whole surface.
  EXPECT_EQ(static_cast<const uint32_t*>(locked.pBits)[31], 0xFF112233u);
  texture->UnlockRect(0);

  // Drawn into the texture, cleared there, copied back: the back buffer shows it.
  ASSERT_EQ(device_->SetRenderTarget(0, surface), D3D_OK);
  ASSERT_EQ(device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF00FF00, 1, 0), D3D_OK);
  // The left 4 x 4 half of the green texture is stretched over the whole 8 x 4 back buffer, so (7,
  // 3), the last pixel, is reached only through the stretch.
  const RECT half = {0, 0, 4, 4};
  EXPECT_EQ(device_->StretchRect(surface, &half, backBuffer, nullptr, D3DTEXF_NONE), D3D_OK);
  ASSERT_EQ(device_->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
  EXPECT_EQ(simd3d::PresentedFrame().At(7, 3), 0xFF00FF00u);
  // right = 9 goes past the surface's width of 8, so the whole call is refused.
  const RECT outside = {0, 0, 9, 4};
  EXPECT_EQ(device_->StretchRect(surface, &outside, backBuffer, nullptr, D3DTEXF_NONE), D3DERR_INVALIDCALL);
  IDirect3DSurface9* depth = nullptr;
  ASSERT_EQ(device_->GetDepthStencilSurface(&depth), D3D_OK);
  // A depth surface can be neither the source of a copy into a colour surface nor a render target.
  EXPECT_EQ(device_->StretchRect(depth, nullptr, surface, nullptr, D3DTEXF_NONE), D3DERR_INVALIDCALL);
  EXPECT_EQ(device_->SetRenderTarget(0, depth), D3DERR_INVALIDCALL);

  // The back buffer is bound again before the texture's last reference goes.
  ASSERT_EQ(device_->SetRenderTarget(0, backBuffer), D3D_OK);
  for (IUnknown* object : {static_cast<IUnknown*>(depth), static_cast<IUnknown*>(backBuffer),
                           static_cast<IUnknown*>(surface), static_cast<IUnknown*>(texture)})
    object->Release();
  // Resources are named by creation number in the record.
  const std::string name = calls_.at(0).substr(calls_[0].find("texture#"), calls_[0].find(" -> ") - calls_[0].find("texture#"));
  // The record shows the creation arguments as passed: size 8x4, 1 level, usage 0x1
  // (D3DUSAGE_RENDERTARGET), format 22 (D3DFMT_X8R8G8B8), pool 0 (D3DPOOL_DEFAULT).
  EXPECT_EQ(calls_[0], "IDirect3DDevice9::CreateTexture 8x4 1 0x1 22 0 " + name + " -> 0x0");
  EXPECT_EQ(calls_[1], "IDirect3DTexture9::GetSurfaceLevel " + name + " 0 -> 0x0");
  EXPECT_EQ(calls_[2], "IDirect3DDevice9::GetRenderTarget 0 backbuffer -> 0x0");
  // calls_[3] is the Clear. A surface is named by its texture and its level, here ".0".
  EXPECT_EQ(calls_[4], "IDirect3DDevice9::StretchRect backbuffer -> " + name + ".0 0 -> 0x0");
  EXPECT_EQ(calls_[5], "IDirect3DDevice9::SetRenderTarget 0 " + name + ".0 -> 0x0");
}

// The 96-byte buffer holds 4 vertices of 24 bytes each: a 16-byte transformed position with its
// rhw and an 8-byte texture coordinate. That is the stride given to SetStreamSource.
TEST_F(DeviceTest, TheQuadsCallsAreRecordedInOrder) {
  IDirect3DVertexBuffer9* quad = nullptr;
  ASSERT_EQ(device_->CreateVertexBuffer(96, D3DUSAGE_WRITEONLY, D3DFVF_XYZRHW | D3DFVF_TEX1, D3DPOOL_DEFAULT, &quad,
                                        nullptr),
            D3D_OK);
  void* vertices = nullptr;
  ASSERT_EQ(quad->Lock(0, 0, &vertices, 0), D3D_OK);
  std::memset(vertices, 0, 96);
  EXPECT_EQ(quad->Lock(0, 0, &vertices, 0), D3DERR_INVALIDCALL);  // already locked
  ASSERT_EQ(quad->Unlock(), D3D_OK);
  // Offset 90 plus 8 bytes reaches byte 98, beyond the 96 the buffer has.
  EXPECT_EQ(quad->Lock(90, 8, &vertices, 0), D3DERR_INVALIDCALL);  // past the end
  // The record is emptied so that index 0 below is SetStreamSource.
  calls_.clear();
  device_->SetStreamSource(0, quad, 0, 24);
  device_->SetFVF(D3DFVF_XYZRHW | D3DFVF_TEX1);
  device_->SetRenderState(D3DRS_COLORWRITEENABLE, 15);
  device_->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2);
  DWORD state = 0;
  device_->GetRenderState(D3DRS_COLORWRITEENABLE, &state);
  EXPECT_EQ(state, 15u);
  // Five lines are expected: the four state and draw calls, and the GetRenderState read.
  ASSERT_EQ(calls_.size(), 5u);
  // Only the first 43 characters are compared, because the rest carries the buffer's own numbered
  // name.
  EXPECT_EQ(calls_[0].substr(0, 43), "IDirect3DDevice9::SetStreamSource 0 vertexb");
  // 0x104 is D3DFVF_XYZRHW (0x004) combined with D3DFVF_TEX1 (0x100).
  EXPECT_EQ(calls_[1], "IDirect3DDevice9::SetFVF 0x104 -> 0x0");
  // 168 is the value of D3DRS_COLORWRITEENABLE; the 5 on the next line is D3DPT_TRIANGLESTRIP.
  EXPECT_EQ(calls_[2], "IDirect3DDevice9::SetRenderState 168 15 -> 0x0");
  EXPECT_EQ(calls_[3], "IDirect3DDevice9::DrawPrimitive 5 0 2 -> 0x0");

  // A default-pool buffer alive makes a reset fail; without it the reset binds the back buffer.
  EXPECT_EQ(device_->Reset(&presentation_), D3DERR_INVALIDCALL);
  quad->Release();
  EXPECT_EQ(device_->Reset(&presentation_), D3D_OK);
}

// Each case gives the formats the device offers and the index AttachReadableDepth must return: 0
// to 3 for INTZ, DF24, DF16 and RAWZ, or -1 for none. "INTZ:noattach,DF16" offers an INTZ that
// creates but will not bind, so DF16, index 2, wins. "RAWZ,DF24" gives 1 because the helper tries
// DF24 before RAWZ.
TEST_F(DeviceTest, ReadableDepthTexturesInTheFormatsTheDriverOffers) {
  const struct {
    const char* offered;
    int attached;
  } cases[] = {{"INTZ", 0}, {"DF24", 1}, {"DF16", 2}, {"RAWZ", 3}, {"none", -1}, {"INTZ:noattach,DF16", 2},
               {"RAWZ,DF24", 1}, {"INTZ:noattach", -1}};
  for (const auto& c : cases) {
    // Every list in the cases parses, so the optional is dereferenced directly.
    simd3d::SetDepthFormats(*simd3d::ParseDepthFormats(c.offered));
    IDirect3DSurface9* game = nullptr;
    ASSERT_EQ(device_->GetDepthStencilSurface(&game), D3D_OK);
    EXPECT_EQ(AttachReadableDepth(), c.attached) << c.offered;
    IDirect3DSurface9* bound = nullptr;
    ASSERT_EQ(device_->GetDepthStencilSurface(&bound), D3D_OK);
    D3DSURFACE_DESC desc{};
    bound->GetDesc(&desc);
    // The bound format is still D24S8 exactly when nothing attached, because a successful attach
    // replaces it.
    EXPECT_EQ(desc.Format == D3DFMT_D24S8, c.attached < 0) << c.offered;
    // The game's surface is bound again before bound is released, so the depth texture is no
    // longer bound when its last reference goes.
    EXPECT_EQ(device_->SetDepthStencilSurface(game), D3D_OK);
    game->Release();
    bound->Release();  // the depth texture goes with its last reference, unbound first
  }
  // With DF24 and RESZ offered, INTZ is not available and the two offered codes are. The standard
  // D16 and A8R8G8B8 pass whatever the list holds.
  simd3d::SetDepthFormats(*simd3d::ParseDepthFormats("DF24,RESZ"));
  const struct {
    DWORD format, usage;
    HRESULT answer;
  } checks[] = {{MAKEFOURCC('I', 'N', 'T', 'Z'), D3DUSAGE_DEPTHSTENCIL, D3DERR_NOTAVAILABLE},
                {MAKEFOURCC('D', 'F', '2', '4'), D3DUSAGE_DEPTHSTENCIL, D3D_OK},
                {MAKEFOURCC('R', 'E', 'S', 'Z'), D3DUSAGE_RENDERTARGET, D3D_OK},
                {D3DFMT_D16, D3DUSAGE_DEPTHSTENCIL, D3D_OK},
                {D3DFMT_A8R8G8B8, 0, D3D_OK}};
  for (const auto& check : checks)
    EXPECT_EQ(d3d_->CheckDeviceFormat(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, check.usage, D3DRTYPE_SURFACE,
                                      D3DFORMAT(check.format)),
              check.answer)
        << std::hex << check.format;
  // Two lists are refused: one with a three-letter code and one with a code containing a space.
  EXPECT_FALSE(simd3d::ParseDepthFormats("INTZ,DF2"));
  EXPECT_FALSE(simd3d::ParseDepthFormats("IN Z"));
}

// An INTZ depth texture is bound through its level 0 surface, then released until Release answers
// 0. The device must then drop the binding by itself: GetDepthStencilSurface finds nothing and
// sets its output to nullptr, and Reset restores the automatic depth surface.
TEST_F(DeviceTest, ASurfaceReleasedCompletelyWhileBoundIsUnbound) {
  simd3d::SetDepthFormats(*simd3d::ParseDepthFormats("INTZ"));
  IDirect3DTexture9* texture = nullptr;
  ASSERT_EQ(device_->CreateTexture(8, 4, 1, D3DUSAGE_DEPTHSTENCIL, D3DFORMAT(MAKEFOURCC('I', 'N', 'T', 'Z')),
                                   D3DPOOL_DEFAULT, &texture, nullptr),
            D3D_OK);
  IDirect3DSurface9* surface = nullptr;
  ASSERT_EQ(texture->GetSurfaceLevel(0, &surface), D3D_OK);
  ASSERT_EQ(device_->SetDepthStencilSurface(surface), D3D_OK);
  // The loop stops when the count reaches 0, however many references the surface and the binding
  // added.
  while (texture->Release() > 0) {
  }
  IDirect3DSurface9* bound = nullptr;
  EXPECT_EQ(device_->GetDepthStencilSurface(&bound), D3DERR_NOTFOUND);
  EXPECT_EQ(bound, nullptr);
  EXPECT_EQ(device_->Reset(&presentation_), D3D_OK);  // and a reset brings the automatic one back
  ASSERT_EQ(device_->GetDepthStencilSurface(&bound), D3D_OK);
  bound->Release();
}
