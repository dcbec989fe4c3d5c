/*
 * Carries out the script file commands on Windows. Each primitive turns the script's name into a
 * full path through UserPath or UserWritePath and fails quietly when that gives none.
 * ProcessFolders builds the three folders once, on its first call. The directory search keeps its
 * handle and current entry in one process-wide FileSearch, so FindFirstUserFile must come before
 * FindNextUserFile, and each new first call ends the previous search.
 */
#include "scripting/files/user_files_binding.h"

#include <windows.h>

#include <new>

#include "scripting/core/plugin_state.h"

namespace varnik {
namespace {

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// The state of the one directory search: entry holds the last entry the handle gave, and wantFiles
// picks files (true) or folders (false).
struct TFileSearch {
  HANDLE handle = INVALID_HANDLE_VALUE;  // open while not INVALID_HANDLE_VALUE
  WIN32_FIND_DATAA entry{};
  bool wantFiles = true;

  void Close() {
    if (handle != INVALID_HANDLE_VALUE) FindClose(handle);
    handle = INVALID_HANDLE_VALUE;
  }
  // From the current entry on: the first of the wanted kind, or "" after closing the search.
  std::string Walk() {
    while (true) {
      // Folder searches also answer the "." and ".." entries that Windows lists, since those carry
      // the folder attribute.
      const bool isFolder = entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY;
      if (isFolder != wantFiles) return entry.cFileName;
      if (!FindNextFileA(handle, &entry)) break;
    }
    Close();
    return {};
  }
};

TFileSearch FileSearch;

bool IsFolder(const std::string& path) {
  DWORD attributes = GetFileAttributesA(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

}  // namespace

const UserFolders& ProcessFolders() {
  // These are built on the first call, so later changes to the three process paths are not seen.
  static const UserFolders folders{GamePath, DataPath, DocumentsPath + kUserFileFolder};
  return folders;
}

bool FileExistsAt(std::string_view name, int32_t rootID) {
  const auto path = UserPath(ProcessFolders(), name, rootID);
  if (!path) return false;
  DWORD attributes = GetFileAttributesA(path->c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool EnsureUserFolder(std::string_view relativeFolder) {
  const std::string folder = ProcessFolders().userFileRoot + std::string(relativeFolder);
  if (IsFolder(folder)) return true;
  // Each missing folder from the top down; failures show in the final test.
  for (size_t slash = folder.find('\\', 3); slash != std::string::npos; slash = folder.find('\\', slash + 1))
    CreateDirectoryA(folder.substr(0, slash).c_str(), nullptr);
  // When the folder ends in "\", as UserFolderPart's results do, the loop has already tried the
  // last folder as well. This call covers a folder without the closing "\". Starting the search at
  // index 3 passes over a drive root such as "C:\".
  CreateDirectoryA(folder.c_str(), nullptr);
  return IsFolder(folder);
}

bool DeleteUserFile(std::string_view name) {
  const auto path = UserWritePath(ProcessFolders(), name);
  // UserWritePath takes no root ID, so deletions and renames ignore the script's RootID.
  return path && DeleteFileA(path->c_str());
}

bool RenameUserFile(std::string_view oldName, std::string_view newName) {
  const auto from = UserWritePath(ProcessFolders(), oldName);
  const auto to = UserWritePath(ProcessFolders(), newName);
  return from && to && MoveFileA(from->c_str(), to->c_str());
}

void AppendUserText(std::string_view name, std::string_view text, bool eol) {
  const std::string cleaned = CleanUserPath(name);
  if (!StaysBelowRoot(cleaned)) return;
  const std::string path = ProcessFolders().userFileRoot + cleaned;
  // The folder is made only when the file does not exist yet; an existing file is just opened.
  if (GetFileAttributesA(path.c_str()) == INVALID_FILE_ATTRIBUTES && !EnsureUserFolder(UserFolderPart(cleaned))) return;
  HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                            nullptr);
  if (file == INVALID_HANDLE_VALUE) return;
  // Every write lands at the end, so earlier content is kept. Other processes may read the file
  // meanwhile.
  SetFilePointer(file, 0, nullptr, FILE_END);
  std::string bytes(text);
  if (eol) bytes += "\r\n";
  DWORD written = 0;
  WriteFile(file, bytes.data(), DWORD(bytes.size()), &written, nullptr);
  CloseHandle(file);
}

std::optional<std::string> ReadUserFile(std::string_view name, int32_t rootID) {
  const auto path = UserPath(ProcessFolders(), name, rootID);
  if (!path) return std::nullopt;
  HANDLE file = CreateFileA(path->c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                            nullptr);
  if (file == INVALID_HANDLE_VALUE) return std::nullopt;
  std::optional<std::string> content;
  // The whole file or nothing: a size the process cannot hold (4 GB or more in the game's
  // 32 bits; INVALID_FILE_SIZE is also a failure) leaves the target as it was.
  DWORD high = 0;
  const DWORD low = GetFileSize(file, &high);
  const uint64_t size = (uint64_t(high) << 32) | low;
  if (low != INVALID_FILE_SIZE && size <= std::string().max_size()) {
    // A failed allocation is caught and gives nullopt, as a failed read does.
    try {
      std::string bytes(size_t(size), '\0');
      DWORD read = 0;
      if (ReadFile(file, bytes.data(), DWORD(size), &read, nullptr)) {
        // After a short read, only the bytes actually read are kept.
        bytes.resize(read);
        content = std::move(bytes);
      }
    } catch (const std::bad_alloc&) {
    }
  }
  CloseHandle(file);
  return content;
}

std::string FindFirstUserFile(std::string_view mask, int32_t rootID, bool directories) {
  // Closing first means a failed call leaves no search open, and FindNextUserFile then answers "".
  FileSearch.Close();
  const auto path = UserPath(ProcessFolders(), mask, rootID);
  if (!path) return {};
  FileSearch.handle = FindFirstFileA(path->c_str(), &FileSearch.entry);
  if (FileSearch.handle == INVALID_HANDLE_VALUE) return {};
  FileSearch.wantFiles = !directories;
  return FileSearch.Walk();
}

std::string FindNextUserFile() {
  if (FileSearch.handle == INVALID_HANDLE_VALUE) return {};
  // Steps past the entry last answered, then Walk tests the new one.
  if (!FindNextFileA(FileSearch.handle, &FileSearch.entry)) {
    FileSearch.Close();
    return {};
  }
  return FileSearch.Walk();
}

int32_t UserFileSize(std::string_view name, int32_t rootID) {
  const auto path = UserPath(ProcessFolders(), name, rootID);
  if (!path) return -1;
  WIN32_FIND_DATAA entry{};
  // This uses a search, not an open, so a wildcard name gives the size of the first matching
  // entry, whether folder or file.
  HANDLE search = FindFirstFileA(path->c_str(), &entry);
  if (search == INVALID_HANDLE_VALUE) return -1;
  FindClose(search);
  const uint64_t size = (uint64_t(entry.nFileSizeHigh) << 32) | entry.nFileSizeLow;
  // 0x80000000 is 2 GiB, the first size int32_t cannot hold.
  return size < 0x80000000ull ? int32_t(size) : -2;
}

}  // namespace varnik
