// The sound plugin's entry points: the log opened at library load, the host's query and load.
#include <windows.h>

#include <cstring>

#include "common/log/log_writer.h"
#include "host/host_api.h"
#include "sound/game.h"
#include "sound/sound_state.h"

namespace wendrel {
namespace {

constexpr uint32_t kPluginVersion = 4;
constexpr uint32_t kMinimumObseVersion = 13;

// Opened while the library loads, before the host calls query.
common::LogWriter PluginLog("Wendrel.log");

// Writes game code: writable around the write, the previous protection restored after.
// Nothing is written when the code cannot be made writable.
void PatchCode(Address site, const uint8_t* bytes, size_t size) {
  void* code = reinterpret_cast<void*>(uintptr_t(site));
  DWORD previous = 0;
  if (!VirtualProtect(code, size, PAGE_EXECUTE_READWRITE, &previous)) return;
  std::memcpy(code, bytes, size);
  VirtualProtect(code, size, previous, &previous);
}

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

bool Load(const HostInterface* host) {
  PluginLog.Log(common::LogWriter::kMessage, "loading Wendrel");
  if (host->oblivionVersion != game::kGameVersion) {
    PluginLog.Log(common::LogWriter::kError, "Unsupported Oblivion version, will disable commands.");
    Supported = 0;
  } else if (!host->isEditor) {
    PatchCode(game::kMusicPatchSite, game::kMusicPatch, sizeof game::kMusicPatch);
  }
  RegisterCommands(host);
  return true;
}

}  // namespace
}  // namespace wendrel

PLUGIN_API bool OBSEPlugin_Query(const HostInterface* host, HostPluginInfo* info) {
  return wendrel::Query(host, info);
}
PLUGIN_API bool OBSEPlugin_Load(const HostInterface* host) { return wendrel::Load(host); }
