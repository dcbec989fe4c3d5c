// Shell path helpers, the subset the plugins use (simulated game process).
#pragma once
#include <windows.h>

extern "C" {
// Appends `more` to `path` (a MAX_PATH buffer) with exactly one backslash between them.
BOOL WINAPI PathAppendA(LPSTR path, LPCSTR more);
}
