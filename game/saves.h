// How the game writes, reads, moves and deletes its save files: the import cells of its file
// calls, the code points where it moves and deletes a save, the point taken as the end of
// the current game, and the layout of a save's header.
#pragma once
#include <windows.h>

#include "game/game.h"

namespace game {

// Import cells of the game's file calls (Windows CreateFileA and CloseHandle).
constexpr Address kImportCreateFile = 0x00A28090;
constexpr Address kImportCloseHandle = 0x00A28094;
using CreateFileFn = HANDLE(WINAPI*)(LPCSTR fileName, DWORD access, DWORD shareMode, LPSECURITY_ATTRIBUTES security,
                                     DWORD creation, DWORD flags, HANDLE templateFile);
using CloseHandleFn = BOOL(WINAPI*)(HANDLE handle);

// Where the game prepares to move a save file (MoveFileA(old, new) follows at kSaveMoveResume).
// Its 6 bytes:  53           push ebx              the new name
//               8D 44 24 10  lea eax, [esp+0x10]   a file-name buffer on the stack: the old name
//               50           push eax
constexpr Address kSaveMoveSite = 0x0045F5BA;
constexpr Address kSaveMoveResume = 0x0045F5C0;
constexpr uint8_t kSaveMoveOldNameOffset = 0x10;

// Where the game prepares to delete a save file (DeleteFileA(ecx) follows).
// Its 7 bytes:  75 02        jne +2                skips the move
//               8B F0        mov esi, eax
//               8D 4E 3C     lea ecx, [esi+0x3C]   the file name inside the save-file object
constexpr Address kSaveDeleteSite = 0x0045349E;
constexpr uint8_t kSaveFileNameOffset = 0x3C;

// The point taken as the end of the current game.
// Its 6 bytes:  8B 0D 98 33 B3 00   mov ecx, [kGlobalsPtr]
constexpr Address kGameResetSite = 0x005BDE23;

// A save's header: the save key sits behind two counted texts that start at this offset.
constexpr uint32_t kSaveHeaderTextsOffset = 42;
// The load menu reads a save's header only; reading past this position is a real load.
constexpr uint32_t kSaveHeaderReadLimit = 0x20000;

}  // namespace game
