/*
 * Maps an imported DLL name and function name to an address in this process. Each simulated DLL is
 * a constant table of name and address pairs. Most entries point straight at a host function of
 * the same name. The rest point at the functions written out in runtime.h's kernel32 and msvcrt
 * namespaces. SystemExport walks kSystemDlls in order and compares the DLL name without regard to
 * case, with a trailing '*' acting as a prefix wildcard. For each DLL that matches, it searches
 * that DLL's table linearly by exact function name.
 */
#include "sim/pe/system_dlls.h"

#include <d3d9.h>
#include <d3dx9.h>
#include <errno.h>
#include <shlobj.h>
#include <shlwapi.h>
#include <unistd.h>
#include <windows.h>

#include <clocale>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <span>

#include "sim/pe/runtime.h"

namespace simpe {
namespace {

struct Export {
  const char* name;
  const void* address;
};

// STAND_IN takes the exported name from the token itself, so the export and the host symbol must
// be spelled alike. WRITTEN_OUT exports the bare name but takes its address in the given
// namespace: WRITTEN_OUT(kernel32, TlsAlloc) exports "TlsAlloc" at &kernel32::TlsAlloc.
#define STAND_IN(function) {#function, reinterpret_cast<const void*>(&function)}
#define WRITTEN_OUT(scope, function) {#function, reinterpret_cast<const void*>(&scope::function)}

// Order within a table carries no meaning, because SystemExport searches each table linearly by
// name. A name listed twice in one table would resolve to its first entry.
const Export kKernel32[] = {
    STAND_IN(CloseHandle), STAND_IN(CopyFileA), STAND_IN(CreateDirectoryA), STAND_IN(CreateFileA), STAND_IN(CreateHardLinkA),
    STAND_IN(CreateSemaphoreW),
    STAND_IN(CreateThread), STAND_IN(DeleteCriticalSection), STAND_IN(DeleteFileA),
    STAND_IN(EnterCriticalSection), STAND_IN(ExitProcess), STAND_IN(FindClose), STAND_IN(FindFirstFileA),
    STAND_IN(FindNextFileA), STAND_IN(FindResourceA), STAND_IN(FlushFileBuffers), STAND_IN(FreeLibrary),
    STAND_IN(GetFileAttributesA), STAND_IN(GetFileSize), STAND_IN(GetLastError), STAND_IN(GetLocalTime),
    STAND_IN(GetLocaleInfoA), STAND_IN(GetModuleFileNameA), STAND_IN(GetModuleHandleA),
    STAND_IN(GetPrivateProfileIntA), STAND_IN(GetPrivateProfileSectionNamesA), STAND_IN(GetPrivateProfileStringA),
    STAND_IN(GetProcAddress), STAND_IN(GetTickCount), STAND_IN(InitializeCriticalSection),
    STAND_IN(LeaveCriticalSection), STAND_IN(LoadLibraryA), STAND_IN(LoadResource), STAND_IN(LockResource),
    STAND_IN(MoveFileA), STAND_IN(MoveFileExA), STAND_IN(ReadFile), STAND_IN(ReleaseSemaphore),
    STAND_IN(SetFilePointer), STAND_IN(SetLastError), STAND_IN(SizeofResource), STAND_IN(Sleep),
    STAND_IN(VirtualProtect), STAND_IN(VirtualQuery), STAND_IN(WaitForSingleObject), STAND_IN(WriteFile),
    STAND_IN(WritePrivateProfileStringA),
    WRITTEN_OUT(kernel32, GetCurrentThreadId), WRITTEN_OUT(kernel32, GetModuleHandleW),
    WRITTEN_OUT(kernel32, GetSystemTimeAsFileTime), WRITTEN_OUT(kernel32, GetTimeZoneInformation),
    WRITTEN_OUT(kernel32, IsDBCSLeadByteEx), WRITTEN_OUT(kernel32, LoadLibraryW),
    WRITTEN_OUT(kernel32, MultiByteToWideChar), WRITTEN_OUT(kernel32, TlsAlloc), WRITTEN_OUT(kernel32, TlsFree),
    WRITTEN_OUT(kernel32, TlsGetValue), WRITTEN_OUT(kernel32, TlsSetValue),
    WRITTEN_OUT(kernel32, WideCharToMultiByte)};

const Export kUser32[] = {STAND_IN(CharUpperBuffA), STAND_IN(MessageBoxA)};
const Export kShell32[] = {STAND_IN(SHGetFolderPathA), STAND_IN(SHGetPathFromIDListA),
                           STAND_IN(SHGetSpecialFolderLocation)};
const Export kShlwapi[] = {STAND_IN(PathAppendA)};
const Export kOle32[] = {STAND_IN(CoTaskMemFree)};
const Export kD3d9[] = {STAND_IN(Direct3DCreate9)};
const Export kD3dx9[] = {
    STAND_IN(D3DXCreateEffectFromFileA), STAND_IN(D3DXCreateFontA), STAND_IN(D3DXCreateSprite),
    STAND_IN(D3DXCreateTextureFromFileA), STAND_IN(D3DXCreateTextureFromFileExA),
    STAND_IN(D3DXGetImageInfoFromFileA), STAND_IN(D3DXMatrixMultiply), STAND_IN(D3DXMatrixRotationZ),
    STAND_IN(D3DXMatrixScaling), STAND_IN(D3DXMatrixTransformation), STAND_IN(D3DXMatrixTranslation)};

// msvcrt.dll: the C library where the two agree (cdecl, the same types and meanings), the
// written-out functions where they do not. time_t is 32 bits in both (msvcrt's localtime);
// rand is msvcrt's own generator in both builds (sim/win32/crt.cpp).
static_assert(sizeof(time_t) == 4);
// Entries written without the macros cover two cases. Data exports (__mb_cur_max, _iob) give the
// address of the variable itself rather than of a function. Overloaded functions (nextafter,
// memchr, strchr) need a static_cast to pick the C-shaped overload before their address can be
// taken. _errno maps to glibc's __errno_location, which likewise answers the address of the
// calling thread's errno.
const Export kMsvcrt[] = {
    {"__mb_cur_max", &msvcrt::mbCurMax},
    {"_iob", &msvcrt::iob},
    {"_errno", reinterpret_cast<const void*>(&__errno_location)},
    {"_nextafter", reinterpret_cast<const void*>(static_cast<double (*)(double, double)>(&::nextafter))},
    {"_read", reinterpret_cast<const void*>(&::read)},
    {"_close", reinterpret_cast<const void*>(&::close)},
    {"memchr", reinterpret_cast<const void*>(static_cast<const void* (*)(const void*, int, size_t)>(&std::memchr))},
    {"strchr", reinterpret_cast<const void*>(static_cast<const char* (*)(const char*, int)>(&std::strchr))},
    STAND_IN(abort), STAND_IN(atoi), STAND_IN(calloc), STAND_IN(free), STAND_IN(localeconv), STAND_IN(localtime),
    STAND_IN(malloc), STAND_IN(memcmp), STAND_IN(memcpy), STAND_IN(memmove), STAND_IN(memset), STAND_IN(rand), STAND_IN(realloc),
    STAND_IN(strcmp), STAND_IN(strerror), STAND_IN(strlen), STAND_IN(strncmp), STAND_IN(strncpy),
    WRITTEN_OUT(msvcrt, __setusermatherr), WRITTEN_OUT(msvcrt, _amsg_exit), WRITTEN_OUT(msvcrt, _assert),
    WRITTEN_OUT(msvcrt, _initterm), WRITTEN_OUT(msvcrt, _lock), WRITTEN_OUT(msvcrt, _unlock),
    WRITTEN_OUT(msvcrt, fputc), WRITTEN_OUT(msvcrt, fputs), WRITTEN_OUT(msvcrt, fwrite),
    WRITTEN_OUT(msvcrt, setlocale), WRITTEN_OUT(msvcrt, vfprintf),
    WRITTEN_OUT(msvcrt, wcslen)};

#undef STAND_IN
#undef WRITTEN_OUT

// One simulated DLL: the name that a PE import's DLL name is matched against, and a span viewing
// one of the static export tables above.
struct SystemDll {
  const char* name;  // a trailing '*' matches any rest ("d3dx9_*")
  std::span<const Export> exports;
};

// SystemExport keeps scanning after a matching DLL lacks the function name. A DLL name matched by
// two entries would therefore have both tables searched, in this order.
const SystemDll kSystemDlls[] = {
    {"KERNEL32.dll", kKernel32}, {"USER32.dll", kUser32}, {"SHELL32.dll", kShell32}, {"SHLWAPI.dll", kShlwapi},
    {"ole32.dll", kOle32},       {"d3d9.dll", kD3d9},     {"d3dx9_*", kD3dx9},       {"msvcrt.dll", kMsvcrt}};

// With a trailing '*', only the part before it is compared, ignoring case, and the DLL name must
// be at least that long. For "d3dx9_*" (length 7) the first 6 characters are compared, so
// "D3DX9_43.dll" matches and "d3dx9.dll" does not. Without '*', the whole names must agree
// ignoring case. The pattern must be non-empty; every table name is.
bool NameMatches(const char* pattern, const std::string& dll) {
  const size_t length = std::strlen(pattern);
  if (pattern[length - 1] == '*') return dll.size() >= length - 1 && strncasecmp(pattern, dll.c_str(), length - 1) == 0;
  return strcasecmp(pattern, dll.c_str()) == 0;
}

}  // namespace

// Only the DLL name ignores letter case; the function name must equal an entry's name exactly.
const void* SystemExport(const std::string& dll, const std::string& name) {
  for (const SystemDll& system : kSystemDlls) {
    if (!NameMatches(system.name, dll)) continue;
    for (const Export& entry : system.exports)
      if (name == entry.name) return entry.address;
  }
  return nullptr;
}

}  // namespace simpe
