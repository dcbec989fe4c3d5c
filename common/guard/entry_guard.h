// The one way into a plugin from outside it (the host's callbacks and messages, the game's
// hooks and patched sites, a thread's start): the body runs, and no exception crosses back
// into a caller that cannot take one. A caught exception is reported, and the fallback given.
#pragma once
#include <exception>
#include <utility>

namespace common {

// Reports an exception caught at `where`; each plugin writes it to its own log.
using GuardReportFn = void (*)(const char* where, const char* what);

namespace detail {
inline void ReportCaught(GuardReportFn report, const char* where, const char* what) noexcept {
  try {
    if (report) report(where, what);
  } catch (...) {  // a report that fails is dropped: the way out must stay open
  }
}
}  // namespace detail

template <typename Result, typename Body>
Result Guarded(GuardReportFn report, const char* where, Result fallback, Body&& body) noexcept {
  try {
    return std::forward<Body>(body)();
  } catch (const std::exception& e) {
    detail::ReportCaught(report, where, e.what());
  } catch (...) {
    detail::ReportCaught(report, where, "an unknown exception");
  }
  return fallback;
}

template <typename Body>
void Guarded(GuardReportFn report, const char* where, Body&& body) noexcept {
  Guarded(report, where, 0, [&] {
    std::forward<Body>(body)();
    return 0;
  });
}

}  // namespace common
