// The HUD sprites over D3DX, and the commands that make and change them.
#include "game/renderer.h"
#include "shader/core/command_call.h"
#include "shader/core/plugin_state.h"
#include "shader/textures/hud_manager.h"
#include "shader/textures/texture_manager.h"

namespace lyrex {

// The defaults, scale 1 and rotation 0, make the transform the identity.
Sprite::Sprite() { UpdateTransform(); }

void Sprite::UpdateTransform() {
  D3DXMATRIX scaling, rotating;
  D3DXMatrixScaling(&scaling, scale.x, scale.y, 1.0f);
  D3DXMatrixRotationZ(&rotating, rotation);
  // The position is not in the matrix; Draw passes it separately.
  D3DXMatrixMultiply(&transform, &scaling, &rotating);
}

void Sprite::Draw(ID3DXSprite* sprite) {
  const TextureManager& textures = TextureManager::Get();
  // A hidden sprite is skipped, and so is one whose index lies outside the script texture list,
  // kNoTexture included.
  if (!visible || textureIndex < 0 || textureIndex >= textures.ScriptTextureCount()) return;
  sprite->SetTransform(&transform);
  sprite->Draw(textures.ScriptTextureAt(textureIndex), nullptr, nullptr, &position, colour);
}

HUDManager& HUDManager::Get() {
  static HUDManager* manager = new HUDManager();  // lives as long as the process
  return *manager;
}

int32_t HUDManager::Create() {
  elements_.push_back(std::make_unique<Sprite>());
  // The handle is the element's position in elements_; elements are never removed, so each handle
  // stays valid.
  return int32_t(elements_.size() - 1);
}

Sprite* HUDManager::At(int32_t handle) {
  if (handle < 0 || handle >= int32_t(elements_.size())) return nullptr;
  return elements_[handle].get();
}

// Freed script texture slots are reused by the next load, so without this a sprite would show
// whatever texture lands in its slot.
void HUDManager::ForgetTexture(int32_t index) {
  for (auto& element : elements_)
    if (element->textureIndex == index) element->textureIndex = kNoTexture;
}

void HUDManager::DrawAll() {
  const game::Renderer* renderer = game::GetRenderer();
  IDirect3DDevice9* device = renderer ? renderer->device : nullptr;
  if (!device) {
    Log.Log(kMessage, "No valid D3D Device.");
    return;
  }
  // The sprite object is made on the first draw; a failure leaves it null, so the next frame tries
  // again and logs again.
  if (!sprite_ && FAILED(D3DXCreateSprite(device, &sprite_))) {
    sprite_ = nullptr;
    Log.Log(kMessage, "Create sprite failed.");
    return;
  }
  // One Begin/End pair covers all elements, drawn in the order they were created.
  sprite_->Begin(0);
  for (auto& element : elements_) element->Draw(sprite_);
  sprite_->End();
}

void HUDManager::OnLostDevice() {
  // A D3DX sprite must be told of a device loss and of a reset; before the first draw there is no
  // sprite to tell.
  if (sprite_) sprite_->OnLostDevice();
}

void HUDManager::OnResetDevice() {
  if (sprite_) sprite_->OnResetDevice();
}

// ---- Commands ------------------------------------------------------------------------------
namespace {

// The element a setter names; a handle that names none is logged and changes nothing.
Sprite* Element(const CommandCall& call) {
  // The handle is the command's first int argument.
  Sprite* sprite = HUDManager::Get().At(call.args.ints[0]);
  if (!sprite) Log.Log(kMessage, "No HUD element %i.", call.args.ints[0]);
  return sprite;
}

}  // namespace

void CreateHUDElement(CommandCall& call) { call.result = HUDManager::Get().Create(); }

void SetHUDElementTexture(CommandCall& call) {
  if (Sprite* sprite = Element(call)) sprite->textureIndex = call.args.ints[1];
}

void SetHUDElementColour(CommandCall& call) {
  Sprite* sprite = Element(call);
  if (!sprite) return;
  const float* rgb = call.args.floats;
  // An invalid colour leaves the sprite's colour as it was.
  if (std::optional<uint32_t> colour = RecolouredSprite(sprite->colour, rgb[0], rgb[1], rgb[2]))
    sprite->colour = *colour;
  else
    Log.Log(kMessage, "Tried to set a hud element to an invalid colour");
}

void SetHUDElementPosition(CommandCall& call) {
  if (Sprite* sprite = Element(call)) sprite->position = D3DXVECTOR3(call.args.floats[0], call.args.floats[1], 0);
}

void SetHUDElementScale(CommandCall& call) {
  if (Sprite* sprite = Element(call)) {
    sprite->scale = D3DXVECTOR2(call.args.floats[0], call.args.floats[1]);
    sprite->UpdateTransform();
  }
}

void SetHUDElementRotation(CommandCall& call) {
  if (Sprite* sprite = Element(call)) {
    sprite->rotation = call.args.floats[0];
    sprite->UpdateTransform();
  }
}

}  // namespace lyrex
