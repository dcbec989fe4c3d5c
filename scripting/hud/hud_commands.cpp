// The HUD commands. Each finds its element through its list: a free ID leaves the default
// result; changes also need access (`CanAccess` with the Global argument) and are made under
// `HudLock`.
#include "scripting/hud/hud_commands.h"

#include "scripting/core/plugin_state.h"
#include "scripting/hud/hud_binding.h"
#include "scripting/strings/string_store.h"

namespace varnik {

namespace {

// What a setter recomputes after its change.
void Recompute(HudSR& image, HudField field) {
  // Opacity goes into no matrix, so every other field rebuilds the image's transform; L matters
  // too, because the depth comes from ImageDepth(L).
  if (field != HudField::Opacity) ComputeImageTransform(image);
}
void Recompute(HudTR& text, HudField field) {
  // A text's scale lives in its font size rather than in its matrix, so a scale change remakes the
  // font, and CreateTextFont then recomputes the transform itself; the other fields except Opacity
  // only need the transform.
  if (field == HudField::ScaleX || field == HudField::ScaleY) CreateTextFont(text);
  else if (field != HudField::Opacity) ComputeTextTransform(text);
}

// The setter family: ID Value Relative Global; the value is a float for positions, scales and
// opacity, an integer for Show, Alignment and L.
template <typename List>
void Setter(CommandCall& call, List& list, HudField field) {
  // Without the HUD every setter returns here and leaves the default result.
  if (!HudEnabled) return;
  const int32_t id = call.Int(0);
  // A free ID returns before the element is touched, leaving the default result.
  if (list.IsFreeID(id)) return;
  auto& element = list.At(id).payload;
  // Show, Alignment and L are read as integer arguments, the rest as floats; both reach
  // ApplyHudSetter widened to double.
  const bool integer = field == HudField::Show || field == HudField::Alignment || field == HudField::L;
  // Argument 3 is Global. Without access nothing changes, but the current value is still reported
  // below, so a refused setter answers like a getter.
  if (list.CanAccess(call.ScriptFormId(), id, call.Int(3))) {
    HudLockGuard lock;
    // A nonzero argument 2 (Relative) is handed to ApplyHudSetter as true.
    ApplyHudSetter(element, field, integer ? double(call.Int(1)) : double(call.Float(1)), call.Int(2) != 0);
    Recompute(element, field);
  }
  // The result is the field's value after the change, or its unchanged value when access was
  // refused.
  call.Result() = HudFieldValue(element, field);
}

template <typename List>
void Delete(CommandCall& call, List& list) {
  const int32_t id = call.Int(0);
  // DelHudS/DelHudT take ID and Global; only an occupied ID the caller may access is released, and
  // no result is set.
  if (HudEnabled && !list.IsFreeID(id) && list.CanAccess(call.ScriptFormId(), id, call.Int(1))) list.ReleaseID(id);
}

// AutoScl: ID AutoScale Global; a negative AutoScale only asks.
template <typename List>
void AutoScale(CommandCall& call, List& list) {
  const int32_t id = call.Int(0);
  if (!HudEnabled || list.IsFreeID(id)) return;
  auto& element = list.At(id).payload;
  // The result is set before the access check, so a negative AutoScale (a query) or a refused
  // change still answers the current state.
  call.Result() = element.AutoScale ? 1 : 0;
  if (call.Int(1) < 0 || !list.CanAccess(call.ScriptFormId(), id, call.Int(2))) return;
  HudLockGuard lock;
  // Any nonzero value is stored as 1.
  element.AutoScale = call.Int(1) != 0 ? 1 : 0;
  call.Result() = element.AutoScale;
}

template <typename List>
void Esp(CommandCall& call, List& list) {
  // The three arguments go unchanged to the list's EspCommand with the script's form ID, and its
  // answer is the result.
  if (HudEnabled) call.Result() = list.EspCommand(call.ScriptFormId(), call.Int(0), call.Int(1), call.Int(2));
}

template <typename List>
void Protect(CommandCall& call, List& list) {
  // Both arguments go to ProtectCommand with the script's form ID; its answer is the result.
  if (HudEnabled) call.Result() = list.ProtectCommand(call.ScriptFormId(), call.Int(0), call.Int(1));
}

template <typename List>
void DeleteAll(CommandCall& call, List& list) {
  // Argument 0 goes to DestroyAllCommand with the script's form ID; no result is set.
  if (HudEnabled) list.DestroyAllCommand(call.ScriptFormId(), call.Int(0));
}

// The fields that NewHudS and NewHudT share, from their parameters at `first` (L, Scale,
// Opacity, Alignment, AutoScale); a position or scale that is no finite number takes its default.
void CreationFields(const CommandCall& call, int first, HudFields& fields) {
  // The five parameters sit at first..first+4: NewHudS passes 5, so L is argument 5 and AutoScale
  // argument 9; NewHudT passes 4.
  fields.L = ClampLayer(call.Int(first));
  // One Scale argument fills both axes; IgnoreNonFinite then resets a non-finite position or scale
  // to its default.
  fields.ScaleX = fields.ScaleY = call.Float(first + 1);
  IgnoreNonFinite(fields);
  fields.Opacity = OpacityFromPercent(call.Float(first + 2));
  fields.Alignment = uint8_t(call.Int(first + 3));
  fields.AutoScale = call.Int(first + 4) != 0 ? 1 : 0;
}

}  // namespace

// Answers 1 or 0 in either variant.
void IsHUDEnabled(CommandCall& call) { call.Result() = HudEnabled ? 1.0 : 0.0; }

// ---- Image elements ---------------------------------------------------------------------------
// NewHudS: Filename RootID Show X Y L Scale Opacity Alignment AutoScale Protected EspID.
void NewHudS(CommandCall& call) {
  if (!HudEnabled) return;
  // The file name is read through a string ID; when ReadText gives nothing, no element is made and
  // the result stays at its default.
  std::optional<std::string> fileName = ReadText(call.Int(0));
  if (!fileName) return;
  HudSR image;
  image.FileName = std::move(*fileName);
  // Only the low byte is kept, which is all RootFolder looks at anyway.
  image.RootID = uint8_t(call.Int(1));
  image.Show = uint8_t(call.Int(2));
  image.X = call.Float(3);
  image.Y = call.Float(4);
  CreationFields(call, 5, image);
  // Protected is argument 10, EspID argument 11; the result is the new ID, or -1 when the owner is
  // unknown or no ID is left.
  call.Result() =
      CreateImageElement(CreatingEspID(call.ScriptFormId(), call.Int(11)), call.Int(10) != 0, std::move(image));
}

// The HudS commands below all run the shared templates on HudImages; the HudT block later does the
// same on HudTexts.
void DelHudS(CommandCall& call) { Delete(call, HudImages); }
void HudS_X(CommandCall& call) { Setter(call, HudImages, HudField::X); }
void HudS_Y(CommandCall& call) { Setter(call, HudImages, HudField::Y); }
void HudS_SclX(CommandCall& call) { Setter(call, HudImages, HudField::ScaleX); }
void HudS_SclY(CommandCall& call) { Setter(call, HudImages, HudField::ScaleY); }
void HudS_Show(CommandCall& call) { Setter(call, HudImages, HudField::Show); }
void HudS_Opac(CommandCall& call) { Setter(call, HudImages, HudField::Opacity); }
void HudS_Align(CommandCall& call) { Setter(call, HudImages, HudField::Alignment); }
void HudS_L(CommandCall& call) { Setter(call, HudImages, HudField::L); }
void AutoSclHudS(CommandCall& call) { AutoScale(call, HudImages); }
void HudSEsp(CommandCall& call) { Esp(call, HudImages); }
void HudSProtect(CommandCall& call) { Protect(call, HudImages); }
void DelAllHudSs(CommandCall& call) { DeleteAll(call, HudImages); }

void HudsInfo(CommandCall& call) {
  const int32_t id = call.Int(0);
  if (!HudEnabled || HudImages.IsFreeID(id)) return;
  const auto& object = HudImages.At(id);
  const HudSR& image = object.payload;
  double answer = 0;
  // CommonHudInfo answers the kinds both element types share, given the picture's size (0 x 0 when
  // its file could not be read) and the screen's; 15 and 16 are the owner and the protection flag,
  // and any other kind leaves the default result.
  if (CommonHudInfo(image, call.Int(1), float(image.ImageInfo.Width), float(image.ImageInfo.Height),
                    float(ScreenWidth), float(ScreenHeight), answer))
    call.Result() = answer;
  else if (call.Int(1) == 15)
    call.Result() = object.owner;
  else if (call.Int(1) == 16)
    call.Result() = object.Protected;
}

// HudS_Tex: HudSID Filename RootID Global.
void HudS_Tex(CommandCall& call) {
  const int32_t id = call.Int(0);
  // Access is checked before the string is read, so a refused call reads nothing; argument 3 is
  // Global.
  if (!HudEnabled || HudImages.IsFreeID(id) || !HudImages.CanAccess(call.ScriptFormId(), id, call.Int(3))) return;
  std::optional<std::string> fileName = ReadText(call.Int(1));
  if (!fileName) return;
  // LoadImageTexture takes HudLock again; a critical section may be re-entered by the thread that
  // holds it, so the nesting does not block.
  HudLockGuard lock;
  HudSR& image = HudImages.At(id).payload;
  image.FileName = std::move(*fileName);
  image.RootID = uint8_t(call.Int(2));
  // Reloads the texture and ImageInfo and recomputes the transform; a file that cannot be read
  // leaves a size of 0 x 0.
  LoadImageTexture(image);
}

// ---- Text elements ----------------------------------------------------------------------------
// NewHudT: X Y Width Height L Scale Opacity Alignment AutoScale Protected EspID; a Width or
// Height of -1 is the screen's.
void NewHudT(CommandCall& call) {
  if (!HudEnabled) return;
  HudTR text;
  text.X = call.Float(0);
  text.Y = call.Float(1);
  // Exactly -1 selects the screen width; FiniteOr also puts the screen width in place of any
  // non-finite value, while for example 640 stays 640.
  text.Width = call.Float(2) == -1.0f ? float(ScreenWidth) : FiniteOr(call.Float(2), float(ScreenWidth));
  text.Height = call.Float(3) == -1.0f ? float(ScreenHeight) : FiniteOr(call.Float(3), float(ScreenHeight));
  CreationFields(call, 4, text);
  // CreateTextElement makes no font, so the element is not drawn until SetHudT gives it content.
  call.Result() =
      CreateTextElement(CreatingEspID(call.ScriptFormId(), call.Int(10)), call.Int(9) != 0, std::move(text));
}

void DelHudT(CommandCall& call) { Delete(call, HudTexts); }
void HudT_X(CommandCall& call) { Setter(call, HudTexts, HudField::X); }
void HudT_Y(CommandCall& call) { Setter(call, HudTexts, HudField::Y); }
void HudT_SclX(CommandCall& call) { Setter(call, HudTexts, HudField::ScaleX); }
void HudT_SclY(CommandCall& call) { Setter(call, HudTexts, HudField::ScaleY); }
void HudT_Show(CommandCall& call) { Setter(call, HudTexts, HudField::Show); }
void HudT_Opac(CommandCall& call) { Setter(call, HudTexts, HudField::Opacity); }
void HudT_Align(CommandCall& call) { Setter(call, HudTexts, HudField::Alignment); }
void HudT_L(CommandCall& call) { Setter(call, HudTexts, HudField::L); }
void AutoSclHudT(CommandCall& call) { AutoScale(call, HudTexts); }
void HudTEsp(CommandCall& call) { Esp(call, HudTexts); }
void HudTProtect(CommandCall& call) { Protect(call, HudTexts); }
void DelAllHudTs(CommandCall& call) { DeleteAll(call, HudTexts); }

void HudTInfo(CommandCall& call) {
  const int32_t id = call.Int(0);
  if (!HudEnabled || HudTexts.IsFreeID(id)) return;
  const auto& object = HudTexts.At(id);
  const HudTR& text = object.payload;
  double answer = 0;
  // The text's box (Width x Height) stands in for the element's size in the kinds both types
  // share.
  if (CommonHudInfo(text, call.Int(1), text.Width, text.Height, float(ScreenWidth), float(ScreenHeight), answer)) {
    call.Result() = answer;
    return;
  }
  switch (call.Int(1)) {
    case 15: call.Result() = object.owner; break;
    case 16: call.Result() = object.Protected; break;
    case 17: call.Result() = text.FontHeight; break;
    case 18: call.Result() = text.FontWidth; break;
    case 19: call.Result() = text.Weight; break;
    // Italic is answered as 0 or 1.
    case 20: call.Result() = text.Italic ? 1 : 0; break;
    case 21: call.Result() = text.R; break;
    case 22: call.Result() = text.G; break;
    case 23: call.Result() = text.B; break;
    case 24: call.Result() = text.Format; break;
    default: break;
  }
}

// SetHudT: HudTID Text FontName Show Height Width Weight Italic R G B Format Global; Text and
// FontName are string IDs.
void SetHudT(CommandCall& call) {
  const int32_t id = call.Int(0);
  // Argument 12 is Global; the two string IDs are read only after access is granted, and either
  // failing read changes nothing.
  if (!HudEnabled || HudTexts.IsFreeID(id) || !HudTexts.CanAccess(call.ScriptFormId(), id, call.Int(12))) return;
  std::optional<std::string> content = ReadText(call.Int(1));
  if (!content) return;
  std::optional<std::string> fontName = ReadText(call.Int(2));
  if (!fontName) return;
  // SetTextContent takes its parameters in reverse order of the command's: Format is argument 11,
  // B 10, G 9, R 8, Italic 7, Weight 6 (clamped by ClampWeight), Width 5, Height 4, Show 3. It
  // takes HudLock itself.
  SetTextContent(HudTexts.At(id).payload, std::move(*content), std::move(*fontName), uint8_t(call.Int(11)),
                 uint8_t(call.Int(10)), uint8_t(call.Int(9)), uint8_t(call.Int(8)), call.Int(7) != 0,
                 ClampWeight(call.Int(6)), call.Int(5), call.Int(4), uint8_t(call.Int(3)));
}

// HudT_Text: HudTID StringID Global; the font stays.
void HudT_Text(CommandCall& call) {
  const int32_t id = call.Int(0);
  if (!HudEnabled || HudTexts.IsFreeID(id) || !HudTexts.CanAccess(call.ScriptFormId(), id, call.Int(2))) return;
  std::optional<std::string> content = ReadText(call.Int(1));
  if (!content) return;
  HudLockGuard lock;
  // Only the string changes: the font and transform stay, and a text that has no font yet stays
  // undrawn.
  HudTexts.At(id).payload.Text = std::move(*content);
}

}  // namespace varnik
