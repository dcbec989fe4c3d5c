// KERNEL32 functions that only the MinGW runtime of the win32 build calls.
#include <sys/time.h>

#include <cstring>
#include <ctime>
#include <string>

#include "sim/pe/runtime.h"
#include "sim/pe/thread_block.h"

namespace simpe::kernel32 {
namespace {

constexpr UINT kAnsiCodePage = 1252;  // the system code page of the simulated machine
constexpr DWORD kErrorInsufficientBuffer = 122, kErrorInvalidParameter = 87;

// Windows-1252 bytes 0x80-0x9F in UTF-16 (the undefined ones map to themselves).
constexpr WideChar kHighControls[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// Any other code page makes both conversion functions fail with ERROR_INVALID_PARAMETER.
bool IsAnsiCodePage(UINT codePage) { return codePage == 0 || codePage == 3 || codePage == kAnsiCodePage; }

// Bytes below 0x80 and from 0xA0 up equal their UTF-16 value; only 0x80-0x9F go through the table,
// e.g. byte 0xE9 becomes U+00E9.
WideChar ToWide(unsigned char c) { return c >= 0x80 && c < 0xA0 ? kHighControls[c - 0x80] : c; }

// The reverse mapping searches the table linearly; -1 marks a character with no byte in the code
// page.
int ToAnsi(WideChar c) {
  if (c < 0x80 || (c >= 0xA0 && c < 0x100)) return c;
  for (int i = 0; i < 32; ++i)
    if (kHighControls[i] == c) return 0x80 + i;
  return -1;
}

// The text of a module name (ASCII, as module names are).
std::string Narrow(const WideChar* name) {
  std::string text;
  while (name && *name) text += char(*name++ & 0x7F);
  return text;
}

}  // namespace

HMODULE WINAPI GetModuleHandleW(const WideChar* name) {
  return name ? GetModuleHandleA(Narrow(name).c_str()) : GetModuleHandleA(nullptr);
}

HMODULE WINAPI LoadLibraryW(const WideChar* name) { return name ? LoadLibraryA(Narrow(name).c_str()) : nullptr; }

int WINAPI MultiByteToWideChar(UINT codePage, DWORD, LPCSTR text, int length, WideChar* wide, int wideSize) {
  if (!IsAnsiCodePage(codePage) || !text || wideSize < 0) {
    SetLastError(kErrorInvalidParameter);
    return 0;
  }
  // A negative length counts the terminating zero as well, so "abc" with length -1 yields 4 units.
  const int count = length < 0 ? int(std::strlen(text)) + 1 : length;
  // A zero output size only reports the needed count and writes nothing.
  if (wideSize == 0) return count;
  if (wideSize < count) {
    SetLastError(kErrorInsufficientBuffer);
    return 0;
  }
  for (int i = 0; i < count; ++i) wide[i] = ToWide(static_cast<unsigned char>(text[i]));
  return count;
}

int WINAPI WideCharToMultiByte(UINT codePage, DWORD, const WideChar* wide, int length, LPSTR text, int size,
                               LPCSTR defaultChar, BOOL* usedDefault) {
  if (!IsAnsiCodePage(codePage) || !wide || size < 0) {
    SetLastError(kErrorInvalidParameter);
    return 0;
  }
  int count = length;
  // Counts up to and including the terminating zero: for L"ab" the loop stops with count 3.
  if (length < 0)
    for (count = 1; wide[count - 1]; ++count) {
    }
  if (usedDefault) *usedDefault = FALSE;
  if (size == 0) return count;
  if (size < count) {
    SetLastError(kErrorInsufficientBuffer);
    return 0;
  }
  for (int i = 0; i < count; ++i) {
    const int c = ToAnsi(wide[i]);
    if (c < 0 && usedDefault) *usedDefault = TRUE;
    // Unmappable characters take the first byte of defaultChar when given, else '?'.
    text[i] = c >= 0 ? char(c) : defaultChar ? *defaultChar : '?';
  }
  return count;
}

BOOL WINAPI IsDBCSLeadByteEx(UINT, BYTE) { return FALSE; }  // a single-byte code page

DWORD WINAPI TlsAlloc() {
  const int slot = AllocateTlsSlot();
  return slot < 0 ? 0xFFFFFFFF : DWORD(slot);  // TLS_OUT_OF_INDEXES
}

BOOL WINAPI TlsFree(DWORD slot) {
  if (slot >= kTlsSlots) {
    SetLastError(kErrorInvalidParameter);
    return FALSE;
  }
  FreeTlsSlot(slot);
  return TRUE;
}

LPVOID WINAPI TlsGetValue(DWORD slot) {
  if (slot >= kTlsSlots) {
    SetLastError(kErrorInvalidParameter);
    return nullptr;
  }
  // The last error is cleared so that a stored null can be told apart from a failure.
  SetLastError(ERROR_SUCCESS);
  return CurrentThreadBlock().tlsSlots[slot];
}

BOOL WINAPI TlsSetValue(DWORD slot, LPVOID value) {
  if (slot >= kTlsSlots) {
    SetLastError(kErrorInvalidParameter);
    return FALSE;
  }
  CurrentThreadBlock().tlsSlots[slot] = value;
  return TRUE;
}

DWORD WINAPI GetCurrentThreadId() { return CurrentThreadBlock().threadId; }

// 100-nanosecond intervals since 1601-01-01 (UTC), low part first.
void WINAPI GetSystemTimeAsFileTime(DWORD* fileTime) {
  timeval now;
  gettimeofday(&now, nullptr);
  // Microseconds since the Unix epoch times ten give 100-nanosecond units, plus the fixed offset
  // from 1601 to 1970 in the same units.
  const uint64_t intervals = (uint64_t(now.tv_sec) * 1000000 + uint64_t(now.tv_usec)) * 10 + 116444736000000000ull;
  fileTime[0] = DWORD(intervals);
  fileTime[1] = DWORD(intervals >> 32);
}

// The local zone's bias in minutes (UTC = local + bias), without daylight rules: TIME_ZONE_ID_UNKNOWN.
DWORD WINAPI GetTimeZoneInformation(void* information) {
  constexpr size_t kSize = 172;
  std::memset(information, 0, kSize);
  tzset();
  // The C library's timezone holds seconds west of UTC, the same sign convention as the bias.
  const LONG bias = LONG(timezone / 60);
  std::memcpy(information, &bias, sizeof bias);
  return 0;
}

}  // namespace simpe::kernel32
