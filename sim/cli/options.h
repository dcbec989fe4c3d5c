// hostsim's command line: one table of options, from which the arguments are read and
// `hostsim --help` prints (with the directives).
#pragma once
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "sim/host/host.h"
#include "sim/win32/sandbox.h"

namespace sim::cli {

// hostsim's exit codes.
constexpr int kExitOk = 0, kExitFailed = 1, kExitScriptError = 2, kExitProcessEnded = 3;

struct CliOptions {
  std::string gameDir;
  bool keep = false;
  bool hud = false;
  std::vector<std::string> varnikFiles;  // names to install the scripting plugin under instead
  std::vector<std::string> plugins;      // empty: all
  bool pe = false;                       // the shipping plugins are the win32 build's DLLs
  bool companion = true;
  uint32_t screenWidth = 1280, screenHeight = 1024;  // the back buffer the game creates
  bool deviceFails = false;                          // the game's device creation fails
  std::vector<std::string> scripts;
  std::vector<std::string> setupScripts;  // run before the game starts
  simwin::FileFaults faults;              // armed when the first script starts
};

// How a file-call fault is written (--fault, @fault): a literal, so that help texts can hold it.
#define HOSTSIM_FILE_FAULTS                                                                                   \
  "write:N:error|write:N:short (the Nth write fails, or writes half and reports success), full:BYTES (the disk " \
  "is full once BYTES bytes are written), replace:N (the Nth move, replace, link or delete fails), cut:N (the "  \
  "power fails at the Nth call that changes a file: the process ends with 3, what was written stays)"

struct Option {
  const char* name;
  const char* value;  // how its value is written; nullptr: it takes none
  void (*apply)(CliOptions& options, sim::host::Options& host, const std::string& value);
  const char* help;
};

std::span<const Option> CommandLineOptions();

// Reads the command line: hostsim's own settings into the result, the host's into host.
CliOptions ParseOptions(int argc, char** argv, sim::host::Options& host);

// The help: how hostsim is called, its options and the script directives.
std::string HelpText();

// Ends hostsim with a script error: the problem, then how hostsim is called.
[[noreturn]] void Usage(const std::string& problem);

}  // namespace sim::cli
