/*
 * Implements the host interface that each plugin's query and load routines receive, and keeps in
 * namespace-level state everything plugins register through it: commands with their opcodes,
 * callbacks for new game, save and load, and message listeners. LoadPlugins sets loadingPlugin
 * before each plugin's query and load, so registrations made during those calls are filed under
 * that plugin. FindCommand and RunCommand later compile and dispatch lines against the commands
 * vector. SaveGame and LoadGame run the callbacks between the serialization module's record calls
 * so each plugin reads and writes its own records. Configure must run before LoadPlugins, because
 * hostInterface stays zeroed until then.
 */
#include "sim/host/host.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "sim/host/serialization.h"
#include "sim/win32/sandbox.h"

namespace sim::host {
namespace {

// A fixed Windows path ending in a backslash, so a file name can be appended directly.
constexpr const char* kPluginFolder = "C:\\Oblivion\\Data\\OBSE\\Plugins\\";

Options options;
std::vector<Command> commands;
// The next opcode to hand out. For example, SetOpcodeBase(0x2000) followed by two RegisterCommand
// calls gives opcodes 0x2000 and 0x2001.
uint32_t nextOpcode = 0;
// A 1-based handle counter that is 0 before any plugin is loaded; handle N names pluginFiles[N -
// 1].
HostPluginHandle loadingPlugin = 0;
std::vector<std::string> pluginFiles;  // by plugin handle - 1

struct PluginCallbacks {
  HostPluginHandle plugin;
  HostCallback callback;
};
std::vector<PluginCallbacks> newGameCallbacks, saveCallbacks, loadCallbacks;

struct Listener {
  HostPluginHandle plugin;
  HostMessageCallback callback;
};
std::vector<Listener> listeners;

// Writes the assigned opcode back into the plugin's own definition and files the command under the
// plugin being loaded.
bool RegisterCommand(HostCommandDef* def) {
  if (!def) return false;
  def->opcode = nextOpcode;
  commands.push_back({def, nextOpcode++, loadingPlugin});
  return true;
}

void SetOpcodeBase(uint32_t opcode) { nextOpcode = opcode; }
// Returns the handle of the plugin whose query or load is running, or of the last one loaded once
// loading is over.
uint32_t GetPluginHandle() { return loadingPlugin; }

void SetNewGameCallback(HostPluginHandle plugin, HostCallback callback) { newGameCallbacks.push_back({plugin, callback}); }
void SetSaveCallback(HostPluginHandle plugin, HostCallback callback) { saveCallbacks.push_back({plugin, callback}); }
void SetLoadCallback(HostPluginHandle plugin, HostCallback callback) { loadCallbacks.push_back({plugin, callback}); }

// Only the exact, case-sensitive sender "OBSE" is accepted, so "obse" is refused. The listener
// then gets every message SendMessage sends.
bool RegisterListener(HostPluginHandle plugin, const char* sender, HostMessageCallback callback) {
  if (!sender || std::string(sender) != "OBSE") return false;
  listeners.push_back({plugin, callback});
  return true;
}

// Field order must match HostSerializationInterface. The two null entries are interface calls this
// host does not provide.
HostSerializationInterface serialization = {
    1, SetSaveCallback, SetLoadCallback, SetNewGameCallback, WriteRecord, nullptr, nullptr,
    GetNextRecordInfo, ReadRecordData, ResolveFormId};
HostMessagingInterface messaging = {1, RegisterListener};

// Any id other than the two known interfaces yields null.
void* QueryInterface(uint32_t id) {
  if (id == kInterface_Serialization) return &serialization;
  if (id == kInterface_Messaging) return &messaging;
  return nullptr;
}

HostInterface hostInterface{};

std::string Lower(std::string text) {
  for (char& c : text) c = char(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

}  // namespace

void Configure(const Options& newOptions) {
  options = newOptions;
  // Outside the editor, the editor version is reported as 0 and the editor flag as 0.
  hostInterface = {options.obseVersion,
                   options.gameVersion,
                   options.editor ? options.editorVersion : 0,
                   options.editor ? 1u : 0u,
                   RegisterCommand,
                   SetOpcodeBase,
                   QueryInterface,
                   GetPluginHandle};
}

const Options& CurrentOptions() { return options; }

void LoadPlugins() {
  WIN32_FIND_DATAA found;
  HANDLE find = FindFirstFileA((std::string(kPluginFolder) + "*.dll").c_str(), &found);
  if (find == INVALID_HANDLE_VALUE) return;
  std::vector<std::string> names;
  do {
    if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) names.push_back(found.cFileName);
  } while (FindNextFileA(find, &found));
  FindClose(find);
  // Every name is collected first and FindClose runs before any plugin is loaded.
  for (const std::string& name : names) {
    HMODULE module = LoadLibraryA((kPluginFolder + name).c_str());
    if (!module) continue;
    auto query = reinterpret_cast<PluginQueryFn>(reinterpret_cast<void*>(GetProcAddress(module, "OBSEPlugin_Query")));
    auto load = reinterpret_cast<PluginLoadFn>(reinterpret_cast<void*>(GetProcAddress(module, "OBSEPlugin_Load")));
    if (!query || !load) {
      FreeLibrary(module);
      continue;
    }
    // The handle is raised before query runs, so the first plugin gets 1, matching its pluginFiles
    // slot 0, and GetPluginHandle reports it during its own query and load.
    ++loadingPlugin;
    pluginFiles.push_back(name);
    HostPluginInfo info{};
    if (!query(&hostInterface, &info) || !load(&hostInterface)) {
      std::fprintf(stderr, "hostsim: plugin %s refused to load\n", name.c_str());
      FreeLibrary(module);
    }
  }
}

// Commands are searched in registration order and the first match wins. An empty short name is
// skipped so it never matches an empty wanted name.
const Command* FindCommand(const std::string& name) {
  const std::string wanted = Lower(name);
  for (const Command& command : commands) {
    if (Lower(command.def->longName) == wanted) return &command;
    if (command.def->shortName && *command.def->shortName && Lower(command.def->shortName) == wanted)
      return &command;
  }
  return nullptr;
}

const std::vector<Command>& Commands() { return commands; }
const std::string& PluginFile(HostPluginHandle plugin) { return pluginFiles.at(plugin - 1); }

bool RunCommand(const Command& command, ScriptLineBuffer& line, Form* script, Form* thisObj, double& result,
                std::string& error) {
  HostCommandDef& def = *command.def;
  // With no parse routine of its own, a command uses the running side's default: the game's, or in
  // the editor kEditor10DefaultParse for version exactly 0x0100012F and kEditor12DefaultParse for
  // any other.
  Address defaultParse = !options.editor                         ? kGameDefaultParse
                         : options.editorVersion == 0x0100012F ? kEditor10DefaultParse
                                                                 : kEditor12DefaultParse;
  CommandParseFn parse = def.parse ? def.parse : reinterpret_cast<CommandParseFn>(defaultParse);
  ScriptBuffer script_data;
  if (!parse(def.numParams, def.params, &line, &script_data)) {
    error = line.error.empty() ? "the line does not compile" : line.error;
    return false;
  }
  // The opcode is cut to 16 bits and written into the first two bytes of the compiled data. For
  // example, 0x2001 is stored as bytes 01 20.
  uint16_t opcode = uint16_t(command.opcode);
  std::memcpy(script_data.data.data(), &opcode, 2);
  // The handler receives this offset by pointer, starting where parsing placed the arguments.
  uint32_t offset = script_data.argsOffset;
  def.execute(def.params, script_data.data.data(), reinterpret_cast<TESObjectREFR*>(thisObj), nullptr,
              reinterpret_cast<Script*>(script), nullptr, &result, &offset);
  return true;
}

void NewGame() {
  for (const auto& entry : newGameCallbacks) entry.callback();
}

// Runs each plugin's callback with that plugin's records selected.
void RunWithRecords(const std::vector<PluginCallbacks>& callbacks) {
  for (const auto& entry : callbacks) {
    SelectRecordsOf(pluginFiles.at(entry.plugin - 1));
    entry.callback();
  }
}

// Records from earlier saves are cleared before the save callbacks write. The save message is sent
// even when writing the co-save failed.
std::string SaveGame(const std::string& savePath) {
  BeginSaveRecords();
  RunWithRecords(saveCallbacks);
  const std::string error = WriteCoSave(savePath);
  SendMessage(kMessage_SaveGame);
  return error;
}

// ReadCoSave clears the records first and fills them only on success, so after a failed read the
// load callbacks find none.
std::string LoadGame(const std::string& savePath) {
  const std::string error = ReadCoSave(savePath);
  RunWithRecords(loadCallbacks);
  SendMessage(kMessage_LoadGame);
  return error;
}

void SendMessage(uint32_t type) {
  // A message carries sender "OBSE", the type, and no data (length 0, null pointer), and goes to
  // every listener whatever plugin registered it.
  HostMessage message{"OBSE", type, 0, nullptr};
  for (const auto& listener : listeners) listener.callback(&message);
}

}  // namespace sim::host
