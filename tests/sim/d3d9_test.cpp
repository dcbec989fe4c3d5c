// The software Direct3D device: method-table slots the game calls by number, the rasteriser's
// placement, blending and depth test, D3DX transforms and text layout.
#include <d3dx9.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "sim/d3d9/d3d9_control.h"
#include "sim/d3d9/image_files.h"
#include "sim/d3d9/raster.h"

namespace {

using simd3d::Frame;
using simd3d::Image;
using simd3d::Quad;
using simd3d::QuadState;

template <typename Fn>
Fn Slot(void* object, int slot) {
  return reinterpret_cast<Fn>((*static_cast<void***>(object))[slot]);
}

TEST(D3d9Stand_in, TheGameCallsCreateDeviceAndResetBySlot) {
  IDirect3D9* d3d = Direct3DCreate9(D3D_SDK_VERSION);
  ASSERT_NE(d3d, nullptr);
  D3DPRESENT_PARAMETERS presentation{};
  presentation.BackBufferWidth = 320;
  presentation.BackBufferHeight = 200;
  IDirect3DDevice9* device = nullptr;
  using CreateDevice = HRESULT(WINAPI*)(IDirect3D9*, UINT, D3DDEVTYPE, HWND, DWORD, D3DPRESENT_PARAMETERS*,
                                        IDirect3DDevice9**);
  ASSERT_EQ(Slot<CreateDevice>(d3d, 16)(d3d, 0, D3DDEVTYPE_HAL, nullptr, 0, &presentation, &device), D3D_OK);
  ASSERT_NE(device, nullptr);

  presentation.BackBufferWidth = 640;
  using Reset = HRESULT(WINAPI*)(IDirect3DDevice9*, D3DPRESENT_PARAMETERS*);
  EXPECT_EQ(Slot<Reset>(device, 0x40 / 4)(device, &presentation), D3D_OK);
  using Present = HRESULT(WINAPI*)(IDirect3DDevice9*, const RECT*, const RECT*, HWND, const RGNDATA*);
  EXPECT_EQ(Slot<Present>(device, 17)(device, nullptr, nullptr, nullptr, nullptr), D3D_OK);
  EXPECT_EQ(simd3d::PresentedFrame().width, 640);

  // Default-pool textures alive make a reset fail, as on a real device; a told failure too.
  IDirect3DTexture9* texture = nullptr;
  ASSERT_EQ(device->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &texture, nullptr), D3D_OK);
  EXPECT_EQ(device->Reset(&presentation), D3DERR_INVALIDCALL);
  texture->Release();
  simd3d::SetFault(simd3d::Fault::Reset, true);
  EXPECT_EQ(device->Reset(&presentation), D3DERR_DEVICELOST);
  simd3d::SetFault(simd3d::Fault::Reset, false);
  EXPECT_EQ(device->Reset(&presentation), D3D_OK);
  device->Release();
  d3d->Release();
}

Frame MakeFrame(int width, int height, uint32_t colour) {
  Frame frame;
  frame.Resize(width, height);
  frame.Clear(true, colour, true, 1.0f);
  return frame;
}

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
  EXPECT_EQ(frame.depth[1], 1.0f);

  // A nearer sprite drawn first keeps its pixels against a farther one drawn later.
  quad.colour = 0xFF00FF00;
  quad.z = 0.25f;
  simd3d::DrawQuad(frame, quad, QuadState{});
  quad.colour = 0xFFFF0000;
  quad.z = 0.5f;
  simd3d::DrawQuad(frame, quad, QuadState{});
  EXPECT_EQ(frame.colour.At(1, 0), 0xFF00FF00u);
  simd3d::DrawQuad(frame, quad, QuadState{true, false});
  EXPECT_EQ(frame.colour.At(1, 0), 0xFFFF0000u);
}

TEST(D3dxMatrix, TransformationScalesThenTranslates) {
  D3DXMATRIX m;
  const D3DXVECTOR3 scaling(2, 3, 1), translation(10, 20, 0.5f);
  D3DXMatrixTransformation(&m, nullptr, nullptr, &scaling, nullptr, nullptr, &translation);
  const float expected[16] = {2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 1, 0, 10, 20, 0.5f, 1};
  for (int i = 0; i < 16; ++i) EXPECT_FLOAT_EQ(m.m[i / 4][i % 4], expected[i]) << i;
}

TEST(TextLayout, AlignsInTheBoxAndAnswersTheHeight) {
  const simd3d::FontSpec spec{16, 0, 400, false};
  auto face = simd3d::LoadTypeface(spec);
  ASSERT_NE(face, nullptr);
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
  EXPECT_EQ(simd3d::RenderText(*face, spec, "a\nb", 40, 100, simd3d::kTextSingleLine).height, 16);
  EXPECT_EQ(simd3d::RenderText(*face, spec, "a\nb", 40, 100, 0).height, 32);
}

// A 4 x 4 DDS of one block: the header's size, flags, height, width, mip count, pixel format
// flags and four-character code, then the block.
std::string Dds(const char* fourCC, const std::string& block) {
  std::string file(128, '\0');
  std::memcpy(&file[0], "DDS ", 4);
  const uint32_t fields[][2] = {{4, 124}, {8, 0x1007}, {12, 4}, {16, 4}, {28, 1}, {76, 32}, {80, 0x4}};
  for (const auto& field : fields) std::memcpy(&file[field[0]], &field[1], 4);
  std::memcpy(&file[84], fourCC, 4);
  return file + block;
}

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
  EXPECT_FALSE(simd3d::DecodePicture(Dds("ATI2", red565 + red565)));
}

}  // namespace
