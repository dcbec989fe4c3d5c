// The save and load hooks: the game's file-open and file-close calls are wrapped and three
// code points patched, so that the co-save is written beside each save and read back when
// that save is loaded.
#pragma once
#include <cstdint>

namespace varnik {

// 1 while the stores hold no data loaded from a co-save (IsVarnikDataReset).
extern uint8_t DataReset;

// Replaces the game's file-call import cells and patches the move, delete and end-of-game
// points (the query, in the game only).
void InstallSaveHooks();
// The host's new-game callback.
void OnNewGame();

}  // namespace varnik
