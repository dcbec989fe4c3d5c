// The HUD of the HUD variant: its Direct3D objects, its two element lists and the operations
// on them. Everything here is guarded by `HudLock`.
#pragma once
#include <windows.h>
#include <d3d9.h>
#include <d3dx9.h>

#include <cstdint>
#include <string>
#include <utility>

#include "scripting/hud/hud_layout.h"
#include "scripting/stores/id_list.h"

namespace varnik {

// A counted Direct3D reference: released when replaced or destroyed.
template <typename T>
class ComRef {
 public:
  ComRef() = default;
  ComRef(ComRef&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
  ComRef& operator=(ComRef&& other) noexcept {
    Reset(std::exchange(other.object_, nullptr));
    return *this;
  }
  ~ComRef() { Reset(); }

  T* get() const { return object_; }
  T* operator->() const { return object_; }
  explicit operator bool() const { return object_ != nullptr; }
  void Reset(T* object = nullptr) {
    if (object_) object_->Release();
    object_ = object;
  }
  // Releases what is held and hands out the place where a creation call stores the new object.
  T** Out() {
    Reset();
    return &object_;
  }

 private:
  T* object_ = nullptr;
};

// ---- State -----------------------------------------------------------------------------------
extern CRITICAL_SECTION HudLock;
extern ComRef<IDirect3DDevice9> HudDevice;
extern ComRef<ID3DXSprite> HudSprite;
extern uint32_t ScreenWidth, ScreenHeight;  // the back buffer at device creation
// From the start of a device reset until one succeeds: no device object may be made meanwhile,
// as a real device refuses to reset while default-pool resources live; the reset makes them.
extern bool DeviceLost;

// The lists lock `HudLock` around every change of their slots.
struct HudLockGuard {
  HudLockGuard() { EnterCriticalSection(&HudLock); }
  ~HudLockGuard() { LeaveCriticalSection(&HudLock); }
  HudLockGuard(const HudLockGuard&) = delete;
  HudLockGuard& operator=(const HudLockGuard&) = delete;
};
struct HudListLock {
  void lock() { EnterCriticalSection(&HudLock); }
  void unlock() { LeaveCriticalSection(&HudLock); }
};

// ---- Elements ----------------------------------------------------------------------------------
// `HudSR`: an image element.
struct HudSR : HudFields {
  uint8_t RootID = 0;
  std::string FileName;
  ComRef<IDirect3DTexture9> Texture;
  D3DXIMAGE_INFO ImageInfo{};
  D3DXMATRIX Matrix{};
};

// `HudTR`: a text element; it has a font (and is drawn) once its content is set.
struct HudTR : HudFields {
  float Width = 0, Height = 0;
  uint8_t Format = 0;
  std::string FontName;
  std::string Text;
  int32_t FontHeight = 0, FontWidth = 0;
  uint16_t Weight = 0;
  uint8_t Italic = 0;
  uint8_t R = 0, G = 0, B = 0;
  ComRef<ID3DXFont> Font;
  D3DXMATRIX Matrix{};
};

// HUD element IDs start at 1.
using THudSIDList = TIDList<HudSR, IdListRules{1, false}, HudListLock>;
using THudTIDList = TIDList<HudTR, IdListRules{1, false}, HudListLock>;
extern THudSIDList HudImages;
extern THudTIDList HudTexts;

// Applied to elements recreated from a co-save with AutoScale set; 1 until a co-save says otherwise.
extern float AutoScaleFactor;

// `LoadImageTexture`: the element's picture from its file (relative to its RootID folder) into
// a default-pool texture (not while the device is lost), its size into `ImageInfo` (0 x 0 when
// the file cannot be read), then its transform.
void LoadImageTexture(HudSR& image);
void ComputeImageTransform(HudSR& image);
// `CreateTextFont`: the element's font at its scaled size (not while the device is lost), then
// its transform.
void CreateTextFont(HudTR& text);
void ComputeTextTransform(HudTR& text);

// `CreateImageElement` / `CreateTextElement`: a new element at the lowest free ID, its device
// objects made; -1 when the owner is unknown or no ID is left.
int32_t CreateImageElement(int espID, bool isProtected, HudSR fields);
int32_t CreateTextElement(int espID, bool isProtected, HudTR fields);
// `CreateAtID` of the co-save loader: at the stored ID, scaled by `AutoScaleFactor` when the
// element scales with the screen.
int32_t CreateImageAtID(int espID, int32_t id, bool isProtected, HudSR fields);
int32_t CreateTextAtID(int espID, int32_t id, bool isProtected, HudTR fields);
// `SetTextContent`: the text, font and colour of a text element, its font made.
void SetTextContent(HudTR& text, std::string content, std::string fontName, uint8_t format, uint8_t b, uint8_t g,
                    uint8_t r, bool italic, uint16_t weight, int32_t fontWidth, int32_t fontHeight, uint8_t show);

// ---- The hooks ----------------------------------------------------------------------------------
// `InstallHudHooks`: creates `HudLock` and, in the game, patches the six sites.
void InstallHudHooks(bool patchGame);
// `RenderHudPass`: one sprite batch of the elements selected for the pass (1 or 0).
void RenderHudPass(int pass);
// Unload: empties both lists, releases the sprite and the device, destroys `HudLock`.
void ReleaseHud();

}  // namespace varnik
