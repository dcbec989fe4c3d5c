/*
 * Carries out the "@" directives of a test script against the simulated game. RunDirective finds
 * the word in kDirectives by its exact name, checks the argument count against the entry's bounds
 * and calls its handler with the shared ScriptState. Handlers read and change that state: the
 * calling script and reference, the last result and output, held texts and the recorded failure.
 * File directives take their paths through SandboxPath, which keeps them under the game or
 * documents folder, while memory directives read and write the process at game addresses. Bad
 * input throws ScriptError, but a mismatch in an expect directive only records a failure text in
 * the state.
 */
#include "sim/cli/directives.h"

#include <strings.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdint>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <map>
#include <thread>

#include "sim/cli/fault_walk.h"
#include "sim/cli/options.h"
#include "sim/d3d9/d3d9_control.h"
#include "sim/game/renderer.h"
#include "sim/game/saves.h"
#include "sim/game/screen_effects.h"
#include "sim/game/sound.h"
#include "sim/host/host.h"
#include "sim/win32/sandbox.h"

namespace sim::cli {
namespace {

namespace fs = std::filesystem;

// A sandbox path, in double quotes when it holds spaces ("~docs/My Games/..."): relative to the
// game folder, or to the documents folder after "~docs/". It stays in the sandbox: an absolute
// path or a ".." segment is a script error.
fs::path SandboxPath(const std::string& word) {
  std::string path = TextOf(word);
  // rfind at position 0 is a prefix test, and erasing its six characters leaves the rest:
  // "~docs/My Games/x.ini" becomes "My Games/x.ini" under the documents folder.
  const bool inDocuments = path.rfind("~docs/", 0) == 0;
  if (inDocuments) path.erase(0, 6);
  const fs::path relative(path);
  // Only a whole ".." element is refused; a name such as "a..b" is a single element and passes.
  if (relative.is_absolute() || std::find(relative.begin(), relative.end(), "..") != relative.end())
    throw ScriptError{"the sandbox path " + word + " leads out of the sandbox"};
  return fs::path(*simwin::ToHostPath(inDocuments ? simwin::kDocumentsFolder : simwin::kGameFolder)) / relative;
}

// Overwrites bytes of a sandbox file (given in hexadecimal) at an offset; a negative offset
// counts from the end.
void WriteFileBytes(const fs::path& path, long offset, const std::vector<std::string>& hexBytes) {
  std::error_code error;
  const auto size = long(fs::file_size(path, error));
  if (error) throw ScriptError{"no file " + path.filename().string()};
  // A negative offset counts back from the size: with a 100-byte file, offset -4 gives 96, so four
  // bytes fit exactly (96 + 4 = 100) and a fifth is refused.
  const long at = offset < 0 ? size + offset : offset;
  if (at < 0 || at + long(hexBytes.size()) > size) throw ScriptError{"offset outside the file"};
  std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
  file.seekp(at);
  for (const std::string& hex : hexBytes) {
    char* end = nullptr;
    const unsigned long value = std::strtoul(hex.c_str(), &end, 16);
    // The empty check is needed because strtoul on "" returns 0 with end already at the
    // terminator; "1FF" parses to 511 and is refused by the range test.
    if (hex.empty() || *end || value > 0xFF) throw ScriptError{"bad byte " + hex};
    file.put(char(value));
  }
}

// A step of saving or loading: its error, if any, ends the script.
void CheckSaveStep(const Words& words, const std::string& error) {
  // The directive's name leads the message, as in "@save: " followed by the step's error.
  if (!error.empty()) throw ScriptError{words[0] + ": " + error};
}

void As(ScriptState& state, const Words& words) {
  // "none" runs later commands from the form of state.noScript.
  if (words[1] == "none") {
    state.script = state.noScript.get();
    return;
  }
  const auto& mods = sim::ActiveMods();
  auto it = std::find_if(mods.begin(), mods.end(),
                         [&](const std::string& mod) { return strcasecmp(mod.c_str(), words[1].c_str()) == 0; });
  if (it == mods.end()) throw ScriptError{"no active mod " + words[1]};
  // The mod's position in the active list becomes the top byte of the form ID: the third mod
  // (index 2) gives 0x02000D00. The name matches without regard to case.
  state.script = sim::GetOrCreateForm(uint32_t(it - mods.begin()) << 24 | 0x000D00);
}

void Form(ScriptState&, const Words& words) {
  sim::Form* form = sim::GetOrCreateForm(ParseFormRef(words[1]));
  // The display name goes into both name and modName.
  form->name = form->modName = Unquote(words[2]);
  // A base is read only when a fourth and fifth word are present and the fourth is "base";
  // otherwise the extra words are ignored.
  if (words.size() >= 5 && words[3] == "base") form->base = sim::GetOrCreateForm(ParseFormRef(words[4]));
}

void FileBytes(ScriptState&, const Words& words) {
  WriteFileBytes(SandboxPath(words[1]), long(ParseInteger(words[2], LONG_MIN, LONG_MAX, 0)),
                 {words.begin() + 3, words.end()});
}

// Calls a virtual slot of every member of the game's screen-effect list, as the game does;
// the first member's answer (EAX) becomes the last result.
void EffectSlot(ScriptState& state, const Words& words) {
  std::vector<uint32_t> arguments;
  for (size_t i = 2; i < words.size(); ++i) {
    const sim::ScriptArg arg = ParseArg(words[i], state.variables);
    if (auto* text = std::get_if<std::string>(&arg)) {
      // A text argument is passed to the slot as the 32-bit address of its copy held in
      // state.texts.
      state.texts.push_back(*text);
      arguments.push_back(uint32_t(uintptr_t(state.texts.back().c_str())));
    } else if (auto* number = std::get_if<int32_t>(&arg)) {
      arguments.push_back(uint32_t(*number));
    } else {
      throw ScriptError{"@effect-slot takes integers and texts, got " + words[i]};
    }
  }
  // The arguments are parsed before the slot, so a bad argument is reported even when the slot
  // number is also out of range.
  const int slot = int(ParseInteger(words[1], INT_MIN, INT_MAX));
  if (slot < 0 || slot > 53) throw ScriptError{"no screen-effect slot " + words[1]};
  const std::vector<uint32_t> results = sim::CallScreenEffectSlot(slot, arguments);
  if (results.empty()) throw ScriptError{"the game's screen-effect list is empty"};
  // Only the first effect's answer is kept; the answers of the others are dropped.
  state.lastResult = results[0];
}

void Write(ScriptState&, const Words& words) {
  const fs::path path = SandboxPath(words[1]);
  const std::string text = Unquote(words[2]);
  std::error_code error;
  // The error code is not checked here; a folder that cannot be made shows up as the write failure
  // below.
  fs::create_directories(path.parent_path(), error);
  std::ofstream out(path, std::ios::binary);
  // Both the write and the flush must succeed, so a failure while buffered data is written out is
  // reported too.
  if (!(out << text) || !out.flush()) throw ScriptError{"cannot write the sandbox file " + words[1]};
}

void Import(ScriptState& state, const Words& words) {
  // The source is relative to the script's own folder and is not held to the sandbox; only the
  // destination goes through SandboxPath.
  const fs::path from = state.scriptDir / TextOf(words[1]);
  const fs::path to = SandboxPath(words[2]);
  fs::create_directories(to.parent_path());
  std::error_code error;
  fs::copy_file(from, to, fs::copy_options::overwrite_existing, error);
  if (error) throw ScriptError{"@import: cannot copy " + from.string() + ": " + error.message()};
}

void Cat(ScriptState&, const Words& words) {
  const fs::path path = SandboxPath(words[1]);
  std::ifstream in(path, std::ios::binary);
  // is_regular_file keeps a folder from being printed as a file even when the stream opens.
  if (!in || !fs::is_regular_file(path)) throw ScriptError{"no sandbox file " + words[1]};
  // rdbuf copies the file's bytes to standard output unchanged, with no line handling.
  std::cout << in.rdbuf();
  std::cout.flush();
}

void Ls(ScriptState&, const Words& words) {
  std::vector<std::string> names;
  std::error_code error;
  const fs::directory_iterator entries(SandboxPath(words[1]), error);
  if (error) throw ScriptError{"no sandbox folder " + words[1]};
  // Folders get a trailing "/" so they can be told from files in the listing.
  for (const auto& entry : entries)
    names.push_back(entry.path().filename().string() + (entry.is_directory() ? "/" : ""));
  // Sorting makes the listing independent of the order in which the directory is iterated.
  std::sort(names.begin(), names.end());
  for (const auto& entry : names) std::printf("%s\n", entry.c_str());
}

void Bytes(ScriptState&, const Words& words) {
  const uint32_t address = ParseGameAddress(words[1]);
  std::string line = "bytes:";
  // Four characters hold one byte's text: a space, two hex digits and the terminator.
  char hex[4];
  for (int i = 0, count = ParseCount(words[2]); i < count; ++i) {
    // Each byte is read straight from the process at the game address plus i.
    std::snprintf(hex, sizeof hex, " %02X", *reinterpret_cast<const uint8_t*>(uintptr_t(address) + i));
    line += hex;
  }
  simwin::EmitOutput(line);
}

// Where game code leads: the target of the call or jump (E8/E9 and a displacement) at an
// address, or the code pointer stored there; shown as a game address or as the library that
// holds it.
void Target(ScriptState&, const Words& words) {
  const uint32_t address = ParseGameAddress(words[2]);
  uint32_t target = 0;
  if (words[1] == "call") {
    const uint8_t opcode = *reinterpret_cast<const uint8_t*>(uintptr_t(address));
    if (opcode != 0xE8 && opcode != 0xE9) throw ScriptError{"@target call: no call or jump at " + words[2]};
    int32_t displacement;
    // memcpy reads the four displacement bytes without needing an aligned address.
    std::memcpy(&displacement, reinterpret_cast<const void*>(uintptr_t(address) + 1), 4);
    // A relative call or jump is counted from the end of its five-byte instruction: at 0x00401000
    // a displacement of 0x10 leads to 0x00401015, and 0xFFFFFFF0 (-16) wraps to 0x00400FF5.
    target = address + 5 + uint32_t(displacement);
  } else if (words[1] == "pointer") {
    std::memcpy(&target, reinterpret_cast<const void*>(uintptr_t(address)), 4);
  } else {
    throw ScriptError{"@target wants call|pointer ADDRESS, got " + words[1]};
  }
  char where[64];
  const std::string module = simwin::ModuleFileNameAt(reinterpret_cast<const void*>(uintptr_t(target)));
  // An address inside the game's image is shown as such before any library lookup is tried.
  if (target >= sim::kImageBase && target < sim::kImageEnd)
    std::snprintf(where, sizeof where, "game 0x%08X", target);
  else if (!module.empty())
    std::snprintf(where, sizeof where, "%s", module.c_str());
  else
    std::snprintf(where, sizeof where, "0x%08X (no code known)", target);
  simwin::EmitOutput(std::string("target: ") + where);
}

void Expect(ScriptState& state, const Words& words) {
  // A word starting with '#' is compared as a form reference rather than as a number.
  if (words[1][0] == '#') {
    uint32_t expected = ParseFormRef(words[1]);
    if (ResultFormId(state.lastResult) != expected) {
      char text[64];
      std::snprintf(text, sizeof text, "expected %s, got #%08X", words[1].c_str(), ResultFormId(state.lastResult));
      // A mismatch is recorded in state.failure instead of thrown.
      state.failure = text;
    }
    return;
  }
  char* end = nullptr;
  double expected = std::strtod(words[1].c_str(), &end);
  // strtod also accepts words such as "nan" and "inf", so those are valid expected values.
  if (*end) throw ScriptError{"bad expected value " + words[1]};
  // The comparison is exact, with no tolerance; NaN never equals itself, so two NaNs need their
  // own test to count as a match.
  if (!(state.lastResult == expected || (std::isnan(expected) && std::isnan(state.lastResult)))) {
    char text[96];
    std::snprintf(text, sizeof text, "expected %s, got %.9g", words[1].c_str(), state.lastResult);
    state.failure = text;
  }
}

void DeviceReset(ScriptState&, const Words& words) {
  uint32_t width = 0, height = 0;
  bool fail = false;
  for (size_t i = 1; i < words.size(); ++i) {
    // The words may come in any order; with two sizes, the later one is kept. Without a size,
    // width and height stay 0.
    if (words[i] == "fail") fail = true;
    else if (!ParseSize(words[i], width, height)) throw ScriptError{"@devicereset wants [WxH] [fail], got " + words[i]};
  }
  char text[64];
  // The reset's result is printed as eight hex digits, such as 0x00000000.
  std::snprintf(text, sizeof text, "device reset: 0x%08lX",
                static_cast<unsigned long>(sim::ResetGameDevice(width, height, fail)));
  simwin::EmitOutput(text);
}

// Direct3D calls told to fail from now on (on) or no longer (off).
void D3dFail(ScriptState&, const Words& words) {
  static const std::map<std::string, simd3d::Fault> kFaults = {
      {"reset", simd3d::Fault::Reset},
      {"texture", simd3d::Fault::CreateTexture},
      {"begin", simd3d::Fault::SpriteBegin},
      {"lost", simd3d::Fault::DeviceLost}};
  const auto fault = kFaults.find(words[1]);
  // Both words are checked before any fault is changed.
  if (fault == kFaults.end() || (words[2] != "on" && words[2] != "off"))
    throw ScriptError{"@d3dfail wants reset|texture|begin|lost on|off"};
  simd3d::SetFault(fault->second, words[2] == "on");
}

// The depth formats the driver offers from now on (the next device reset sees them).
void DepthFormats(ScriptState&, const Words& words) {
  const auto offers = simd3d::ParseDepthFormats(words[1]);
  if (!offers)
    throw ScriptError{"@depthformats wants four-character codes such as INTZ,DF24:noattach or none, got " + words[1]};
  simd3d::SetDepthFormats(*offers);
}

void Screenshot(ScriptState&, const Words& words) {
  const std::string path = TextOf(words[1]);
  // An empty pixel buffer means no frame has been presented yet.
  if (simd3d::PresentedFrame().pixels.empty()) throw ScriptError{"@screenshot: no frame yet (run @frame first)"};
  if (!simd3d::WritePresentedFrame(path)) throw ScriptError{"@screenshot: cannot write " + path};
}

// A pixel of the last frame, equal to the colour or within a tolerance per channel.
void ExpectPixel(ScriptState& state, const Words& words) {
  const simd3d::Image& frame = simd3d::PresentedFrame();
  const int x = ParseCount(words[1]), y = ParseCount(words[2]);
  // Only the upper bounds are tested here; the coordinates come from ParseCount.
  if (x >= frame.width || y >= frame.height)
    throw ScriptError{"@expect-pixel: (" + words[1] + ", " + words[2] + ") is outside the last frame"};
  const int tolerance = words.size() > 4 ? ParseCount(words[4]) : 0;
  const uint32_t expected = ParseColour(words[3]), actual = frame.At(x, y);
  bool near = true;
  for (int shift = 0; shift < 32; shift += 8)
    near &= std::abs(int((actual >> shift) & 0xFF) - int((expected >> shift) & 0xFF)) <= tolerance;
  if (!near) {
    char text[96];
    std::snprintf(text, sizeof text, "pixel (%d, %d) is #%08X, expected #%08X", x, y, actual, expected);
    state.failure = text;
  }
}

// The game's scene from now on (a picture in the script's folder; "none": the test card; "3d":
// the 3-D scene).
void ScenePicture(ScriptState& state, const Words& words) {
  // One handler serves both @scene and @scene-depth; only @scene takes "3d", so for @scene-depth
  // that word is read as a file name.
  const bool depth = words[0] == "@scene-depth";
  // "none" becomes an empty path; any other word is resolved against the script's folder.
  const std::string path = words[1] == "none" ? ""
                           : !depth && words[1] == "3d" ? "3d"
                                                        : (state.scriptDir / TextOf(words[1])).string();
  if (!(depth ? simd3d::SetSceneDepthPicture(path) : simd3d::SetScenePicture(path)))
    throw ScriptError{words[0] + ": " + words[1] + " is no picture"};
}

// The numbers after the directive's name.
std::vector<float> Numbers(const Words& words) {
  std::vector<float> numbers;
  for (size_t i = 1; i < words.size(); ++i) {
    char* end = nullptr;
    const float value = std::strtof(words[i].c_str(), &end);
    // The empty check is needed because strtof on "" gives 0 with nothing left over; a word such
    // as "1e50" overflows to infinity and is refused by isfinite.
    if (words[i].empty() || *end || !std::isfinite(value)) throw ScriptError{words[0] + ": bad number " + words[i]};
    numbers.push_back(value);
  }
  return numbers;
}

void Poke(ScriptState&, const Words& words) {
  const uint32_t address = ParseGameAddress(words[1]);
  std::vector<uint8_t> bytes;
  for (size_t i = 2; i < words.size(); ++i) {
    char* end = nullptr;
    const unsigned long value = std::strtoul(words[i].c_str(), &end, 16);
    // Each byte must be exactly two hex digits: "0F" is accepted, "F" and "0x0F" are not.
    if (words[i].size() != 2 || *end || value > 0xFF) throw ScriptError{"@poke wants hex bytes, got " + words[i]};
    bytes.push_back(uint8_t(value));
  }
  // Every byte is parsed before anything is copied, so a bad byte leaves game memory unchanged.
  std::memcpy(reinterpret_cast<void*>(uintptr_t(address)), bytes.data(), bytes.size());
}

// File-call faults from now on; the counts start here.
void Fault(ScriptState&, const Words& words) {
  simwin::FileFaults faults;
  for (size_t i = 1; i < words.size(); ++i)
    if (!simwin::ParseFileFault(words[i], faults)) throw ScriptError{"@fault wants " HOSTSIM_FILE_FAULTS ", or off"};
  // The faults of all the words are collected first and then armed together.
  simwin::ArmFileFaults(faults);
}

void ExpectOut(ScriptState& state, const Words& words) {
  std::string expected = Unquote(words[1]);
  // The comparison is exact, so spacing and case must match the printed line.
  if (state.lastOutput != expected) state.failure = "expected output \"" + expected + "\", got \"" + state.lastOutput + "\"";
}

// Each entry holds a name, a usage text, the least and most argument counts (the name not counted,
// kAnyNumber for no upper limit), a handler and a help line.
const Directive kDirectives[] = {
    {"@mods", "[MOD...]", 0, kAnyNumber,
     [](ScriptState&, const Words& words) { sim::SetActiveMods({words.begin() + 1, words.end()}); },
     "the active mods, in load order (index 0 first); default Oblivion.esm"},
    {"@as", "MOD|none", 1, 1, As, "later commands run from a script of that mod (none: script form ID 0)"},
    {"@this", "#XXXXXXXX|none", 1, 1,
     [](ScriptState& state, const Words& words) {
       state.self = words[1] == "none" ? nullptr : sim::GetOrCreateForm(ParseFormRef(words[1]));
     },
     "the calling reference of later commands"},
    {"@form", "#XXXXXXXX \"NAME\" [base #YYYYYYYY]", 2, 4, Form,
     "create a game form with that display name (a reference to a base when given)"},
    {"@newgame", "", 0, 0,
     [](ScriptState&, const Words&) {
       // The mod names are restored before the host's new-game callbacks run.
       sim::RestoreModNames();
       sim::host::NewGame();
     },
     "start a new game (the host's new-game callbacks)"},
    {"@save", "NAME", 1, 1,
     [](ScriptState&, const Words& words) {
       // The game's save runs first, and its error throws, so the co-save is not written after a
       // failed game save.
       CheckSaveStep(words, sim::SaveGame(words[1]));
       CheckSaveStep(words, sim::host::SaveGame(sim::SavePath(words[1])));  // the plugins' co-save beside it
     },
     "save to NAME.ess in the game's save folder through the game's file calls"},
    {"@load", "NAME", 1, 1,
     [](ScriptState&, const Words& words) {
       // As with saving, the host's load callbacks run only after the game's load has succeeded.
       CheckSaveStep(words, sim::LoadGame(words[1]));
       CheckSaveStep(words, sim::host::LoadGame(sim::SavePath(words[1])));
     },
     "load NAME.ess from the game's save folder, then the host's load callbacks"},
    {"@loadmenu", "NAME", 1, 1,
     [](ScriptState&, const Words& words) { CheckSaveStep(words, sim::ReadSaveHeader(words[1])); },
     "read only the header of NAME.ess, as the load menu does"},
    {"@reset", "", 0, 0, [](ScriptState&, const Words&) { sim::PassEndOfGame(); },
     "pass the game's end-of-game point"},
    {"@copy", "FROM TO", 2, 2,
     [](ScriptState&, const Words& words) {
       std::error_code error;
       // Both paths go through SandboxPath, so neither can leave the sandbox.
       fs::copy_file(SandboxPath(words[1]), SandboxPath(words[2]), fs::copy_options::overwrite_existing, error);
       if (error) throw ScriptError{"cannot copy " + words[1] + ": " + error.message()};
     },
     "copy a sandbox file over another"},
    {"@filebytes", "PATH OFFSET HH...", 3, kAnyNumber, FileBytes,
     "overwrite bytes of a sandbox file (hex) at an offset; a negative one counts from the end"},
    {"@effect-slot", "SLOT [ARG...]", 1, kAnyNumber, EffectSlot,
     "call a virtual slot of each screen effect (integers and texts); the first answer is the result"},
    {"@fx-param", "FILE NAME", 2, 2,
     [](ScriptState&, const Words& words) {
       const std::string file = TextOf(words[1]), name = TextOf(words[2]);
       const std::vector<std::string> values = simd3d::EffectParameterValues(file, name);
       // One line is printed when no live effect comes from the file; otherwise there is one line
       // per value.
       if (values.empty()) simwin::EmitOutput("fx-param: " + file + " (no effect)");
       for (const std::string& value : values) simwin::EmitOutput("fx-param: " + file + " " + name + " = " + value);
     },
     "print a parameter of every live effect read from FILE (numbers, texture or text), oldest first"},
    {"@message", "TYPE", 1, 1,
     [](ScriptState&, const Words& words) { sim::host::SendMessage(uint32_t(ParseInteger(words[1], 0, UINT32_MAX, 0))); },
     "send the host's message of that type to every listener"},
    {"@exit", "", 0, 0,
     [](ScriptState&, const Words&) {
       // The stop flag is set before the exit message, so listeners can already see it.
       sim::SetGameStopping();
       sim::host::SendMessage(kMessage_ExitGame);
     },
     "set the game's stop flag, then send the host's exit message"},
    {"@sleep", "MS", 1, 1,
     [](ScriptState&, const Words& words) {
       std::this_thread::sleep_for(std::chrono::milliseconds(ParseCount(words[1])));
     },
     "let MS milliseconds of real time pass (for worker threads)"},
    {"@write", "PATH \"TEXT\"", 2, 2, Write,
     "write a sandbox file (paths: in the game folder, or in the documents folder after ~docs/)"},
    {"@import", "FILE PATH", 2, 2, Import, "copy a file from the script's folder into the sandbox"},
    {"@cat", "PATH", 1, 1, Cat, "print a sandbox file"},
    {"@ls", "PATH", 1, 1, Ls, "list a sandbox folder"},
    {"@bytes", "ADDRESS COUNT", 2, 2, Bytes,
     "print game memory as \"bytes: ..\" (ADDRESS: [A] reads the pointer at A, +N adds)"},
    {"@target", "call|pointer ADDRESS", 2, 2, Target,
     "print where the call or jump at ADDRESS, or the code pointer there, leads: \"target: game 0x...\" or the "
     "library (\"target: Lyrexv2.dll\")"},
    {"@slot", "VALUE", 1, 1, [](ScriptState& state, const Words& words) {
       char* end = nullptr;
       // The empty check is needed because strtod on "" returns 0 with end at the terminator.
       state.slotStart = std::strtod(words[1].c_str(), &end);
       if (words[1].empty() || *end) throw ScriptError{"bad number " + words[1]};
     },
     "the next command finds VALUE in its result slot (default 0)"},
    {"@calls", "", 0, 0,
     [](ScriptState&, const Words&) {
       for (const std::string& call : sim::TakeRecordedCalls()) simwin::EmitOutput("call: " + call);
     },
     "print and clear the game calls recorded so far, as \"call: ...\" lines"},
    {"@expect", "R|#XXXXXXXX", 1, 1, Expect, "the last result must equal R (or be that reference)"},
    {"@frame", "[N]", 0, 1,
     [](ScriptState&, const Words& words) { sim::RunFrames(words.size() > 1 ? ParseCount(words[1]) : 1); },
     "render N frames through the game's frame path (default 1)"},
    {"@devicereset", "[WxH] [fail]", 0, 2, DeviceReset,
     "reset the device through the game's reset path; prints \"device reset: 0xHRESULT\""},
    {"@d3dfail", "reset|texture|begin|lost on|off", 2, 2, D3dFail,
     "Direct3D resets, texture creations or sprite begins fail, or the device reports itself lost, from now on (on) or no longer (off)"},
    {"@depthformats", "LIST|none", 1, 1, DepthFormats,
     "the depth formats the driver offers from now on, as --depth-formats (the next device reset sees them)"},
    {"@screenshot", "FILE.png", 1, 1, Screenshot,
     "write the last presented frame as PNG (relative to the current folder)"},
    {"@expect-pixel", "X Y #RRGGBB|#AARRGGBB [TOLERANCE]", 3, 4, ExpectPixel,
     "a pixel of the last presented frame must be that colour (each channel within TOLERANCE, default 0)"},
    {"@scene", "PICTURE|3d|none", 1, 1, ScenePicture, "the game's scene from the next frame on, as --scene"},
    {"@scene-depth", "PICTURE|none", 1, 1, ScenePicture, "the scene's depth from the next frame on, as --scene-depth"},
    {"@camera", "X Y Z YAW PITCH", 5, 5,
     [](ScriptState&, const Words& words) {
       const std::vector<float> n = Numbers(words);
       // The argument count is fixed at five, so n holds X, Y and Z (passed from n.data())
       // followed by yaw and pitch.
       sim::PlaceCamera(n.data(), n[3], n[4]);
     },
     "the game's camera at (X, Y, Z), turned YAW degrees from +y towards +x and PITCH degrees up (z is up)"},
    {"@sun", "X Y Z", 3, 3, [](ScriptState&, const Words& words) { sim::SetSunDirection(Numbers(words).data()); },
     "the direction towards the sun (any length)"},
    {"@clock", "SECONDS", 1, 1, [](ScriptState&, const Words& words) { sim::SetClockSeconds(Numbers(words)[0]); },
     "the game's time in seconds"},
    {"@poke", "ADDRESS HH...", 2, kAnyNumber, Poke, "write hex bytes into game memory (ADDRESS as in @bytes)"},
    {"@expect-out", "\"LINE\"", 1, 1, ExpectOut, "the last game output line, as printed, must equal LINE"},
    {"@fault", "FAULT...|off", 1, kAnyNumber, Fault,
     "file calls fail from here on, counted from here (FAULT as --fault), or no longer (off)"},
    {"@faultwalk", "save NAME PROBE...|exit PROBE...", 2, kAnyNumber, FaultWalk,
     "@save NAME (or @exit) after running it once per failure point of its file calls, each time from the same "
     "files, each checked by loading NAME and running the PROBE scripts; prints \"faultwalk: N failure points "
     "of C file calls walked, F failed\""},
};

}  // namespace

std::span<const Directive> Directives() { return kDirectives; }

void RunDirective(ScriptState& state, const Words& words) {
  const std::string& name = words[0];
  // The lookup is a linear search with case-sensitive names.
  const auto directive = std::find_if(std::begin(kDirectives), std::end(kDirectives),
                                      [&](const Directive& d) { return name == d.name; });
  if (directive == std::end(kDirectives)) throw ScriptError{"unknown or not yet simulated directive " + name};
  // The count leaves out the directive's own name.
  const size_t count = words.size() - 1;
  // Too few arguments gets a short message, without the usage text.
  if (count < directive->minArguments) throw ScriptError{name + " needs more arguments"};
  if (count > directive->maxArguments) {
    // The usage text is built only for the error message: "@camera 1 2 3 4 5 6" has six arguments
    // against a maximum of five and reports "@camera takes at most 5 arguments (@camera X Y Z YAW
    // PITCH)". An empty argument text adds no space.
    const std::string usage = name + (*directive->arguments ? " " : "") + directive->arguments;
    throw ScriptError{directive->maxArguments == 0
                          ? name + " takes no arguments"
                          : name + " takes at most " + std::to_string(directive->maxArguments) + " argument" +
                                (directive->maxArguments == 1 ? "" : "s") + " (" + usage + ")"};
  }
  directive->run(state, words);
}

}  // namespace sim::cli
