// Files and folders with Windows semantics: share modes between openers, attributes (a
// read-only file is neither replaced nor deleted), wildcard searches with the "." and ".."
// entries, moves that refuse an existing target. Every call that changes a file reports to
// the armed file faults first (faults.cpp).
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <utility>
#include <vector>

#include "sim/win32/internal.h"
#include "sim/win32/sandbox.h"

namespace simwin {
namespace {

// device and inode identify the file whatever path or link opened it, so share checks compare the
// same file across names. access and share keep CreateFileA's arguments as given. CloseHandle sets
// fd to -1 before deletion, so the destructor closes only an fd that is still open.
struct FileObject : KernelObject {
  int fd = -1;
  dev_t device = 0;
  ino_t inode = 0;
  DWORD access = 0;
  DWORD share = 0;
  bool Writable() const { return access & GENERIC_WRITE; }
  ~FileObject() override {
    if (fd >= 0) close(fd);
  }
};

// The whole listing is read and sorted when the search starts. next indexes the entry that the
// following FindNextFileA answers.
struct FindObject : KernelObject {
  std::vector<WIN32_FIND_DATAA> entries;
  size_t next = 0;
};

// Guards openFiles. Each entry of openFiles is one live file handle, from a successful CreateFileA
// until its CloseHandle.
std::mutex filesMutex;
std::vector<FileObject*> openFiles;

// Any errno not listed becomes ERROR_ACCESS_DENIED as well.
DWORD ErrnoToError(int error) {
  switch (error) {
    case ENOENT: return ERROR_FILE_NOT_FOUND;
    case ENOTDIR: return ERROR_PATH_NOT_FOUND;
    case EEXIST: return ERROR_ALREADY_EXISTS;
    case ENOSPC: return ERROR_DISK_FULL;
    case EIO: return ERROR_WRITE_FAULT;
    case EACCES:
    case EPERM:
    case EISDIR: return ERROR_ACCESS_DENIED;
    default: return ERROR_ACCESS_DENIED;
  }
}

// Windows refuses an open when it asks for access that an earlier opener does not share,
// or shares less than an earlier opener already holds.
bool SharingAllows(const FileObject& earlier, DWORD access, DWORD share) {
  // Checked in both directions. Suppose an earlier handle holds GENERIC_READ and shares
  // FILE_SHARE_READ only. A new GENERIC_WRITE open then fails at the second check. A new
  // GENERIC_READ open with share 0 fails at the third check, because the earlier handle holds read
  // access that the new one refuses to share.
  if ((access & GENERIC_READ) && !(earlier.share & FILE_SHARE_READ)) return false;
  if ((access & GENERIC_WRITE) && !(earlier.share & FILE_SHARE_WRITE)) return false;
  if ((earlier.access & GENERIC_READ) && !(share & FILE_SHARE_READ)) return false;
  if ((earlier.access & GENERIC_WRITE) && !(share & FILE_SHARE_WRITE)) return false;
  return true;
}

// True when any open handle to the same device and inode withheld FILE_SHARE_DELETE. Callers hold
// filesMutex while calling it.
bool OpenWithoutShareDelete(const struct stat& st) {
  for (FileObject* f : openFiles)
    if (f->device == st.st_dev && f->inode == st.st_ino && !(f->share & FILE_SHARE_DELETE)) return true;
  return false;
}

// A null name, or a path that ToHostPath refuses, sets ERROR_PATH_NOT_FOUND. Callers that report
// another error overwrite it.
std::optional<std::string> HostPathOrFail(LPCSTR fileName) {
  auto host = fileName ? ToHostPath(fileName) : std::nullopt;
  if (!host) SetLastError(ERROR_PATH_NOT_FOUND);
  return host;
}

// Opens the folder part of the path, up to and including the last '/', and fsyncs it so a rename
// in that folder reaches the disk. A folder that cannot be opened is silently skipped.
void SyncFolderOf(const std::string& hostPath) {
  const int folder = open(hostPath.substr(0, hostPath.rfind('/') + 1).c_str(), O_RDONLY | O_DIRECTORY);
  if (folder < 0) return;
  fsync(folder);
  close(folder);
}

// A file without the owner's write permission counts as read-only. That is what shows
// FILE_ATTRIBUTE_READONLY and what blocks deleting or replacing the file.
bool ReadOnly(const struct stat& st) { return !(st.st_mode & S_IWUSR); }

// Null for any handle that is not a FileObject, such as a search handle, because the dynamic_cast
// fails.
FileObject* FileOf(HANDLE handle) { return dynamic_cast<FileObject*>(static_cast<KernelObject*>(handle)); }

// Folders get FILE_ATTRIBUTE_DIRECTORY and size 0; files get FILE_ATTRIBUTE_ARCHIVE and their
// 64-bit size split in two. For example, 0x140000000 bytes gives high 1 and low 0x40000000.
// snprintf truncates a name that is too long for cFileName. Unlike GetFileAttributesA, this never
// adds FILE_ATTRIBUTE_READONLY.
WIN32_FIND_DATAA FindDataFor(const std::string& name, const struct stat& st) {
  WIN32_FIND_DATAA data{};
  data.dwFileAttributes = S_ISDIR(st.st_mode) ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_ARCHIVE;
  uint64_t size = S_ISDIR(st.st_mode) ? 0 : uint64_t(st.st_size);
  data.nFileSizeLow = DWORD(size & 0xFFFFFFFFu);
  data.nFileSizeHigh = DWORD(size >> 32);
  std::snprintf(data.cFileName, sizeof data.cFileName, "%s", name.c_str());
  return data;
}

}  // namespace
}  // namespace simwin

using namespace simwin;

extern "C" {

// Every failure, including a bad path, reports ERROR_FILE_NOT_FOUND, replacing HostPathOrFail's
// error.
DWORD WINAPI GetFileAttributesA(LPCSTR fileName) {
  auto host = HostPathOrFail(fileName);
  struct stat st;
  if (!host || stat(host->c_str(), &st) != 0) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return INVALID_FILE_ATTRIBUTES;
  }
  DWORD attributes = S_ISDIR(st.st_mode) ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_ARCHIVE;
  if (ReadOnly(st)) attributes |= FILE_ATTRIBUTE_READONLY;
  return attributes;
}

HANDLE WINAPI CreateFileA(LPCSTR fileName, DWORD access, DWORD shareMode, LPSECURITY_ATTRIBUTES, DWORD creation,
                          DWORD, HANDLE) {
  auto host = HostPathOrFail(fileName);
  if (!host) return INVALID_HANDLE_VALUE;
  // Counted before any check, so a power cut armed for this call happens even when the open would
  // fail.
  if (access & GENERIC_WRITE) BeforeFileChange();
  struct stat st;
  const bool existed = stat(host->c_str(), &st) == 0;
  if (existed && S_ISDIR(st.st_mode)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return INVALID_HANDLE_VALUE;
  }
  if (creation == CREATE_NEW && existed) {
    SetLastError(ERROR_FILE_EXISTS);
    return INVALID_HANDLE_VALUE;
  }
  if ((creation == OPEN_EXISTING || creation == TRUNCATE_EXISTING) && !existed) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  // The flags add nothing for the creation mode except O_CREAT. CREATE_NEW and OPEN_EXISTING were
  // settled through stat above; truncation happens through ftruncate below.
  int flags = (access & GENERIC_WRITE) ? ((access & GENERIC_READ) ? O_RDWR : O_WRONLY) : O_RDONLY;
  if (!existed) flags |= O_CREAT;
  std::lock_guard lock(filesMutex);
  int fd = open(host->c_str(), flags, 0644);
  if (fd < 0) {
    SetLastError(ErrnoToError(errno));
    return INVALID_HANDLE_VALUE;
  }
  // Re-reads the identity of the file actually opened, which may have just been created.
  fstat(fd, &st);
  for (FileObject* f : openFiles) {
    if (f->device == st.st_dev && f->inode == st.st_ino && !SharingAllows(*f, access, shareMode)) {
      close(fd);
      // A file created by this refused open is removed again, so a sharing violation leaves no new
      // name behind.
      if (!existed) unlink(host->c_str());
      SetLastError(ERROR_SHARING_VIOLATION);
      return INVALID_HANDLE_VALUE;
    }
  }
  // Truncation comes only after sharing is confirmed, so a refused open leaves an existing file's
  // contents intact.
  if (existed && (creation == CREATE_ALWAYS || creation == TRUNCATE_EXISTING) && ftruncate(fd, 0) != 0) {
    close(fd);
    SetLastError(ERROR_ACCESS_DENIED);
    return INVALID_HANDLE_VALUE;
  }
  auto* file = new FileObject;
  file->fd = fd;
  file->device = st.st_dev;
  file->inode = st.st_ino;
  file->access = access;
  file->share = shareMode;
  openFiles.push_back(file);
  // After success, an existing file opened with CREATE_ALWAYS or OPEN_ALWAYS reports
  // ERROR_ALREADY_EXISTS. Every other success clears the last error.
  SetLastError(existed && (creation == CREATE_ALWAYS || creation == OPEN_ALWAYS) ? ERROR_ALREADY_EXISTS
                                                                                : ERROR_SUCCESS);
  return file;
}

// *read is zeroed first, so a failure reports 0. TRUE with 0 bytes read means end of file, which
// is how CopyFileA's loop stops.
BOOL WINAPI ReadFile(HANDLE handle, LPVOID buffer, DWORD toRead, LPDWORD read, LPOVERLAPPED) {
  auto* file = FileOf(handle);
  if (read) *read = 0;
  if (!file || !(file->access & GENERIC_READ)) {
    SetLastError(file ? ERROR_ACCESS_DENIED : ERROR_INVALID_HANDLE);
    return FALSE;
  }
  ssize_t n = ::read(file->fd, buffer, toRead);
  if (n < 0) {
    SetLastError(ErrnoToError(errno));
    return FALSE;
  }
  if (read) *read = DWORD(n);
  return TRUE;
}

// BeforeWrite decides how many bytes reach the file. An armed short write of 100 bytes writes 50
// and returns TRUE with *written 50. Suppose 90 bytes are written and the disk is full at 100: a
// write of 20 stores 10, then returns FALSE with ERROR_DISK_FULL. *written holds what was stored
// even when FALSE is returned.
BOOL WINAPI WriteFile(HANDLE handle, LPCVOID buffer, DWORD toWrite, LPDWORD written, LPOVERLAPPED) {
  auto* file = FileOf(handle);
  if (written) *written = 0;
  if (!file || !file->Writable()) {
    SetLastError(file ? ERROR_ACCESS_DENIED : ERROR_INVALID_HANDLE);
    return FALSE;
  }
  const WriteOutcome outcome = BeforeWrite(toWrite);
  // With an armed write error, outcome.bytes is 0 and the file is not touched.
  ssize_t n = outcome.bytes ? ::write(file->fd, buffer, outcome.bytes) : 0;
  if (n < 0) {
    SetLastError(ErrnoToError(errno));
    return FALSE;
  }
  if (written) *written = DWORD(n);
  if (outcome.error != ERROR_SUCCESS) {
    SetLastError(outcome.error);
    return FALSE;
  }
  return TRUE;
}

// With distanceHigh, the two halves form one signed 64-bit offset, the low half taken unsigned:
// high 1, low 0 gives 0x100000000. Without it, distance is sign-extended. Any method other than
// FILE_END or FILE_CURRENT seeks from the start. A failure returns INVALID_SET_FILE_POINTER
// without setting the last error.
DWORD WINAPI SetFilePointer(HANDLE handle, LONG distance, PLONG distanceHigh, DWORD method) {
  auto* file = FileOf(handle);
  if (!file) return INVALID_SET_FILE_POINTER;
  int64_t offset = distanceHigh ? (int64_t(*distanceHigh) << 32) | uint32_t(distance) : int64_t(distance);
  int whence = method == FILE_END ? SEEK_END : method == FILE_CURRENT ? SEEK_CUR : SEEK_SET;
  off_t position = lseek(file->fd, off_t(offset), whence);
  if (position < 0) return INVALID_SET_FILE_POINTER;
  if (distanceHigh) *distanceHigh = LONG(int64_t(position) >> 32);
  return DWORD(uint64_t(position) & 0xFFFFFFFFu);
}

// A bad handle or a failed fstat answers INVALID_FILE_SIZE without setting the last error.
DWORD WINAPI GetFileSize(HANDLE handle, LPDWORD sizeHigh) {
  auto* file = FileOf(handle);
  struct stat st;
  if (!file || fstat(file->fd, &st) != 0) return INVALID_FILE_SIZE;
  if (sizeHigh) *sizeHigh = DWORD(uint64_t(st.st_size) >> 32);
  return DWORD(uint64_t(st.st_size) & 0xFFFFFFFFu);
}

// Windows refuses to flush a handle without write access.
BOOL WINAPI FlushFileBuffers(HANDLE handle) {
  // A flush is counted as a changing call before fsync runs.
  auto* file = FileOf(handle);
  if (!file || !file->Writable()) {
    SetLastError(file ? ERROR_ACCESS_DENIED : ERROR_INVALID_HANDLE);
    return FALSE;
  }
  BeforeFileChange();
  if (fsync(file->fd) != 0) {
    SetLastError(ErrnoToError(errno));
    return FALSE;
  }
  return TRUE;
}

// Any kernel object is deleted here, even when closing its fd fails. A writable file is first
// counted as a changing call. The file then leaves openFiles, so later share checks stop seeing
// it.
BOOL WINAPI CloseHandle(HANDLE handle) {
  if (!handle || handle == INVALID_HANDLE_VALUE) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  auto* object = static_cast<KernelObject*>(handle);
  bool closed = true;
  if (auto* file = dynamic_cast<FileObject*>(object)) {
    if (file->Writable()) BeforeFileChange();
    std::lock_guard lock(filesMutex);
    openFiles.erase(std::remove(openFiles.begin(), openFiles.end(), file), openFiles.end());
    closed = close(std::exchange(file->fd, -1)) == 0;
    if (!closed) SetLastError(ErrnoToError(errno));
  }
  delete object;
  return closed;
}

// Order of checks: a missing file is reported before the fault count and is not counted. Next, an
// armed failing replace answers ERROR_ACCESS_DENIED. Then folders and read-only files are refused.
// Then any open handle without FILE_SHARE_DELETE refuses.
BOOL WINAPI DeleteFileA(LPCSTR fileName) {
  auto host = HostPathOrFail(fileName);
  struct stat st;
  if (!host || stat(host->c_str(), &st) != 0) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return FALSE;
  }
  if (!BeforeReplace()) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  std::lock_guard lock(filesMutex);
  if (S_ISDIR(st.st_mode) || ReadOnly(st)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  if (OpenWithoutShareDelete(st)) {
    SetLastError(ERROR_SHARING_VIOLATION);
    return FALSE;
  }
  if (unlink(host->c_str()) != 0) {
    SetLastError(ErrnoToError(errno));
    return FALSE;
  }
  return TRUE;
}

BOOL WINAPI MoveFileA(LPCSTR existing, LPCSTR newName) { return MoveFileExA(existing, newName, 0); }

// With MOVEFILE_REPLACE_EXISTING an existing file (not a folder, not read-only, not open
// without delete sharing) is replaced in one step; with write-through the folder is synced.
BOOL WINAPI MoveFileExA(LPCSTR existing, LPCSTR newName, DWORD flags) {
  auto from = HostPathOrFail(existing);
  auto to = HostPathOrFail(newName);
  struct stat st;
  if (!from || !to || stat(from->c_str(), &st) != 0) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return FALSE;
  }
  if (!BeforeReplace()) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  std::lock_guard lock(filesMutex);
  struct stat target;
  if (stat(to->c_str(), &target) == 0) {
    // Without MOVEFILE_REPLACE_EXISTING, any existing target name refuses the move, even the
    // source's own name.
    if (!(flags & MOVEFILE_REPLACE_EXISTING)) {
      SetLastError(ERROR_ALREADY_EXISTS);
      return FALSE;
    }
    if (S_ISDIR(target.st_mode) || ReadOnly(target) || OpenWithoutShareDelete(target)) {
      SetLastError(S_ISDIR(target.st_mode) || ReadOnly(target) ? ERROR_ACCESS_DENIED : ERROR_SHARING_VIOLATION);
      return FALSE;
    }
  }
  if (OpenWithoutShareDelete(st)) {
    SetLastError(ERROR_SHARING_VIOLATION);
    return FALSE;
  }
  if (rename(from->c_str(), to->c_str()) != 0) {
    SetLastError(ErrnoToError(errno));
    return FALSE;
  }
  // The folder is synced only after the rename succeeds.
  if (flags & MOVEFILE_WRITE_THROUGH) SyncFolderOf(*to);
  return TRUE;
}

// A copy of a file (not of a folder) under a new name, replacing a file of that name unless
// told not to: an open for writing, writes and a close as the file faults count them.
BOOL WINAPI CopyFileA(LPCSTR existing, LPCSTR newName, BOOL failIfExists) {
  // The source shares read only, so a handle already open for writing to it makes the copy fail.
  // got starts at 1 only to enter the loop, which ends at end of file or at the first failure. A
  // write that stores fewer bytes than were read counts as a failure.
  HANDLE from = CreateFileA(existing, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (from == INVALID_HANDLE_VALUE) return FALSE;
  HANDLE to = CreateFileA(newName, GENERIC_WRITE, 0, nullptr, failIfExists ? CREATE_NEW : CREATE_ALWAYS, 0, nullptr);
  bool ok = to != INVALID_HANDLE_VALUE;
  char chunk[65536];
  for (DWORD got = 1, written = 0; ok && got;) {
    ok = ReadFile(from, chunk, sizeof chunk, &got, nullptr);
    if (ok && got) ok = WriteFile(to, chunk, got, &written, nullptr) && written == got;
  }
  // Read before the handles are closed, so the failing step's code is restored when the copy
  // fails.
  const DWORD error = GetLastError();
  CloseHandle(from);
  if (to != INVALID_HANDLE_VALUE) ok = CloseHandle(to) && ok;
  if (!ok) SetLastError(error);
  return ok;
}

// A second name for a file; an existing name is never replaced.
BOOL WINAPI CreateHardLinkA(LPCSTR fileName, LPCSTR existingFileName, LPSECURITY_ATTRIBUTES) {
  auto to = HostPathOrFail(fileName);
  auto from = HostPathOrFail(existingFileName);
  if (!to || !from) return FALSE;
  if (!BeforeReplace()) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  if (link(from->c_str(), to->c_str()) != 0) {
    SetLastError(ErrnoToError(errno));
    return FALSE;
  }
  return TRUE;
}

// Not counted by the file faults. A missing parent folder reports ERROR_PATH_NOT_FOUND, and an
// existing folder reports ERROR_ALREADY_EXISTS through ErrnoToError.
BOOL WINAPI CreateDirectoryA(LPCSTR path, LPSECURITY_ATTRIBUTES) {
  auto host = HostPathOrFail(path);
  if (!host) return FALSE;
  if (mkdir(host->c_str(), 0755) != 0) {
    SetLastError(errno == ENOENT ? ERROR_PATH_NOT_FOUND : ErrnoToError(errno));
    return FALSE;
  }
  return TRUE;
}

// '/' is normalized to '\\' and the pattern is split at the last separator. A pattern with no
// separator searches kGameFolder, and "*.*" is treated as "*". readdir's "." and ".." entries are
// kept when they match. Entries that cannot be stat'd are skipped.
HANDLE WINAPI FindFirstFileA(LPCSTR pattern, LPWIN32_FIND_DATAA data) {
  std::string text = pattern ? pattern : "";
  std::replace(text.begin(), text.end(), '/', '\\');
  size_t slash = text.rfind('\\');
  std::string folder = slash == std::string::npos ? std::string(kGameFolder) : text.substr(0, slash + 1);
  std::string namePattern = slash == std::string::npos ? text : text.substr(slash + 1);
  if (namePattern == "*.*") namePattern = "*";
  auto host = ToHostPath(folder);
  DIR* dir = host ? opendir(host->c_str()) : nullptr;
  if (!dir) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  auto* find = new FindObject;
  while (dirent* e = readdir(dir)) {
    if (!WildcardMatch(namePattern.c_str(), e->d_name)) continue;
    struct stat st;
    if (stat((*host + "/" + e->d_name).c_str(), &st) != 0) continue;
    find->entries.push_back(FindDataFor(e->d_name, st));
  }
  closedir(dir);
  // Folders come back in the order of their names, "." and ".." first.
  std::sort(find->entries.begin(), find->entries.end(), [](const auto& a, const auto& b) {
    return ToLower(a.cFileName) < ToLower(b.cFileName);
  });
  // No match answers ERROR_FILE_NOT_FOUND and no handle. Otherwise the first entry is copied out,
  // and next moves to 1.
  if (find->entries.empty()) {
    delete find;
    SetLastError(ERROR_FILE_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  *data = find->entries[find->next++];
  return find;
}

// After the last entry this answers ERROR_NO_MORE_FILES; a handle that is not a search answers
// ERROR_INVALID_HANDLE.
BOOL WINAPI FindNextFileA(HANDLE handle, LPWIN32_FIND_DATAA data) {
  auto* find = dynamic_cast<FindObject*>(static_cast<KernelObject*>(handle));
  if (!find || find->next >= find->entries.size()) {
    SetLastError(find ? ERROR_NO_MORE_FILES : ERROR_INVALID_HANDLE);
    return FALSE;
  }
  *data = find->entries[find->next++];
  return TRUE;
}

// Only search objects are deleted. Any other handle returns FALSE without setting the last error.
BOOL WINAPI FindClose(HANDLE handle) {
  auto* find = dynamic_cast<FindObject*>(static_cast<KernelObject*>(handle));
  if (!find) return FALSE;
  delete find;
  return TRUE;
}

}  // extern "C"
