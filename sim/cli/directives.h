// hostsim's directives (@mods, @save, @expect, ...): one table of name, arguments, handler and
// help, from which the runner dispatches and `hostsim --help` prints.
#pragma once
#include <cstddef>
#include <filesystem>
#include <limits>
#include <list>
#include <memory>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "sim/cli/script_reader.h"
#include "sim/game/game.h"

namespace sim::cli {

// What a script's lines leave for the lines after them.
struct ScriptState {
  Variables variables;
  double lastResult = 0;
  double slotStart = 0;  // what the next command finds in its result slot (@slot)
  std::string lastOutput;
  std::optional<std::string> failure;  // the expectation that failed on this line
  sim::Form* script = nullptr;         // the calling script of commands (@as)
  sim::Form* self = nullptr;           // the calling reference of commands (@this)
  std::unique_ptr<sim::Form> noScript = std::make_unique<sim::Form>();  // a calling script with form ID 0
  std::filesystem::path scriptDir;     // the folder of the running script
  std::list<std::string> texts;        // texts handed to the game, kept for the run
  std::function<void(const std::string&)> runLine;  // runs a script line as the runner does
};

// A directive line's words: the directive's name, then its arguments.
using Words = std::vector<std::string>;

constexpr size_t kAnyNumber = std::numeric_limits<size_t>::max();

struct Directive {
  const char* name;
  const char* arguments;  // how the arguments are written, for the help
  size_t minArguments, maxArguments;
  void (*run)(ScriptState& state, const Words& words);
  const char* help;
};

std::span<const Directive> Directives();

// Runs a directive line; a directive unknown, or given too few or too many arguments, is a
// ScriptError, as is what its handler refuses.
void RunDirective(ScriptState& state, const Words& words);

}  // namespace sim::cli
