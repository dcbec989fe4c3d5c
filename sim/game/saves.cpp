// The game's save files. A save is a header that the load menu reads (with the save key behind
// the player's and the cell's names) and a body of more than 0x20000 bytes that only a load
// reads. Overwriting a save moves the old one to NAME.bak, writes the new one and deletes
// the backup, through game code whose move and delete sites plugins may patch.
#include "sim/game/saves.h"

#include <windows.h>

#include <cstring>
#include <vector>

#include "sim/game/game.h"
#include "sim/game/sound.h"
#include "sim/win32/sandbox.h"

namespace sim {
namespace {

// MoveSave(const char* newName, PathBuffer oldName), C call: the old name lies in a buffer
// on the stack, as the game keeps it.
struct PathBuffer {
  char text[MAX_PATH];
};
constexpr uint8_t kMoveSaveBytes[] = {
    0x53,                                // push ebx
    0x8B, 0x5C, 0x24, 0x08,              // mov ebx, [esp+8]       the new name
    0x53,                                // 0x0045F5BA: push ebx
    0x8D, 0x44, 0x24, 0x10,              // lea eax, [esp+0x10]    the old name's buffer
    0x50,                                // push eax
    0xFF, 0x15, 0x98, 0x80, 0xA2, 0x00,  // 0x0045F5C0: call [MoveFileA]
    0x5B,                                // pop ebx
    0xC3,                                // ret
};

// DeleteSave(SaveFile* chosen, SaveFile* fallback), C call: deletes the file named inside
// the chosen save-file object, or inside the fallback when none is chosen.
struct SaveFile {
  uint8_t pad[0x3C];
  char fileName[MAX_PATH];
};
static_assert(offsetof(SaveFile, fileName) == 0x3C);
constexpr uint8_t kDeleteSaveBytes[] = {
    0x56,                                // push esi
    0x8B, 0x74, 0x24, 0x08,              // mov esi, [esp+8]       chosen
    0x8B, 0x44, 0x24, 0x0C,              // mov eax, [esp+0xC]     fallback
    0x85, 0xF6,                          // test esi, esi
    0x75, 0x02,                          // 0x0045349E: jne +2
    0x8B, 0xF0,                          // mov esi, eax
    0x8D, 0x4E, 0x3C,                    // lea ecx, [esi+0x3C]    the file name
    0x51,                                // 0x004534A5: push ecx
    0xFF, 0x15, 0x9C, 0x80, 0xA2, 0x00,  // call [DeleteFileA]
    0x5E,                                // pop esi
    0xC3,                                // ret
};

// The end of the current game: the globals are loaded again (here: only that).
constexpr uint8_t kEndOfGameBytes[] = {
    0x8B, 0x0D, 0x98, 0x33, 0xB3, 0x00,  // 0x005BDE23: mov ecx, [0x00B33398]
    0xC3,                                // ret
};

using CreateFileFn = HANDLE(WINAPI*)(LPCSTR, DWORD, DWORD, LPSECURITY_ATTRIBUTES, DWORD, DWORD, HANDLE);
using CloseHandleFn = BOOL(WINAPI*)(HANDLE);
using MoveFileFn = BOOL(WINAPI*)(LPCSTR, LPCSTR);
using DeleteFileFn = BOOL(WINAPI*)(LPCSTR);

std::string FileName(const char* path) {
  const char* slash = std::strrchr(path, '\\');
  return slash ? slash + 1 : path;
}

// The game's moves and deletes of save files, noted for tests.
BOOL WINAPI GameMoveFile(LPCSTR from, LPCSTR to) {
  RecordCall("move file " + FileName(from) + " to " + FileName(to));
  return MoveFileA(from, to);
}
BOOL WINAPI GameDeleteFile(LPCSTR path) {
  RecordCall("delete file " + FileName(path));
  return DeleteFileA(path);
}

HANDLE OpenSave(const std::string& path, DWORD access, DWORD share, DWORD creation) {
  return ImageAt<CreateFileFn>(kImportCreateFile)(path.c_str(), access, share, nullptr, creation,
                                                  FILE_ATTRIBUTE_NORMAL, nullptr);
}
BOOL CloseSave(HANDLE handle) { return ImageAt<CloseHandleFn>(kImportCloseHandle)(handle); }

void MoveSave(const std::string& from, const std::string& to) {
  PathBuffer old{};
  std::snprintf(old.text, sizeof old.text, "%s", from.c_str());
  reinterpret_cast<void (*)(const char*, PathBuffer)>(uintptr_t(kMoveSaveCode))(to.c_str(), old);
}

void DeleteSave(const std::string& path, bool asFallback) {
  SaveFile file{};
  std::snprintf(file.fileName, sizeof file.fileName, "%s", path.c_str());
  reinterpret_cast<void (*)(SaveFile*, SaveFile*)>(uintptr_t(kDeleteSaveCode))(asFallback ? nullptr : &file,
                                                                               asFallback ? &file : nullptr);
}

bool Exists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// ---- The save's header -----------------------------------------------------------------------
constexpr char kMagic[] = "TES4SAVEGAME";
constexpr size_t kMagicSize = sizeof kMagic - 1;
constexpr size_t kBodySize = 0x20400;  // the game's data: a load reads all of it

// Every save gets a new key (the game's play time in ticks).
uint32_t nextSaveKey = 1000;

void Put(std::vector<uint8_t>& out, const void* data, size_t size) {
  auto bytes = static_cast<const uint8_t*>(data);
  out.insert(out.end(), bytes, bytes + size);
}
template <typename T>
void PutValue(std::vector<uint8_t>& out, T value) {
  Put(out, &value, sizeof value);
}
void PutCounted(std::vector<uint8_t>& out, const std::string& text) {
  out.push_back(uint8_t(text.size()));
  Put(out, text.data(), text.size());
}

std::vector<uint8_t> SaveHeader(uint32_t saveNumber, uint32_t key) {
  std::vector<uint8_t> out;
  Put(out, kMagic, kMagicSize);
  PutValue<uint8_t>(out, 0);    // format version
  PutValue<uint8_t>(out, 125);
  SYSTEMTIME now{};
  GetLocalTime(&now);
  PutValue(out, now);
  PutValue<uint32_t>(out, 0x7D);  // header version
  PutValue<uint32_t>(out, 0);     // header size (unused here)
  PutValue(out, saveNumber);
  PutCounted(out, "Player");       // at offset 42
  PutValue<uint16_t>(out, 1);      // level
  PutCounted(out, "Imperial City");
  PutValue<float>(out, 1.5f);      // game days
  PutValue(out, key);              // game ticks: the save key
  return out;
}
static_assert(kMagicSize + 2 + sizeof(SYSTEMTIME) + 12 == 42);

bool WriteAll(HANDLE file, const void* data, size_t size) {
  DWORD written = 0;
  return WriteFile(file, data, DWORD(size), &written, nullptr) && written == size;
}

}  // namespace

void InstallSaves() {
  ImageAt<CreateFileFn>(kImportCreateFile) = &CreateFileA;
  ImageAt<CloseHandleFn>(kImportCloseHandle) = &CloseHandle;
  ImageAt<MoveFileFn>(kImportMoveFile) = &GameMoveFile;
  ImageAt<DeleteFileFn>(kImportDeleteFile) = &GameDeleteFile;
  std::memcpy(&ImageAt<uint8_t>(kMoveSaveCode), kMoveSaveBytes, sizeof kMoveSaveBytes);
  std::memcpy(&ImageAt<uint8_t>(kDeleteSaveCode), kDeleteSaveBytes, sizeof kDeleteSaveBytes);
  std::memcpy(&ImageAt<uint8_t>(kEndOfGameCode), kEndOfGameBytes, sizeof kEndOfGameBytes);
}

std::string SaveFolder() { return std::string(simwin::kDocumentsFolder) + "\\My Games\\Oblivion\\Saves\\"; }
std::string SavePath(const std::string& name) { return SaveFolder() + name + ".ess"; }

std::string SaveGame(const std::string& name) {
  const std::string path = SavePath(name);
  const std::string backup = SaveFolder() + name + ".bak";
  const bool overwrite = Exists(path);
  if (overwrite) {
    if (Exists(backup)) DeleteSave(backup, false);
    MoveSave(path, backup);
  }
  HANDLE file = OpenSave(path, GENERIC_WRITE, 0, CREATE_ALWAYS);
  if (file == INVALID_HANDLE_VALUE) return "cannot create " + name + ".ess";
  CloseSave(file);
  file = OpenSave(path, GENERIC_READ | GENERIC_WRITE, 0, OPEN_EXISTING);
  if (file == INVALID_HANDLE_VALUE) return "cannot open " + name + ".ess";
  static uint32_t saveNumber = 0;
  const std::vector<uint8_t> header = SaveHeader(++saveNumber, nextSaveKey);
  nextSaveKey += 1000;
  const std::vector<uint8_t> body(kBodySize);
  const bool written = WriteAll(file, header.data(), header.size()) && WriteAll(file, body.data(), body.size());
  CloseSave(file);
  if (!written) return "cannot write " + name + ".ess";
  if (overwrite) DeleteSave(backup, true);
  return {};
}

std::string LoadGame(const std::string& name) {
  HANDLE file = OpenSave(SavePath(name), GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING);
  if (file == INVALID_HANDLE_VALUE) return "no save " + name + ".ess";
  char magic[kMagicSize] = {};
  DWORD read = 0;
  if (!ReadFile(file, magic, kMagicSize, &read, nullptr) || read != kMagicSize ||
      std::memcmp(magic, kMagic, kMagicSize) != 0) {
    CloseSave(file);
    return name + ".ess is not a save";
  }
  // The game's world comes back as the mods define it; the rest of the save follows. A save
  // cut short is refused once the game has read what there is.
  RestoreModNames();
  std::vector<uint8_t> chunk(0x10000);
  size_t total = kMagicSize;
  while (ReadFile(file, chunk.data(), DWORD(chunk.size()), &read, nullptr) && read > 0) total += read;
  CloseSave(file);
  if (total < SaveHeader(0, 0).size() + kBodySize) return name + ".ess is damaged";
  return {};
}

std::string ReadSaveHeader(const std::string& name) {
  HANDLE file = OpenSave(SavePath(name), GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING);
  if (file == INVALID_HANDLE_VALUE) return "no save " + name + ".ess";
  std::vector<uint8_t> header(1024);
  DWORD read = 0;
  ReadFile(file, header.data(), DWORD(header.size()), &read, nullptr);
  CloseSave(file);
  return {};
}

uint32_t SaveKeyOf(const std::string& savePath) {
  HANDLE file = CreateFileA(savePath.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return 0;
  std::vector<uint8_t> header(SaveHeader(0, 0).size());
  DWORD read = 0;
  const bool whole = ReadFile(file, header.data(), DWORD(header.size()), &read, nullptr) && read == header.size();
  CloseHandle(file);
  uint32_t key = 0;
  if (whole) std::memcpy(&key, &header[header.size() - 4], 4);
  return key;
}

void PassEndOfGame() { reinterpret_cast<void (*)()>(uintptr_t(kEndOfGameCode))(); }

}  // namespace sim
