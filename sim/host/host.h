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
// The file name of a loaded plugin ("Wendrel.dll").
const std::string& PluginFile(HostPluginHandle plugin);

// Compiles the line's arguments through the command's parse routine and runs its handler.
// Answers false with `error` set when the line does not compile. The handler finds `result`
// as the caller left it, as a script's result slot holds its last value.
bool RunCommand(const Command& command, ScriptLineBuffer& line, Form* script, Form* thisObj, double& result,
                std::string& error);

// Host events passed to the plugins' callbacks: a new game; the host's part of saving and
// loading the save game at `savePath` (a Windows path): the plugins' callbacks with their
// records in the co-save beside it, then the message. Saving and loading answer an empty
// text, else what went wrong with the co-save.
void NewGame();
std::string SaveGame(const std::string& savePath);
std::string LoadGame(const std::string& savePath);
void SendMessage(uint32_t type);

}  // namespace sim::host
