// The simulated machine around the game process: where Windows paths lead in the sandbox,
// where game output lines go, and the test settings of the Windows stand-ins.
#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace simwin {

// Windows folders of the simulated machine.
inline constexpr const char* kGameFolder = "C:\\Oblivion\\";
inline constexpr const char* kGameExe = "C:\\Oblivion\\Oblivion.exe";
inline constexpr const char* kDocumentsFolder = "C:\\Users\\Player\\Documents";

// Lay the two Windows roots over folders of the sandbox (Linux paths).
void SetSandbox(const std::string& gameDir, const std::string& documentsDir);

// The sandbox file a Windows path leads to: roots and each folder or file name are matched
// without regard to letter case. Paths outside the two roots lead nowhere.
std::optional<std::string> ToHostPath(const std::string& windowsPath);

// Game output lines ("console: ...", "error box: ...") go to one sink that the host sets.
void SetOutputSink(std::function<void(const std::string&)> sink);
void EmitOutput(const std::string& line);

// What ExitProcess does once it has reported the exit (the host ends the run).
void SetExitHandler(std::function<void(unsigned code)> handler);

// The shell finds no documents folder for the user (the special-folder calls fail).
void SetDocumentsFolderMissing(bool missing);
bool DocumentsFolderMissing();

// The loader of the images that the ELF loader cannot load, the PE32 DLLs of the win32 build:
// LoadLibraryA hands it the files that start with "MZ". A module's handle is its image base.
class ImageLoader {
 public:
  virtual ~ImageLoader() = default;
  // Maps the image, relocates it and binds its imports: its handle, or null with `error` set.
  virtual void* Map(const std::string& hostPath, std::string& error) = 0;
  // Runs its TLS callbacks and its entry point for the process (false: the entry point refused).
  virtual bool Attach(void* module) = 0;
  // Runs them for the process's end of the module, then unmaps it.
  virtual void Unload(void* module) = 0;
  // An export by name, or by ordinal when the name is a number below 0x10000; null when none.
  virtual void* Export(void* module, const char* nameOrOrdinal) = 0;
  // A resource of the image's resource section (type and name as FindResourceA takes them).
  virtual bool Resource(void* module, const char* type, const char* name, const unsigned char*& data,
                        unsigned long& size) = 0;
  // The module whose image holds the address; null when none does.
  virtual void* ImageAt(const void* address) = 0;
  // A thread of CreateThread starts or ends: its thread block and the modules' thread calls.
  virtual void ThreadStarted() = 0;
  virtual void ThreadEnding() = 0;
};
void SetImageLoader(ImageLoader* loader);

// The file name of the module (PE image or ELF library) that holds the address ("Lyrexv2.dll");
// empty when none does.
std::string ModuleFileNameAt(const void* address);

// GetProcAddress answers null for this export of the named module (a test variant of a library).
void WithholdExport(const std::string& moduleFileName, const std::string& exportName);

// The locale's separators and the local clock, as the Windows calls report them.
void SetLocaleSeparators(const std::string& decimal, const std::string& date, const std::string& time);
struct LocalTime {
  int year, month, day, hour, minute, second, milliseconds;
};
void SetFixedLocalTime(std::optional<LocalTime> time);

// Faults of the file calls, for tests. Counts start when they are armed and cover only the
// calls that change files: opens for writing, writes, flushes, closes of such opens, moves,
// replaces, links and deletes (an INI write opens, writes and closes). 0: no such fault.
struct FileFaults {
  uint32_t writeCall = 0;     // the Nth write fails with ERROR_WRITE_FAULT (or comes up short)
  bool shortWrite = false;    // that write writes half its bytes and reports success
  std::optional<uint64_t> diskFullAt;  // writes beyond this many bytes fail with ERROR_DISK_FULL
  uint32_t replaceCall = 0;   // the Nth move, replace, link or delete fails with ERROR_ACCESS_DENIED
  uint32_t cutCall = 0;       // the power fails at the Nth call: the process ends before it runs
  bool recordCalls = false;   // keep the list of calls for RecordedFileCalls
};
// Reads one fault ("write:N:error", "write:N:short", "full:BYTES", "replace:N", "cut:N") into
// `faults`, or clears them all ("off"); false when the text is none of these.
bool ParseFileFault(const std::string& spec, FileFaults& faults);
// Arms the faults and starts every count again.
void ArmFileFaults(const FileFaults& faults);

struct FileCall {
  enum Kind { Write, Replace, Other } kind;
  uint64_t bytesBefore;  // bytes written by earlier calls since the faults were armed
  uint32_t size;         // a write's byte count
};
// The calls since arming, when asked for.
std::vector<FileCall> RecordedFileCalls();

// What a power cut does once what reached the files is there (default: the process ends).
void SetPowerCutHandler(std::function<void(uint32_t call)> handler);

}  // namespace simwin
