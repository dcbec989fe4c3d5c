// The HUD lists in the co-save: the screen size and the elements written from the highest ID
// down, and read back into the lists at their IDs.
#include "scripting/hud/hud_cosave_binding.h"

#include <algorithm>

#include "scripting/core/plugin_state.h"
#include "scripting/hud/hud_binding.h"

namespace varnik {
namespace {

// The fields that both kinds keep, in the co-save's record.
SavedPlacement PlacementOf(const HudFields& f) {
  return {f.Show, f.X, f.Y, f.L, f.ScaleX, f.ScaleY, f.Reserved, f.Opacity, f.Alignment, f.AutoScale};
}

// ... and back into the element; a stored layer of 0 comes back as 1, for texts as for images
// (a text's depth 1/(0 + 0.5) would lie beyond the sprite's depth range: never drawn).
void TakePlacement(const SavedPlacement& p, HudFields& f) {
  f.Show = p.show, f.X = p.x, f.Y = p.y, f.L = p.layer == 0 ? 1 : p.layer, f.ScaleX = p.scaleX, f.ScaleY = p.scaleY;
  f.Reserved = p.reserved, f.Opacity = p.opacity, f.Alignment = p.alignment, f.AutoScale = p.autoScale;
}

}  // namespace

std::optional<HudSaveLists> HudListsToSave() {
  if (!HudEnabled) return std::nullopt;
  HudLockGuard lock;
  HudSaveLists lists;
  lists.screen = {ScreenWidth, ScreenHeight};
  HudImages.ForEachFromHighest([&lists](int32_t id, const auto& object) {
    const HudSR& image = object.payload;
    SavedImage& saved = lists.images.emplace_back();
    saved.id = uint32_t(id);
    saved.espID = object.owner, saved.isProtected = object.Protected, saved.rootID = image.RootID;
    saved.fileName = image.FileName;
    saved.placement = PlacementOf(image);
  });
  HudTexts.ForEachFromHighest([&lists](int32_t id, const auto& object) {
    const HudTR& text = object.payload;
    SavedText& saved = lists.texts.emplace_back();
    saved.id = uint32_t(id);
    saved.espID = object.owner, saved.isProtected = object.Protected;
    saved.placement = PlacementOf(text);
    saved.width = text.Width, saved.height = text.Height, saved.format = text.Format;
    saved.fontName = text.FontName, saved.text = text.Text;
    saved.fontHeight = text.FontHeight, saved.fontWidth = text.FontWidth, saved.weight = text.Weight;
    saved.italic = text.Italic, saved.r = text.R, saved.g = text.G, saved.b = text.B;
  });
  return lists;
}

void HudResetStep() {
  if (!HudEnabled) return;
  HudLockGuard lock;
  HudImages.ResetList();
  HudTexts.ResetList();
}

void HudStoreLoader::Screen(const SavedScreen& screen) {
  StoreLoader::Screen(screen);
  if (screen.width && screen.height)
    AutoScaleFactor = std::min(float(ScreenWidth) / float(screen.width), float(ScreenHeight) / float(screen.height));
}

void HudStoreLoader::Images(std::vector<SavedImage>&& images) {
  if (!HudEnabled) return;
  for (SavedImage& saved : images) {
    HudSR image;
    image.RootID = saved.rootID;
    image.FileName = std::move(saved.fileName);
    TakePlacement(saved.placement, image);
    CreateImageAtID(saved.espID, int32_t(std::min<uint32_t>(saved.id, 0x7FFFFFFF)), saved.isProtected != 0,
                    std::move(image));
  }
}

void HudStoreLoader::Texts(std::vector<SavedText>&& texts) {
  if (!HudEnabled) return;
  for (SavedText& saved : texts) {
    HudTR text;
    TakePlacement(saved.placement, text);
    text.Width = saved.width, text.Height = saved.height, text.Format = saved.format;
    text.FontName = std::move(saved.fontName), text.Text = std::move(saved.text);
    text.FontHeight = saved.fontHeight, text.FontWidth = saved.fontWidth;
    text.Weight = std::min<uint16_t>(saved.weight, 1000);
    text.Italic = saved.italic, text.R = saved.r, text.G = saved.g, text.B = saved.b;
    CreateTextAtID(saved.espID, int32_t(std::min<uint32_t>(saved.id, 0x7FFFFFFF)), saved.isProtected != 0,
                   std::move(text));
  }
}

}  // namespace varnik
