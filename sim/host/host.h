// The simulated script extender: loads the plugins from Data\OBSE\Plugins, assigns opcodes,
// compiles and dispatches command lines, and runs the plugins' callbacks.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "host/host_api.h"
#include "sim/game/game.h"

namespace sim::host {

struct Options {
  uint32_t obseVersion = 21;
  uint32_t gameVersion = 0x010201A0;
  bool editor = false;
  uint32_t editorVersion = 0x01020000;
};

struct Command {
  HostCommandDef* def;
  uint32_t opcode;
  HostPluginHandle plugin;
};

void Configure(const Options& options);
const Options& CurrentOptions();

// Loads every "*.dll" of the plugin folder in name order, calling query and load of each.
void LoadPlugins();

// A command by long or short name, without regard to letter case; null when unknown.
const Command* FindCommand(const std::string& name);
const std::vector<Command>& Commands();

// Compiles the line's arguments through the command's parse routine and runs its handler.
// Answers false with `error` set when the line does not compile. The handler finds `result`
// as the caller left it, as a script's result slot holds its last value.
bool RunCommand(const Command& command, ScriptLineBuffer& line, Form* script, Form* thisObj, double& result,
                std::string& error);

// Host events passed to the plugins' callbacks: a new game; the host's part of a save and of a
// load (the plugins' callbacks, then the message).
void NewGame();
void SaveGame();
void LoadGame();
void SendMessage(uint32_t type);

}  // namespace sim::host
