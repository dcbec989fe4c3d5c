#include "scripting/files/esp_book_binding.h"

#include <windows.h>

#include <chrono>
#include <random>
#include <span>

#include "scripting/core/plugin_state.h"

namespace varnik {
namespace {

// The template held in this library's resources; empty when it cannot be found.
std::span<const uint8_t> BookTemplate() {
  HMODULE self = GetModuleHandleA(OwnFileName.c_str());
  HRSRC found = self ? FindResourceA(self, kBookResourceName, RT_RCDATA) : nullptr;
  HGLOBAL loaded = found ? LoadResource(self, found) : nullptr;
  const void* bytes = loaded ? LockResource(loaded) : nullptr;
  if (!bytes) return {};
  return {static_cast<const uint8_t*>(bytes), SizeofResource(self, found)};
}

// A new tag from a generator seeded by the clock at each call.
std::string NewBookTag() {
  std::mt19937 random(uint32_t(std::chrono::high_resolution_clock::now().time_since_epoch().count()));
  const uint32_t first = random();
  const uint32_t second = random();
  return BookTag(first, second);
}

}  // namespace

void WriteEspBook(std::string_view plugin, const BookTexts& texts) {
  const std::string base = BookPluginBaseName(plugin);
  if (base.empty()) return;
  const std::string tag = NewBookTag();
  const auto bytes = WriteBookPlugin(BookTemplate(), tag, texts);  // empty for too long texts
  if (!bytes) return;
  std::string path = DataPath + base + ".esp";
  if (GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES) path = DataPath + kBookResourceName + tag + ".esp";
  // A new file only: when the fallback name exists too, nothing is written.
  HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return;
  DWORD written = 0;
  WriteFile(file, bytes->data(), DWORD(bytes->size()), &written, nullptr);
  CloseHandle(file);
}

}  // namespace varnik
