// The simulated game's save files: writing, reading and the load menu's header read through
// the game's file-call import cells, the backup moved aside and deleted when a save is
// overwritten, and the point taken as the end of the current game. Each goes through game
// code laid at its real place, so that patched sites run through the plugins' stubs.
#pragma once
#include <cstdint>
#include <string>

namespace sim {

using Address = uint32_t;

// Import cells of the game's file calls; the first two are the ones plugins replace.
constexpr Address kImportCreateFile = 0x00A28090;
constexpr Address kImportCloseHandle = 0x00A28094;
constexpr Address kImportMoveFile = 0x00A28098;
constexpr Address kImportDeleteFile = 0x00A2809C;

// Game code (see saves.cpp for its bytes).
constexpr Address kMoveSaveCode = 0x0045F5B5;    // holds the move site 0x0045F5BA
constexpr Address kDeleteSaveCode = 0x00453493;  // holds the delete site 0x0045349E
constexpr Address kEndOfGameCode = 0x005BDE23;   // the end-of-game point itself

// Lays the import cells and the save code into the image (StartGame calls it).
void InstallSaves();

// The save folder and a save's Windows path: "...\Saves\NAME.ess".
std::string SaveFolder();
std::string SavePath(const std::string& name);

// Each answers an empty text on success, else what went wrong.
std::string SaveGame(const std::string& name);       // backup, write, delete the backup
std::string LoadGame(const std::string& name);       // the whole save is read
std::string ReadSaveHeader(const std::string& name);  // the load menu: the header only
void PassEndOfGame();
// The save key in a save's header (its Windows path); 0 when it cannot be read.
uint32_t SaveKeyOf(const std::string& savePath);

}  // namespace sim
