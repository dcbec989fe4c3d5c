// The game's message queue and message boxes print what they are given: "message: TEXT",
// and "msgbox: TEXT [B1|B2|...]" with every button label passed, empty ones included.
#include "sim/game/ui.h"

#include <cstdarg>
#include <cstdio>
#include <string>

#include "sim/game/game.h"
#include "sim/win32/sandbox.h"

namespace sim {
namespace {

void QueueUIMessage(const char* text, uint32_t unknown, uint32_t sound, float duration) {
  char call[96];
  std::snprintf(call, sizeof call, "queue message (%u, %u, %g)", unknown, sound, double(duration));
  RecordCall(call);
  QueueMessage(text ? text : "");
}

// The list of button labels ends at the first null.
void ShowMessageBox(const char* text, void* callback, uint32_t unknown, ...) {
  char call[64];
  std::snprintf(call, sizeof call, "message box (callback 0x%08X)", uint32_t(reinterpret_cast<uintptr_t>(callback)));
  RecordCall(call);
  std::string line = std::string("msgbox: ") + (text ? text : "");
  va_list labels;
  va_start(labels, unknown);
  std::string buttons;
  int count = 0;
  for (const char* label; (label = va_arg(labels, const char*)); ++count)
    buttons += (count ? "|" : "") + std::string(label);
  va_end(labels);
  if (count) line += " [" + buttons + "]";
  simwin::EmitOutput(line);
}

// The game's button callback: the box's button is chosen later by the player.
void MessageBoxCallback() {}

}  // namespace

void InstallUi() {
  InstallJump(kQueueUIMessage, reinterpret_cast<const void*>(&QueueUIMessage));
  InstallJump(kShowMessageBox, reinterpret_cast<const void*>(&ShowMessageBox));
  InstallJump(kMessageBoxCallback, reinterpret_cast<const void*>(&MessageBoxCallback));
}

}  // namespace sim
