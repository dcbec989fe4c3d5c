// The effect manager: every Direct3D effect of the plugin. The effects named in the shader
// list file are always drawn; the effects that scripts load are addressed by an index.
// shader_manager_binding.cpp loads them, sets their parameters and keeps their save records;
// screen_pass.cpp draws them over the screen every frame and follows the device.
#pragma once
#include <d3dx9.h>

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "shader/core/records.h"

namespace lyrex {

constexpr uint32_t kNoOwner = 0xFF000000;  // the owner of shader list effects

// The per-frame constant block that every effect may read.
struct ShaderConstants {
  float rcpres[2] = {};  // 1/width, 1/height of the back buffer
  int32_t bHasDepth = 0;
  D3DXMATRIX m44world{}, m44view{}, m44proj{};
  float f4Time[4] = {};
  float f4SunDir[4] = {};
  float f3EyeForward[3] = {};
};

// One loaded effect; it owns its compiled effect.
struct ShaderRecord {
  ShaderRecord() = default;
  ShaderRecord(const ShaderRecord&) = delete;
  ShaderRecord& operator=(const ShaderRecord&) = delete;
  ~ShaderRecord();

  // Compiles "data\shaders\" + `file` and reads its annotations; logs what happens. A name
  // that leads out of data\shaders is refused.
  bool LoadEffect(const char* file);
  // Binds the screen textures, the depth texture, rcpres and bHasDepth (after loading and
  // after a device reset; the log line only after loading).
  void BindStandardInputs(const ShaderConstants& constants, bool logLine);
  // Sets the inputs that change every frame: the matrices, the time, the sun and the eye
  // direction (screen_pass.cpp).
  void SetFrameInputs(const ShaderConstants& constants) const;
  // Sets a texture parameter to the script texture with that index (none outside the list),
  // dropping the static texture that it held.
  void SetTexture(const char* parameter, int32_t textureIndex);

  char name[100] = {};      // the effect's string parameter "Name", when it has one
  char fileName[260] = {};  // as the caller gave it, relative to data\shaders
  ID3DXEffect* effect = nullptr;
  uint8_t enabled = 0;
  uint32_t ownerFormID = kNoOwner;

 private:
  // ---- Effect loading (shader_manager_binding.cpp) ----
  // Releases the effect and hands back the static textures that its parameters held.
  void Release();
  // "Name" and the static textures that "filename" annotations name.
  void ReadAnnotations();

  // Static textures counted for parameters that refused them, one entry per parameter.
  std::vector<IDirect3DTexture9*> refusedStaticTextures_;
};

class ShaderManager {
 public:
  // The one manager, created on first use; Destroy frees it (exit game).
  static ShaderManager& Get();
  static void Destroy();

  // ---- Effects (shader_manager_binding.cpp) ----
  // The index of the loaded effect, or -1 when it does not load.
  int32_t Load(const char* fileName, bool allowDuplicate, uint32_t ownerFormID);
  bool SetEnabled(int32_t index, bool enabled);
  int Remove(int32_t index);  // the number of effects removed (0 or 1)
  bool SetInt(int32_t index, const char* parameter, int32_t value);
  bool SetFloat(int32_t index, const char* parameter, float value);
  bool SetVector(int32_t index, const char* parameter, const float (&values)[4]);
  bool SetTexture(int32_t index, const char* parameter, int32_t textureIndex);
  // Clears every texture parameter of the script-loaded effects that holds `texture`.
  void RemoveTexture(IDirect3DTexture9* texture);
  // Releases every effect and empties both lists; the next index stays.
  void ReleaseAll();
  void LoadShaderList();
  void SaveRecords(RecordWriter& writer) const;
  // `resolve` is the host's: a saved form ID to the current one, false when its mod is gone.
  using ResolveFormIdFn = bool (*)(uint32_t savedID, uint32_t* currentID);
  void LoadRecords(RecordReader& reader, ResolveFormIdFn resolve);

  // ---- The frame and the device (screen_pass.cpp) ----
  void UpdateConstants();
  void CreateQuad();
  void ReleaseQuad();
  void RenderFrame(IDirect3DDevice9* device, IDirect3DSurface9* target, IDirect3DSurface9* source);
  void OnLostDevice();
  void OnResetDevice();
  // Every effect lets go of the screen and depth textures, which are about to be released.
  void ReleaseScreenInputs();

 private:
  ShaderManager() = default;
  ~ShaderManager();

  IDirect3DVertexBuffer9* quad_ = nullptr;
  int32_t nextIndex_ = 0;
  std::vector<std::unique_ptr<ShaderRecord>> listEffects_;        // in file order
  std::map<int32_t, std::unique_ptr<ShaderRecord>> scriptEffects_;  // by index
  std::unique_ptr<ShaderRecord> rawzFix_;  // the RAWZ conversion, made on first use
  ShaderConstants constants_;

  // Calls `visit(record)` for every compiled effect of both lists (the conversion effect aside).
  template <typename Visit>
  void ForEachEffect(Visit&& visit) const {
    for (const auto& record : listEffects_)
      if (record->effect) visit(*record);
    for (const auto& [index, record] : scriptEffects_)
      if (record->effect) visit(*record);
  }

  // ---- Effects (shader_manager_binding.cpp) ----
  ShaderRecord* ScriptEffect(int32_t index) const;
  class Restorer;  // puts saved effects back (LoadRecords)
};

}  // namespace lyrex
