// The shader plugin's entry points, its host message listener and its serialization callbacks.
#include <cstdarg>

#include "shader/core/plugin_state.h"
#include "shader/core/shader_interface.h"
#include "shader/core/settings.h"
#include "shader/depth/depth_buffer.h"
#include "game/game.h"

namespace lyrex {

// Set by Load and Query; Serialization is what the save, load and new-game callbacks later pass
// on.
HostPluginHandle PluginHandle = 0;
const HostSerializationInterface* Serialization = nullptr;
const HostMessagingInterface* Messaging = nullptr;

void LogCaught(const char* where, const char* what) { Log.Log(kError, "Error: %s in %s", what, where); }

void LogMessage(const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  Log.LogV(kMessage, format, arguments);
  va_end(arguments);
}

namespace {

constexpr uint32_t kPluginVersion = 2;
// Query compares the host's versions against these and refuses to load below them.
constexpr uint32_t kMinimumObseVersion = 17;
constexpr uint32_t kSerializationVersion = 1;

bool Query(const HostInterface* host, HostPluginInfo* info) {
  info->infoVersion = 1;
  info->name = "Lyrexv2";
  info->version = kPluginVersion;
  // In the editor the version checks and the serialization lookup are skipped; Load then returns
  // before it would use Serialization.
  if (host->isEditor) return true;
  if (host->obseVersion < kMinimumObseVersion) {
    Log.Log(kError, "OBSE version too old (got %08X expected at least %08X)", unsigned(host->obseVersion),
            unsigned(kMinimumObseVersion));
    return false;
  }
  if (host->oblivionVersion != game::kGameVersion) {
    Log.Log(kError, "incorrect Oblivion version (got %08X need %08X)", unsigned(host->oblivionVersion),
            unsigned(game::kGameVersion));
    return false;
  }
  // Kept for Load, which registers its callbacks through it without checking it again.
  Serialization = static_cast<const HostSerializationInterface*>(host->QueryInterface(kInterface_Serialization));
  if (!Serialization) {
    Log.Log(kError, "serialization interface not found");
    return false;
  }
  if (Serialization->version < kSerializationVersion) {
    Log.Log(kError, "incorrect serialization version found (got %08X need %08X)", unsigned(Serialization->version),
            unsigned(kSerializationVersion));
    return false;
  }
  return true;
}

void HandleMessage(HostMessage* message) {
  switch (message->type) {
    case kMessage_ExitGame:
      Log.Log(kMessage, "Received ExitGame message.");
      // Settings are written before the shader interface is destroyed.
      SaveAllSettings();
      OBSEShaderInterface::Destroy();
      break;
    case kMessage_LoadGame: Log.Log(kMessage, "Received load game message."); break;
    case kMessage_SaveGame: Log.Log(kMessage, "Received save game message."); break;
    default: Log.Log(kMessage, "Ingnoring message."); break;
  }
}

// The host's callbacks: nothing thrown in the plugin may reach the host.
void OnMessage(HostMessage* message) {
  // Guarded reports an escaping exception through LogCaught instead of letting it reach the host.
  common::Guarded(LogCaught, "the message listener", [&] { HandleMessage(message); });
}

void OnSave() {
  common::Guarded(LogCaught, "the save callback", [] {
    Log.Log(kMessage, "Saving a game.");
    OBSEShaderInterface::GetOrCreate()->SaveGame(Serialization);
  });
}

void OnLoad() {
  common::Guarded(LogCaught, "the load callback", [] {
    Log.Log(kMessage, "Loading a game.");
    OBSEShaderInterface::GetOrCreate()->LoadGame(Serialization);
  });
}

void OnNewGame() {
  common::Guarded(LogCaught, "the new-game callback", [] {
    Log.Log(kMessage, "Starting a new game.");
    // An existing interface is reset for the new game; without one, an interface is created and
    // marked active instead.
    if (OBSEShaderInterface::Exists())
      OBSEShaderInterface::GetOrCreate()->NewGame();
    else
      OBSEShaderInterface::GetOrCreate()->active = 1;
  });
}

bool Load(const HostInterface* host) {
  PluginHandle = host->GetPluginHandle();
  // Commands are registered in the editor too; every step after the editor test is for the game
  // only.
  RegisterCommands(host);
  if (host->isEditor) return true;
  LoadAllSettings();
  Messaging = static_cast<const HostMessagingInterface*>(host->QueryInterface(kInterface_Messaging));
  // Messaging is optional: without it the plugin simply runs with no message listener.
  if (Messaging) Messaging->RegisterListener(PluginHandle, "OBSE", OnMessage);
  Serialization->SetSaveCallback(PluginHandle, OnSave);
  Serialization->SetLoadCallback(PluginHandle, OnLoad);
  Serialization->SetNewGameCallback(PluginHandle, OnNewGame);
  // Installed last, after settings and callbacks are in place.
  InstallDepthPatches();
  return true;
}

}  // namespace
}  // namespace lyrex

// The exported entry points the host calls, forwarding to the namespaced Query and Load.
PLUGIN_API bool OBSEPlugin_Query(const HostInterface* host, HostPluginInfo* info) {
  return lyrex::Query(host, info);
}
PLUGIN_API bool OBSEPlugin_Load(const HostInterface* host) { return lyrex::Load(host); }
