// The HUD sprites of the shader plugin: elements that scripts create and place, drawn with one
// D3DX sprite object after the effects of every frame. They live until the process ends.
#pragma once
#include <d3dx9.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "shader/textures/hud_sprites.h"

namespace lyrex {

class ScreenElement {
 public:
  virtual ~ScreenElement() = default;
  virtual void Draw(ID3DXSprite* sprite) = 0;
};

class Sprite final : public ScreenElement {
 public:
  Sprite();
  void Draw(ID3DXSprite* sprite) override;
  // Recomputes the transform: scaling, then rotation about the screen's z axis.
  void UpdateTransform();

  uint8_t visible = 1;
  D3DXVECTOR3 position{0, 0, 0};
  D3DXVECTOR2 scale{1, 1};
  float rotation = 0;
  D3DXMATRIX transform;
  uint32_t colour = kNewSpriteColour;
  int32_t textureIndex = kNoTexture;
};

class HUDManager {
 public:
  static HUDManager& Get();  // created on first use, never destroyed

  int32_t Create();
  // The element with that handle, or null.
  Sprite* At(int32_t handle);
  // Every element showing the freed texture index shows none.
  void ForgetTexture(int32_t index);
  void DrawAll();
  void OnLostDevice();
  void OnResetDevice();

 private:
  std::vector<std::unique_ptr<Sprite>> elements_;
  ID3DXSprite* sprite_ = nullptr;
};

}  // namespace lyrex
