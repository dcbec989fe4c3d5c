// Process, dialogs, memory protection, locale and clock, text, threads and the shell's
// special folders of the simulated machine.
#include <sys/mman.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include <shlobj.h>

#include "sim/win32/internal.h"
#include "sim/win32/sandbox.h"

namespace simwin {
namespace {

// Each thread keeps its own last error, as on Windows; the calls here set it only when they fail
// and never clear it on success.
thread_local DWORD lastError = 0;

// EmitOutput calls the sink while holding this non-recursive mutex, so a sink must not emit output
// itself or it blocks for good.
std::mutex outputMutex;
std::function<void(const std::string&)> outputSink;
std::function<void(unsigned)> exitHandler;

std::mutex settingsMutex;
std::string decimalSeparator = ".", dateSeparator = "/", timeSeparator = ":";
std::optional<LocalTime> fixedTime;
bool documentsFolderMissing = false;

std::mutex protectionMutex;
// Keyed by page base address; any page missing here reports kUnsetProtection.
std::map<uintptr_t, DWORD> pageProtection;  // pages whose protection a caller has set
constexpr uintptr_t kPageSize = 4096;
constexpr DWORD kUnsetProtection = PAGE_EXECUTE_READ;  // of pages nobody has protected: the game's code

// The mask drops modifier bits such as PAGE_GUARD; any other remaining value, for example
// PAGE_EXECUTE_READWRITE or PAGE_WRITECOPY, maps to read, write and execute.
int ToProt(DWORD protect) {
  switch (protect & 0xFF) {
    case PAGE_NOACCESS: return PROT_NONE;
    case PAGE_READONLY: return PROT_READ;
    case PAGE_READWRITE: return PROT_READ | PROT_WRITE;
    case PAGE_EXECUTE: return PROT_EXEC;
    case PAGE_EXECUTE_READ: return PROT_READ | PROT_EXEC;
    default: return PROT_READ | PROT_WRITE | PROT_EXEC;
  }
}

struct ThreadObject : KernelObject {
  struct State {
    std::mutex mutex;
    std::condition_variable finished;
    bool done = false;
  };
  // The detached thread holds its own copy of this pointer, so the done flag and its condition
  // stay alive while the thread runs, whatever becomes of the ThreadObject.
  std::shared_ptr<State> state = std::make_shared<State>();
};

struct SemaphoreObject : KernelObject {
  std::mutex mutex;
  std::condition_variable available;
  // count stays within 0 to maximum: ReleaseSemaphore refuses to pass maximum, and a wait takes
  // one only while count is above 0.
  LONG count = 0, maximum = 0;
};

}  // namespace

void SetOutputSink(std::function<void(const std::string&)> sink) {
  std::lock_guard lock(outputMutex);
  outputSink = std::move(sink);
}

void EmitOutput(const std::string& line) {
  std::lock_guard lock(outputMutex);
  if (outputSink)
    outputSink(line);
  else
    std::printf("%s\n", line.c_str());
}

void SetExitHandler(std::function<void(unsigned)> handler) { exitHandler = std::move(handler); }

void SetLocaleSeparators(const std::string& decimal, const std::string& date, const std::string& time) {
  std::lock_guard lock(settingsMutex);
  decimalSeparator = decimal;
  dateSeparator = date;
  timeSeparator = time;
}

void SetDocumentsFolderMissing(bool missing) { documentsFolderMissing = missing; }
bool DocumentsFolderMissing() { return documentsFolderMissing; }

void SetFixedLocalTime(std::optional<LocalTime> time) {
  std::lock_guard lock(settingsMutex);
  fixedTime = time;
}

}  // namespace simwin

using namespace simwin;

extern "C" {

DWORD WINAPI GetLastError() { return lastError; }
void WINAPI SetLastError(DWORD error) { lastError = error; }

int WINAPI MessageBoxA(HWND, LPCSTR text, LPCSTR, UINT) {
  EmitOutput(std::string("error box: ") + (text ? text : ""));
  return IDOK;
}

void WINAPI ExitProcess(UINT exitCode) {
  EmitOutput("exit: " + std::to_string(exitCode));
  // _exit skips stdio flushing, so printed lines would be lost without this. If the handler
  // returns, _exit ends the process without destructors or atexit handlers.
  std::fflush(stdout);
  if (exitHandler) exitHandler(exitCode);
  _exit(int(exitCode));
}

BOOL WINAPI VirtualProtect(LPVOID address, SIZE_T size, DWORD newProtect, LPDWORD oldProtect) {
  if (!oldProtect || size == 0) {
    SetLastError(87);  // ERROR_INVALID_PARAMETER
    return FALSE;
  }
  // Rounds down to the first page and up past the last byte: address 0x1234 with size 0x2000 gives
  // first 0x1000 and end 0x4000, three pages.
  uintptr_t first = reinterpret_cast<uintptr_t>(address) & ~(kPageSize - 1);
  uintptr_t end = (reinterpret_cast<uintptr_t>(address) + size + kPageSize - 1) & ~(kPageSize - 1);
  std::lock_guard lock(protectionMutex);
  if (mprotect(reinterpret_cast<void*>(first), end - first, ToProt(newProtect)) != 0) {
    SetLastError(487);  // ERROR_INVALID_ADDRESS
    return FALSE;
  }
  auto known = pageProtection.find(first);
  *oldProtect = known != pageProtection.end() ? known->second : kUnsetProtection;
  for (uintptr_t page = first; page < end; page += kPageSize) pageProtection[page] = newProtect;
  return TRUE;
}

SIZE_T WINAPI VirtualQuery(LPCVOID address, PMEMORY_BASIC_INFORMATION info, SIZE_T size) {
  if (!info || size < sizeof *info) {
    SetLastError(24);  // ERROR_BAD_LENGTH
    return 0;
  }
  const uintptr_t page = reinterpret_cast<uintptr_t>(address) & ~(kPageSize - 1);
  std::lock_guard lock(protectionMutex);
  auto known = pageProtection.find(page);
  const DWORD protect = known != pageProtection.end() ? known->second : kUnsetProtection;
  // One page at a time: callers walk on by the region's size.
  *info = {reinterpret_cast<LPVOID>(page), reinterpret_cast<LPVOID>(page), protect, kPageSize, MEM_COMMIT, protect,
           MEM_PRIVATE};
  return sizeof *info;
}

int WINAPI GetLocaleInfoA(LCID, LCTYPE type, LPSTR data, int size) {
  std::lock_guard lock(settingsMutex);
  const std::string* value = type == LOCALE_SDECIMAL ? &decimalSeparator
                             : type == LOCALE_SDATE  ? &dateSeparator
                             : type == LOCALE_STIME  ? &timeSeparator
                                                     : nullptr;
  if (!value) return 0;
  // The count includes the terminating zero: "." needs 2. Size 0 asks only for this count; a
  // smaller buffer gets 0 and nothing written.
  int needed = int(value->size()) + 1;
  if (size == 0) return needed;
  if (size < needed) return 0;
  std::memcpy(data, value->c_str(), needed);
  return needed;
}

void WINAPI GetLocalTime(LPSYSTEMTIME out) {
  std::lock_guard lock(settingsMutex);
  LocalTime t;
  if (fixedTime) {
    t = *fixedTime;
  } else {
    auto now = std::chrono::system_clock::now();
    time_t seconds = std::chrono::system_clock::to_time_t(now);
    struct tm local;
    localtime_r(&seconds, &local);
    int ms = int(std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000);
    t = {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec, ms};
  }
  // timegm normalises this date and fills tm_wday; it works in UTC on the date alone, so no time
  // zone or daylight shift moves the weekday to a neighbouring day.
  struct tm day{};
  day.tm_year = t.year - 1900;
  day.tm_mon = t.month - 1;
  day.tm_mday = t.day;
  timegm(&day);
  *out = {WORD(t.year), WORD(t.month), WORD(day.tm_wday), WORD(t.day),
          WORD(t.hour), WORD(t.minute), WORD(t.second), WORD(t.milliseconds)};
}

// Upper case of the system code page, Windows-1252.
DWORD WINAPI CharUpperBuffA(LPSTR text, DWORD length) {
  for (DWORD i = 0; i < length; ++i) {
    auto c = static_cast<unsigned char>(text[i]);
    // a to z, and 0xE0 to 0xFE except the division sign 0xF7, move down 0x20 (0xE9 é becomes 0xC9
    // É); š, œ and ž move down 0x10 to their capitals, and ÿ becomes Ÿ at 0x9F. Other bytes, such
    // as ß and µ, stay.
    if ((c >= 'a' && c <= 'z') || (c >= 0xE0 && c <= 0xFE && c != 0xF7))
      c = static_cast<unsigned char>(c - 0x20);
    else if (c == 0x9A || c == 0x9C || c == 0x9E)
      c = static_cast<unsigned char>(c - 0x10);
    else if (c == 0xFF)
      c = 0x9F;
    text[i] = static_cast<char>(c);
  }
  return length;
}

// A recursive mutex lets the owning thread enter again, as Windows allows; each Enter needs a
// matching Leave on the same thread, and Delete frees the mutex, so the section must not be used
// afterwards.
void WINAPI InitializeCriticalSection(LPCRITICAL_SECTION section) {
  std::memset(section, 0, sizeof *section);
  section->impl = new std::recursive_mutex;
}
void WINAPI DeleteCriticalSection(LPCRITICAL_SECTION section) {
  delete static_cast<std::recursive_mutex*>(section->impl);
  section->impl = nullptr;
}
void WINAPI EnterCriticalSection(LPCRITICAL_SECTION section) {
  static_cast<std::recursive_mutex*>(section->impl)->lock();
}
void WINAPI LeaveCriticalSection(LPCRITICAL_SECTION section) {
  static_cast<std::recursive_mutex*>(section->impl)->unlock();
}

HANDLE WINAPI CreateThread(LPSECURITY_ATTRIBUTES, SIZE_T, LPTHREAD_START_ROUTINE start, LPVOID parameter, DWORD,
                           LPDWORD threadId) {
  auto* object = new ThreadObject;
  // ThreadStarted and ThreadEnding bracket the start routine, whose return value is dropped; done
  // is set under the mutex, so a waiter cannot miss the notification between its check and its
  // wait.
  std::thread([start, parameter, state = object->state] {
    ThreadStarted();
    start(parameter);
    ThreadEnding();
    std::lock_guard lock(state->mutex);
    state->done = true;
    state->finished.notify_all();
  }).detach();
  if (threadId) *threadId = 0;
  return object;
}

HANDLE WINAPI CreateSemaphoreW(LPSECURITY_ATTRIBUTES, LONG initialCount, LONG maximumCount, LPCWSTR name) {
  if (name || maximumCount <= 0 || initialCount < 0 || initialCount > maximumCount) {
    SetLastError(87);  // ERROR_INVALID_PARAMETER: named semaphores are not simulated
    return nullptr;
  }
  auto* semaphore = new SemaphoreObject;
  semaphore->count = initialCount;
  semaphore->maximum = maximumCount;
  return semaphore;
}

BOOL WINAPI ReleaseSemaphore(HANDLE handle, LONG releaseCount, PLONG previousCount) {
  auto* semaphore = dynamic_cast<SemaphoreObject*>(static_cast<KernelObject*>(handle));
  // A null or non-semaphore handle fails with ERROR_INVALID_HANDLE, a release of zero or less with
  // ERROR_INVALID_PARAMETER.
  if (!semaphore || releaseCount <= 0) {
    SetLastError(semaphore ? 87 : ERROR_INVALID_HANDLE);
    return FALSE;
  }
  std::lock_guard lock(semaphore->mutex);
  // Written as a subtraction so count plus release cannot overflow: maximum 5, count 3, release 3
  // gives 3 > 2 and fails, count unchanged.
  if (releaseCount > semaphore->maximum - semaphore->count) {
    SetLastError(298);  // ERROR_TOO_MANY_POSTS
    return FALSE;
  }
  if (previousCount) *previousCount = semaphore->count;
  semaphore->count += releaseCount;
  semaphore->available.notify_all();
  return TRUE;
}

// Semaphores are tried first, then threads; any other handle counts as signalled and returns
// WAIT_OBJECT_0 at once.
DWORD WINAPI WaitForSingleObject(HANDLE handle, DWORD milliseconds) {
  if (auto* semaphore = dynamic_cast<SemaphoreObject*>(static_cast<KernelObject*>(handle))) {
    std::unique_lock lock(semaphore->mutex);
    auto available = [&] { return semaphore->count > 0; };
    if (milliseconds == INFINITE)
      semaphore->available.wait(lock, available);
    else if (!semaphore->available.wait_for(lock, std::chrono::milliseconds(milliseconds), available))
      return WAIT_TIMEOUT;
    --semaphore->count;
    return WAIT_OBJECT_0;
  }
  auto* thread = dynamic_cast<ThreadObject*>(static_cast<KernelObject*>(handle));
  if (!thread) return WAIT_OBJECT_0;
  std::unique_lock lock(thread->state->mutex);
  auto done = [&] { return thread->state->done; };
  if (milliseconds == INFINITE) {
    thread->state->finished.wait(lock, done);
    return WAIT_OBJECT_0;
  }
  // wait_for answers the predicate's last value, so a thread ending just as time runs out still
  // counts as finished; a timeout of 0 only polls.
  return thread->state->finished.wait_for(lock, std::chrono::milliseconds(milliseconds), done) ? WAIT_OBJECT_0
                                                                                               : WAIT_TIMEOUT;
}

void WINAPI Sleep(DWORD milliseconds) { std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds)); }

DWORD WINAPI GetTickCount() {
  // Steady-clock milliseconds, untouched by SetFixedLocalTime or wall clock changes; the cast
  // keeps the low 32 bits, so the count wraps.
  return DWORD(std::chrono::duration_cast<std::chrono::milliseconds>(
                   std::chrono::steady_clock::now().time_since_epoch())
                   .count());
}

// The item list is a strdup copy of the documents path: SHGetPathFromIDListA reads it back as text
// and CoTaskMemFree frees it, so the three belong together. *list is nulled first, so a failed
// call never leaves a stale pointer.
HRESULT WINAPI SHGetSpecialFolderLocation(HWND, int folder, LPITEMIDLIST* list) {
  if (!list) return E_FAIL;
  *list = nullptr;
  if (folder != CSIDL_PERSONAL || DocumentsFolderMissing()) return E_FAIL;
  *list = reinterpret_cast<LPITEMIDLIST>(strdup(kDocumentsFolder));
  return S_OK;
}

BOOL WINAPI SHGetPathFromIDListA(LPCITEMIDLIST list, LPSTR path) {
  if (!list || !path) return FALSE;
  // The copy is cut to MAX_PATH - 1 characters and always terminated.
  std::snprintf(path, MAX_PATH, "%s", reinterpret_cast<const char*>(list));
  return TRUE;
}

void WINAPI CoTaskMemFree(LPVOID memory) { std::free(memory); }

HRESULT WINAPI SHGetFolderPathA(HWND, int folder, HANDLE, DWORD, LPSTR path) {
  if (!path || folder != CSIDL_PERSONAL || DocumentsFolderMissing()) return E_FAIL;
  std::snprintf(path, MAX_PATH, "%s", kDocumentsFolder);
  return S_OK;
}

}  // extern "C"
