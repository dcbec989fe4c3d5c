// The effect manager's effects over D3DX: loading, the shader list, the parameter setters and
// the effects' records in the save game.
#include <d3dx9.h>
#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "game/console.h"
#include "game/renderer.h"
#include "shader/core/data_paths.h"
#include "shader/core/plugin_state.h"
#include "shader/core/settings.h"
#include "shader/effects/effect_records.h"
#include "shader/effects/shader_list.h"
#include "shader/effects/shader_manager.h"
#include "shader/textures/texture_manager.h"

namespace lyrex {
namespace {

// The one manager, made by Get and deleted by Destroy; null before the first Get and after
// Destroy.
ShaderManager* manager = nullptr;

// Counts on D3DXPT_TEXTURE, D3DXPT_TEXTURE1D, 2D, 3D and D3DXPT_TEXTURECUBE following each other
// in the enum, so any of the five texture kinds passes.
bool IsTexture(D3DXPARAMETER_TYPE type) { return type >= D3DXPT_TEXTURE && type <= D3DXPT_TEXTURECUBE; }

// Calls `visit(handle, description)` for every top-level parameter of `effect`.
template <typename Visit>
void ForEachParameter(ID3DXEffect* effect, Visit&& visit) {
  D3DXEFFECT_DESC desc{};
  // A null effect or a failed GetDesc visits nothing.
  if (!effect || FAILED(effect->GetDesc(&desc))) return;
  for (UINT i = 0; i < desc.Parameters; ++i) {
    // A null parent picks the effect's own parameters, by index from 0 to Parameters - 1; a
    // parameter whose handle or description cannot be had is skipped.
    D3DXHANDLE parameter = effect->GetParameter(nullptr, i);
    D3DXPARAMETER_DESC parameterDesc{};
    if (parameter && SUCCEEDED(effect->GetParameterDesc(parameter, &parameterDesc))) visit(parameter, parameterDesc);
  }
}

// The texture a parameter holds, without the reference that D3DX hands out with it: only
// compared, never used.
IDirect3DBaseTexture9* HeldTexture(ID3DXEffect* effect, D3DXHANDLE parameter) {
  IDirect3DBaseTexture9* texture = nullptr;
  // GetTexture adds a reference for the caller; releasing it at once leaves the count as the
  // effect had it, and the pointer stays valid while the parameter holds it.
  if (FAILED(effect->GetTexture(parameter, &texture))) return nullptr;
  if (texture) texture->Release();
  return texture;
}

// The index after `index`; past the largest comes 0 again, so that no index handed out is
// negative (a save may hold any counter).
int32_t After(int32_t index) { return index == INT32_MAX ? 0 : index + 1; }

}  // namespace

// ---- One effect ------------------------------------------------------------------------------

ShaderRecord::~ShaderRecord() { Release(); }

// Textures are collected while the effect can still be asked, and handed back only after the
// effect is released, so each parameter has dropped its own reference before the static count
// reaches its last one.
void ShaderRecord::Release() {
  // A record without an effect has nothing to hand back.
  if (!effect) return;
  std::vector<IDirect3DBaseTexture9*> held;
  ForEachParameter(effect, [&](D3DXHANDLE parameter, const D3DXPARAMETER_DESC& desc) {
    if (IsTexture(desc.Type))
      if (IDirect3DBaseTexture9* texture = HeldTexture(effect, parameter)) held.push_back(texture);
  });
  // Parameters whose SetTexture failed also counted a reference; they are handed back with the
  // rest, and the list is emptied so a second Release does not hand them back again.
  held.insert(held.end(), refusedStaticTextures_.begin(), refusedStaticTextures_.end());
  refusedStaticTextures_.clear();
  effect->Release();
  effect = nullptr;
  name[0] = '\0';
  // Existing rather than Get, so a release after TextureManager::Destroy makes no new manager;
  // then nothing is handed back.
  if (TextureManager* textures = TextureManager::Existing())
    for (IDirect3DBaseTexture9* texture : held) textures->ReleaseStaticTexture(texture);
}

bool ShaderRecord::LoadEffect(const char* file) {
  // A record that loads twice first gives up its former effect and static textures.
  Release();
  const DataPath path = PathBelow(kShadersFolder, file);
  // A refused name loads nothing; RefusalLine may give no line, and then nothing is logged.
  if (path.problem) {
    if (const std::optional<std::string> refusal = RefusalLine(path, "shader", "shaders folder"))
      Log.Log(kMessage, "%s", refusal->c_str());
    return false;
  }
  Log.Log(kMessage, "Loading shader (%s)", path.path.c_str());
  ID3DXBuffer* errors = nullptr;
  // No defines, include handler or pool; D3DXFX_NOT_CLONEABLE means the effect cannot be cloned,
  // which lets D3DX drop the data it would keep for cloning.
  const HRESULT result = D3DXCreateEffectFromFileA(game::GetDevice(), path.path.c_str(), nullptr, nullptr,
                                                   D3DXFX_NOT_CLONEABLE, nullptr, &effect, &errors);
  // The record keeps no effect on failure, whatever the call left in the out parameter, so later
  // Release calls and setters see none.
  if (FAILED(result) || !effect) {
    effect = nullptr;
    if (errors) {
      const auto* text = static_cast<const char*>(errors->GetBufferPointer());
      Log.Log(kMessage, "Shader compilation errors occured");
      Log.Log(kMessage, "%s", file);
      // The error buffer need not end in a zero byte: strnlen stops at its size, and %.*s prints
      // only that many characters.
      Log.Log(kMessage, "%.*s", int(text ? strnlen(text, errors->GetBufferSize()) : 0), text ? text : "");
      errors->Release();
    } else {
      Log.Log(kMessage, "Failed to load.");
    }
    return false;
  }
  if (errors) errors->Release();
  // Reading the annotations may take static texture references, which Release hands back later.
  ReadAnnotations();
  // A name longer than the fileName buffer is truncated; Load's duplicate check and the save
  // record then see the truncated name.
  std::snprintf(fileName, sizeof fileName, "%s", file);
  enabled = 1;
  return true;
}

void ShaderRecord::ReadAnnotations() {
  LPCSTR text = nullptr;
  // The effect-wide string "Name" is copied and truncated to the name buffer; without it, name is
  // left as it was.
  if (SUCCEEDED(effect->GetString("Name", &text)) && text) std::snprintf(name, sizeof name, "%s", text);
  ForEachParameter(effect, [&](D3DXHANDLE parameter, const D3DXPARAMETER_DESC&) {
    D3DXHANDLE annotation = effect->GetAnnotationByName(parameter, "filename");
    LPCSTR file = nullptr;
    // Only parameters that carry a string annotation "filename" take a static texture; the others
    // are left alone.
    if (!annotation || FAILED(effect->GetString(annotation, &file)) || !file) return;
    Log.Log(kMessage, "Found filename : %s", file);
    TextureManager& textures = TextureManager::Get();
    // GetStaticTexture counts one reference on each call, for an existing entry or for a new one
    // that starts at 1, so each parameter here owes one ReleaseStaticTexture.
    TextureManager::StaticTexture* shared = textures.GetStaticTexture(file);
    if (!shared) return;
    // Every parameter naming the file counts one reference, also one that cannot hold the
    // texture (not a texture parameter): the effect hands that one back when it goes.
    IDirect3DTexture9* texture = shared->texture;
    if (FAILED(effect->SetTexture(parameter, texture))) refusedStaticTextures_.push_back(texture);
  });
}

// Effects read the screen textures, depth and resolution under these fixed names; when the effect
// lacks a name, that setter fails and the failure is ignored.
void ShaderRecord::BindStandardInputs(const ShaderConstants& constants, bool logLine) {
  if (!effect) return;
  if (logLine) Log.Log(kMessage, "Setting effects screen texture.");
  const TextureManager::ScreenTextures& screen = TextureManager::Get().Screen();
  effect->SetTexture("thisframe", screen.thisframe);
  effect->SetTexture("lastpass", screen.lastpass);
  effect->SetTexture("lastframe", screen.lastframe);
  // While rawzFixActive is set, effects get the converted texture, not the raw depth.
  effect->SetTexture("Depth", screen.rawzFixActive ? screen.rawzConverted : screen.depth);
  effect->SetFloatArray("rcpres", constants.rcpres, 2);
  effect->SetBool("bHasDepth", constants.bHasDepth);
}

// The new texture is set before the old one is handed back: the last reference of a static
// texture goes with it.
void ShaderRecord::SetTexture(const char* parameter, int32_t textureIndex) {
  if (!effect) return;
  TextureManager& textures = TextureManager::Get();
  // The old texture must be asked for before SetTexture replaces it; afterwards the parameter no
  // longer reports it.
  IDirect3DBaseTexture9* old = HeldTexture(effect, parameter);
  // An index outside the list, or one naming an empty entry, gives null, which clears the
  // parameter.
  effect->SetTexture(parameter, textures.ScriptTextureAt(textureIndex));
  // A script texture is not a static one, so ReleaseStaticTexture leaves it alone.
  if (old) textures.ReleaseStaticTexture(old);
}

// ---- The manager -----------------------------------------------------------------------------

ShaderManager& ShaderManager::Get() {
  // Created on first use; after Destroy, the next Get makes a fresh, empty manager.
  if (!manager) manager = new ShaderManager();
  return *manager;
}

void ShaderManager::Destroy() {
  delete manager;
  manager = nullptr;
}

// quad_ loses every reference; the effect records go with the members after this body runs, each
// one releasing its effect.
ShaderManager::~ShaderManager() { ReleaseCompletely(quad_); }

ShaderRecord* ShaderManager::ScriptEffect(int32_t index) const {
  const auto entry = scriptEffects_.find(index);
  // Null for an index that no record holds.
  return entry == scriptEffects_.end() ? nullptr : entry->second.get();
}

int32_t ShaderManager::Load(const char* fileName, bool allowDuplicate, uint32_t ownerFormID) {
  if (!allowDuplicate) {
    for (const auto& [index, record] : scriptEffects_) {
      // A duplicate needs the same file name, compared with SameFileName, and the same top byte of
      // the owner form ID: 0x01000ABC and 0x01000DEF match, 0x02000ABC does not.
      if (SameFileName(record->fileName, fileName) && record->ownerFormID >> 24 == ownerFormID >> 24) {
        Log.Log(kMessage, "Loading shader that already exists. Returning index of existing shader.");
        return index;
      }
    }
  }
  auto record = std::make_unique<ShaderRecord>();
  while (scriptEffects_.count(nextIndex_)) nextIndex_ = After(nextIndex_);
  // A failed load returns -1 and inserts nothing; nextIndex_ may already have moved to a free
  // index, and the next Load reuses it.
  if (!record->LoadEffect(fileName)) return -1;
  record->BindStandardInputs(constants_, true);
  record->ownerFormID = ownerFormID;
  const int32_t index = nextIndex_;
  scriptEffects_[index] = std::move(record);
  game::ConsolePrint("Loaded shader number %i", index);
  // Example: with 3 and 4 taken and nextIndex_ at 3, the loop stops at 5, the effect gets 5 and
  // nextIndex_ becomes 6.
  nextIndex_ = After(nextIndex_);
  return index;
}

bool ShaderManager::SetEnabled(int32_t index, bool enabled) {
  ShaderRecord* record = ScriptEffect(index);
  // Any nonzero request is stored as 1.
  if (record) record->enabled = enabled ? 1 : 0;
  // Returns whether the index names a record, not whether anything changed.
  return record != nullptr;
}

// Returns 1 when a record was erased and 0 for an unknown index; the erased record's destructor
// releases its effect and hands back its static textures.
int ShaderManager::Remove(int32_t index) { return int(scriptEffects_.erase(index)); }

bool ShaderManager::SetInt(int32_t index, const char* parameter, int32_t value) {
  ShaderRecord* record = ScriptEffect(index);
  // The D3DX setter's result is ignored: true means only that the index names a record, even when
  // the effect has no such parameter.
  if (record && record->effect) record->effect->SetInt(parameter, value);
  return record != nullptr;
}

bool ShaderManager::SetFloat(int32_t index, const char* parameter, float value) {
  ShaderRecord* record = ScriptEffect(index);
  if (record && record->effect) record->effect->SetFloat(parameter, value);
  return record != nullptr;
}

bool ShaderManager::SetVector(int32_t index, const char* parameter, const float (&values)[4]) {
  ShaderRecord* record = ScriptEffect(index);
  const D3DXVECTOR4 vector(values[0], values[1], values[2], values[3]);
  if (record && record->effect) record->effect->SetVector(parameter, &vector);
  return record != nullptr;
}

bool ShaderManager::SetTexture(int32_t index, const char* parameter, int32_t textureIndex) {
  ShaderRecord* record = ScriptEffect(index);
  // ShaderRecord::SetTexture itself does nothing for a record without an effect.
  if (record) record->SetTexture(parameter, textureIndex);
  return record != nullptr;
}

// In every script effect, each texture parameter that holds the texture is cleared, so no effect
// still refers to it once it is freed; a null texture clears nothing.
void ShaderManager::RemoveTexture(IDirect3DTexture9* texture) {
  for (const auto& [index, record] : scriptEffects_) {
    ID3DXEffect* effect = record->effect;
    ForEachParameter(effect, [&](D3DXHANDLE parameter, const D3DXPARAMETER_DESC& desc) {
      // The comparison goes through HeldTexture, which leaves the reference count as it was.
      if (!IsTexture(desc.Type) || !texture || HeldTexture(effect, parameter) != texture) return;
      effect->SetTexture(parameter, nullptr);
      Log.Log(kMessage, "Removing texture %s from shader %i", desc.Name ? desc.Name : "", index);
    });
  }
}

void ShaderManager::ReleaseAll() {
  // Each record's destructor releases its effect and hands back its static textures.
  listEffects_.clear();
  scriptEffects_.clear();
}

// Reads the list in blocks; each line names an effect file below data\shaders.
void ShaderManager::LoadShaderList() {
  if (!bUseShaderList.Get()) {
    Log.Log(kMessage, "ShaderList has been disabled by the INI file.");
    return;
  }
  Log.Log(kMessage, "Loading the shaders.");
  // The list is named relative to the game folder, and stays below it as every other name.
  const DataPath listPath = PathBelow("", sShaderListFile.Get());
  if (listPath.problem) {
    if (const std::optional<std::string> refusal = RefusalLine(listPath, "shader list", "game folder"))
      Log.Log(kMessage, "%s", refusal->c_str());
    return;
  }
  // Shared as the C library's fopen shares a file.
  HANDLE file = CreateFileA(listPath.path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    Log.Log(kMessage, "Error opening shaderlist.txt file.");
    return;
  }
  ShaderListLines reader;
  std::vector<std::string> lines;
  char block[4096];
  DWORD read = 0;
  bool end = false;
  while (!end) {
    // A failed ReadFile ends the reading just as the end of the file does, which shows as read ==
    // 0.
    end = !ReadFile(file, block, sizeof block, &read, nullptr) || read == 0;
    if (end)
      reader.Finish(lines);
    else
      reader.Feed(block, read, lines);
    for (const std::string& line : lines) {
      auto record = std::make_unique<ShaderRecord>();
      // A line whose effect fails to load is skipped; list effects get no index and SaveRecords
      // never writes them.
      if (!record->LoadEffect(line.c_str())) continue;
      record->BindStandardInputs(constants_, true);
      listEffects_.push_back(std::move(record));
    }
    // Cleared so the next block does not load these lines again.
    lines.clear();
  }
  CloseHandle(file);
}

// ---- Records in the save game ----------------------------------------------------------------

void ShaderManager::SaveRecords(RecordWriter& writer) const {
  Log.Log(kMessage, "ShaderManager::SaveGame");
  // SIDX goes first with the counter; the records are written together once collected.
  Log.Log(kMessage, "Shader index = %i", nextIndex_);
  std::vector<SavedEffect> effects;
  for (const auto& [index, record] : scriptEffects_) {
    ID3DXEffect* effect = record->effect;
    // A record without an effect is not saved.
    if (!effect) continue;
    // This reference into effects is valid only within this iteration, because the next
    // emplace_back may move the vector.
    SavedEffect& saved = effects.emplace_back(
        SavedEffect{index, record->fileName, record->enabled, record->ownerFormID, {}});
    D3DXEFFECT_DESC desc{};
    // desc is used only for the log line; the result of GetDesc is not checked.
    effect->GetDesc(&desc);
    Log.Log(kMessage, "Shader %s has %i parameters.", record->fileName, int(desc.Parameters));
    ForEachParameter(effect, [&](D3DXHANDLE parameter, const D3DXPARAMETER_DESC& pd) {
      const char* name = pd.Name ? pd.Name : "";
      // The records hold 16 values: longer arrays keep their first 16.
      const int32_t count = std::min<int32_t>(pd.Elements ? int32_t(pd.Elements) : 1, kMaxSavedValues);
      // Elements is 0 for a parameter that is not an array and counts as one value: a float scalar
      // saves 1 value, a float[20] saves 16.
      SavedParameter value{};
      value.name = name;
      value.count = count;
      // Only int, float and plain D3DXPT_TEXTURE parameters are saved; bool, string and the 1D,
      // 2D, 3D and cube texture kinds are skipped.
      if (pd.Type == D3DXPT_INT) {
        value.kind = SavedParameter::Int;
        effect->GetIntArray(parameter, value.ints, UINT(count));
        Log.Log(kMessage, "Found int: name - %s, size - %i, data[0] - %i", name, count, value.ints[0]);
      } else if (pd.Type == D3DXPT_FLOAT) {
        value.kind = SavedParameter::Float;
        effect->GetFloatArray(parameter, value.floats, UINT(count));
        Log.Log(kMessage, "Found float: name - %s, size - %i, data[0] - %f", name, count, double(value.floats[0]));
      } else if (pd.Type == D3DXPT_TEXTURE) {
        value.kind = SavedParameter::Texture;
        // Only textures of the script list are saved, by index; the static ones named by
        // "filename" annotations come back when the effect loads and its annotations are read.
        value.textureIndex = TextureManager::Get().IndexOfScriptTexture(HeldTexture(effect, parameter));
        if (value.textureIndex < 0) {
          Log.Log(kMessage, "Found texture: name - %s - not in texture list.", name);
          return;
        }
      } else {
        return;
      }
      saved.parameters.push_back(value);
    });
  }
  WriteEffectRecords(writer, nextIndex_, effects);
}

// Each saved effect whose mod is still loaded and whose file still compiles comes back with
// its parameters, at its index.
class ShaderManager::Restorer final : public EffectRestorer {
 public:
  Restorer(ShaderManager& manager, ResolveFormIdFn resolve) : manager_(manager), resolve_(resolve) {}

  // An owner of 0 loads regardless; otherwise resolve_ maps the saved form ID to the current one
  // in owner, and a false result, or no resolve_, drops the effect.
  bool Begin(const SavedEffect& effect) override {
    uint32_t owner = effect.ownerFormID;
    bool inUse = true;
    if (owner == 0) {
      Log.Log(kMessage, "NULL refID. Will load shader as I can't resolve it's state.");
    } else {
      inUse = resolve_ && resolve_(effect.ownerFormID, &owner);
      Log.Log(kMessage, "Is in use = %i", inUse ? 1 : 0);
    }
    record_ = std::make_unique<ShaderRecord>();
    // A dropped or failed effect keeps no record, and Begin returns false.
    if (!inUse || !record_->LoadEffect(effect.fileName.c_str())) {
      record_.reset();
      return false;
    }
    index_ = effect.index;
    record_->enabled = effect.enabled;
    record_->ownerFormID = owner;
    // This first bind logs its line; End binds again without it.
    record_->BindStandardInputs(manager_.constants_, true);
    return true;
  }

  void Parameter(const SavedParameter& parameter) override {
    ID3DXEffect* effect = record_->effect;
    const char* name = parameter.name.c_str();
    switch (parameter.kind) {
      case SavedParameter::Float:
        // Values are set by name with the saved count; when the reloaded effect lacks the name,
        // the setter fails and the failure is ignored.
        effect->SetFloatArray(name, parameter.floats, UINT(parameter.count));
        Log.Log(kMessage, "Float %s = %f(%i)", name, double(parameter.floats[0]), parameter.count);
        break;
      case SavedParameter::Int:
        effect->SetIntArray(name, parameter.ints, UINT(parameter.count));
        Log.Log(kMessage, "Int %s = %i(%i)", name, parameter.ints[0], parameter.count);
        break;
      case SavedParameter::Texture:
        // The saved script index goes through ShaderRecord::SetTexture; if that entry is empty or
        // outside the list now, the parameter is cleared.
        record_->SetTexture(name, parameter.textureIndex);
        Log.Log(kMessage, "Texture %s = %i", name, parameter.textureIndex);
        break;
    }
  }

  // The standard inputs are the device's, not the saved screen's: a save made at another
  // resolution or time holds other values for them.
  void End() override {
    // Binding after the parameters overwrites any saved values of the standard inputs.
    record_->BindStandardInputs(manager_.constants_, false);
    record_->SetFrameInputs(manager_.constants_);
    // Assigning through operator[] replaces, and so releases, any record already at the saved
    // index.
    manager_.scriptEffects_[index_] = std::move(record_);
    Log.Log(kMessage, "Inserting the shader into the list.");
  }

 private:
  ShaderManager& manager_;
  ResolveFormIdFn resolve_;
  std::unique_ptr<ShaderRecord> record_;
  int32_t index_ = 0;
};

void ShaderManager::LoadRecords(RecordReader& reader, ResolveFormIdFn resolve) {
  Restorer restorer(*this, resolve);
  // A negative counter (no save of this plugin writes one) keeps the current one.
  const std::optional<int32_t> nextIndex = ReadEffectRecords(reader, LogMessage, restorer);
  // Without a counter, nextIndex_ stays as it was.
  if (nextIndex && *nextIndex >= 0) nextIndex_ = *nextIndex;
}

}  // namespace lyrex
