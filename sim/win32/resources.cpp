// Module resources. A PE image has them in its resource section (the image loader finds them).
// A library of the sim build carries each resource as two exported symbols
// around its bytes, SimResource_<type>_<name> and SimResourceEnd_<type>_<name>, where a
// numbered type or name is written as its number (sim_embed_resource in sim/CMakeLists.txt).
#include <map>
#include <memory>
#include <mutex>

#include "sim/win32/internal.h"
#include "sim/win32/sandbox.h"

struct HRSRC__ {
  const BYTE* data;
  DWORD size;
};

namespace simwin {
namespace {

std::mutex resourcesMutex;
std::map<std::string, std::unique_ptr<HRSRC__>> foundResources;  // by module and symbol

std::string ResourceId(LPCSTR id) {
  const auto number = reinterpret_cast<ULONG_PTR>(id);
  return number < 0x10000 ? std::to_string(number) : std::string(id);
}

}  // namespace
}  // namespace simwin

using namespace simwin;

extern "C" {

HRSRC WINAPI FindResourceA(HMODULE module, LPCSTR name, LPCSTR type) {
  if (!module || !name || !type) return nullptr;
  const std::string id = ResourceId(type) + "_" + ResourceId(name);
  std::lock_guard lock(resourcesMutex);
  auto& found = foundResources[std::to_string(reinterpret_cast<ULONG_PTR>(module)) + ":" + id];
  if (found) return found.get();
  if (ImageLoader* loader = ImageLoaderOf(module)) {
    const unsigned char* data = nullptr;
    unsigned long size = 0;
    if (!loader->Resource(module, type, name, data, size)) {
      SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
      return nullptr;
    }
    found = std::make_unique<HRSRC__>(HRSRC__{data, DWORD(size)});
    return found.get();
  }
  auto begin = reinterpret_cast<const BYTE*>(GetProcAddress(module, ("SimResource_" + id).c_str()));
  auto end = reinterpret_cast<const BYTE*>(GetProcAddress(module, ("SimResourceEnd_" + id).c_str()));
  if (!begin || !end || end < begin) {
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return nullptr;
  }
  found = std::make_unique<HRSRC__>(HRSRC__{begin, DWORD(end - begin)});
  return found.get();
}

HGLOBAL WINAPI LoadResource(HMODULE, HRSRC resource) {
  return resource ? const_cast<BYTE*>(resource->data) : nullptr;
}

LPVOID WINAPI LockResource(HGLOBAL data) { return data; }

DWORD WINAPI SizeofResource(HMODULE, HRSRC resource) { return resource ? resource->size : 0; }

}  // extern "C"
