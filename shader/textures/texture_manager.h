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

  // The one manager, created on first use; Destroy frees it (exit game).
  static TextureManager& Get();
  static void Destroy();

  int32_t LoadScriptTexture(const char* fileName, bool keepFileSize);
  void FreeScriptTexture(int32_t index);
  // The number of entries of the script texture list, empty ones included.
  int32_t ScriptTextureCount() const { return int32_t(scriptTextures_.size()); }
  // The texture of an entry inside the list (null for an empty one).
  IDirect3DTexture9* ScriptTextureAt(int32_t index) const;
  void ClearScriptTextures();

  void SaveRecords(RecordWriter& writer) const;
  void LoadRecords(RecordReader& reader);

 private:
  TextureManager() = default;
  ~TextureManager();

  std::vector<ScriptTexture> scriptTextures_;
};

// Releases every reference to a device object.
void ReleaseCompletely(IUnknown* object);

}  // namespace lyrex
