// The save and load hooks. The game's file-open wrapper notes which handle belongs to a save
// being read or written; the file-close wrapper then reads or writes the co-save. Stubs at
// three patched points of the game's code report moves and deletes of saves and the end of
// the current game.
#include "scripting/cosave/cosave_hooks.h"

#include <windows.h>

#include <string>

#include "common/guard/entry_guard.h"
#include "game/patch.h"
#include "game/saves.h"
#include "game/ui.h"
#include "scripting/core/plugin_state.h"
#include "scripting/core/startup.h"
#include "scripting/cosave/cosave_format.h"
#include "scripting/cosave/cosave_paths.h"
#include "scripting/cosave/cosave_stores.h"
#include "scripting/hud/hud_cosave_binding.h"
#include "scripting/modindex/mod_index.h"
#include "scripting/modindex/modindex_binding.h"
#include "scripting/strings/name_commands.h"

namespace varnik {

uint8_t DataReset = 1;

namespace {

std::string LoadFileName;
HANDLE LoadHandle = INVALID_HANDLE_VALUE;
std::string SaveFileName;
HANDLE SaveHandle = INVALID_HANDLE_VALUE;
uint8_t WriteOpenSeen = 0;
uint32_t SaveKey = 0;
uint8_t MismatchShown = 0;
constexpr uint32_t kNoSaveKey = 0xFFFFFFFF;

// The game's own routines, taken from its import cells.
game::CreateFileFn GameCreateFile = nullptr;
game::CloseHandleFn GameCloseHandle = nullptr;

const std::string kLineBreak = "\r\n";

// A message in the game's own box: no button, or one.
void ShowMessage(const std::string& text, const char* button = nullptr) {
  if (button)
    game::ShowMessageBox(text.c_str(), nullptr, 0, button, nullptr, nullptr);
  else
    game::ShowMessageBox(text.c_str(), nullptr, 0, nullptr, nullptr);
}

std::string MismatchMessage(const std::string& coSave, const std::string& save) {
  const std::string two = kLineBreak + kLineBreak, three = two + kLineBreak;
  return FileNameOf(coSave) + two + "Varnik co-save doesn't seem to match" + two + FileNameOf(save) + three +
         "The Varnik data is being ignored/zeroed, and will basically be overwritten when you save again." + two +
         "Most likely, it means you were playing without Varnik. Other explanations - it could be mismatched files "
         "from moving saves around, or a Save Manager did something I wasn't expecting." +
         two + "You won't see this message again until you restart Oblivion." + three +
         "Oh, also, you're probably seeing a light-blue/sky screen shot right now. You can ignore it - just press OK "
         "and the game will load properly." +
         three + "When the last save of this name could not write its Varnik data, " + FileNameOf(coSave) +
         " still holds the older data: keep a copy of it before you save again to take that data rather than none.";
}

bool FileExists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// A save or backup other than `self` exists whose co-save this is.
bool OwnedByAnotherFile(const std::string& coSave, std::string_view self) {
  for (const std::string& owner : OwnersOfCoSave(coSave))
    if (LowerAscii(owner) != LowerAscii(std::string(self)) && FileExists(owner)) return true;
  return false;
}

bool ReadExactly(HANDLE file, void* buffer, DWORD size) {
  DWORD read = 0;
  return ReadFile(file, buffer, size, &read, nullptr) && read == size;
}

// The save key in a save's header: behind two counted texts (see game/saves.h).
void ReadSaveKey(const std::string& path) {
  SaveKey = kNoSaveKey;
  HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return;
  uint8_t length = 0;
  uint32_t key = 0;
  const auto skip = [&](LONG count) { return SetFilePointer(file, count, nullptr, FILE_CURRENT) != INVALID_SET_FILE_POINTER; };
  if (SetFilePointer(file, LONG(game::kSaveHeaderTextsOffset), nullptr, FILE_BEGIN) != INVALID_SET_FILE_POINTER &&
      ReadExactly(file, &length, 1) && skip(length) && skip(2) && ReadExactly(file, &length, 1) && skip(length) &&
      skip(4) && ReadExactly(file, &key, 4))
    SaveKey = key;
  CloseHandle(file);
}

// ---- The moments of a game ---------------------------------------------------------------------
// The HUD draws from a new game or a load on, and nothing after the end of a game (both variants).
void HudNewGameStep() { HudSuspended = 0; }
void HudEndOfGameStep() { HudSuspended = 0xFF; }

void ResetForLoad() {
  HudResetStep();
  ResetStoresForLoad();
  ResetAllNames();
  DataReset = 1;
}

// ---- Reading ---------------------------------------------------------------------------------
// The co-save as the reader sees it: read where the reader asks.
struct FileInput : CoSaveInput {
  HANDLE file;
  uint64_t size;
  FileInput(HANDLE file, uint64_t size) : file(file), size(size) {}
  uint64_t Size() const override { return size; }
  bool ReadAt(uint64_t offset, void* data, size_t count) override {
    LONG high = LONG(offset >> 32);
    return SetFilePointer(file, LONG(uint32_t(offset)), &high, FILE_BEGIN) != INVALID_SET_FILE_POINTER &&
           ReadExactly(file, data, DWORD(count));
  }
};

// Reads the co-save into the stores; false on a fault, with `shown` set when its message
// has been shown already.
bool ReadCoSave(HANDLE file, const std::string& path, bool& shown) {
  DWORD sizeHigh = 0;
  const DWORD size = GetFileSize(file, &sizeHigh);
  if (size == INVALID_FILE_SIZE || sizeHigh) return false;
  FileInput input(file, size);
  const CoSaveHead head = CheckCoSave(input);
  if (head.check == CoSaveCheck::UnknownVersion) {
    ShowMessage(FileNameOf(path) + " has an unknown Varnik savefile version! Please update Varnik.");
    shown = true;
    return false;
  }
  if (head.check != CoSaveCheck::Valid) return false;
  const CoSaveLayout& layout = head.layout;
  if (layout.keyCompared && layout.savedKey != SaveKey && layout.savedKey != kNoSaveKey && SaveKey != kNoSaveKey) {
    if (!MismatchShown) ShowMessage(MismatchMessage(path, LoadFileName), "OK");
    MismatchShown = 1;
    shown = true;
    return false;
  }
  HudStoreLoader loader(RemapFormID, FixSavedName);
  return ReadCoSaveBlocks(head, loader).empty();
}

void LoadProcedure(HANDLE handle) {
  if (SetFilePointer(handle, 0, nullptr, FILE_CURRENT) <= game::kSaveHeaderReadLimit) return;
  BuildModIndex();
  HudNewGameStep();
  ResetForLoad();
  const std::string path = WithExtension(LoadFileName, kCoSaveExtension);
  if (!FileExists(path)) return;
  HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  bool shown = false;
  bool read = false;
  if (file != INVALID_HANDLE_VALUE) {
    AppendLog({"Opening stream"});
    read = common::Guarded(LogCaught, "the co-save read", false, [&] { return ReadCoSave(file, path, shown); });
    AppendLog({"Closing stream"});
    CloseHandle(file);
  }
  if (read)
    DataReset = 0;
  else if (!shown)
    ShowMessage(FileNameOf(path) + " could not be read (file is probably corrupted). Please try a different save.");
}

// ---- Writing -----------------------------------------------------------------------------------
struct FileOutput : CoSaveOutput {
  HANDLE file;
  explicit FileOutput(HANDLE file) : file(file) {}
  bool Write(const void* data, size_t size) override {
    DWORD written = 0;
    return WriteFile(file, data, DWORD(size), &written, nullptr) && written == size;
  }
};

// Writes the co-save to a temporary file beside it and puts it in place only once it is
// complete and closed: a failed write never costs the co-save that was there.
bool WriteCoSave(const std::string& path, const HudSaveLists* hud) {
  const std::string temporary = path + ".tmp";
  HANDLE file = CreateFileA(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                            nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  FileOutput output(file);
  bool ok = EncodeStores(output, SaveKey, hud);
  ok = FlushFileBuffers(file) && ok;
  ok = CloseHandle(file) && ok;
  ok = ok && MoveFileExA(temporary.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
  if (!ok) DeleteFileA(temporary.c_str());
  return ok;
}

BOOL SaveProcedure(HANDLE handle) {
  const std::string path = WithExtension(SaveFileName, kCoSaveExtension);
  const std::optional<HudSaveLists> hud = HudListsToSave();
  if (StoresEmpty(hud ? &*hud : nullptr)) {
    if (FileExists(path)) DeleteFileA(path.c_str());
    return GameCloseHandle(handle);
  }
  const BOOL closed = GameCloseHandle(handle);
  ReadSaveKey(SaveFileName);
  const bool written =
      common::Guarded(LogCaught, "the co-save write", false, [&] { return WriteCoSave(path, hud ? &*hud : nullptr); });
  if (!written) ShowMessage(FileNameOf(SaveFileName) + " could not be saved !", "Ok");
  return closed;
}

// ---- The wrappers and the stubs' routines ----------------------------------------------------------
// The game's own call always runs, once, whatever happens in the plugin around it.
HANDLE WINAPI HookedCreateFile(LPCSTR fileName, DWORD access, DWORD shareMode, LPSECURITY_ATTRIBUTES security,
                               DWORD creation, DWORD flags, HANDLE templateFile) {
  const auto pass = [&] { return GameCreateFile(fileName, access, shareMode, security, creation, flags, templateFile); };
  const bool isSave =
      fileName && common::Guarded(LogCaught, "the file-open wrapper", false, [&] { return LowerExtension(fileName) == ".ess"; });
  if (!isSave) return pass();
  if (access == GENERIC_READ) {
    common::Guarded(LogCaught, "the file-open wrapper", [&] {
      LoadFileName = fileName;
      ReadSaveKey(LoadFileName);
    });
    LoadHandle = pass();
    return LoadHandle;
  }
  if (access == (GENERIC_READ | GENERIC_WRITE) && WriteOpenSeen) {
    common::Guarded(LogCaught, "the file-open wrapper", [&] { SaveFileName = fileName; });
    SaveHandle = pass();
    return SaveHandle;
  }
  WriteOpenSeen = access == GENERIC_WRITE ? 1 : 0;
  return pass();
}

BOOL WINAPI HookedCloseHandle(HANDLE handle) {
  if (handle == LoadHandle && handle != INVALID_HANDLE_VALUE) {
    common::Guarded(LogCaught, "the load procedure", [&] { LoadProcedure(handle); });
    LoadHandle = INVALID_HANDLE_VALUE;
    return GameCloseHandle(handle);
  }
  if (handle == SaveHandle && handle != INVALID_HANDLE_VALUE) {
    // The save procedure closes the handle itself; past a fault, the game's close still runs.
    bool handleClosed = false;
    const BOOL closed = common::Guarded(LogCaught, "the save procedure", BOOL(FALSE), [&] {
      const BOOL result = SaveProcedure(handle);
      handleClosed = true;
      return result;
    });
    if (!handleClosed) GameCloseHandle(handle);
    SaveHandle = INVALID_HANDLE_VALUE;
    WriteOpenSeen = 0;
    return closed;
  }
  return GameCloseHandle(handle);
}

}  // namespace

void OnNewGame() {
  common::Guarded(LogCaught, "the new-game callback", [] {
    BuildModIndex();
    HudNewGameStep();
    DataReset = 1;
  });
}

}  // namespace varnik

// Called by the stubs (C names, so that the assembly finds them).

// Before the game moves a save, its co-save follows. A save moved to its backup keeps its
// co-save in place too (a second name, no copy): when the new co-save cannot be written the
// player's data stays where the next load of that save finds it. A co-save that another save
// owns ("S.bak.varnik" of the save "S.bak.ess") is never moved onto; failures change nothing.
extern "C" __attribute__((used)) void VarnikOnSaveMoved(const char* oldPath, const char* newPath) {
  common::Guarded(varnik::LogCaught, "the save-move hook", [&] {
    using namespace varnik;
    const std::string extension = LowerExtension(oldPath);
    if (extension != ".ess" && extension != ".bak") return;
    const std::string from = CoSavePathOf(oldPath), to = std::string(newPath) + kCoSaveExtension;
    if (OwnedByAnotherFile(to, oldPath)) return;
    if (extension == ".ess")
      CreateHardLinkA(to.c_str(), from.c_str(), nullptr);
    else
      MoveFileA(from.c_str(), to.c_str());
  });
}

extern "C" __attribute__((used)) void VarnikOnSaveDeleted(const char* path) {
  common::Guarded(varnik::LogCaught, "the save-delete hook", [&] {
    const std::string coSave = varnik::CoSavePathOf(path);
    if (!coSave.empty() && !varnik::OwnedByAnotherFile(coSave, path)) DeleteFileA(coSave.c_str());
  });
}

extern "C" __attribute__((used)) void VarnikOnGameReset() {
  using namespace varnik;
  common::Guarded(LogCaught, "the end-of-game hook", [] {
    HudResetStep();
    ResetStoresForLoad();
    ResetAllNames();
    ModTable.ResetModIndex();
    HudEndOfGameStep();
  });
}

// ---- The stubs -----------------------------------------------------------------------------------
// Each stub keeps every register and the flags, and calls into the plugin on a stack aligned
// to 16 bytes (the game guarantees 4).
#ifdef _WIN32
#define ASM_NAME(name) "_" #name
#else
#define ASM_NAME(name) #name
#endif

// Jumped to from the move point: performs the replaced pushes, reports the move and goes on
// where the game moves the save.
extern "C" __attribute__((naked, used)) void VarnikSaveMovedStub() {
  asm volatile(
      "push %%ebx\n\t"
      "lea %c0(%%esp), %%eax\n\t"
      "push %%eax\n\t"
      "pushal\n\t"
      "pushfl\n\t"
      "mov %%esp, %%ebp\n\t"
      "and $-16, %%esp\n\t"
      "sub $8, %%esp\n\t"
      "pushl 0x28(%%ebp)\n\t"  // the new name
      "pushl 0x24(%%ebp)\n\t"  // the old name
      "call " ASM_NAME(VarnikOnSaveMoved) "\n\t"
      "mov %%ebp, %%esp\n\t"
      "popfl\n\t"
      "popal\n\t"
      "push %1\n\t"
      "ret" ::"i"(game::kSaveMoveOldNameOffset), "i"(game::kSaveMoveResume));
}

// Called from the delete point: performs the replaced skip, move and file-name address and
// reports the delete.
extern "C" __attribute__((naked, used)) void VarnikSaveDeletedStub() {
  asm volatile(
      "jne 1f\n\t"
      "mov %%eax, %%esi\n"
      "1:\n\t"
      "lea %c0(%%esi), %%ecx\n\t"
      "pushal\n\t"
      "pushfl\n\t"
      "mov %%esp, %%ebp\n\t"
      "and $-16, %%esp\n\t"
      "sub $12, %%esp\n\t"
      "push %%ecx\n\t"
      "call " ASM_NAME(VarnikOnSaveDeleted) "\n\t"
      "mov %%ebp, %%esp\n\t"
      "popfl\n\t"
      "popal\n\t"
      "ret" ::"i"(game::kSaveFileNameOffset));
}

// Called from the end-of-game point: resets the data, then performs the replaced load.
extern "C" __attribute__((naked, used)) void VarnikGameResetStub() {
  asm volatile(
      "pushal\n\t"
      "pushfl\n\t"
      "mov %%esp, %%ebp\n\t"
      "and $-16, %%esp\n\t"
      "call " ASM_NAME(VarnikOnGameReset) "\n\t"
      "mov %%ebp, %%esp\n\t"
      "popfl\n\t"
      "popal\n\t"
      "mov %c0, %%ecx\n\t"
      "ret" ::"i"(game::kGlobalsPtr));
}

namespace varnik {
namespace {
// The cell the move point's indirect jump reads.
void (*const SaveMovedStubCell)() = VarnikSaveMovedStub;

uint32_t Bits(const void* pointer) { return uint32_t(reinterpret_cast<uintptr_t>(pointer)); }
}  // namespace

void InstallSaveHooks() {
  using namespace game;
  GameCreateFile = GameVar<CreateFileFn>(kImportCreateFile);
  GameCloseHandle = GameVar<CloseHandleFn>(kImportCloseHandle);
  PatchDword(kImportCreateFile, Bits(reinterpret_cast<const void*>(&HookedCreateFile)));
  PatchDword(kImportCloseHandle, Bits(reinterpret_cast<const void*>(&HookedCloseHandle)));
  // jmp [SaveMovedStubCell]: FF 25 and the cell's address.
  const uint32_t cell = Bits(&SaveMovedStubCell);
  PatchDword(kSaveMoveSite, 0x25FF | cell << 16);
  PatchDword(kSaveMoveSite + 2, cell);
  // call VarnikSaveDeletedStub, then two no-operation bytes.
  const uint32_t toDeleted = RelativeTo(kSaveDeleteSite, 5, reinterpret_cast<const void*>(&VarnikSaveDeletedStub));
  PatchDword(kSaveDeleteSite, 0xE8 | toDeleted << 8);
  PatchDword(kSaveDeleteSite + 3, (toDeleted >> 16) | 0x90900000);
  // A no-operation byte, then call VarnikGameResetStub.
  const uint32_t toReset = RelativeTo(kGameResetSite + 1, 5, reinterpret_cast<const void*>(&VarnikGameResetStub));
  PatchDword(kGameResetSite, 0xE890 | toReset << 16);
  PatchDword(kGameResetSite + 2, toReset);
}

}  // namespace varnik
