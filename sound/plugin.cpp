// The sound plugin's entry points: the log opened at library load, the host's query and load.
#include <windows.h>

#include "common/log/log_writer.h"
#include "host/host_api.h"
#include "game/patch.h"
#include "game/sound.h"
#include "sound/sound_state.h"

namespace wendrel {
namespace {

constexpr uint32_t kPluginVersion = 4;
constexpr uint32_t kMinimumObseVersion = 13;

// Opened while the library loads, before the host calls query.
common::LogWriter PluginLog("Wendrel.log");

}  // namespace

// Writes an exception caught by common::Guarded as an error line of the plugin log.
void LogCaught(const char* where, const char* what) {
  PluginLog.Log(common::LogWriter::kError, "Error: %s in %s", what, where);
}

namespace {

// The info is filled before any check, so the host can name the plugin even when it refuses it;
// the editor is accepted without the version check.
bool Query(const HostInterface* host, HostPluginInfo* info) {
  info->infoVersion = 1;
  info->name = "Wendrel";
  info->version = kPluginVersion;
  if (host->isEditor) return true;
  if (host->obseVersion < kMinimumObseVersion) {
    PluginLog.Log(common::LogWriter::kError, "OBSE version too old (got %08X expected at least %08X)",
                  unsigned(host->obseVersion), unsigned(kMinimumObseVersion));
    return false;
  }
  return true;
}

// Load never fails: on another game version the commands are still registered, and Supported = 0
// makes each of them only complain when run. The music patch is written only on the supported
// version and outside the editor.
bool Load(const HostInterface* host) {
  PluginLog.Log(common::LogWriter::kMessage, "loading Wendrel");
  if (host->oblivionVersion != game::kGameVersion) {
    PluginLog.Log(common::LogWriter::kError, "Unsupported Oblivion version, will disable commands.");
    Supported = 0;
  } else if (!host->isEditor) {
    game::PatchBytes(game::kMusicPatchSite, game::kMusicPatch, sizeof game::kMusicPatch, PAGE_EXECUTE_READWRITE);
  }
  RegisterCommands(host);
  return true;
}

}  // namespace
}  // namespace wendrel

// The exported names the host looks up forward to the plugin's Query and Load.
PLUGIN_API bool OBSEPlugin_Query(const HostInterface* host, HostPluginInfo* info) {
  return wendrel::Query(host, info);
}
PLUGIN_API bool OBSEPlugin_Load(const HostInterface* host) { return wendrel::Load(host); }
