// Modules over the ELF loader: LoadLibraryA runs the library's DllMain as Windows would,
// and the main module is the game's executable.
#include <dlfcn.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

#include "sim/win32/internal.h"
#include "sim/win32/sandbox.h"

struct HINSTANCE__ {
  void* library = nullptr;     // dlopen handle; null for the game's executable
  std::string windowsPath;     // full path as the module was found
  std::string hostPath;
  int references = 1;
};

namespace simwin {
namespace {

using DllMainFn = BOOL(WINAPI*)(HINSTANCE, DWORD, LPVOID);

std::recursive_mutex modulesMutex;
std::vector<std::unique_ptr<HINSTANCE__>> modules;
std::set<std::pair<std::string, std::string>> withheldExports;  // (module file name lowered, export)

HINSTANCE__* GameModule() {
  static HINSTANCE__ game{nullptr, kGameExe, "", 1};
  return &game;
}

std::string FileNameOf(const std::string& path) {
  size_t slash = path.find_last_of("\\/");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

HINSTANCE__* FindModule(const std::string& name) {
  const bool byFileName = name.find('\\') == std::string::npos && name.find('/') == std::string::npos;
  for (auto& module : modules) {
    const std::string& candidate = byFileName ? FileNameOf(module->windowsPath) : module->windowsPath;
    if (EqualsNoCase(candidate, name)) return module.get();
  }
  return nullptr;
}

void CallDllMain(HINSTANCE__* module, DWORD reason) {
  if (auto entry = reinterpret_cast<DllMainFn>(dlsym(module->library, "DllMain"))) entry(module, reason, nullptr);
}

}  // namespace

void WithholdExport(const std::string& moduleFileName, const std::string& exportName) {
  std::lock_guard lock(modulesMutex);
  withheldExports.insert({ToLower(moduleFileName), exportName});
}

}  // namespace simwin

using namespace simwin;

extern "C" {

HMODULE WINAPI LoadLibraryA(LPCSTR fileName) {
  if (!fileName) return nullptr;
  std::lock_guard lock(modulesMutex);
  std::string windowsPath = fileName;
  if (windowsPath.find('\\') == std::string::npos) windowsPath = std::string(kGameFolder) + windowsPath;
  if (HINSTANCE__* loaded = FindModule(windowsPath)) {
    ++loaded->references;
    return loaded;
  }
  auto host = ToHostPath(windowsPath);
  struct stat st;
  if (!host || stat(host->c_str(), &st) != 0) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
  }
  void* library = dlopen(host->c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!library) {
    std::fprintf(stderr, "LoadLibraryA(%s): %s\n", fileName, dlerror());
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
  }
  modules.push_back(std::make_unique<HINSTANCE__>(HINSTANCE__{library, windowsPath, *host, 1}));
  HINSTANCE__* module = modules.back().get();
  CallDllMain(module, DLL_PROCESS_ATTACH);
  return module;
}

BOOL WINAPI FreeLibrary(HMODULE module) {
  std::lock_guard lock(modulesMutex);
  for (auto it = modules.begin(); it != modules.end(); ++it) {
    if (it->get() != module) continue;
    if (--module->references == 0) {
      CallDllMain(module, DLL_PROCESS_DETACH);
      dlclose(module->library);
      modules.erase(it);
    }
    return TRUE;
  }
  SetLastError(ERROR_INVALID_HANDLE);
  return FALSE;
}

FARPROC WINAPI GetProcAddress(HMODULE module, LPCSTR procName) {
  std::lock_guard lock(modulesMutex);
  if (!module || !module->library || !procName) return nullptr;
  if (withheldExports.count({ToLower(FileNameOf(module->windowsPath)), procName})) {
    SetLastError(ERROR_PROC_NOT_FOUND);
    return nullptr;
  }
  void* symbol = dlsym(module->library, procName);
  if (!symbol) SetLastError(ERROR_PROC_NOT_FOUND);
  return reinterpret_cast<FARPROC>(symbol);
}

HMODULE WINAPI GetModuleHandleA(LPCSTR moduleName) {
  if (!moduleName) return GameModule();
  std::lock_guard lock(modulesMutex);
  HINSTANCE__* module = FindModule(moduleName);
  if (!module) SetLastError(ERROR_MOD_NOT_FOUND);
  return module;
}

DWORD WINAPI GetModuleFileNameA(HMODULE module, LPSTR fileName, DWORD size) {
  if (!module) module = GameModule();
  if (size == 0) return 0;
  const std::string& path = module->windowsPath;
  // As Windows XP does: a name that does not fit is cut to the buffer and left unterminated.
  DWORD length = DWORD(path.size()) < size ? DWORD(path.size()) : size;
  std::memcpy(fileName, path.data(), length);
  if (length < size) fileName[length] = 0;
  return length;
}

}  // extern "C"
