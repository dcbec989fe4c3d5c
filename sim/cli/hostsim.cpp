// hostsim: builds a sandbox game folder, starts the simulated game with the plugins laid
// into Data/OBSE/Plugins, and runs scripts of commands and directives against it.
//
// Exit codes: 0 every line ran and every expectation held, 1 an expectation failed,
// 2 a script error, 3 a plugin ended the process.
#include <strings.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "sim/cli/directives.h"
#include "sim/cli/options.h"
#include "sim/cli/script_reader.h"
#include "sim/d3d9/d3d9_control.h"
#include "sim/game/game.h"
#include "sim/game/renderer.h"
#include "sim/host/host.h"
#include "sim/pe/image.h"
#include "sim/win32/sandbox.h"

namespace fs = std::filesystem;
using namespace sim::cli;

namespace {

// The shipping plugins; each is laid in only when Wanted, and the first is installed under one or
// more names of its own, set by --varnik-file or --hud.
const char* const kAllPlugins[] = {"OBSE_Orvo_Varnik", "Lyrexv2", "Wendrel"};
// Plugins built for tests, laid in only when --plugins names them.
const char* const kTestPlugins[] = {"ExportClient", "TSFC_1_2_0_416"};

// Read by BuildSandbox and Wanted; main fills it once from the command line before anything else
// runs.
CliOptions cli;
// Set only for a temporary folder made without --keep; while it is empty, RemoveSandbox removes
// nothing.
std::string sandboxToRemove;

void RemoveSandbox() {
  // Clearing after removal lets the exit paths and the end of main each call this, and only the
  // first call removes anything; errors are ignored.
  if (!sandboxToRemove.empty()) {
    std::error_code ignored;
    fs::remove_all(sandboxToRemove, ignored);
    sandboxToRemove.clear();
  }
}

bool Wanted(const std::string& plugin) {
  // An empty list wants every plugin, and names match case-insensitively, so `--plugins wendrel`
  // wants "Wendrel".
  if (cli.plugins.empty()) return true;
  for (const auto& name : cli.plugins)
    if (strcasecmp(name.c_str(), plugin.c_str()) == 0) return true;
  return false;
}

void CopyFile(const fs::path& from, const fs::path& to) {
  std::error_code error;
  // A failed copy is reported but not fatal: the run goes on without that file.
  fs::copy_file(from, to, fs::copy_options::overwrite_existing, error);
  if (error) std::fprintf(stderr, "hostsim: cannot copy %s: %s\n", from.c_str(), error.message().c_str());
}

void BuildSandbox() {
  std::string gameDir = cli.gameDir;
  if (gameDir.empty()) {
    char pattern[] = "/tmp/hostsim.XXXXXX";
    // mkdtemp fills in the XXXXXX in place, so pattern holds the folder's name afterwards; Usage
    // exits with the script-error code.
    if (!mkdtemp(pattern)) Usage("cannot make a sandbox folder");
    gameDir = pattern;
    if (!cli.keep) sandboxToRemove = gameDir;
  }
  const fs::path game = fs::absolute(gameDir);
  const fs::path plugins = game / "Data" / "OBSE" / "Plugins";
  const fs::path docs = game / "~docs";
  fs::create_directories(plugins);
  fs::create_directories(docs / "My Games" / "Oblivion" / "Saves");
  // The game folder only needs an Oblivion.exe to exist; it holds a single zero byte.
  std::ofstream(game / "Oblivion.exe").put('\0');
  const fs::path built = HOSTSIM_PLUGIN_DIR;
  // The shipping plugins from the sim build, or with --pe the win32 build's DLLs; the test
  // plugins and the companion library are the simulated game's, always from the sim build.
  const fs::path shipping = cli.pe ? HOSTSIM_PE_PLUGIN_DIR : HOSTSIM_PLUGIN_DIR;
  for (const char* plugin : kAllPlugins) {
    const fs::path file = shipping / (std::string(plugin) + ".dll");
    if (!Wanted(plugin)) continue;
    // A missing shipping DLL ends the run only with --pe; otherwise that plugin is skipped.
    if (!fs::exists(file)) {
      if (cli.pe) Usage("--pe: " + file.string() + " is missing: build the win32 preset (cmake --build --preset win32)");
      continue;
    }
    if (std::string(plugin) != "OBSE_Orvo_Varnik") {
      CopyFile(file, plugins / file.filename());
      continue;
    }
    std::vector<std::string> names = cli.varnikFiles;
    // Every name gets a copy of the same DLL, so two --varnik-file names install it twice; with
    // none, one default name is chosen by --hud.
    if (names.empty()) names.push_back(cli.hud ? "OBSE_Orvo_Varnik_HUD.dll" : "OBSE_Orvo_Varnik.dll");
    for (const std::string& name : names) CopyFile(file, plugins / name);
  }
  for (const char* plugin : kTestPlugins) {
    const fs::path file = built / (std::string(plugin) + ".dll");
    // The explicit empty check is needed because Wanted answers true for an empty list: without
    // --plugins no test plugin is ever laid in.
    if (!cli.plugins.empty() && Wanted(plugin) && fs::exists(file)) CopyFile(file, plugins / file.filename());
  }
  if (cli.companion) CopyFile(built / "OBSE_Orvo_Varnik.dlx", plugins / "OBSE_Orvo_Varnik.dlx");
  if (cli.keep) std::fprintf(stderr, "hostsim: sandbox kept in %s\n", game.c_str());
  // Called last, once the tree exists and every file is copied.
  simwin::SetSandbox(game.string(), docs.string());
}

// ---- The script runner ----------------------------------------------------------------------

class Runner {
 public:
  // Counts failed expectations over all script files; main turns a nonzero count into kExitFailed
  // only if no script error stopped the run.
  int failures = 0;

  Runner() {
    state_.script = sim::GetOrCreateForm(0x00000D00);
    // Directives such as the fault walk's probes run their lines through this, so they take the
    // same path as the script's own lines.
    state_.runLine = [this](const std::string& line) { RunLine(line); };
  }

  // Called by the output sink for every line the game emits, so the newest line is always the one
  // kept.
  void NoteOutput(const std::string& line) { state_.lastOutput = line; }

  int RunFile(const std::string& path) {
    std::ifstream in(path);
    if (!in) {
      std::fprintf(stderr, "hostsim: cannot read %s\n", path.c_str());
      return kExitScriptError;
    }
    // Set per file so directives resolve their file arguments next to the running script.
    state_.scriptDir = fs::path(path).parent_path();
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
      try {
        RunLine(line);
      } catch (const ScriptError& error) {
        std::fprintf(stderr, "hostsim: %s:%d: %s\n", path.c_str(), number, error.message.c_str());
        // The first script error or exception ends this file with the script-error code; lines
        // after it never run.
        return kExitScriptError;
      } catch (const std::exception& error) {
        std::fprintf(stderr, "hostsim: %s:%d: %s\n", path.c_str(), number, error.what());
        return kExitScriptError;
      }
      // A failed expectation is printed and reset so the next line starts clean, and the file
      // keeps running.
      if (state_.failure) {
        std::printf("FAILED %s:%d: %s\n", path.c_str(), number, state_.failure->c_str());
        state_.failure.reset();
        ++failures;
      }
    }
    return kExitOk;
  }

  void RunLine(std::string line) {
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t')) line.pop_back();
    size_t start = line.find_first_not_of(" \t");
    if (start == std::string::npos || line[start] == '#') return;
    std::vector<std::string> words = SplitWords(line.substr(start));
    // A leading '@' makes the line a directive, which RunDirective checks against its table.
    if (words[0][0] == '@')
      RunDirective(state_, words);
    else
      RunCommandLine(words);
  }

 private:
  ScriptState state_;

  void RunCommandLine(std::vector<std::string> words) {
    std::string target;
    if (words[0] == "set") {
      // Needs at least four words so that a command follows "set $v to"; those three words are
      // then removed.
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
      line.args.push_back(ParseArg(words[i], state_.variables, i <= def.numParams ? &def.params[i - 1] : nullptr));
    // The @slot value is consumed and reset to 0, so it reaches one command only.
    double result = std::exchange(state_.slotStart, 0);
    std::string error;
    if (!sim::host::RunCommand(*command, line, state_.script, state_.self, result, error))
      throw ScriptError{words[0] + ": " + error};
    // In editor mode the command is only reported as compiled: lastResult and any set variable
    // stay as they were.
    if (sim::host::CurrentOptions().editor) {
      std::printf("%s compiled\n", words[0].c_str());
      return;
    }
    state_.lastResult = result;
    // With ref the result is printed as a form ID, and a set variable remembers that it holds a
    // reference.
    if (asRef)
      std::printf("%s -> #%08X\n", words[0].c_str(), ResultFormId(result));
    else
      std::printf("%s -> %.9g\n", words[0].c_str(), result);
    std::fflush(stdout);
    if (!target.empty()) state_.variables[target] = {result, asRef};
  }

};

// Global so the output sink and the game's line runner can reach the Runner; it stays null until
// main sets it.
Runner* runner = nullptr;

// A line that the game runs for a plugin: its faults are reported here, never thrown back.
void RunLineFromGame(const std::string& line) {
  // Lines that arrive before main has set runner are dropped.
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
  // Line buffering sends each printed line out at its newline.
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
  // A plugin ending the process gives kExitProcessEnded after the sandbox is removed; _exit skips
  // static destructors.
  simwin::SetExitHandler([](unsigned) {
    std::fflush(stdout);
    RemoveSandbox();
    _exit(kExitProcessEnded);
  });
  sim::SetScriptLineRunner(RunLineFromGame);

  // The sandbox comes first so that setup scripts' @write lines land in it; a failing setup script
  // ends the run with its status.
  BuildSandbox();
  // Files that the plugins read while they load (@write lines, before the game starts).
  for (const std::string& script : cli.setupScripts) {
    const int status = scriptRunner.RunFile(script);
    if (status != kExitOk) {
      RemoveSandbox();
      _exit(status);
    }
  }
  // Order matters: the game starts, the PE loader is installed and the host is configured before
  // any plugin loads.
  sim::StartGame();
  simpe::InstallImageLoader();
  sim::host::Configure(hostOptions);
  sim::host::LoadPlugins();
  // The game makes its Direct3D device once the plugins are loaded (the editor has none);
  // its Direct3D calls are recorded from the first script line on.
  simd3d::SetRecording(false);
  // The device fault is armed only around device creation and cleared at once, so later device
  // calls succeed.
  simd3d::SetFault(simd3d::Fault::CreateDevice, cli.deviceFails);
  if (!hostOptions.editor) sim::CreateGameDevice(cli.screenWidth, cli.screenHeight);
  simd3d::SetFault(simd3d::Fault::CreateDevice, false);
  simd3d::SetRecording(true);

  // From here a power cut ends the run with kExitProcessEnded after the call's number is printed.
  simwin::SetPowerCutHandler([](uint32_t call) {
    std::printf("power cut: file call %u\n", call);
    std::fflush(stdout);
    RemoveSandbox();
    _exit(kExitProcessEnded);
  });
  // Armed only after loading, so the faults count file calls from the first script line.
  simwin::ArmFileFaults(cli.faults);
  int status = kExitOk;
  for (const std::string& script : cli.scripts) {
    status = scriptRunner.RunFile(script);
    // Scripts run in command-line order; the first non-OK status stops the rest.
    if (status != kExitOk) break;
  }
  std::fflush(stdout);
  RemoveSandbox();
  // A script error's status takes precedence; failures turn only an OK run into kExitFailed.
  if (status == kExitOk && scriptRunner.failures) status = kExitFailed;
  _exit(status);  // the plugins stay loaded to the end, as in the game
}
