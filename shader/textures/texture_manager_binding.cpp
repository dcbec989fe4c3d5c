// The texture manager over Direct3D and D3DX, and its records in the save game.
#include <d3dx9.h>


#include "game/renderer.h"
#include "shader/core/command_call.h"
#include "shader/core/plugin_state.h"
#include "shader/textures/hud_manager.h"
#include "shader/textures/texture_manager.h"
#include "shader/textures/texture_paths.h"
#include "shader/textures/texture_records.h"

namespace lyrex {
namespace {

TextureManager* manager = nullptr;

IDirect3DDevice9* Device() {
  const game::Renderer* renderer = game::GetRenderer();
  return renderer ? renderer->device : nullptr;
}

// Keeping the file's size and mip levels, in the managed pool.
IDirect3DTexture9* CreateKeepingFileSize(IDirect3DDevice9* device, const char* path) {
  IDirect3DTexture9* texture = nullptr;
  if (FAILED(D3DXCreateTextureFromFileExA(device, path, D3DX_DEFAULT_NONPOW2, D3DX_DEFAULT_NONPOW2, D3DX_FROM_FILE, 0,
                                          D3DFMT_UNKNOWN, D3DPOOL_MANAGED, D3DX_DEFAULT, D3DX_DEFAULT, 0, nullptr,
                                          nullptr, &texture)))
    return nullptr;
  return texture;
}

IDirect3DTexture9* CreatePlain(IDirect3DDevice9* device, const char* path) {
  IDirect3DTexture9* texture = nullptr;
  if (FAILED(D3DXCreateTextureFromFileA(device, path, &texture))) return nullptr;
  return texture;
}

// A script texture's file, created the way its flag says; null when it cannot be loaded.
IDirect3DTexture9* LoadScriptFile(const char* fileName, bool keepFileSize) {
  const TexturePath path = ScriptTexturePath(fileName);
  if (path.problem == TexturePathProblem::TooLong) return nullptr;
  if (path.problem == TexturePathProblem::LeavesFolder) {
    Log.Log(kMessage, "Refused texture path (%s): it leaves the textures folder.", path.path.c_str());
    return nullptr;
  }
  Log.Log(kMessage, "Loading texture (%s)", path.path.c_str());
  IDirect3DDevice9* device = Device();
  if (!device) return nullptr;
  return keepFileSize ? CreateKeepingFileSize(device, path.path.c_str()) : CreatePlain(device, path.path.c_str());
}

}  // namespace

void ReleaseCompletely(IUnknown* object) {
  if (object)
    while (object->Release()) {
    }
}

TextureManager& TextureManager::Get() {
  if (!manager) manager = new TextureManager();
  return *manager;
}

void TextureManager::Destroy() {
  delete manager;
  manager = nullptr;
}

TextureManager::~TextureManager() {
  ClearScriptTextures();
  ReleaseScreenTextures();
}

int32_t TextureManager::LoadScriptTexture(const char* fileName, bool keepFileSize) {
  IDirect3DTexture9* texture = LoadScriptFile(fileName, keepFileSize);
  if (!texture) return -1;
  ScriptTexture entry{texture, fileName, uint8_t(keepFileSize ? 1 : 0)};
  for (size_t i = 0; i < scriptTextures_.size(); ++i) {
    if (!scriptTextures_[i].texture) {
      scriptTextures_[i] = entry;
      return int32_t(i);
    }
  }
  scriptTextures_.push_back(entry);
  return int32_t(scriptTextures_.size() - 1);
}

void TextureManager::FreeScriptTexture(int32_t index) {
  if (index < 0 || index >= ScriptTextureCount() || !scriptTextures_[index].texture) {
    Log.Log(kMessage, "Tried to free a non existant texture");
    return;
  }
  ScriptTexture& entry = scriptTextures_[index];
  Log.Log(kMessage, "Releasing %s", entry.fileName.c_str());
  HUDManager::Get().ForgetTexture(index);
  ReleaseCompletely(entry.texture);
  entry = ScriptTexture{};
}

IDirect3DTexture9* TextureManager::ScriptTextureAt(int32_t index) const {
  return index >= 0 && index < ScriptTextureCount() ? scriptTextures_[index].texture : nullptr;
}

void TextureManager::ClearScriptTextures() {
  for (ScriptTexture& entry : scriptTextures_) ReleaseCompletely(entry.texture);
  scriptTextures_.clear();
}

void TextureManager::SaveRecords(RecordWriter& writer) const {
  Log.Log(kMessage, "Calling TextureManager::SaveGame");
  std::vector<SavedTexture> saved;
  for (size_t i = 0; i < scriptTextures_.size(); ++i) {
    const ScriptTexture& entry = scriptTextures_[i];
    if (entry.texture) saved.push_back({int32_t(i), entry.fileName, entry.flag});
  }
  WriteTextureRecords(writer, ScriptTextureCount(), saved);
}

void TextureManager::LoadRecords(RecordReader& reader) {
  const std::optional<int32_t> count = ReadTextureRecords(reader, LogMessage, [&](const SavedTexture& saved) {
    if (ScriptTextureCount() < saved.index + 1) scriptTextures_.resize(saved.index + 1);
    IDirect3DTexture9* texture = LoadScriptFile(saved.fileName.c_str(), saved.flag != 0);
    if (!texture) {
      Log.Log(kMessage, "Error loading texture list: texture (%s) no longer exists.", saved.fileName.c_str());
      return;
    }
    scriptTextures_[saved.index] = {texture, saved.fileName, uint8_t(saved.flag ? 1 : 0)};
  });
  // Entries that were empty at the end of the list when it was saved have no records.
  if (count && ScriptTextureCount() < *count) scriptTextures_.resize(*count);
}

// ---- Commands ------------------------------------------------------------------------------

void LoadTexture(CommandCall& call) {
  call.result = TextureManager::Get().LoadScriptTexture(call.args.text, call.args.ints[0] != 0);
}

void FreeTexture(CommandCall& call) { TextureManager::Get().FreeScriptTexture(call.args.ints[0]); }

}  // namespace lyrex
