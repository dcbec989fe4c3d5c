// Shared pieces of the Windows stand-ins.
#pragma once
#include <windows.h>

#include <string>

namespace simwin {

// Every handle the stand-ins give out points at one of these.
struct KernelObject {
  virtual ~KernelObject() = default;
};

std::string ToLower(std::string text);
bool EqualsNoCase(const std::string& a, const std::string& b);
// Windows wildcard match ('*' and '?'), without regard to letter case.
bool WildcardMatch(const char* pattern, const char* name);

// The image loader of a PE module (null for an ELF module and the game's executable).
class ImageLoader;
ImageLoader* ImageLoaderOf(HMODULE module);
// CreateThread's threads tell the image loader that they start and end.
void ThreadStarted();
void ThreadEnding();

// The file calls report to the armed faults (sandbox.h) before they change anything:
// any call that changes a file,
void BeforeFileChange();
// a write, which then writes `bytes` of its bytes and fails with `error` unless it is ERROR_SUCCESS,
struct WriteOutcome {
  uint32_t bytes;
  DWORD error;
};
WriteOutcome BeforeWrite(uint32_t size);
// a move, replace, link or delete, which then fails when this answers false.
bool BeforeReplace();

}  // namespace simwin
