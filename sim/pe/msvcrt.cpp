// msvcrt.dll functions whose C library counterparts take their arguments otherwise: FILE
// records of _iob, locale categories, UTF-16 texts, run-time errors and the runtime's locks.
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "sim/pe/runtime.h"

namespace simpe::msvcrt {
namespace {

// The standard streams in _iob: msvcrt's code reaches them as &_iob[0], [1] and [2].
FILE* HostFile(File* file) {
  if (file == &iob[0]) return stdin;
  if (file == &iob[1]) return stdout;
  if (file == &iob[2]) return stderr;
  std::fprintf(stderr, "hostsim: msvcrt.dll: a FILE other than the standard streams is not simulated\n");
  return nullptr;
}

std::recursive_mutex locks[36];  // msvcrt's numbered locks (_lock)

}  // namespace

File iob[20] = {{nullptr, 0, nullptr, 0, 0, 0, 0, nullptr},
                {nullptr, 0, nullptr, 0, 1, 0, 0, nullptr},
                {nullptr, 0, nullptr, 0, 2, 0, 0, nullptr}};
int mbCurMax = 1;  // Windows-1252: one byte a character

int fputc(int c, File* file) {
  FILE* host = HostFile(file);
  return host ? std::fputc(c, host) : EOF;
}

int fputs(const char* text, File* file) {
  FILE* host = HostFile(file);
  return host ? std::fputs(text, host) : EOF;
}

size_t fwrite(const void* data, size_t size, size_t count, File* file) {
  FILE* host = HostFile(file);
  return host ? std::fwrite(data, size, count, host) : 0;
}

// The MinGW runtime writes its own failure reports with this (%s, %d, %p): the C library reads
// those formats alike, but for the spelling of %p (msvcrt writes no "0x").
int vfprintf(File* file, const char* format, va_list arguments) {
  FILE* host = HostFile(file);
  return host ? std::vfprintf(host, format, arguments) : -1;
}

void __setusermatherr(void*) {}  // no msvcrt math function runs here to call it

void _amsg_exit(int code) {
  std::fprintf(stderr, "runtime error R60%02d\n", code);
  ExitProcess(255);
}

void _assert(const char* message, const char* file, unsigned line) {
  std::fprintf(stderr, "Assertion failed: %s, file %s, line %u\n", message, file, line);
  std::abort();
}

void _initterm(void (**begin)(), void (**end)()) {
  for (; begin < end; ++begin)
    if (*begin) (*begin)();
}

void _lock(int lock) {
  if (lock < 0 || lock >= 36) _amsg_exit(17);  // R6017: unexpected multithread lock error
  locks[lock].lock();
}

void _unlock(int lock) {
  if (lock >= 0 && lock < 36) locks[lock].unlock();
}

// msvcrt numbers the categories LC_ALL 0, COLLATE 1, CTYPE 2, MONETARY 3, NUMERIC 4, TIME 5.
char* setlocale(int category, const char* locale) {
  static const int kHostCategories[] = {LC_ALL, LC_COLLATE, LC_CTYPE, LC_MONETARY, LC_NUMERIC, LC_TIME};
  if (category < 0 || category > 5) return nullptr;
  return std::setlocale(kHostCategories[category], locale);
}

size_t wcslen(const WideChar* text) {
  size_t length = 0;
  while (text[length]) ++length;
  return length;
}

}  // namespace simpe::msvcrt
