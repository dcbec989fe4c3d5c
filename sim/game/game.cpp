// The simulated game: its image, routines, forms, mods and output.
#include "sim/game/game.h"

#include <sys/mman.h>

#include <cmath>
#include <cstdio>
#include <algorithm>
#include <cstring>
#include <deque>
#include <iterator>
#include <map>
#include <mutex>
#include <utility>

#include "sim/game/renderer.h"
#include "sim/game/saves.h"
#include "sim/game/screen_effects.h"
#include "sim/game/sound.h"
#include "sim/game/ui.h"
#include "sim/win32/sandbox.h"

namespace sim {
namespace {

// callsMutex guards recordedCalls and droppedCalls; traceCalls and recordingCalls are read and
// written without it.
std::mutex callsMutex;
std::deque<std::string> recordedCalls;  // the latest kKeptCalls
// TakeRecordedCalls reports this count in its first line and sets it back to zero.
size_t droppedCalls = 0;                // older calls that went to keep the record bounded
bool traceCalls = false;
bool recordingCalls = true;

// formsMutex guards the forms map; activeMods is not guarded by it.
std::mutex formsMutex;
// Each Form is owned by its map entry, and this file never erases entries, so pointers from
// LookupForm and GetOrCreateForm stay valid.
std::map<uint32_t, std::unique_ptr<Form>> forms;
std::vector<std::string> activeMods = {"Oblivion.esm"};

// Eight upper-case hex digits, e.g. 0x004FDE30, as used in the recorded parse calls.
std::string Hex(Address address) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08X", address);
  return text;
}

// ---- Script data: [opcode u16][length u16] then per argument a tag and its value --------
void Put(std::vector<uint8_t>& out, const void* data, size_t size) {
  auto bytes = static_cast<const uint8_t*>(data);
  out.insert(out.end(), bytes, bytes + size);
}

// memcpy reads a value at any alignment; the cursor then moves past it, so successive Gets walk
// the script data in order.
template <typename T>
T Get(const uint8_t*& cursor) {
  T value;
  std::memcpy(&value, cursor, sizeof value);
  cursor += sizeof value;
  return value;
}

// The three parse entry points differ only in the routine address they record; all of them compile
// through CompileArgs.
bool ParseAt(Address routine, uint32_t numParams, HostParamDef* paramInfo, ScriptLineBuffer* line,
             ScriptBuffer* script) {
  RecordCall("parse " + Hex(routine));
  return CompileArgs(numParams, paramInfo, line, script);
}

bool GameParse(uint32_t n, HostParamDef* p, ScriptLineBuffer* l, ScriptBuffer* s) {
  return ParseAt(kGameDefaultParse, n, p, l, s);
}
bool Editor10Parse(uint32_t n, HostParamDef* p, ScriptLineBuffer* l, ScriptBuffer* s) {
  return ParseAt(kEditor10DefaultParse, n, p, l, s);
}
bool Editor12Parse(uint32_t n, HostParamDef* p, ScriptLineBuffer* l, ScriptBuffer* s) {
  return ParseAt(kEditor12DefaultParse, n, p, l, s);
}

// The game's argument extractor (cdecl, one output pointer per parameter).
bool ExtractArgs(HostParamDef* paramInfo, void* scriptData, uint32_t* opcodeOffsetPtr, TESObjectREFR*,
                 TESObjectREFR*, Script*, ScriptEventList* eventList, ...) {
  // The output pointers follow eventList; DecodeArgs takes one of them for each argument found in
  // the script data.
  va_list outputs;
  va_start(outputs, eventList);
  bool ok = DecodeArgs(paramInfo, scriptData, opcodeOffsetPtr, outputs);
  va_end(outputs);
  return ok;
}

// The game's console print routine.
void ConsolePrintf(const char* format, ...) {
  // vsnprintf cuts longer messages to 1023 characters plus the terminating zero.
  char text[1024];
  va_list arguments;
  va_start(arguments, format);
  std::vsnprintf(text, sizeof text, format, arguments);
  va_end(arguments);
  ConsolePrint(text);
}

// Answers null when no form with that ID exists yet; unlike GetOrCreateForm it never makes one.
TESForm* LookupFormByID(uint32_t formID) { return reinterpret_cast<TESForm*>(LookupForm(formID)); }

}  // namespace

void StartGame() {
  // MAP_FIXED_NOREPLACE refuses a range that is already mapped, so any answer other than
  // kImageBase, including MAP_FAILED, means the image cannot sit at its real addresses.
  void* image = mmap(reinterpret_cast<void*>(kImageBase), kImageEnd - kImageBase,
                     PROT_READ | PROT_WRITE | PROT_EXEC, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED_NOREPLACE, -1, 0);
  if (image != reinterpret_cast<void*>(kImageBase)) {
    std::fprintf(stderr, "hostsim: cannot map the game image at 0x%08X\n", kImageBase);
    std::abort();
  }
  // The image must be mapped before these writes; each one replaces the first 5 bytes of a game
  // routine, so a call into the game lands in the simulator's function.
  InstallJump(kExtractArgs, reinterpret_cast<const void*>(&ExtractArgs));
  InstallJump(kGameDefaultParse, reinterpret_cast<const void*>(&GameParse));
  InstallJump(kEditor10DefaultParse, reinterpret_cast<const void*>(&Editor10Parse));
  InstallJump(kEditor12DefaultParse, reinterpret_cast<const void*>(&Editor12Parse));
  InstallJump(kLookupFormByID, reinterpret_cast<const void*>(&LookupFormByID));
  InstallJump(kConsolePrint, reinterpret_cast<const void*>(&ConsolePrintf));
  InstallSound();
  InstallSaves();
  InstallUi();
  InstallKeyboard();
  InstallScreenEffects();
  InstallRenderer();
}

void InstallJump(Address site, const void* target) {
  auto* code = reinterpret_cast<uint8_t*>(site);
  // The displacement counts from the end of the 5-byte jump: site 0x1000 and target 0x2000 give
  // 0x2000 - 0x1005 = 0xFFB.
  int32_t relative = int32_t(reinterpret_cast<uintptr_t>(target) - (site + 5));
  code[0] = 0xE9;
  std::memcpy(code + 1, &relative, 4);
}

Form* LookupForm(uint32_t formID) {
  std::lock_guard lock(formsMutex);
  auto it = forms.find(formID);
  return it == forms.end() ? nullptr : it->second.get();
}

Form* GetOrCreateForm(uint32_t formID) {
  std::lock_guard lock(formsMutex);
  // operator[] inserts an empty pointer for an unknown ID, which is then filled with a form whose
  // name is empty.
  auto& form = forms[formID];
  if (!form) {
    form = std::make_unique<Form>();
    form->formID = formID;
  }
  return form.get();
}

void RestoreModNames() {
  std::lock_guard lock(formsMutex);
  // Any name a form was given since its creation is replaced by its modName.
  for (auto& [id, form] : forms) form->name = form->modName;
}

void SetActiveMods(std::vector<std::string> names) { activeMods = std::move(names); }
const std::vector<std::string>& ActiveMods() { return activeMods; }

bool CompileArgs(uint32_t numParams, HostParamDef* paramInfo, ScriptLineBuffer* line, ScriptBuffer* script) {
  // More arguments than parameters fail; fewer succeed only when every missing trailing parameter
  // is optional, e.g. three parameters and one argument need parameters 1 and 2 optional.
  if (line->args.size() > numParams) {
    line->error = "too many arguments (the command takes " + std::to_string(numParams) + ")";
    return false;
  }
  for (uint32_t i = uint32_t(line->args.size()); i < numParams; ++i) {
    if (!paramInfo[i].isOptional) {
      line->error = std::string("missing argument '") + paramInfo[i].typeName + "'";
      return false;
    }
  }
  auto& out = script->data;
  // Layout: bytes 0-1 opcode, 2-3 length, then a u16 argument count at argsOffset, then a tag and
  // value for each argument.
  out.assign(4, 0);  // opcode and length, filled by the host
  script->argsOffset = 4;
  uint16_t count = uint16_t(line->args.size());
  Put(out, &count, 2);
  for (const ScriptArg& arg : line->args) {
    // Value sizes by tag: 'n' 4 bytes, 'z' 8, 's' a 4-byte length and the characters without a
    // zero, 'r' a 4-byte form ID.
    if (auto* i = std::get_if<int32_t>(&arg)) {
      out.push_back('n');
      Put(out, i, 4);
    } else if (auto* d = std::get_if<double>(&arg)) {
      out.push_back('z');
      Put(out, d, 8);
    } else if (auto* s = std::get_if<std::string>(&arg)) {
      out.push_back('s');
      uint32_t length = uint32_t(s->size());
      Put(out, &length, 4);
      Put(out, s->data(), s->size());
    } else {
      out.push_back('r');
      Put(out, &std::get<RefArg>(arg).formID, 4);
    }
  }
  // The length covers everything after the 4-byte head, capped at 0xFFFF: one integer argument
  // gives 2 + 1 + 4 = 7.
  uint16_t length = uint16_t(std::min<size_t>(out.size() - 4, 0xFFFF));
  std::memcpy(out.data() + 2, &length, 2);
  return true;
}

std::vector<RawArg> ReadRawArgs(void* scriptData, uint32_t* offset) {
  const uint8_t* cursor = static_cast<const uint8_t*>(scriptData) + *offset;
  // The offset must point at the argument count; CompileArgs leaves it at argsOffset, which is 4.
  std::vector<RawArg> args(Get<uint16_t>(cursor));
  for (RawArg& arg : args) {
    arg.tag = char(*cursor++);
    switch (arg.tag) {
      case 'n': arg.number = Get<int32_t>(cursor); break;
      case 'z': arg.number = Get<double>(cursor); break;
      case 'r': arg.formID = Get<uint32_t>(cursor); break;
      // Every tag other than 'n', 'z' and 'r' is read as a counted text.
      default: {
        uint32_t length = Get<uint32_t>(cursor);
        arg.text.assign(reinterpret_cast<const char*>(cursor), length);
        cursor += length;
      }
    }
  }
  *offset = uint32_t(cursor - static_cast<const uint8_t*>(scriptData));
  return args;
}

bool DecodeArgs(HostParamDef* paramInfo, void* scriptData, uint32_t* offset, va_list outputs) {
  const std::vector<RawArg> args = ReadRawArgs(scriptData, offset);
  // Outputs are taken only for arguments present, so the outputs of omitted optional parameters
  // are left untouched.
  for (size_t i = 0; i < args.size(); ++i) {
    const RawArg& arg = args[i];
    void* out = va_arg(outputs, void*);
    switch (paramInfo[i].typeID) {
      case kParamType_String: {
        if (arg.tag != 's') return false;
        // The caller's text buffer needs room for kMaxTextArg characters and the zero.
        size_t length = std::min(arg.text.size(), kMaxTextArg);
        std::memcpy(out, arg.text.data(), length);
        static_cast<char*>(out)[length] = 0;
        break;
      }
      case kParamType_Integer:
        // Integers accept both numeric tags; the value is cut toward zero and then clamped: 3.9
        // gives 3, -3.9 gives -3, 1e10 gives 2147483647.
        if (arg.tag != 'n' && arg.tag != 'z') return false;
        *static_cast<int32_t*>(out) = int32_t(std::clamp(std::trunc(arg.number), -2147483648.0, 2147483647.0));
        break;
      case kParamType_Float:
        if (arg.tag != 'n' && arg.tag != 'z') return false;
        *static_cast<float*>(out) = float(arg.number);
        break;
      default:  // base objects and references
        if (arg.tag != 'r') return false;
        *static_cast<Form**>(out) = arg.formID ? GetOrCreateForm(arg.formID) : nullptr;
        break;
    }
  }
  return true;
}

bool RecordingCalls() { return recordingCalls; }
void SetRecordingCalls(bool on) { recordingCalls = on; }

void RecordCall(const std::string& call) {
  // The switch is checked before the lock, so calls made while recording is off cost only this
  // test.
  if (!recordingCalls) return;
  std::lock_guard lock(callsMutex);
  // When the record is full, the oldest call goes and is counted, so the record never holds more
  // than kKeptCalls.
  if (recordedCalls.size() == kKeptCalls) {
    recordedCalls.pop_front();
    ++droppedCalls;
  }
  recordedCalls.push_back(call);
  if (traceCalls) std::fprintf(stderr, "call: %s\n", call.c_str());
}

std::vector<std::string> TakeRecordedCalls() {
  std::lock_guard lock(callsMutex);
  std::vector<std::string> calls;
  calls.reserve(recordedCalls.size() + 1);
  // For example "(5 earlier calls not kept)", placed before the kept calls.
  if (droppedCalls) calls.push_back("(" + std::to_string(std::exchange(droppedCalls, 0)) + " earlier calls not kept)");
  std::move(recordedCalls.begin(), recordedCalls.end(), std::back_inserter(calls));
  recordedCalls.clear();
  return calls;
}

void SetTraceCalls(bool on) { traceCalls = on; }

void ConsolePrint(const std::string& text) { simwin::EmitOutput("console: " + text); }
void QueueMessage(const std::string& text) { simwin::EmitOutput("message: " + text); }

}  // namespace sim

namespace sim {
namespace {
// Null until SetScriptLineRunner installs a runner; RunScriptLine then only records the line.
void (*scriptLineRunner)(const std::string&) = nullptr;
}

GameSettings& Settings() {
  // The settings are built on first use and shared by every caller.
  static GameSettings settings;
  return settings;
}

void SetScriptLineRunner(void (*runner)(const std::string& line)) { scriptLineRunner = runner; }

void RunScriptLine(const std::string& line) {
  // The line is recorded even when no runner is installed.
  RecordCall("run script line \"" + line + "\"");
  if (scriptLineRunner) scriptLineRunner(line);
}

}  // namespace sim
