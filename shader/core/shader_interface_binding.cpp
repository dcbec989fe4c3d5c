// The shader interface object: its creation and place in the game's screen-effect list, the
// renderer's device callback, its slots, and the per-game state operations.
#include <cstddef>
#include <cstdio>

#include "shader/core/plugin_state.h"
#include "shader/core/records.h"
#include "shader/core/settings.h"
#include "shader/core/shader_interface.h"
#include "game/renderer.h"
#include "shader/effects/shader_manager.h"
#include "shader/textures/hud_manager.h"
#include "shader/textures/texture_manager.h"

namespace lyrex {
namespace {

// The game reads these fields by offset; offsetof on a class with virtual slots is what the
// compiler warns about, and what is meant here.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
static_assert(offsetof(SpoofShader, refCount) == 4);
static_assert(offsetof(SpoofShader, active) == 0x94);
static_assert(offsetof(SpoofShader, serial) == 0x98);
static_assert(offsetof(SpoofShader, name) == 0x9C);
#pragma GCC diagnostic pop
static_assert(sizeof(SpoofShader) == 0x100);

// What slot 1 answers: unique to this class.
const struct TypeIdentityRecord {
  const char* name;
} kTypeIdentity{"OBSEShaderInterface"};

OBSEShaderInterface* instance = nullptr;
u32 nextSerial = 0;

// The renderer calls this with true before it resets the device and with false after.
bool HandleDeviceEvent(bool lost) {
  Log.Log(kMessage, "Lost device callback.");
  if (!instance) return true;
  const game::ScreenEffectList* list = game::GetScreenEffectList();
  for (const game::ScreenEffectNode* node = list ? list->first : nullptr; node; node = node->next) {
    auto* member = static_cast<SpoofShader*>(node->member);
    if (!member || member->TypeIdentity() != &kTypeIdentity) continue;
    if (lost)
      member->DeviceLost();
    else
      member->DeviceReset();
  }
  return true;
}

bool OnDeviceEvent(bool lost) {
  return common::Guarded(LogCaught, "the device callback", true, [&] { return HandleDeviceEvent(lost); });
}

// The host's record calls for the plugin's loaders and writers.
class HostRecords final : public RecordWriter, public RecordSource {
 public:
  explicit HostRecords(const HostSerializationInterface* host) : host_(host) {}
  bool Write(uint32_t type, uint32_t version, const void* data, uint32_t length) override {
    return host_->WriteRecord(type, version, data, length);
  }
  bool NextRecordInfo(uint32_t& type, uint32_t& version, uint32_t& length) override {
    return host_->GetNextRecordInfo(&type, &version, &length);
  }
  uint32_t ReadRecordData(void* buffer, uint32_t length) override { return host_->ReadRecordData(buffer, length); }

 private:
  const HostSerializationInterface* host_;
};

}  // namespace

OBSEShaderInterface::OBSEShaderInterface() { serial = nextSerial++; }

OBSEShaderInterface* OBSEShaderInterface::GetOrCreate() {
  if (instance) return instance;
  instance = new OBSEShaderInterface();
  game::RegisterDeviceCallback(game::GetRenderer(), OnDeviceEvent, 0);
  ++instance->refCount;
  game::AppendScreenEffect(game::GetScreenEffectList(), instance);
  instance->Initialise();
  instance->active = 1;
  Log.Log(kMessage, "Added to list OK.");
  return instance;
}

bool OBSEShaderInterface::Exists() { return instance != nullptr; }

void OBSEShaderInterface::Destroy() {
  if (!instance) return;
  instance->ReleaseDevice();
  delete instance;
  instance = nullptr;
}

// ---- Placeholder slots: they log their call and answer what the game expects -------------
#define LOGGED_SLOT(type, slot, result, ...)                         \
  type OBSEShaderInterface::slot(__VA_ARGS__) {                      \
    Log.Log(kMessage, "Calling " #slot);                             \
    return result;                                                   \
  }
#define LOGGED_VOID_SLOT(slot, ...) \
  void OBSEShaderInterface::slot(__VA_ARGS__) { Log.Log(kMessage, "Calling " #slot); }

void* OBSEShaderInterface::Deconstructor(u32) {
  Log.Log(kMessage, "Calling Deconstructor");
  return this;
}
const void* OBSEShaderInterface::TypeIdentity() { return &kTypeIdentity; }
LOGGED_SLOT(u32, Unk_02, 0)
LOGGED_SLOT(u32, Unk_03, 0)
LOGGED_SLOT(u32, Unk_04, 0)
LOGGED_SLOT(u32, Unk_05, 0)
u32 OBSEShaderInterface::Unk_06(u32) { return 0; }
LOGGED_SLOT(u32, Unk_07, 10)
LOGGED_SLOT(u32, Unk_08, 0)
LOGGED_VOID_SLOT(Unk_09, u32)
LOGGED_SLOT(u32, Unk_0A, 0, u32, u32, u32, u32, u32, u32, u32)
LOGGED_SLOT(u32, Unk_0B, 0, u32, u32, u32, u32, u32, u32, u32)
LOGGED_SLOT(u32, Unk_0C, 0, u32, u32, u32, u32, u32, u32, u32)
LOGGED_SLOT(u32, Unk_0D, 0, u32, u32, u32, u32, u32, u32, u32, u32)
LOGGED_SLOT(u32, Unk_0E, 0, u32, u32, u32, u32, u32, u32, u32, u32)
LOGGED_SLOT(u32, Unk_0F, 0, u32, u32, u32, u32)
LOGGED_SLOT(u32, Unk_10, 0, u32, u32, u32, u32, u32, u32, u32, u32)
LOGGED_SLOT(u32, Unk_11, 0, u32, u32, u32, u32, u32, u32, u32)
LOGGED_VOID_SLOT(Unk_12)
LOGGED_VOID_SLOT(Unk_13)
LOGGED_VOID_SLOT(Unk_14)
LOGGED_VOID_SLOT(Unk_15, u32)
LOGGED_VOID_SLOT(Unk_16)
LOGGED_VOID_SLOT(Unk_17)
LOGGED_VOID_SLOT(Unk_18)
LOGGED_VOID_SLOT(Unk_19)
LOGGED_VOID_SLOT(Unk_1A)
LOGGED_VOID_SLOT(Unk_1B)
LOGGED_VOID_SLOT(Unk_1C)
LOGGED_VOID_SLOT(Unk_1D)
LOGGED_SLOT(u32, Unk_1E, 0)
LOGGED_VOID_SLOT(Unk_1F, u32)
LOGGED_VOID_SLOT(Unk_20)
LOGGED_SLOT(u32, Unk_21, 0)
LOGGED_VOID_SLOT(Unk_22)
LOGGED_VOID_SLOT(Unk_23)
LOGGED_VOID_SLOT(Unk_24)
LOGGED_VOID_SLOT(Unk_25, u32)
LOGGED_SLOT(u32, Unk_26, 0)
LOGGED_VOID_SLOT(Unk_27)
LOGGED_SLOT(u32, Unk_28, 0)
LOGGED_VOID_SLOT(Unk_29, u32, u32)
#undef LOGGED_SLOT
#undef LOGGED_VOID_SLOT

// ---- The working slots ----------------------------------------------------------------------

// What the per-frame entry passes on with the frame; nothing reads it.
struct FrameInfo {
  u32 valueA;
  u32 valueB;
  u32 toTarget;
  const void* rendererInfo;
};

// The game's per-frame call, with its source and destination render-target holders. A device
// that is lost or not ready skips the frame, HUD included.
u32 OBSEShaderInterface::RenderFrameEntry(u32, void* source, void* destination, u32) {
  game::Renderer* renderer = game::GetRenderer();
  IDirect3DDevice9* device = renderer ? renderer->device : nullptr;
  if (!device) return 0;
  const HRESULT level = device->TestCooperativeLevel();
  if (level != D3D_OK) return u32(level);

  // The render target the game wants the frame in.
  const game::RenderTargetOwner* destinationOwner =
      destination ? *static_cast<game::RenderTargetHolder*>(destination) : nullptr;
  if (destinationOwner)
    game::FrameToTarget(1, destinationOwner->target);
  else
    game::FrameToBackBuffer(1, 0);
  IDirect3DSurface9* target = nullptr;
  if (FAILED(device->GetRenderTarget(0, &target))) target = nullptr;

  // The scene as rendered: the surface of the source's render target.
  IDirect3DSurface9* sceneSurface = nullptr;
  FrameInfo info{0, 0, destinationOwner != nullptr,
                 reinterpret_cast<const uint8_t*>(renderer) + game::kRendererInfoOffset};
  const game::RenderTargetOwner* sourceOwner = source ? *static_cast<game::RenderTargetHolder*>(source) : nullptr;
  if (game::RenderTarget* scene = sourceOwner ? sourceOwner->target : nullptr) {
    const game::RenderTargetBuffer* buffer =
        game::VirtualSlot<game::RenderTargetBufferFn>(scene, game::kRenderTargetBufferSlot)(scene, 0);
    sceneSurface = buffer ? buffer->surface : nullptr;
    info.valueA = game::VirtualSlot<game::RenderTargetValueFn>(scene, game::kRenderTargetValueASlot)(scene, 0);
    info.valueB = game::VirtualSlot<game::RenderTargetValueFn>(scene, game::kRenderTargetValueBSlot)(scene, 0);
  }

  Render(device, target, sceneSurface, &info);
  if (target) target->Release();
  if (destinationOwner) game::EndFrameTarget();
  return 0;
}

u32 OBSEShaderInterface::IsActive() { return active; }

// Called by the game and by the per-frame entry: nothing thrown while drawing reaches the game.
void OBSEShaderInterface::Render(void* device, void* target, void* source, void*) {
  common::Guarded(LogCaught, "the frame", [&] {
    ShaderManager& shaders = ShaderManager::Get();
    shaders.UpdateConstants();
    shaders.RenderFrame(static_cast<IDirect3DDevice9*>(device), static_cast<IDirect3DSurface9*>(target),
                        static_cast<IDirect3DSurface9*>(source));
    HUDManager::Get().DrawAll();
  });
}

void OBSEShaderInterface::Initialise() {
  ShaderManager::Get().CreateQuad();
  TextureManager::Get().CreateScreenTextures();
  ShaderManager::Get().LoadShaderList();
}

void OBSEShaderInterface::SetName(const char* text) {
  std::snprintf(name, sizeof name, "%s", text ? text : "");
}

const char* OBSEShaderInterface::GetName() { return name; }

void OBSEShaderInterface::DeviceLost() {
  Log.Log(kMessage, "Calling Lost Device");
  ShaderManager::Get().ReleaseScreenInputs();
  TextureManager::Get().ReleaseScreenTextures();
  ShaderManager::Get().OnLostDevice();
  HUDManager::Get().OnLostDevice();
}

void OBSEShaderInterface::DeviceReset() {
  Log.Log(kMessage, "Calling Reset Device");
  TextureManager::Get().CreateScreenTextures();
  ShaderManager::Get().OnResetDevice();
  HUDManager::Get().OnResetDevice();
}

// The effects go before the textures, whose static entries they may still hold.
void OBSEShaderInterface::ReleaseDevice() {
  Log.Log(kMessage, "Calling Release Device");
  ShaderManager& shaders = ShaderManager::Get();
  shaders.ReleaseScreenInputs();
  TextureManager::Get().ReleaseScreenTextures();
  shaders.ReleaseQuad();
  shaders.ReleaseAll();
  ShaderManager::Destroy();
  TextureManager::Destroy();
}

// Effects and the textures that scripts loaded go, the shader list is read again; the HUD
// elements and the next effect index stay. The effects go first: their parameters may hold
// script textures.
void OBSEShaderInterface::NewGame() {
  ShaderManager& effects = ShaderManager::Get();
  effects.ReleaseAll();
  TextureManager::Get().ClearScriptTextures();
  effects.LoadShaderList();
}

// The texture records come first: saved effect parameters name texture indices.
void OBSEShaderInterface::LoadGame(const HostSerializationInterface* serialization) {
  NewGame();
  if (!bLoadData.Get()) {
    Log.Log(kMessage, "Loading disabled in INI file.");
    return;
  }
  HostRecords host(serialization);
  RecordReader reader(host);
  TextureManager::Get().LoadRecords(reader);
  ShaderManager::Get().LoadRecords(reader, serialization->ResolveFormId);
}

void OBSEShaderInterface::SaveGame(const HostSerializationInterface* serialization) {
  if (!bSaveData.Get()) {
    Log.Log(kMessage, "Saving disabled in INI file.");
    return;
  }
  HostRecords host(serialization);
  TextureManager::Get().SaveRecords(host);
  ShaderManager::Get().SaveRecords(host);
}

}  // namespace lyrex
