// A PE32 DLL mapped into the simulated game process: its sections at its preferred base or
// relocated (never over the game's image), its imports bound, its TLS callbacks and entry
// point run, its exports and resources found, as the Windows loader does.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace simpe {

// The address that an import binds to; null when there is none. By name, or by ordinal
// when `name` is empty.
using ImportResolver = std::function<const void*(const std::string& dll, const std::string& name, uint16_t ordinal)>;

class Image {
 public:
  // Maps the file and applies its base relocations; null with `error` set when the file is
  // not a PE32 DLL of the i386 or cannot be mapped.
  static std::unique_ptr<Image> Map(const std::string& hostPath, std::string& error);
  ~Image();
  Image(const Image&) = delete;
  Image& operator=(const Image&) = delete;

  // Fills the import address tables. Answers the imports that `resolve` has no address for,
  // as "DLL!name" ("DLL!#ordinal"); with none left, the sections take their protections.
  std::vector<std::string> BindImports(const ImportResolver& resolve);

  // The TLS callbacks, then the entry point, for the process or a thread (DLL_* reasons).
  // The process attach answers the entry point's answer.
  bool Notify(uint32_t reason);

  // An export by name, or by ordinal when `nameOrOrdinal` is a number below 0x10000.
  void* Export(const char* nameOrOrdinal) const;
  // A resource (type and name are numbers below 0x10000, "#number" or names), its first language.
  bool Resource(const char* type, const char* name, const uint8_t*& data, uint32_t& size) const;

  uint8_t* base() const { return base_; }
  uint32_t preferredBase() const { return preferredBase_; }
  uint32_t size() const { return size_; }

 private:
  Image() = default;
  template <typename T>
  T* At(uint32_t rva, uint32_t count = 1) const;
  const char* TextAt(uint32_t rva) const;
  bool Directory(unsigned index, uint32_t& rva, uint32_t& size) const;
  std::string Relocate(uint32_t delta);
  void Protect();

  uint8_t* base_ = nullptr;
  uint32_t size_ = 0;
  uint32_t preferredBase_ = 0;
  uint32_t entryPoint_ = 0;
  struct Section {
    uint32_t rva, size, characteristics;
  };
  std::vector<Section> sections_;
  uint32_t directories_[16][2] = {};
  unsigned directoryCount_ = 0;
  int tlsIndex_ = -1;
};

// The image loader of the simulated game: LoadLibraryA hands it PE32 files; their imports
// bind to the simulated system libraries and to PE modules loaded before. An import that the
// simulation lacks fails the load, naming each such DLL!function. Also gives the calling
// (main) thread its thread block.
void InstallImageLoader();

}  // namespace simpe
