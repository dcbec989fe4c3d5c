// The string commands bound to the game: arguments in, store and text rules, and the
// game's message queue, console, message box and keyboard tables.
#include "scripting/strings/string_commands.h"

#include <windows.h>

#include <array>
#include <cstring>
#include <optional>
#include <string>

#include "game/console.h"
#include "game/forms.h"
#include "game/ui.h"
#include "scripting/core/command_call.h"
#include "scripting/strings/scan_codes.h"
#include "scripting/strings/string_ops.h"
#include "scripting/strings/string_store.h"

namespace varnik {
namespace {

// rcsc wraps the game's table in a span of the size KeyboardTable expects, so the build stops if
// the two sizes differ.
static_assert(game::kKeyboardTableBytes == kKeyboardTableSize);

constexpr int kMsgBoxTexts = 11;  // the message and ten button labels
// StringCat reads its sources from parameters 1 to 20.
constexpr int kCatSources = 20;

// A text parameter: the characters up to the first zero, never past the buffer.
std::string TextArg(const CommandCall& call, int i) {
  // strnlen stops at kTextArgSize - 1, so a text with no zero byte ends at the buffer's limit.
  return std::string(call.Text(i), strnlen(call.Text(i), kTextArgSize - 1));
}

// CharUpperBuffA upper-cases in place by the system's rules; it is handed to StringRep's
// ReplaceSubstring as its UpperCaseFn.
void SystemUpperCase(char* text, size_t length) { CharUpperBuffA(text, DWORD(length)); }

}  // namespace

void CreateString(CommandCall& call) {
  // The owning mod comes from CreatingEspID with the script's form ID and parameter 0; parameters
  // 2 and 3 become the protected and refuse-zero flags of AddString.
  const int owner = CreatingEspID(call.ScriptFormId(), call.Int(0));
  call.Result() = AddString(owner, TextArg(call, 1), call.Int(2) != 0, call.Int(3) != 0);
}

void DestroyString(CommandCall& call) {
  const int32_t id = call.Int(0);
  // Only an ID in use that passes CanAccess for the script and parameter 1 is released; any other
  // ID is ignored without a result.
  if (!Strings.IsFreeID(id) && Strings.CanAccess(call.ScriptFormId(), id, call.Int(1))) Strings.ReleaseID(id);
}

void SetString(CommandCall& call) { WriteText(call.Int(0), call.ScriptFormId(), call.Int(2), TextArg(call, 1)); }

void StringEsp(CommandCall& call) {
  call.Result() = Strings.EspCommand(call.ScriptFormId(), call.Int(0), call.Int(1), call.Int(2));
}

void StringProtect(CommandCall& call) {
  call.Result() = Strings.ProtectCommand(call.ScriptFormId(), call.Int(0), call.Int(1));
}

// Reads, and for writable strings changes, the length.
void StringLen(CommandCall& call) {
  const int32_t id = call.Int(0), length = call.Int(1);
  // Temporary strings are resized with no access check whenever the length is 0 or more.
  if (IsTempStringID(id)) {
    std::string& text = Strings.TempString(id);
    if (length >= 0) ResizeText(text, length);
    call.Result() = double(text.size());
  } else if (const TStringToken builtIn = GetBuiltInString(id); builtIn.Found) {
    if (length < 0) call.Result() = double(builtIn.Text.size());
  } else if (!Strings.IsFreeID(id)) {
    // If TargetText gives no target, the length is still reported from the store entry itself.
    if (std::string* text = TargetText(call.ScriptFormId(), id, call.Int(2)); text && length >= 0)
      ResizeText(*text, length);
    call.Result() = double(Strings.At(id).payload.Text.size());
  }
}

void DestroyAllStrings(CommandCall& call) { Strings.DestroyAllCommand(call.ScriptFormId(), call.Int(0)); }

void StringMsg(CommandCall& call) {
  const std::optional<std::string> text = ReadText(call.Int(0));
  // Nothing is shown for an unreadable ID or an empty text. Parameter 1 of 0 queues an on-screen
  // message, and any other value prints to the console.
  if (!text || text->empty()) return;
  if (call.Int(1) == 0)
    game::QueueUIMessage(text->c_str(), 0, 1, 1.0f);
  else
    game::ConsolePrint("%s", text->c_str());  // the text is shown, never read as a format
}

void StringMsgBox(CommandCall& call) {
  std::array<std::string, kMsgBoxTexts> texts;
  // All eleven IDs must be readable; a single failed read shows no box at all.
  for (int i = 0; i < kMsgBoxTexts; ++i) {
    std::optional<std::string> text = ReadText(call.Int(i));
    if (!text) return;
    texts[size_t(i)] = std::move(*text);
  }
  const TESObjectREFR* thisObj = call.context.thisObj;
  // The owner is the calling reference unless it is missing or carries kFormFlagNoBoxOwner, in
  // which case the script's form ID is used. The button variable is reset to 0xFF before the box
  // opens.
  GameVar<uint32_t>(game::kMessageBoxOwner) =
      thisObj && !(game::FormFlags(thisObj) & game::kFormFlagNoBoxOwner) ? FormIdOf(thisObj) : call.ScriptFormId();
  GameVar<uint8_t>(game::kMessageBoxButton) = 0xFF;
  const auto label = [&](int i) { return texts[size_t(i)].c_str(); };
  game::ShowMessageBox(label(0), game::MessageBoxCallback(), 0, label(1), label(2), label(3),
                 label(4), label(5), label(6), label(7), label(8), label(9), label(10), nullptr);
}

void PauseBox(CommandCall& call) {
  std::optional<std::string> text = ReadText(call.Int(0));
  if (!text) return;
  // An empty text becomes "PAUSE", so the box is never blank.
  if (text->empty()) *text = "PAUSE";
  game::ShowMessageBox(text->c_str(), nullptr, 0, nullptr, nullptr);
}

void StringCat(CommandCall& call) {
  std::array<int32_t, kCatSources> sources;
  for (int i = 0; i < kCatSources; ++i) sources[size_t(i)] = call.Int(i + 1);
  // Parameter 0 is the target, and parameter 21, after the sources, is passed last.
  AppendTexts(call.ScriptFormId(), call.Int(0), sources, call.Int(kCatSources + 1));
}

void CopyString(CommandCall& call) {
  std::string computed;
  // PeekText may return a view into `computed`, so that string must outlive `source`.
  const std::optional<std::string_view> source = PeekText(call.Int(1), computed);
  if (!source) return;
  WriteText(call.Int(0), call.ScriptFormId(), call.Int(4), CopyPart(*source, call.Int(2), call.Int(3)));
}

void StringCmp(CommandCall& call) {
  // Each text has its own buffer because both views must stay valid together. The result stays
  // unset when either ID is unreadable.
  std::string computedA, computedB;
  const std::optional<std::string_view> a = PeekText(call.Int(0), computedA);
  const std::optional<std::string_view> b = PeekText(call.Int(1), computedB);
  if (a && b) call.Result() = CompareTexts(*a, *b, call.Int(2) != 0);
}

void StringPos(CommandCall& call) {
  // A start below 1 returns before any text is read.
  if (call.Int(2) < 1) return;
  std::string computedSub, computedText;
  const std::optional<std::string_view> sub = PeekText(call.Int(0), computedSub);
  const std::optional<std::string_view> text = PeekText(call.Int(1), computedText);
  if (sub && text)
    call.Result() = FindPosition(*sub, *text, call.Int(2), call.Int(3), call.Int(4) != 0, call.Int(5) != 0);
}

void StringIns(CommandCall& call) {
  const int32_t start = call.Int(2), length = call.Int(3);
  // Checked here because InsertText requires start >= 1 and length >= 0.
  if (start < 1 || length < 0) return;
  const std::optional<std::string> insert = ReadText(call.Int(0));
  if (!insert) return;
  if (std::string* target = TargetText(call.ScriptFormId(), call.Int(1), call.Int(4)))
    *target = InsertText(*target, *insert, start, length);
}

void StringRep(CommandCall& call) {
  if (call.Int(3) < 1) return;
  const std::optional<std::string> old = ReadText(call.Int(0));
  const std::optional<std::string> replacement = ReadText(call.Int(1));
  if (!old || !replacement) return;
  // Parameter 5 switches to case-insensitive matching through SystemUpperCase, parameter 6
  // replaces every match, and parameter 7 goes to TargetText.
  if (std::string* target = TargetText(call.ScriptFormId(), call.Int(2), call.Int(7)))
    ReplaceSubstring(*target, *old, *replacement, call.Int(3), call.Int(4), call.Int(6) != 0,
                call.Int(5) != 0 ? SystemUpperCase : nullptr);
}

void csc(CommandCall& call) {
  const int32_t scanCode = call.Int(0);
  // Only scan codes 0 ... 255 are converted.
  if (scanCode < 0 || scanCode > 255) return;
  const unsigned char character = game::ScanCodeToChar(uint32_t(scanCode), uint32_t(call.Int(1)));
  // The result is set before the target is looked up, so the character is returned even when
  // TargetText gives no target.
  call.Result() = character;
  if (std::string* target = TargetText(call.ScriptFormId(), call.Int(2), call.Int(4)))
    PutCharacter(*target, char(character), call.Int(3) != 0);
}

void rcsc(CommandCall& call) {
  std::string computed;
  const std::optional<std::string_view> text = PeekText(call.Int(0), computed);
  if (!text) return;
  call.Result() = ScanCodeEntry(*text, call.Int(1), KeyboardTable(game::ActiveKeyboardTable(), kKeyboardTableSize));
}

void SanString(CommandCall& call) {
  // ReadText returns a copy, so the allowed set stays intact even when both IDs name the same
  // string.
  const std::optional<std::string> allowed = ReadText(call.Int(1));
  if (!allowed) return;
  if (std::string* target = TargetText(call.ScriptFormId(), call.Int(0), call.Int(4)))
    *target = Sanitise(*target, *allowed, call.Int(2), call.Int(3) != 0);
}

}  // namespace varnik
