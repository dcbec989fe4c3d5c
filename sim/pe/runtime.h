// The parts of the MinGW runtime's system libraries that the Windows stand-ins do not have, or
// whose C library counterparts read their arguments otherwise: UTF-16 texts, the thread's TLS
// slots, msvcrt's FILE records, locale categories and run-time errors.
#pragma once
#include <windows.h>

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <ctime>

namespace simpe {

using WideChar = uint16_t;  // Windows' WCHAR: UTF-16, unlike the C library's wchar_t

namespace kernel32 {
HMODULE WINAPI GetModuleHandleW(const WideChar* name);
HMODULE WINAPI LoadLibraryW(const WideChar* name);
int WINAPI MultiByteToWideChar(UINT codePage, DWORD flags, LPCSTR text, int length, WideChar* wide, int wideSize);
int WINAPI WideCharToMultiByte(UINT codePage, DWORD flags, const WideChar* wide, int length, LPSTR text, int size,
                               LPCSTR defaultChar, BOOL* usedDefault);
BOOL WINAPI IsDBCSLeadByteEx(UINT codePage, BYTE byte);
DWORD WINAPI TlsAlloc();
BOOL WINAPI TlsFree(DWORD slot);
LPVOID WINAPI TlsGetValue(DWORD slot);
BOOL WINAPI TlsSetValue(DWORD slot, LPVOID value);
DWORD WINAPI GetCurrentThreadId();
void WINAPI GetSystemTimeAsFileTime(DWORD* fileTime);
DWORD WINAPI GetTimeZoneInformation(void* information);
}  // namespace kernel32

namespace msvcrt {
struct File {  // msvcrt's FILE record, which the runtime's code addresses in _iob
  char* ptr;
  int count;
  char* base;
  int flags;
  int descriptor;
  int charBuffer;
  int bufferSize;
  char* tempName;
};
static_assert(sizeof(File) == 32);
extern File iob[20];
extern int mbCurMax;

int fputc(int c, File* file);
int fputs(const char* text, File* file);
size_t fwrite(const void* data, size_t size, size_t count, File* file);
int vfprintf(File* file, const char* format, va_list arguments);
void __setusermatherr(void* handler);
[[noreturn]] void _amsg_exit(int code);
[[noreturn]] void _assert(const char* message, const char* file, unsigned line);
void _initterm(void (**begin)(), void (**end)());
void _lock(int lock);
void _unlock(int lock);
char* setlocale(int category, const char* locale);
size_t wcslen(const WideChar* text);
}  // namespace msvcrt

}  // namespace simpe
