// The plugin's start-up state: its folders, its log and its variant, fixed once when the
// library is loaded and by the query.
#pragma once
#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "game/game.h"
#include "host/host_api.h"

namespace varnik {

extern std::string GamePath;       // the game's folder, with a trailing backslash
extern std::string DataPath;       // GamePath + "Data\"
extern std::string DocumentsPath;  // the user's documents folder, with a trailing backslash
extern std::string OwnFileName;    // this library's file name as found on disk
extern std::string OwnDir;         // this library's folder, with a trailing backslash

extern uint8_t HudEnabled;             // 1 when the HUD variant runs
extern uint8_t HudSuspended;           // 0 while the HUD may draw; 1 at start, 0xFF after a game ended
extern HostPluginHandle PluginHandle;  // this plugin's handle at the host
extern Address DefaultParseAddress;    // the game routine that parses lines using our commands
extern HostSerializationInterface* Serialization;  // runtime only

// Fixes the folders and recreates the log with its first three lines (library load).
void InitStartupState(HMODULE self);

// Appends whole lines (each ended by CR LF) to the log; failures are ignored.
void AppendLog(const std::vector<std::string>& lines);

// Logs an exception caught at a way into the plugin (common::Guarded's report).
void LogCaught(const char* where, const char* what);

// Shows the start-up error box (caption "Error", stop icon) and ends the game process.
[[noreturn]] void FatalError(const char* text);

}  // namespace varnik
