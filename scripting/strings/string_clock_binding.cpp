// The date and time built-in strings read the Windows local time and the separators of the
// user's regional settings.
#include <windows.h>

#include <string>

#include "scripting/strings/string_store.h"

namespace varnik {
namespace {

std::string LocaleText(LCTYPE type, const char* fallback) {
  char text[8];  // a separator is at most four characters and a zero
  return GetLocaleInfoA(LOCALE_USER_DEFAULT, type, text, sizeof text) > 0 ? std::string(text) : fallback;
}

ClockReading WindowsClock() {
  SYSTEMTIME now;
  GetLocalTime(&now);
  return {now.wYear,   now.wMonth,        now.wDay, now.wHour, now.wMinute, now.wSecond, now.wMilliseconds,
          LocaleText(LOCALE_SDATE, "/"), LocaleText(LOCALE_STIME, ":")};
}

// Installed when the library loads.
[[maybe_unused]] const bool kClockInstalled = (SetStringClock(WindowsClock), true);

}  // namespace
}  // namespace varnik
