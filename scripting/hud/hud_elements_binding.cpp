// Image and text elements: their lists, their device objects and their transforms.
#include <cmath>

#include "scripting/files/user_files_binding.h"
#include "scripting/hud/hud_binding.h"

namespace varnik {

THudSIDList HudImages;
THudTIDList HudTexts;
// At 1, elements recreated with AutoScale keep their size until HudStoreLoader::Screen sets the
// ratio of the screens.
float AutoScaleFactor = 1.0f;

namespace {

// Scaling (sx, sy, 1) then translation (x, y, z).
void SetMatrix(D3DXMATRIX& matrix, float scaleX, float scaleY, float x, float y, float z) {
  // z is the depth by which the sprite sorts its batch front to back.
  const D3DXVECTOR3 scaling(scaleX, scaleY, 1.0f), translation(x, y, z);
  D3DXMatrixTransformation(&matrix, nullptr, nullptr, &scaling, nullptr, nullptr, &translation);
}

void ScaleForScreen(HudFields& fields) {
  // For example, saved at 1920 x 1080 and loaded at 1280 x 720, the factor is min(1280/1920,
  // 720/1080) ≈ 0.667, so X 300 becomes 200 and a scale of 1.5 becomes 1.0.
  fields.X *= AutoScaleFactor;
  fields.Y *= AutoScaleFactor;
  fields.ScaleX *= AutoScaleFactor;
  fields.ScaleY *= AutoScaleFactor;
}

}  // namespace

void ComputeImageTransform(HudSR& image) {
  // An unreadable picture has size 0 x 0, so anchoring treats it as a point.
  const float w = float(image.ImageInfo.Width), h = float(image.ImageInfo.Height);
  const float x = AnchoredX(image.Alignment, image.X, image.ScaleX, w, float(ScreenWidth));
  const float y = AnchoredY(image.Alignment, image.Y, image.ScaleY, h, float(ScreenHeight));
  SetMatrix(image.Matrix, image.ScaleX, image.ScaleY, x, y, ImageDepth(image.L));
}

void LoadImageTexture(HudSR& image) {
  HudLockGuard lock;
  image.Texture.Reset();
  // The size is that of the picture now named: a file that cannot be read has none, as for a
  // new element, and not the size of the picture it replaces.
  image.ImageInfo = {};
  // A name that would leave its folder loads nothing, like a missing file.
  if (const auto path = UserPath(ProcessFolders(), image.FileName, image.RootID)) {
    // While the device is lost the texture stays empty; OnAfterReset loads every image again.
    if (!DeviceLost)
      D3DXCreateTextureFromFileExA(HudDevice.get(), path->c_str(), D3DX_DEFAULT, D3DX_DEFAULT, 1, 0, D3DFMT_UNKNOWN,
                                   D3DPOOL_DEFAULT, D3DX_FILTER_NONE, D3DX_FILTER_NONE, 0xFFFF00FF, nullptr, nullptr,
                                   image.Texture.Out());
    // The size is read from the file apart from the texture, so it is known even while the device
    // is lost.
    D3DXIMAGE_INFO info;
    if (SUCCEEDED(D3DXGetImageInfoFromFileA(path->c_str(), &info))) image.ImageInfo = info;
  }
  ComputeImageTransform(image);
}

void ComputeTextTransform(HudTR& text) {
  const float x = AnchoredX(text.Alignment, text.X, text.ScaleX, text.Width, float(ScreenWidth));
  const float y = AnchoredY(text.Alignment, text.Y, text.ScaleY, text.Height, float(ScreenHeight));
  // Scale 1 here: a text's scale is already in its font size and in the drawn box.
  SetMatrix(text.Matrix, 1.0f, 1.0f, x, y, TextDepth(text.L));
}

void CreateTextFont(HudTR& text) {
  HudLockGuard lock;
  text.Font.Reset();
  // The font's height is FontHeight x ScaleY and its width FontWidth x ScaleX, truncated: 20 at
  // scale 1.5 gives 30. A nonzero Italic makes it italic.
  if (!DeviceLost)
    D3DXCreateFontA(HudDevice.get(), TruncateToInt(float(text.FontHeight) * text.ScaleY),
                    UINT(TruncateToInt(float(text.FontWidth) * text.ScaleX)), text.Weight, 1, text.Italic >= 1,
                    DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, ANTIALIASED_QUALITY, DEFAULT_PITCH | FF_DONTCARE,
                    text.FontName.c_str(), text.Font.Out());
  ComputeTextTransform(text);
}

int32_t CreateImageElement(int espID, bool isProtected, HudSR fields) {
  // The lock is held across Create and the load, so a render pass cannot draw the new element
  // before its texture and transform exist.
  HudLockGuard lock;
  const int32_t id = HudImages.Create(espID, std::move(fields), isProtected);
  if (id != -1) LoadImageTexture(HudImages.At(id).payload);
  return id;
}

int32_t CreateImageAtID(int espID, int32_t id, bool isProtected, HudSR fields) {
  // Scaling comes before IgnoreNonFinite, so a product that is not finite also falls back to its
  // default.
  if (fields.AutoScale) ScaleForScreen(fields);
  IgnoreNonFinite(fields);
  HudLockGuard lock;
  id = HudImages.CreateAtID(espID, id, std::move(fields), isProtected);
  if (id != -1) LoadImageTexture(HudImages.At(id).payload);
  return id;
}

int32_t CreateTextElement(int espID, bool isProtected, HudTR fields) {
  // No font is made here, and the list locks HudLock itself through HudListLock.
  return HudTexts.Create(espID, std::move(fields), isProtected);
}

int32_t CreateTextAtID(int espID, int32_t id, bool isProtected, HudTR fields) {
  if (fields.AutoScale) {
    ScaleForScreen(fields);
    fields.Width *= AutoScaleFactor;
    fields.Height *= AutoScaleFactor;
    // Font sizes are scaled and truncated: 24 at a factor of 0.667 becomes 16.
    fields.FontHeight = TruncateToInt(float(fields.FontHeight) * AutoScaleFactor);
    fields.FontWidth = TruncateToInt(float(fields.FontWidth) * AutoScaleFactor);
  }
  IgnoreNonFinite(fields);
  fields.Width = FiniteOr(fields.Width, float(ScreenWidth));
  fields.Height = FiniteOr(fields.Height, float(ScreenHeight));
  HudLockGuard lock;
  id = HudTexts.CreateAtID(espID, id, std::move(fields), isProtected);
  if (id != -1) CreateTextFont(HudTexts.At(id).payload);
  return id;
}

void SetTextContent(HudTR& text, std::string content, std::string fontName, uint8_t format, uint8_t b, uint8_t g,
                    uint8_t r, bool italic, uint16_t weight, int32_t fontWidth, int32_t fontHeight, uint8_t show) {
  HudLockGuard lock;
  text.Format = format;
  text.Font.Reset();
  text.Show = show;
  text.FontName = std::move(fontName);
  text.Text = std::move(content);
  text.FontHeight = fontHeight;
  text.FontWidth = fontWidth;
  text.Weight = weight;
  text.Italic = italic ? 1 : 0;
  text.R = r, text.G = g, text.B = b;
  // Remakes the font from the new name and sizes times the current scale, then recomputes the
  // transform.
  CreateTextFont(text);
}

}  // namespace varnik
