// The texture manager: the textures that scripts load by index.
#pragma once
#include <d3d9.h>

#include <cstdint>
#include <string>
#include <vector>

#include "shader/core/records.h"

namespace lyrex {

class TextureManager {
 public:
  struct ScriptTexture {
    IDirect3DTexture9* texture = nullptr;  // null: an empty entry
    std::string fileName;                  // as the script gave it, below data\textures
    uint8_t flag = 0;                      // 1: loaded keeping the file's size and mip levels
  };

  // A texture that effect files name in a "filename" annotation, shared between them.
  struct StaticTexture {
    IDirect3DTexture9* texture = nullptr;
    std::string path;  // data\textures\NAME
    uint32_t references = 0;
  };

  // The textures of the screen that effects read, made at the back buffer's size; the depth
  // texture that effects see as "Depth" and, while the RAWZ fix is active, its source and the
  // texture it is converted into.
  struct ScreenTextures {
    IDirect3DTexture9* thisframe = nullptr;
    IDirect3DTexture9* lastpass = nullptr;
    IDirect3DTexture9* lastframe = nullptr;
    IDirect3DSurface9* thisframeSurface = nullptr;
    IDirect3DSurface9* lastpassSurface = nullptr;
    IDirect3DSurface9* lastframeSurface = nullptr;
    IDirect3DTexture9* depth = nullptr;
    IDirect3DTexture9* rawzSource = nullptr;
    IDirect3DTexture9* rawzConverted = nullptr;
    IDirect3DSurface9* rawzConvertedSurface = nullptr;
    bool rawzFixActive = false;
  };

  // The one manager, created on first use; Destroy frees it (exit game).
  static TextureManager& Get();
  static void Destroy();
  // The manager when it exists (effects released after it hand nothing back).
  static TextureManager* Existing();

  int32_t LoadScriptTexture(const char* fileName, bool keepFileSize);
  void FreeScriptTexture(int32_t index);
  // The number of entries of the script texture list, empty ones included.
  int32_t ScriptTextureCount() const { return int32_t(scriptTextures_.size()); }
  // The texture of an entry inside the list (null for an empty one).
  IDirect3DTexture9* ScriptTextureAt(int32_t index) const;
  void ClearScriptTextures();
  // The index of the first entry holding `texture`, or -1 (also for none).
  int32_t IndexOfScriptTexture(IDirect3DBaseTexture9* texture) const;

  // Shared and counted per effect parameter; null when the file cannot be loaded. The entry
  // is valid until the static texture list changes.
  StaticTexture* GetStaticTexture(const char* name);
  // Drops one reference of the static texture holding `texture` (nothing for other textures);
  // the last one releases the manager's reference. Call it once the effect parameter no
  // longer holds the texture.
  void ReleaseStaticTexture(IDirect3DBaseTexture9* texture);

  void CreateScreenTextures();
  void ReleaseScreenTextures();
  const ScreenTextures& Screen() const { return screen_; }

  void SaveRecords(RecordWriter& writer) const;
  void LoadRecords(RecordReader& reader);

 private:
  TextureManager() = default;
  ~TextureManager();

  std::vector<ScriptTexture> scriptTextures_;
  std::vector<StaticTexture> staticTextures_;
  ScreenTextures screen_;
};

// Releases every reference to a device object.
void ReleaseCompletely(IUnknown* object);

}  // namespace lyrex
