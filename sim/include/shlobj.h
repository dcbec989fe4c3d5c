// Shell special folders, the subset the plugins use (simulated game process).
#pragma once
#include <windows.h>

struct _ITEMIDLIST;
typedef _ITEMIDLIST* LPITEMIDLIST;
typedef const _ITEMIDLIST* LPCITEMIDLIST;

// Pass CSIDL_PERSONAL as the folder argument of SHGetSpecialFolderLocation or SHGetFolderPathA to
// get the documents folder.
#define CSIDL_PERSONAL 0x0005
#define SHGFP_TYPE_CURRENT 0
#define S_OK ((HRESULT)0L)
#define E_FAIL ((HRESULT)0x80004005L)

extern "C" {
// Convert the list this returns with SHGetPathFromIDListA, then free it with CoTaskMemFree.
HRESULT WINAPI SHGetSpecialFolderLocation(HWND owner, int folder, LPITEMIDLIST* list);
BOOL WINAPI SHGetPathFromIDListA(LPCITEMIDLIST list, LPSTR path);
void WINAPI CoTaskMemFree(LPVOID memory);
HRESULT WINAPI SHGetFolderPathA(HWND owner, int folder, HANDLE token, DWORD flags, LPSTR path);
}
