// The simulated game process: the game's image at its real addresses, its forms and mods,
// its script data and argument extraction, and its output.
#pragma once
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "host/host_api.h"

namespace sim {

using Address = uint32_t;

// The game executable's range, mapped at its real place.
constexpr Address kImageBase = 0x00400000;
constexpr Address kImageEnd = 0x00C00000;

// Game routines (game 1.2.0416 and its editors).
constexpr Address kExtractArgs = 0x004FAE80;       // the script argument extractor
constexpr Address kGameDefaultParse = 0x004FDE30;  // parses a script line (game)
constexpr Address kEditor10DefaultParse = 0x004F69C0;
constexpr Address kEditor12DefaultParse = 0x00500FF0;
constexpr Address kConsolePrint = 0x00579B9B;      // prints on the console (printf-style, C call)
constexpr Address kLookupFormByID = 0x0046B250;    // the form with a form ID, or null (C call)

// Maps the image and installs the game's routines. Called once by the host at start.
void StartGame();

// Writes a 5-byte relative jump at `site` to `target`.
void InstallJump(Address site, const void* target);

// A variable of the game's image.
template <typename T>
T& ImageAt(Address address) {
  return *reinterpret_cast<T*>(uintptr_t(address));
}

// ---- Forms --------------------------------------------------------------------------------
// A game form as the plugins see it: the form ID at offset 0x0C.
struct Form {
  uint32_t vtable = 0;
  uint8_t typeID = 0;
  uint8_t pad[3] = {};
  uint32_t flags = 0;
  uint32_t formID = 0;
  // Simulator-side data, after the game's fields.
  std::string name;
  std::string modName;   // the name its mod gives it: what a new game or a load restores
  Form* base = nullptr;  // for references: the base object
};
static_assert(offsetof(Form, formID) == kFormIdOffset);

Form* LookupForm(uint32_t formID);
// The form with that ID, made (with an empty name) when it does not exist yet.
Form* GetOrCreateForm(uint32_t formID);

// Every form gets its mod's name back (a new game or a load).
void RestoreModNames();

// ---- Mods ---------------------------------------------------------------------------------
void SetActiveMods(std::vector<std::string> names);
const std::vector<std::string>& ActiveMods();

// ---- Script lines and script data -------------------------------------------------------
// One argument of a script line as the runner read it.
struct RefArg {
  uint32_t formID;  // 0: no form
};
using ScriptArg = std::variant<int32_t, double, std::string, RefArg>;

}  // namespace sim

// What the host hands the parse routine: the arguments of one line.
struct ScriptLineBuffer {
  std::vector<sim::ScriptArg> args;
  std::string error;  // why the line did not compile
};

// What the parse routine compiles the line into: the command's script data.
struct ScriptBuffer {
  std::vector<uint8_t> data;
  uint32_t argsOffset = 0;  // where the arguments start
};

namespace sim {

// The game's parse routine common to game and editors: checks the count of arguments
// against the parameters and compiles them into script data.
bool CompileArgs(uint32_t numParams, HostParamDef* paramInfo, ScriptLineBuffer* line, ScriptBuffer* script);

// Decodes script data into the caller's output pointers, one per parameter in order:
// texts (at most kMaxTextArg characters and a zero), 32-bit integers, floats, form pointers.
// Answers false at the first argument that does not suit its parameter's type.
constexpr size_t kMaxTextArg = 4096;
bool DecodeArgs(HostParamDef* paramInfo, void* scriptData, uint32_t* offset, va_list outputs);

// A decoded argument, for extractors that format or inspect arguments themselves.
struct RawArg {
  char tag;  // 's' text, 'n' integer, 'z' float, 'r' form
  std::string text;
  double number = 0;
  uint32_t formID = 0;
};
std::vector<RawArg> ReadRawArgs(void* scriptData, uint32_t* offset);

// ---- Calls the game records --------------------------------------------------------------
// Game routines note their calls; `@calls` in hostsim prints and clears them. The record keeps
// the latest kKeptCalls; when older ones went, the first line taken says how many.
constexpr size_t kKeptCalls = size_t(1) << 16;
void RecordCall(const std::string& call);
// Whether calls are recorded (default on; benchmarks switch it off, and the frame's routines
// then build no record at all).
bool RecordingCalls();
void SetRecordingCalls(bool on);
std::vector<std::string> TakeRecordedCalls();
void SetTraceCalls(bool on);

// ---- Output -------------------------------------------------------------------------------
void ConsolePrint(const std::string& text);
void QueueMessage(const std::string& text);

}  // namespace sim

namespace sim {

// ---- Settings of the simulated machine that tests change ----------------------------------
struct GameSettings {
  int companionVersion = 122;  // what the companion's GetDlxVer answers
};
GameSettings& Settings();

// Runs one script line as the game's console would (the runner installs it).
void SetScriptLineRunner(void (*runner)(const std::string& line));
void RunScriptLine(const std::string& line);

}  // namespace sim
