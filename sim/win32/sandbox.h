// The simulated machine around the game process: where Windows paths lead in the sandbox,
// where game output lines go, and the test settings of the Windows stand-ins.
#pragma once
#include <functional>
#include <optional>
#include <string>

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

// GetProcAddress answers null for this export of the named module (a test variant of a library).
void WithholdExport(const std::string& moduleFileName, const std::string& exportName);

// The locale's separators and the local clock, as the Windows calls report them.
void SetLocaleSeparators(const std::string& decimal, const std::string& date, const std::string& time);
struct LocalTime {
  int year, month, day, hour, minute, second, milliseconds;
};
void SetFixedLocalTime(std::optional<LocalTime> time);

}  // namespace simwin
