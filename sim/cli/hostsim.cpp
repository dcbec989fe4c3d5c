// hostsim: builds a sandbox game folder, starts the simulated game with the plugins laid
// into Data/OBSE/Plugins, and runs scripts of commands and directives against it.
//
// Exit codes: 0 every line ran and every expectation held, 1 an expectation failed,
// 2 a script error, 3 a plugin ended the process.
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cfloat>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <list>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "sim/d3d9/d3d9_control.h"
#include "sim/game/game.h"
#include "sim/game/renderer.h"
#include "sim/game/saves.h"
#include "sim/game/screen_effects.h"
#include "sim/game/sound.h"
#include "sim/host/host.h"
#include "sim/win32/sandbox.h"

namespace fs = std::filesystem;

namespace {

constexpr int kExitOk = 0, kExitFailed = 1, kExitScriptError = 2, kExitProcessEnded = 3;
const char* const kAllPlugins[] = {"OBSE_Orvo_Varnik", "Lyrexv2", "Wendrel"};
// Plugins built for tests, laid in only when --plugins names them.
const char* const kTestPlugins[] = {"ExportClient", "TSFC_1_2_0_416"};

struct CliOptions {
  std::string gameDir;
  bool keep = false;
  bool hud = false;
  std::vector<std::string> varnikFiles;  // names to install the scripting plugin under instead
  std::vector<std::string> plugins;  // empty: all
  bool companion = true;
  uint32_t screenWidth = 1280, screenHeight = 1024;  // the back buffer the game creates
  bool deviceFails = false;                          // the game's device creation fails
  std::vector<std::string> scripts;
  std::vector<std::string> setupScripts;  // run before the game starts
};

CliOptions cli;
std::string sandboxToRemove;

void RemoveSandbox() {
  if (!sandboxToRemove.empty()) {
    std::error_code ignored;
    fs::remove_all(sandboxToRemove, ignored);
    sandboxToRemove.clear();
  }
}

[[noreturn]] void Usage(const std::string& problem) {
  std::fprintf(stderr,
               "hostsim: %s\n"
               "usage: hostsim [--game-dir DIR] [--keep] [--setup SCRIPT]... [--no-documents]\n"
               "               [--hud] [--varnik-file NAME]... [--plugins LIST] [--editor 1.0|1.2|0xHEX]\n"
               "               [--obse-version N] [--game-version 0xHEX] [--screen WxH] [--device-fails] [--no-companion]\n"
               "               [--depth-formats LIST]\n"
               "               [--companion-version N] [--companion-missing NAME]\n"
               "               [--clock YYYY-MM-DDTHH:MM:SS.mmm] [--separators ./:] [-v] SCRIPT...\n",
               problem.c_str());
  std::exit(kExitScriptError);
}

uint32_t ParseNumber(const std::string& text) {
  char* end = nullptr;
  errno = 0;
  const unsigned long long value = std::strtoull(text.c_str(), &end, 0);
  if (text.empty() || *end || errno == ERANGE || value > UINT32_MAX || text[0] == '-') Usage("bad number " + text);
  return uint32_t(value);
}

// The fixed local time of --clock: "YYYY-MM-DDTHH:MM:SS.mmm" (a space may stand for the T).
simwin::LocalTime ParseClock(const std::string& text) {
  simwin::LocalTime t{};
  char separator = 0;
  if (std::sscanf(text.c_str(), "%d-%d-%d%c%d:%d:%d.%d", &t.year, &t.month, &t.day, &separator, &t.hour, &t.minute,
                  &t.second, &t.milliseconds) != 8 ||
      (separator != 'T' && separator != ' '))
    Usage("--clock wants YYYY-MM-DDTHH:MM:SS.mmm, got " + text);
  return t;
}

// A screen size "WxH", each side 1 to 8192 pixels.
bool ParseSize(const std::string& text, uint32_t& width, uint32_t& height) {
  unsigned w = 0, h = 0;
  char end = 0;
  if (std::sscanf(text.c_str(), "%ux%u%c", &w, &h, &end) != 2 || w < 1 || h < 1 || w > 8192 || h > 8192)
    return false;
  width = w, height = h;
  return true;
}

CliOptions ParseOptions(int argc, char** argv, sim::host::Options& host) {
  CliOptions options;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    auto value = [&]() -> std::string {
      if (i + 1 >= argc) Usage(arg + " needs a value");
      return argv[++i];
    };
    if (arg == "--game-dir") options.gameDir = value();
    else if (arg == "--keep") options.keep = true;
    else if (arg == "--setup") options.setupScripts.push_back(value());
    else if (arg == "--no-documents") simwin::SetDocumentsFolderMissing(true);
    else if (arg == "--hud") options.hud = true;
    else if (arg == "--varnik-file") options.varnikFiles.push_back(value());
    else if (arg == "--plugins") {
      std::stringstream list(value());
      for (std::string name; std::getline(list, name, ',');) options.plugins.push_back(name);
    } else if (arg == "--editor") {
      std::string version = value();
      host.editor = true;
      host.editorVersion = version == "1.0" ? 0x0100012F : version == "1.2" ? 0x01020000 : ParseNumber(version);
    } else if (arg == "--obse-version") host.obseVersion = ParseNumber(value());
    else if (arg == "--game-version") host.gameVersion = ParseNumber(value());
    else if (arg == "--device-fails") options.deviceFails = true;
    else if (arg == "--depth-formats") {
      const std::string list = value();
      const auto offers = simd3d::ParseDepthFormats(list);
      if (!offers) Usage("--depth-formats wants four-character codes such as INTZ,DF24:noattach or none, got " + list);
      simd3d::SetDepthFormats(*offers);
    }
    else if (arg == "--screen") {
      const std::string size = value();
      if (!ParseSize(size, options.screenWidth, options.screenHeight)) Usage("--screen wants WxH, got " + size);
    }
    else if (arg == "--no-companion") options.companion = false;
    else if (arg == "--companion-version") sim::Settings().companionVersion = int(ParseNumber(value()));
    else if (arg == "--companion-missing") simwin::WithholdExport("OBSE_Orvo_Varnik.dlx", value());
    else if (arg == "--clock") simwin::SetFixedLocalTime(ParseClock(value()));
    else if (arg == "--separators") {
      // The locale's decimal, date and time separators, one character each.
      const std::string separators = value();
      if (separators.size() != 3) Usage("--separators wants three characters");
      simwin::SetLocaleSeparators(separators.substr(0, 1), separators.substr(1, 1), separators.substr(2, 1));
    }
    else if (arg == "-v") sim::SetTraceCalls(true);
    else if (!arg.empty() && arg[0] == '-') Usage("unknown option " + arg);
    else options.scripts.push_back(arg);
  }
  return options;
}

bool Wanted(const std::string& plugin) {
  if (cli.plugins.empty()) return true;
  for (const auto& name : cli.plugins)
    if (strcasecmp(name.c_str(), plugin.c_str()) == 0) return true;
  return false;
}

void CopyFile(const fs::path& from, const fs::path& to) {
  std::error_code error;
  fs::copy_file(from, to, fs::copy_options::overwrite_existing, error);
  if (error) std::fprintf(stderr, "hostsim: cannot copy %s: %s\n", from.c_str(), error.message().c_str());
}

void BuildSandbox() {
  std::string gameDir = cli.gameDir;
  if (gameDir.empty()) {
    char pattern[] = "/tmp/hostsim.XXXXXX";
    if (!mkdtemp(pattern)) Usage("cannot make a sandbox folder");
    gameDir = pattern;
    if (!cli.keep) sandboxToRemove = gameDir;
  }
  const fs::path game = fs::absolute(gameDir);
  const fs::path plugins = game / "Data" / "OBSE" / "Plugins";
  const fs::path docs = game / "~docs";
  fs::create_directories(plugins);
  fs::create_directories(docs / "My Games" / "Oblivion" / "Saves");
  std::ofstream(game / "Oblivion.exe").put('\0');
  const fs::path built = HOSTSIM_PLUGIN_DIR;
  for (const char* plugin : kAllPlugins) {
    if (!Wanted(plugin) || !fs::exists(built / (std::string(plugin) + ".dll"))) continue;
    const fs::path file = built / (std::string(plugin) + ".dll");
    if (std::string(plugin) != "OBSE_Orvo_Varnik") {
      CopyFile(file, plugins / file.filename());
      continue;
    }
    std::vector<std::string> names = cli.varnikFiles;
    if (names.empty()) names.push_back(cli.hud ? "OBSE_Orvo_Varnik_HUD.dll" : "OBSE_Orvo_Varnik.dll");
    for (const std::string& name : names) CopyFile(file, plugins / name);
  }
  for (const char* plugin : kTestPlugins) {
    const fs::path file = built / (std::string(plugin) + ".dll");
    if (!cli.plugins.empty() && Wanted(plugin) && fs::exists(file)) CopyFile(file, plugins / file.filename());
  }
  if (cli.companion) CopyFile(built / "OBSE_Orvo_Varnik.dlx", plugins / "OBSE_Orvo_Varnik.dlx");
  if (cli.keep) std::fprintf(stderr, "hostsim: sandbox kept in %s\n", game.c_str());
  simwin::SetSandbox(game.string(), docs.string());
}

// ---- The script runner ----------------------------------------------------------------------

struct Variable {
  double value = 0;
  bool isRef = false;
};

struct ScriptError {
  std::string message;
};

class Runner {
 public:
  int failures = 0;

  Runner() : noScript_(std::make_unique<sim::Form>()) { script_ = sim::GetOrCreateForm(0x00000D00); }

  void NoteOutput(const std::string& line) { lastOutput_ = line; }

  int RunFile(const std::string& path) {
    std::ifstream in(path);
    if (!in) {
      std::fprintf(stderr, "hostsim: cannot read %s\n", path.c_str());
      return kExitScriptError;
    }
    scriptDir_ = fs::path(path).parent_path();
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
      try {
        RunLine(line);
      } catch (const ScriptError& error) {
        std::fprintf(stderr, "hostsim: %s:%d: %s\n", path.c_str(), number, error.message.c_str());
        return kExitScriptError;
      } catch (const std::exception& error) {
        std::fprintf(stderr, "hostsim: %s:%d: %s\n", path.c_str(), number, error.what());
        return kExitScriptError;
      }
      if (failedHere_) {
        std::printf("FAILED %s:%d: %s\n", path.c_str(), number, failedHere_->c_str());
        failedHere_.reset();
        ++failures;
      }
    }
    return kExitOk;
  }

  void RunLine(std::string line) {
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t')) line.pop_back();
    size_t start = line.find_first_not_of(" \t");
    if (start == std::string::npos || line[start] == '#') return;
    std::vector<std::string> words = Tokenize(line.substr(start));
    if (words[0][0] == '@')
      RunDirective(words);
    else
      RunCommandLine(words);
  }

 private:
  std::map<std::string, Variable> variables_;
  double lastResult_ = 0;
  double slotStart_ = 0;  // what the next command finds in its result slot (@slot)
  std::string lastOutput_;
  std::optional<std::string> failedHere_;
  sim::Form* script_ = nullptr;
  sim::Form* this_ = nullptr;
  std::unique_ptr<sim::Form> noScript_;  // a calling script with form ID 0
  fs::path scriptDir_;                    // the folder of the running script
  std::list<std::string> texts_;          // texts handed to the game, kept for the run

  static std::vector<std::string> Tokenize(const std::string& text) {
    std::vector<std::string> words;
    size_t i = 0;
    while (i < text.size()) {
      if (text[i] == ' ' || text[i] == '\t') {
        ++i;
        continue;
      }
      size_t begin = i;
      if (text[i] == '"') {
        ++i;
        while (i < text.size() && text[i] != '"') i += text[i] == '\\' ? 2 : 1;
        if (i >= text.size()) throw ScriptError{"unterminated text"};
        ++i;
      } else {
        while (i < text.size() && text[i] != ' ' && text[i] != '\t') ++i;
      }
      words.push_back(text.substr(begin, i - begin));
    }
    return words;
  }

  static bool IsQuoted(const std::string& word) { return word.size() >= 2 && word.front() == '"'; }

  static std::string Unquote(const std::string& word) {
    if (!IsQuoted(word)) throw ScriptError{"expected a quoted text, got " + word};
    std::string out;
    for (size_t i = 1; i + 1 < word.size(); ++i) {
      char c = word[i];
      if (c != '\\') {
        out += c;
        continue;
      }
      char e = word[++i];
      switch (e) {
        case '"': out += '"'; break;
        case '\\': out += '\\'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        case 'x': {
          const std::string digits = word.substr(i + 1, 2);
          if (digits.size() != 2 || !std::isxdigit(uint8_t(digits[0])) || !std::isxdigit(uint8_t(digits[1])))
            throw ScriptError{"\\x needs two hexadecimal digits in " + word};
          out += char(std::stoi(digits, nullptr, 16));
          i += 2;
          break;
        }
        default:
          throw ScriptError{std::string("unknown escape \\") + e + " in " + word +
                            " (the escapes are \\\" \\\\ \\n \\r \\t \\xHH; a path is written \"a\\\\b\" or \"a/b\")"};
      }
    }
    return out;
  }

  // A game address: a number, "[A]" for the 32-bit pointer stored at A, and "+N" offsets,
  // as in [[0x00B33398]+0x24]+0xB0.
  static uint32_t ParseAddress(const std::string& text, size_t& pos) {
    auto number = [&] {
      char* end = nullptr;
      const uint32_t value = uint32_t(std::strtoul(text.c_str() + pos, &end, 0));
      if (end == text.c_str() + pos) throw ScriptError{"bad address " + text};
      pos = size_t(end - text.c_str());
      return value;
    };
    uint32_t address;
    if (pos < text.size() && text[pos] == '[') {
      ++pos;
      const uint32_t at = ParseAddress(text, pos);
      if (pos >= text.size() || text[pos] != ']' || at < 0x10000) throw ScriptError{"bad address " + text};
      ++pos;
      address = *reinterpret_cast<const uint32_t*>(uintptr_t(at));
    } else {
      address = number();
    }
    while (pos < text.size() && text[pos] == '+') {
      ++pos;
      address += number();
    }
    return address;
  }

  // A whole word that is an integer from min to max; base 0 also takes 0x hexadecimal.
  static long long ParseInteger(const std::string& word, long long min, long long max, int base = 10) {
    char* end = nullptr;
    errno = 0;
    const long long value = std::strtoll(word.c_str(), &end, base);
    if (word.empty() || *end || errno == ERANGE || value < min || value > max) throw ScriptError{"bad number " + word};
    return value;
  }

  // A count or coordinate: a decimal number from 0 to 1,000,000.
  static int ParseCount(const std::string& word) { return int(ParseInteger(word, 0, 1000000)); }

  // A colour #RRGGBB (opaque) or #AARRGGBB.
  static uint32_t ParseColour(const std::string& word) {
    char* end = nullptr;
    const unsigned long value = std::strtoul(word.c_str() + 1, &end, 16);
    if (word[0] != '#' || *end || (word.size() != 7 && word.size() != 9)) throw ScriptError{"bad colour " + word};
    return uint32_t(value) | (word.size() == 7 ? 0xFF000000u : 0);
  }

  static uint32_t ParseFormRef(const std::string& word) {
    char* end = nullptr;
    const uint32_t id = word.size() == 9 && word[0] == '#' ? uint32_t(std::strtoul(word.c_str() + 1, &end, 16)) : 0;
    if (!end || *end || !std::isxdigit(uint8_t(word[1]))) throw ScriptError{"bad form reference " + word};
    return id;
  }

  // What a parameter takes, as the messages name it.
  static std::string Takes(const HostParamDef& param) {
    switch (param.typeID) {
      case kParamType_String: return "a text";
      case kParamType_Integer: return "an integer";
      case kParamType_Float: return "a float";
      default: return "a reference";
    }
  }

  // One argument as written; with the parameter it goes to, also checked against it: its kind
  // (a text, a number or a reference) must be the parameter's, and a number written in the
  // script must fit it (an integer parameter takes whole numbers of 32 bits, a float one
  // numbers within the float range). Variables hold what the game's would, and convert as
  // the game converts them.
  sim::ScriptArg ParseArg(const std::string& word, const HostParamDef* param = nullptr) {
    const auto refuse = [&](const std::string& what) {
      return ScriptError{"argument " + word + ": " + what + " where the command takes " + Takes(*param) + " (" +
                         param->typeName + ")"};
    };
    const auto wantKind = [&](bool text, bool number) {
      if (!param) return;
      const bool isText = param->typeID == kParamType_String;
      const bool isNumber = param->typeID == kParamType_Integer || param->typeID == kParamType_Float;
      if (text && !isText) throw refuse("a quoted text");
      if (number && !isNumber) throw refuse("a number");
      if (!text && !number && (isText || isNumber)) throw refuse("a reference");
    };
    if (IsQuoted(word)) {
      wantKind(true, false);
      return Unquote(word);
    }
    if (word[0] == '#') {
      wantKind(false, false);
      if (word == "#none") return sim::RefArg{0};
      uint32_t id = ParseFormRef(word);
      sim::GetOrCreateForm(id);
      return sim::RefArg{id};
    }
    if (word[0] == '$') {
      auto it = variables_.find(word);
      if (it == variables_.end()) throw ScriptError{"unknown variable " + word};
      const Variable& v = it->second;
      wantKind(false, !v.isRef);
      if (v.isRef) return sim::RefArg{ResultFormId(v.value)};
      if (v.value == std::trunc(v.value) && std::abs(v.value) < 2147483648.0) return int32_t(v.value);
      return v.value;
    }
    // A number: with a "." a double, else an integer (0x for hexadecimal).
    char* end = nullptr;
    errno = 0;
    const bool hasDot = word.find('.') != std::string::npos;
    const double number = hasDot ? std::strtod(word.c_str(), &end) : double(std::strtoll(word.c_str(), &end, 0));
    if (*end != 0 || end == word.c_str()) throw ScriptError{"bad argument " + word};
    wantKind(false, true);
    bool fits = errno != ERANGE;
    if (param && param->typeID == kParamType_Integer)
      fits = fits && number == std::trunc(number) && number >= INT32_MIN && number <= INT32_MAX;
    if (param && param->typeID == kParamType_Float) fits = fits && std::abs(number) <= FLT_MAX;
    if (!fits) throw param ? refuse("a number that does not fit") : ScriptError{"number out of range " + word};
    if (!hasDot && number >= INT32_MIN && number <= INT32_MAX) return int32_t(number);
    return number;
  }

  static uint32_t ResultFormId(double result) {
    uint64_t bits;
    std::memcpy(&bits, &result, 8);
    return uint32_t(bits);
  }

  void RunCommandLine(std::vector<std::string> words) {
    std::string target;
    if (words[0] == "set") {
      if (words.size() < 4 || words[1][0] != '$' || words[2] != "to") throw ScriptError{"expected set $v to ..."};
      target = words[1];
      words.erase(words.begin(), words.begin() + 3);
    }
    bool asRef = false;
    if (words[0] == "ref") {
      asRef = true;
      words.erase(words.begin());
      if (words.empty()) throw ScriptError{"ref without a command"};
    }
    const sim::host::Command* command = sim::host::FindCommand(words[0]);
    if (!command) throw ScriptError{"unknown command " + words[0]};
    ScriptLineBuffer line;
    const HostCommandDef& def = *command->def;
    for (size_t i = 1; i < words.size(); ++i)
      line.args.push_back(ParseArg(words[i], i <= def.numParams ? &def.params[i - 1] : nullptr));
    double result = std::exchange(slotStart_, 0);
    std::string error;
    if (!sim::host::RunCommand(*command, line, script_, this_, result, error))
      throw ScriptError{words[0] + ": " + error};
    if (sim::host::CurrentOptions().editor) {
      std::printf("%s compiled\n", words[0].c_str());
      return;
    }
    lastResult_ = result;
    if (asRef)
      std::printf("%s -> #%08X\n", words[0].c_str(), ResultFormId(result));
    else
      std::printf("%s -> %.9g\n", words[0].c_str(), result);
    std::fflush(stdout);
    if (!target.empty()) variables_[target] = {result, asRef};
  }

  // A sandbox path, in double quotes when it holds spaces ("~docs/My Games/...").
  // It stays in the sandbox: an absolute path or a ".." segment is a script error.
  fs::path SandboxPath(const std::string& word) {
    std::string path = IsQuoted(word) ? Unquote(word) : word;
    const bool inDocuments = path.rfind("~docs/", 0) == 0;
    if (inDocuments) path.erase(0, 6);
    const fs::path relative(path);
    if (relative.is_absolute() || std::find(relative.begin(), relative.end(), "..") != relative.end())
      throw ScriptError{"the sandbox path " + word + " leads out of the sandbox"};
    return fs::path(*simwin::ToHostPath(inDocuments ? simwin::kDocumentsFolder : simwin::kGameFolder)) / relative;
  }

  // Overwrites bytes of a sandbox file (given in hexadecimal) at an offset; a negative offset
  // counts from the end.
  static void WriteFileBytes(const fs::path& path, long offset, const std::vector<std::string>& hexBytes) {
    std::error_code error;
    const auto size = long(fs::file_size(path, error));
    if (error) throw ScriptError{"no file " + path.filename().string()};
    const long at = offset < 0 ? size + offset : offset;
    if (at < 0 || at + long(hexBytes.size()) > size) throw ScriptError{"offset outside the file"};
    std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
    file.seekp(at);
    for (const std::string& hex : hexBytes) {
      char* end = nullptr;
      const unsigned long value = std::strtoul(hex.c_str(), &end, 16);
      if (hex.empty() || *end || value > 0xFF) throw ScriptError{"bad byte " + hex};
      file.put(char(value));
    }
  }

  void Need(const std::vector<std::string>& words, size_t count) {
    if (words.size() < count) throw ScriptError{words[0] + " needs more arguments"};
  }

  void RunDirective(const std::vector<std::string>& words) {
    const std::string& name = words[0];
    if (name == "@mods") {
      sim::SetActiveMods(std::vector<std::string>(words.begin() + 1, words.end()));
    } else if (name == "@as") {
      Need(words, 2);
      if (words[1] == "none") {
        script_ = noScript_.get();
        return;
      }
      const auto& mods = sim::ActiveMods();
      auto it = std::find_if(mods.begin(), mods.end(),
                             [&](const std::string& mod) { return strcasecmp(mod.c_str(), words[1].c_str()) == 0; });
      if (it == mods.end()) throw ScriptError{"no active mod " + words[1]};
      script_ = sim::GetOrCreateForm(uint32_t(it - mods.begin()) << 24 | 0x000D00);
    } else if (name == "@this") {
      Need(words, 2);
      this_ = words[1] == "none" ? nullptr : sim::GetOrCreateForm(ParseFormRef(words[1]));
    } else if (name == "@form") {
      Need(words, 3);
      sim::Form* form = sim::GetOrCreateForm(ParseFormRef(words[1]));
      form->name = form->modName = Unquote(words[2]);
      if (words.size() >= 5 && words[3] == "base") form->base = sim::GetOrCreateForm(ParseFormRef(words[4]));
    } else if (name == "@newgame") {
      sim::RestoreModNames();
      sim::host::NewGame();
    } else if (name == "@save" || name == "@load" || name == "@loadmenu") {
      Need(words, 2);
      const std::string error = name == "@save"   ? sim::SaveGame(words[1])
                                : name == "@load" ? sim::LoadGame(words[1])
                                                  : sim::ReadSaveHeader(words[1]);
      if (!error.empty()) throw ScriptError{name + ": " + error};
      // The host's part: the plugins' records in the co-save beside the save.
      const std::string hostError = name == "@save"   ? sim::host::SaveGame(sim::SavePath(words[1]))
                                    : name == "@load" ? sim::host::LoadGame(sim::SavePath(words[1]))
                                                      : "";
      if (!hostError.empty()) throw ScriptError{name + ": " + hostError};
    } else if (name == "@reset") {
      sim::PassEndOfGame();
    } else if (name == "@copy") {
      Need(words, 3);
      std::error_code error;
      fs::copy_file(SandboxPath(words[1]), SandboxPath(words[2]), fs::copy_options::overwrite_existing, error);
      if (error) throw ScriptError{"cannot copy " + words[1] + ": " + error.message()};
    } else if (name == "@filebytes") {
      Need(words, 4);
      WriteFileBytes(SandboxPath(words[1]), long(ParseInteger(words[2], LONG_MIN, LONG_MAX, 0)), {words.begin() + 3, words.end()});
    } else if (name == "@effect-slot") {
      // Calls a virtual slot of every member of the game's screen-effect list, as the game does;
      // the first member's answer (EAX) becomes the last result.
      Need(words, 2);
      std::vector<uint32_t> arguments;
      for (size_t i = 2; i < words.size(); ++i) {
        const sim::ScriptArg arg = ParseArg(words[i]);
        if (auto* text = std::get_if<std::string>(&arg)) {
          texts_.push_back(*text);
          arguments.push_back(uint32_t(uintptr_t(texts_.back().c_str())));
        } else if (auto* number = std::get_if<int32_t>(&arg)) {
          arguments.push_back(uint32_t(*number));
        } else {
          throw ScriptError{"@effect-slot takes integers and texts, got " + words[i]};
        }
      }
      const int slot = int(ParseInteger(words[1], INT_MIN, INT_MAX));
      if (slot < 0 || slot > 53) throw ScriptError{"no screen-effect slot " + words[1]};
      const std::vector<uint32_t> results = sim::CallScreenEffectSlot(slot, arguments);
      if (results.empty()) throw ScriptError{"the game's screen-effect list is empty"};
      lastResult_ = results[0];
    } else if (name == "@message") {
      Need(words, 2);
      sim::host::SendMessage(uint32_t(ParseInteger(words[1], 0, UINT32_MAX, 0)));
    } else if (name == "@exit") {
      sim::SetGameStopping();
      sim::host::SendMessage(kMessage_ExitGame);
    } else if (name == "@sleep") {
      Need(words, 2);
      std::this_thread::sleep_for(std::chrono::milliseconds(ParseCount(words[1])));
    } else if (name == "@write") {
      Need(words, 3);
      const fs::path path = SandboxPath(words[1]);
      const std::string text = Unquote(words[2]);
      std::error_code error;
      fs::create_directories(path.parent_path(), error);
      std::ofstream out(path, std::ios::binary);
      if (!(out << text) || !out.flush()) throw ScriptError{"cannot write the sandbox file " + words[1]};
    } else if (name == "@import") {
      Need(words, 3);
      const fs::path from = scriptDir_ / (IsQuoted(words[1]) ? Unquote(words[1]) : words[1]);
      const fs::path to = SandboxPath(words[2]);
      fs::create_directories(to.parent_path());
      std::error_code error;
      fs::copy_file(from, to, fs::copy_options::overwrite_existing, error);
      if (error) throw ScriptError{"@import: cannot copy " + from.string() + ": " + error.message()};
    } else if (name == "@cat") {
      Need(words, 2);
      const fs::path path = SandboxPath(words[1]);
      std::ifstream in(path, std::ios::binary);
      if (!in || !fs::is_regular_file(path)) throw ScriptError{"no sandbox file " + words[1]};
      std::cout << in.rdbuf();
      std::cout.flush();
    } else if (name == "@ls") {
      Need(words, 2);
      std::vector<std::string> names;
      std::error_code error;
      const fs::directory_iterator entries(SandboxPath(words[1]), error);
      if (error) throw ScriptError{"no sandbox folder " + words[1]};
      for (const auto& entry : entries)
        names.push_back(entry.path().filename().string() + (entry.is_directory() ? "/" : ""));
      std::sort(names.begin(), names.end());
      for (const auto& entry : names) std::printf("%s\n", entry.c_str());
    } else if (name == "@bytes") {
      Need(words, 3);
      size_t pos = 0;
      const uint32_t address = ParseAddress(words[1], pos);
      if (pos != words[1].size() || address < 0x10000) throw ScriptError{"bad address " + words[1]};
      std::string line = "bytes:";
      char hex[4];
      for (int i = 0, count = ParseCount(words[2]); i < count; ++i) {
        std::snprintf(hex, sizeof hex, " %02X", *reinterpret_cast<const uint8_t*>(uintptr_t(address) + i));
        line += hex;
      }
      simwin::EmitOutput(line);
    } else if (name == "@slot") {
      Need(words, 2);
      char* end = nullptr;
      slotStart_ = std::strtod(words[1].c_str(), &end);
      if (words[1].empty() || *end) throw ScriptError{"bad number " + words[1]};
    } else if (name == "@calls") {
      for (const std::string& call : sim::TakeRecordedCalls()) simwin::EmitOutput("call: " + call);
    } else if (name == "@expect") {
      Need(words, 2);
      if (words[1][0] == '#') {
        uint32_t expected = ParseFormRef(words[1]);
        if (ResultFormId(lastResult_) != expected) {
          char text[64];
          std::snprintf(text, sizeof text, "expected %s, got #%08X", words[1].c_str(), ResultFormId(lastResult_));
          failedHere_ = text;
        }
      } else {
        char* end = nullptr;
        double expected = std::strtod(words[1].c_str(), &end);
        if (*end) throw ScriptError{"bad expected value " + words[1]};
        if (!(lastResult_ == expected || (std::isnan(expected) && std::isnan(lastResult_)))) {
          char text[96];
          std::snprintf(text, sizeof text, "expected %s, got %.9g", words[1].c_str(), lastResult_);
          failedHere_ = text;
        }
      }
    } else if (name == "@frame") {
      sim::RunFrames(words.size() > 1 ? ParseCount(words[1]) : 1);
    } else if (name == "@devicereset") {
      uint32_t width = 0, height = 0;
      bool fail = false;
      for (size_t i = 1; i < words.size(); ++i) {
        if (words[i] == "fail") fail = true;
        else if (!ParseSize(words[i], width, height)) throw ScriptError{"@devicereset wants [WxH] [fail], got " + words[i]};
      }
      char text[64];
      std::snprintf(text, sizeof text, "device reset: 0x%08lX", static_cast<unsigned long>(sim::ResetGameDevice(width, height, fail)));
      simwin::EmitOutput(text);
    } else if (name == "@d3dfail") {
      // Direct3D calls told to fail from now on (on) or no longer (off).
      static const std::map<std::string, simd3d::Fault> kFaults = {
          {"reset", simd3d::Fault::Reset}, {"texture", simd3d::Fault::CreateTexture}, {"begin", simd3d::Fault::SpriteBegin}};
      Need(words, 3);
      const auto fault = kFaults.find(words[1]);
      if (fault == kFaults.end() || (words[2] != "on" && words[2] != "off"))
        throw ScriptError{"@d3dfail wants reset|texture|begin on|off"};
      simd3d::SetFault(fault->second, words[2] == "on");
    } else if (name == "@depthformats") {
      // The depth formats the driver offers from now on (the next device reset sees them).
      Need(words, 2);
      const auto offers = simd3d::ParseDepthFormats(words[1]);
      if (!offers) throw ScriptError{"@depthformats wants four-character codes such as INTZ,DF24:noattach or none, got " + words[1]};
      simd3d::SetDepthFormats(*offers);
    } else if (name == "@screenshot") {
      Need(words, 2);
      const std::string path = IsQuoted(words[1]) ? Unquote(words[1]) : words[1];
      if (simd3d::PresentedFrame().pixels.empty()) throw ScriptError{"@screenshot: no frame yet (run @frame first)"};
      if (!simd3d::WritePresentedFrame(path)) throw ScriptError{"@screenshot: cannot write " + path};
    } else if (name == "@expect-pixel") {
      Need(words, 4);
      const simd3d::Image& frame = simd3d::PresentedFrame();
      const int x = ParseCount(words[1]), y = ParseCount(words[2]);
      if (x >= frame.width || y >= frame.height)
        throw ScriptError{"@expect-pixel: (" + words[1] + ", " + words[2] + ") is outside the last frame"};
      const uint32_t expected = ParseColour(words[3]), actual = frame.At(x, y);
      if (actual != expected) {
        char text[96];
        std::snprintf(text, sizeof text, "pixel (%d, %d) is #%08X, expected #%08X", x, y, actual, expected);
        failedHere_ = text;
      }
    } else if (name == "@poke") {
      Need(words, 3);
      size_t pos = 0;
      const uint32_t address = ParseAddress(words[1], pos);
      if (pos != words[1].size() || address < 0x10000) throw ScriptError{"bad address " + words[1]};
      std::vector<uint8_t> bytes;
      for (size_t i = 2; i < words.size(); ++i) {
        char* end = nullptr;
        const unsigned long value = std::strtoul(words[i].c_str(), &end, 16);
        if (words[i].size() != 2 || *end || value > 0xFF) throw ScriptError{"@poke wants hex bytes, got " + words[i]};
        bytes.push_back(uint8_t(value));
      }
      std::memcpy(reinterpret_cast<void*>(uintptr_t(address)), bytes.data(), bytes.size());
    } else if (name == "@expect-out") {
      Need(words, 2);
      std::string expected = Unquote(words[1]);
      if (lastOutput_ != expected) failedHere_ = "expected output \"" + expected + "\", got \"" + lastOutput_ + "\"";
    } else {
      throw ScriptError{"unknown or not yet simulated directive " + name};
    }
  }
};

Runner* runner = nullptr;

// A line that the game runs for a plugin: its faults are reported here, never thrown back.
void RunLineFromGame(const std::string& line) {
  if (!runner) return;
  try {
    runner->RunLine(line);
  } catch (const ScriptError& error) {
    std::fprintf(stderr, "hostsim: script line from the game: %s\n", error.message.c_str());
  } catch (const std::exception& error) {
    std::fprintf(stderr, "hostsim: script line from the game: %s\n", error.what());
  }
}

}  // namespace

int main(int argc, char** argv) {
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  sim::host::Options hostOptions;
  cli = ParseOptions(argc, argv, hostOptions);
  if (cli.scripts.empty()) Usage("no script given");

  Runner scriptRunner;
  runner = &scriptRunner;
  simwin::SetOutputSink([](const std::string& line) {
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
    if (runner) runner->NoteOutput(line);
  });
  simwin::SetExitHandler([](unsigned) {
    std::fflush(stdout);
    RemoveSandbox();
    _exit(kExitProcessEnded);
  });
  sim::SetScriptLineRunner(RunLineFromGame);

  BuildSandbox();
  // Files that the plugins read while they load (@write lines, before the game starts).
  for (const std::string& script : cli.setupScripts) {
    const int status = scriptRunner.RunFile(script);
    if (status != kExitOk) {
      RemoveSandbox();
      _exit(status);
    }
  }
  sim::StartGame();
  sim::host::Configure(hostOptions);
  sim::host::LoadPlugins();
  // The game makes its Direct3D device once the plugins are loaded (the editor has none);
  // its Direct3D calls are recorded from the first script line on.
  simd3d::SetRecording(false);
  simd3d::SetFault(simd3d::Fault::CreateDevice, cli.deviceFails);
  if (!hostOptions.editor) sim::CreateGameDevice(cli.screenWidth, cli.screenHeight);
  simd3d::SetFault(simd3d::Fault::CreateDevice, false);
  simd3d::SetRecording(true);

  int status = kExitOk;
  for (const std::string& script : cli.scripts) {
    status = scriptRunner.RunFile(script);
    if (status != kExitOk) break;
  }
  std::fflush(stdout);
  RemoveSandbox();
  if (status == kExitOk && scriptRunner.failures) status = kExitFailed;
  _exit(status);  // the plugins stay loaded to the end, as in the game
}
