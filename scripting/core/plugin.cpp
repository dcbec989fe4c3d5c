// The plugin's entry points: library load, the host's query and load.
#include <windows.h>

#include <string>

#include "game/script.h"
#include "host/host_api.h"
#include "scripting/core/command_registry.h"
#include "scripting/core/companion.h"
#include "scripting/core/plugin_state.h"
#include "scripting/core/startup.h"
#include "scripting/cosave/cosave_hooks.h"
#include "scripting/files/user_files_binding.h"
#include "scripting/hud/hud_binding.h"

namespace varnik {
namespace {

constexpr uint32_t kMinimumObseVersion = 15;
constexpr const char* kHudFileName = "obse_orvo_varnik_hud.dll";
constexpr const char* kPlainFileName = "obse_orvo_varnik.dll";

// The HUD file name is turned into the plain one once its variant is set up, so the rename check
// below accepts both files: "OBSE_Orvo_Varnik_HUD.dll" lowers to kHudFileName, sets HudEnabled and
// then compares equal to kPlainFileName.
bool Query(const HostInterface* host, HostPluginInfo* info) {
  info->infoVersion = 1;
  info->name = PluginName;
  info->version = PluginVersion;

  if (FileExistsAt("\\OBSE\\Plugins\\OBSE_Orvo_Varnik_HUD.dll", kRootData) &&
      FileExistsAt("\\OBSE\\Plugins\\OBSE_Orvo_Varnik.dll", kRootData))
    FatalError(
        "Detected both HUD (.._HUD.dll) and non_HUD (...dll) Varnik dll files. Please remove one and try again.");

  OwnFileName = LowerAscii(OwnFileName);
  if (OwnFileName == kHudFileName) {
    HudEnabled = 1;
    // The editor has none of the game's renderer code: only the game is patched.
    InstallHudHooks(!host->isEditor);
    HudTexts.ResetList();
    HudImages.ResetList();
    OwnFileName = kPlainFileName;
  }
  if (OwnFileName != kPlainFileName) FatalError("Varnik file must not be renamed to work correctly!");

  AppendLog({"OBSE Version: " + std::to_string(host->obseVersion)});
  // Checked after logging, so the log shows the version that was refused.
  if (host->obseVersion < kMinimumObseVersion) FatalError("Varnik cannot be loaded!");

  if (host->isEditor) {
    if (host->editorVersion == game::kEditor10Version) {
      AppendLog({"Editor Version: 1.0"});
      // DefaultParse reads this address at each call, so lines using these commands are parsed by
      // this editor's own routine.
      DefaultParseAddress = game::kEditor10DefaultParse;
    } else if (host->editorVersion == game::kEditor12Version) {
      AppendLog({"Editor Version: 1.2"});
      DefaultParseAddress = game::kEditor12DefaultParse;
    } else {
      // An unknown editor version ends the process after an empty log line.
      AppendLog({""});
      FatalError("Varnik cannot be loaded!");
    }
  } else {
    // May come back null; Load tests it before setting the new-game callback.
    Serialization = static_cast<HostSerializationInterface*>(host->QueryInterface(kInterface_Serialization));
    if (host->oblivionVersion != game::kGameVersion) FatalError("Varnik requires Oblivion Version 1.2.0416!");
    AppendLog({"Oblivion Version: 1.2.0416"});
    // Only the game binds the companion, so in the editor Companion stays empty and the companion
    // extractors are skipped.
    BindCompanion();
    InstallSaveHooks();
  }
  AppendLog({""});
  return true;
}

bool Load(const HostInterface* host) {
  PluginHandle = host->GetPluginHandle();
  // Commands are registered in the editor too, with the same opcodes the game uses.
  RegisterCommands(host);
  if (!host->isEditor && Serialization) Serialization->SetNewGameCallback(PluginHandle, OnNewGame);
  return true;
}

}  // namespace
}  // namespace varnik

DLL_ENTRY BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
  // Start-up state is fixed at attach, before the host's query, which reads OwnFileName and,
  // through BindCompanion, OwnDir.
  if (reason == DLL_PROCESS_ATTACH) varnik::InitStartupState(instance);
  if (reason == DLL_PROCESS_DETACH) {
    if (varnik::HudEnabled) varnik::ReleaseHud();
    varnik::ReleaseCompanion();
  }
  return TRUE;
}

PLUGIN_API bool OBSEPlugin_Query(const HostInterface* host, HostPluginInfo* info) { return varnik::Query(host, info); }
PLUGIN_API bool OBSEPlugin_Load(const HostInterface* host) { return varnik::Load(host); }
