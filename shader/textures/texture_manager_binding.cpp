// The texture manager over Direct3D and D3DX, and its records in the save game.
#include <d3dx9.h>

#include <algorithm>

#include "game/renderer.h"
#include "shader/core/command_call.h"
#include "shader/core/data_paths.h"
#include "shader/core/plugin_state.h"
#include "shader/effects/shader_manager.h"
#include "shader/textures/hud_manager.h"
#include "shader/textures/texture_manager.h"
#include "shader/textures/texture_records.h"

namespace lyrex {
namespace {

// The one manager, made by Get and deleted by Destroy.
TextureManager* manager = nullptr;

// Keeping the file's size and mip levels, in the managed pool.
IDirect3DTexture9* CreateKeepingFileSize(IDirect3DDevice9* device, const char* path) {
  IDirect3DTexture9* texture = nullptr;
  // D3DX_DEFAULT_NONPOW2 keeps the file's width and height without rounding them, and
  // D3DX_FROM_FILE keeps its mip levels; default filters, no colour key.
  if (FAILED(D3DXCreateTextureFromFileExA(device, path, D3DX_DEFAULT_NONPOW2, D3DX_DEFAULT_NONPOW2, D3DX_FROM_FILE, 0,
                                          D3DFMT_UNKNOWN, D3DPOOL_MANAGED, D3DX_DEFAULT, D3DX_DEFAULT, 0, nullptr,
                                          nullptr, &texture)))
    return nullptr;
  return texture;
}

IDirect3DTexture9* CreatePlain(IDirect3DDevice9* device, const char* path) {
  IDirect3DTexture9* texture = nullptr;
  // Size, mip levels and pool are D3DX's defaults.
  if (FAILED(D3DXCreateTextureFromFileA(device, path, &texture))) return nullptr;
  return texture;
}

// A script texture's file, created the way its flag says; null when it cannot be loaded.
IDirect3DTexture9* LoadScriptFile(const char* fileName, bool keepFileSize) {
  const DataPath path = PathBelow(kTexturesFolder, fileName);
  if (path.problem) {
    if (const std::optional<std::string> refusal = RefusalLine(path, "texture", "textures folder"))
      Log.Log(kMessage, "%s", refusal->c_str());
    return nullptr;
  }
  Log.Log(kMessage, "Loading texture (%s)", path.path.c_str());
  IDirect3DDevice9* device = game::GetDevice();
  // Without a device, nothing loads and null is returned.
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

TextureManager* TextureManager::Existing() { return manager; }

// Effects still alive keep their own references to the static textures.
TextureManager::~TextureManager() {
  ClearScriptTextures();
  ReleaseScreenTextures();
  // Only the manager's own reference of each static texture is dropped.
  for (StaticTexture& entry : staticTextures_) entry.texture->Release();
}

int32_t TextureManager::LoadScriptTexture(const char* fileName, bool keepFileSize) {
  IDirect3DTexture9* texture = LoadScriptFile(fileName, keepFileSize);
  // When nothing loads, the result is -1 and no entry is taken.
  if (!texture) return -1;
  ScriptTexture entry{texture, fileName, uint8_t(keepFileSize ? 1 : 0)};
  // The first empty entry is reused so the other indices stay put: with [A, empty, B] a new
  // texture takes index 1; with no gap it is appended.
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
  // An index out of range or naming an empty entry is logged and ignored, so freeing twice does
  // nothing more.
  if (index < 0 || index >= ScriptTextureCount() || !scriptTextures_[index].texture) {
    Log.Log(kMessage, "Tried to free a non existant texture");
    return;
  }
  ScriptTexture& entry = scriptTextures_[index];
  Log.Log(kMessage, "Releasing %s", entry.fileName.c_str());
  // Sprites drop the index and effects drop the pointer before the texture is released, so none
  // keeps a freed texture.
  HUDManager::Get().ForgetTexture(index);
  ShaderManager::Get().RemoveTexture(entry.texture);
  ReleaseCompletely(entry.texture);
  // The reset entry is empty, and the next load may reuse its index.
  entry = ScriptTexture{};
}

IDirect3DTexture9* TextureManager::ScriptTextureAt(int32_t index) const {
  return index >= 0 && index < ScriptTextureCount() ? scriptTextures_[index].texture : nullptr;
}

int32_t TextureManager::IndexOfScriptTexture(IDirect3DBaseTexture9* texture) const {
  // A null texture is never searched for, so empty entries cannot match it.
  if (!texture) return -1;
  for (size_t i = 0; i < scriptTextures_.size(); ++i)
    if (scriptTextures_[i].texture == texture) return int32_t(i);
  return -1;
}

TextureManager::StaticTexture* TextureManager::GetStaticTexture(const char* name) {
  // An effect file may name a texture in another folder; a device (CON) it may not.
  const DataPath path = PathBelow(kTexturesFolder, name);
  // Only a name too long or one naming a device is refused; a name reaching outside the textures
  // folder still loads.
  if (path.problem == DataPathProblem::TooLong) return nullptr;
  if (path.problem == DataPathProblem::NamesDevice) {
    Log.Log(kMessage, "%s", RefusalLine(path, "texture", "textures folder")->c_str());
    return nullptr;
  }
  Log.Log(kMessage, "Loading texture (%s)", path.path.c_str());
  // An entry already loaded for the same path, compared with SameFileName, gains a reference
  // instead of a second texture.
  for (StaticTexture& entry : staticTextures_) {
    if (SameFileName(entry.path, path.path)) {
      Log.Log(kMessage, "Linking to existing texture.");
      ++entry.references;
      return &entry;
    }
  }
  IDirect3DDevice9* device = game::GetDevice();
  if (!device) return nullptr;
  // Loading that keeps the file's size comes first; plain loading is tried when it fails.
  IDirect3DTexture9* texture = CreateKeepingFileSize(device, path.path.c_str());
  if (!texture) texture = CreatePlain(device, path.path.c_str());
  if (!texture) return nullptr;
  // A new entry starts at one reference, for the parameter asking; the next emplace_back or erase
  // invalidates the returned pointer.
  return &staticTextures_.emplace_back(StaticTexture{texture, path.path, 1});
}

// The manager holds one reference; effect parameters hold their own and have dropped theirs
// when this is called, so the last count releases the texture.
void TextureManager::ReleaseStaticTexture(IDirect3DBaseTexture9* texture) {
  auto entry = std::find_if(staticTextures_.begin(), staticTextures_.end(),
                            [&](const StaticTexture& e) { return texture && e.texture == texture; });
  if (entry == staticTextures_.end()) return;
  Log.Log(kMessage, "Releasing static texture.");
  // The count never drops below zero.
  if (entry->references > 0) --entry->references;
  if (entry->references > 0) return;
  // Only the manager's reference is released here; the effects have dropped theirs already.
  entry->texture->Release();
  // erase moves the later entries, invalidating pointers handed out by GetStaticTexture.
  staticTextures_.erase(entry);
  Log.Log(kMessage, "and removing it from memory.");
}

void TextureManager::ClearScriptTextures() {
  // Empty entries hold null, and ReleaseCompletely skips them.
  for (ScriptTexture& entry : scriptTextures_) ReleaseCompletely(entry.texture);
  scriptTextures_.clear();
}

void TextureManager::SaveRecords(RecordWriter& writer) const {
  Log.Log(kMessage, "Calling TextureManager::SaveGame");
  std::vector<SavedTexture> saved;
  for (size_t i = 0; i < scriptTextures_.size(); ++i) {
    const ScriptTexture& entry = scriptTextures_[i];
    // Only filled entries are saved, each with its index and flag.
    if (entry.texture) saved.push_back({int32_t(i), entry.fileName, entry.flag});
  }
  // ScriptTextureCount includes empty entries, so the saved count keeps the gaps at the end.
  WriteTextureRecords(writer, ScriptTextureCount(), saved);
}

void TextureManager::LoadRecords(RecordReader& reader) {
  const std::optional<int32_t> count = ReadTextureRecords(reader, LogMessage, [&](const SavedTexture& saved) {
    // The list grows to reach the saved index: index 4 on a list of 2 resizes it to 5, and the new
    // entries are empty.
    if (ScriptTextureCount() < saved.index + 1) scriptTextures_.resize(saved.index + 1);
    IDirect3DTexture9* texture = LoadScriptFile(saved.fileName.c_str(), saved.flag != 0);
    // A missing file leaves that entry empty, while the other indices keep their places.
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
  // A nonzero ints[0] keeps the file's size; the result is -1 when loading fails.
  call.result = TextureManager::Get().LoadScriptTexture(call.args.text, call.args.ints[0] != 0);
}

// The index to free is the command's first int argument.
void FreeTexture(CommandCall& call) { TextureManager::Get().FreeScriptTexture(call.args.ints[0]); }

}  // namespace lyrex
