// Modules over two loaders: ELF libraries through dlopen, PE32 images through the image loader
// that the host installs. LoadLibraryA runs the library's DllMain as Windows would, and the main
// module is the game's executable. An ELF module's handle is its record here; a PE module's is
// its image base, as on Windows.
#include <dlfcn.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

#include "sim/win32/internal.h"
#include "sim/win32/sandbox.h"

// Gives the handle type a complete definition in this file; handles here are only compared and
// cast.
struct HINSTANCE__ {};

namespace simwin {
namespace {

using DllMainFn = BOOL(WINAPI*)(HINSTANCE, DWORD, LPVOID);

// Each record stands for one library loaded through LoadLibraryA. FreeLibrary erases it when its
// references reach zero. The game's executable has its own static record outside the list.
struct Module {
  HMODULE handle;              // this record (ELF), the image base (PE)
  void* library;               // dlopen handle; null for the game's executable and for PE images
  bool image;                  // a PE image of the image loader
  std::string windowsPath;     // full path as the module was found
  // Starts at 1 when the library is loaded, goes up by one for each LoadLibraryA that finds it
  // already loaded, and goes down by one for each FreeLibrary.
  int references;
};

// Recursive so that a DllMain or image entry point, which runs with this lock held, can call
// LoadLibraryA, GetProcAddress or GetModuleHandleA on the same thread without deadlocking.
std::recursive_mutex modulesMutex;
std::vector<std::unique_ptr<Module>> modules;
// The module name is lowered when stored and when looked up, but the export name must match
// exactly. Only lookups by name are withheld.
std::set<std::pair<std::string, std::string>> withheldExports;  // (module file name lowered, export)
// Stays null until SetImageLoader runs; until then every PE file fails to load.
ImageLoader* imageLoader = nullptr;

Module* GameModule() {
  // FindModule never searches this record, so only ModuleOf and GetModuleHandleA(nullptr) return
  // it. Its reference count never changes.
  static Module game{reinterpret_cast<HMODULE>(0x00400000), nullptr, false, kGameExe, 1};  // its image base
  return &game;
}

// Takes the part after the last slash of either kind, e.g. "C:\Oblivion\x.dll" gives "x.dll"; a
// name with no slash comes back whole.
std::string FileNameOf(const std::string& path) {
  size_t slash = path.find_last_of("\\/");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A name with no slash is compared with each module's file name only; a name with a slash is
// compared with the full path. Case is ignored and the first match wins.
Module* FindModule(const std::string& name) {
  const bool byFileName = name.find('\\') == std::string::npos && name.find('/') == std::string::npos;
  for (auto& module : modules) {
    const std::string& candidate = byFileName ? FileNameOf(module->windowsPath) : module->windowsPath;
    if (EqualsNoCase(candidate, name)) return module.get();
  }
  return nullptr;
}

// A null handle or the game's image base gives the game module; an unknown handle gives null.
Module* ModuleOf(HMODULE handle) {
  if (!handle || handle == GameModule()->handle) return GameModule();
  for (auto& module : modules)
    if (module->handle == handle) return module.get();
  return nullptr;
}

// A library that exports no DllMain is skipped, and the BOOL that DllMain returns is not checked.
void CallDllMain(Module* module, DWORD reason) {
  if (auto entry = reinterpret_cast<DllMainFn>(dlsym(module->library, "DllMain"))) entry(module->handle, reason, nullptr);
}

// A file that is shorter than two bytes or cannot be read leaves the zeros in place, so it is
// treated as ELF and goes to dlopen.
bool IsImageFile(const std::string& hostPath) {
  char magic[2] = {};
  std::ifstream(hostPath, std::ios::binary).read(magic, 2);
  return magic[0] == 'M' && magic[1] == 'Z';
}

// Maps the file and registers it; its entry point runs once the module is known, as on Windows.
Module* LoadModule(const std::string& windowsPath, const std::string& hostPath) {
  void* library = nullptr;
  HMODULE handle = nullptr;
  const bool image = IsImageFile(hostPath);
  if (image) {
    std::string error = "no loader of PE32 images is installed";
    // The error text is set first so that a missing loader reports it; Map may replace it with its
    // own reason.
    handle = imageLoader ? static_cast<HMODULE>(imageLoader->Map(hostPath, error)) : nullptr;
    if (!handle) {
      std::fprintf(stderr, "LoadLibraryA(%s): %s\n", windowsPath.c_str(), error.c_str());
      return nullptr;
    }
  } else {
    library = dlopen(hostPath.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!library) {
      std::fprintf(stderr, "LoadLibraryA(%s): %s\n", windowsPath.c_str(), dlerror());
      return nullptr;
    }
  }
  // The record is added before the entry point runs, so that code inside DllMain can find this
  // module.
  modules.push_back(std::make_unique<Module>(Module{handle, library, image, windowsPath, 1}));
  Module* module = modules.back().get();
  if (!image) {
    // An ELF module's handle is the address of its record, which is known only after the record is
    // allocated.
    module->handle = reinterpret_cast<HMODULE>(module);
    CallDllMain(module, DLL_PROCESS_ATTACH);
  } else if (!imageLoader->Attach(handle)) {
    std::fprintf(stderr, "LoadLibraryA(%s): its entry point refused the process\n", windowsPath.c_str());
    // When the entry point refuses, the image is unmapped and its record removed, so the handle is
    // never handed out.
    imageLoader->Unload(handle);
    modules.pop_back();
    return nullptr;
  }
  return module;
}

}  // namespace

void WithholdExport(const std::string& moduleFileName, const std::string& exportName) {
  std::lock_guard lock(modulesMutex);
  withheldExports.insert({ToLower(moduleFileName), exportName});
}

void SetImageLoader(ImageLoader* loader) {
  std::lock_guard lock(modulesMutex);
  imageLoader = loader;
}

// PE images are checked first; otherwise dladdr supplies the host file's name. The result is an
// empty string when neither knows the address.
std::string ModuleFileNameAt(const void* address) {
  std::lock_guard lock(modulesMutex);
  if (void* image = imageLoader ? imageLoader->ImageAt(address) : nullptr)
    if (Module* module = ModuleOf(static_cast<HMODULE>(image))) return FileNameOf(module->windowsPath);
  Dl_info library{};
  return dladdr(address, &library) && library.dli_fname ? FileNameOf(library.dli_fname) : std::string();
}

// The game module and ELF modules have `image` false, so they give null.
ImageLoader* ImageLoaderOf(HMODULE handle) {
  std::lock_guard lock(modulesMutex);
  Module* module = ModuleOf(handle);
  return module && module->image ? imageLoader : nullptr;
}

void ThreadStarted() {
  if (imageLoader) imageLoader->ThreadStarted();
}

void ThreadEnding() {
  if (imageLoader) imageLoader->ThreadEnding();
}

}  // namespace simwin

using namespace simwin;

extern "C" {

HMODULE WINAPI LoadLibraryA(LPCSTR fileName) {
  if (!fileName) return nullptr;
  std::lock_guard lock(modulesMutex);
  std::string windowsPath = fileName;
  // Only a name with no backslash is placed in the game folder; a name that uses '/' is also
  // treated this way.
  if (windowsPath.find('\\') == std::string::npos) windowsPath = std::string(kGameFolder) + windowsPath;
  // A library that is already loaded only gains a reference; its DllMain does not run again.
  if (Module* loaded = FindModule(windowsPath)) {
    ++loaded->references;
    return loaded->handle;
  }
  auto host = ToHostPath(windowsPath);
  struct stat st;
  // A path outside the sandbox, a path that is too long, a missing file or a failed load all end
  // in ERROR_MOD_NOT_FOUND.
  Module* module = host && stat(host->c_str(), &st) == 0 ? LoadModule(windowsPath, *host) : nullptr;
  if (!module) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
  }
  return module->handle;
}

BOOL WINAPI FreeLibrary(HMODULE handle) {
  std::lock_guard lock(modulesMutex);
  for (auto it = modules.begin(); it != modules.end(); ++it) {
    Module* module = it->get();
    if (module->handle != handle) continue;
    // Only the last release runs DLL_PROCESS_DETACH and unloads. The game module is not in the
    // list, so freeing it gives ERROR_INVALID_HANDLE.
    if (--module->references == 0) {
      if (module->image) {
        imageLoader->Unload(handle);
      } else {
        CallDllMain(module, DLL_PROCESS_DETACH);
        dlclose(module->library);
      }
      modules.erase(it);
    }
    return TRUE;
  }
  SetLastError(ERROR_INVALID_HANDLE);
  return FALSE;
}

FARPROC WINAPI GetProcAddress(HMODULE handle, LPCSTR procName) {
  std::lock_guard lock(modulesMutex);
  Module* module = handle ? ModuleOf(handle) : nullptr;
  if (!module || !procName) return nullptr;
  // Values below 0x10000 are ordinals, as from MAKEINTRESOURCE, not string pointers.
  const bool byName = reinterpret_cast<ULONG_PTR>(procName) >= 0x10000;
  if (byName && withheldExports.count({ToLower(FileNameOf(module->windowsPath)), procName})) {
    SetLastError(ERROR_PROC_NOT_FOUND);
    return nullptr;
  }
  // Ordinals resolve only in PE images; ELF modules and the game module give null for them.
  void* symbol = module->image                ? imageLoader->Export(handle, procName)
                 : byName && module->library ? dlsym(module->library, procName)
                                             : nullptr;
  if (!symbol) SetLastError(ERROR_PROC_NOT_FOUND);
  return reinterpret_cast<FARPROC>(symbol);
}

// Does not add a reference. A name with no slash matches by file name.
HMODULE WINAPI GetModuleHandleA(LPCSTR moduleName) {
  if (!moduleName) return GameModule()->handle;
  std::lock_guard lock(modulesMutex);
  Module* module = FindModule(moduleName);
  if (!module) SetLastError(ERROR_MOD_NOT_FOUND);
  return module ? module->handle : nullptr;
}

DWORD WINAPI GetModuleFileNameA(HMODULE handle, LPSTR fileName, DWORD size) {
  std::lock_guard lock(modulesMutex);
  Module* module = ModuleOf(handle);
  if (!module) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return 0;
  }
  // A zero size returns 0 without touching the buffer or setting an error.
  if (size == 0) return 0;
  const std::string& path = module->windowsPath;
  // As Windows XP does: a name that does not fit is cut to the buffer and left unterminated.
  DWORD length = DWORD(path.size()) < size ? DWORD(path.size()) : size;
  std::memcpy(fileName, path.data(), length);
  // For example, a 20-character path with size 10 copies 10 bytes, writes no NUL and returns 10;
  // with size 21 it copies 20 bytes, ends them with a NUL and returns 20.
  if (length < size) fileName[length] = 0;
  return length;
}

}  // extern "C"
