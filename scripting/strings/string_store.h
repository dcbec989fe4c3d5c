// The string store: every text that a script can name by an integer string ID.
//
// - IDs 0 and up: strings that scripts create, each owned by a mod and optionally
//   protected, kept in `Strings` (an ID list) and written to the co-save;
// - IDs -2099 to -2000: the 100 `TempStrings`, free for any script, never saved;
// - further negative IDs: read-only built-in texts (single characters, alphabets, the local
//   date and time, a few fixed texts).
//
// Texts are byte strings: any byte value, zero included, is kept as it is.
#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "scripting/stores/id_list.h"

namespace varnik {

// The text of a store string; its owner and `Protected` bytes are the list's.
struct StringR {
  std::string Text;
};

constexpr int32_t kFirstTempStringID = -2099;
constexpr int32_t kLastTempStringID = -2000;
constexpr size_t kTempStringCount = 100;

inline bool IsTempStringID(int32_t id) { return id >= kFirstTempStringID && id <= kLastTempStringID; }

// The ID list of the string store, with the temporary strings beside it.
class TStringIDList : public TIDList<StringR, IdListRules{0, false}> {
 public:
  // Indexed by ID - kFirstTempStringID.
  std::array<std::string, kTempStringCount> TempStrings;

  std::string& TempString(int32_t id) { return TempStrings[size_t(id - kFirstTempStringID)]; }
  // Empties the temporary strings, then frees every store string.
  void ResetList();
};

extern TStringIDList Strings;

// ---- The clock of the date and time built-ins -------------------------------------------------
struct ClockReading {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, milliseconds = 0;
  std::string dateSeparator = "/";  // the locale's separators
  std::string timeSeparator = ":";
};
using StringClock = ClockReading (*)();
// The plugin reads the Windows local time and locale; tests set a fixed clock. Null restores
// the process's own local clock with "/" and ":".
void SetStringClock(StringClock clock);

// ---- Reading and writing by ID -----------------------------------------------------------------
struct TStringToken {
  bool Found = false;
  std::string Text;
};
// A built-in or temporary string; Found is false for every other ID (0 and up included).
TStringToken GetBuiltInString(int32_t id);

// The text an ID names: a built-in or temporary string, else a store string in use whoever
// owns it. Empty when the ID names nothing.
std::optional<std::string> ReadText(int32_t id);

// The same without a copy where the text is kept: the view stays valid until the store
// changes; a computed built-in text is placed in `computed`.
std::optional<std::string_view> PeekText(int32_t id, std::string& computed);

// The text a command may change in place: a temporary string, or a store string in use that
// the calling script may access (`CanAccess` with `global`). Null otherwise.
std::string* TargetText(uint32_t scriptFormID, int32_t id, int32_t global);

// Sets the target's text (see TargetText); false when nothing was written.
bool WriteText(int32_t id, uint32_t scriptFormID, int32_t global, std::string text);

// Creates a store string; its new ID, or -1 when the mod index has no such EspID or no ID
// is left. With refuseZero the new string never receives ID 0.
int32_t AddString(int espID, std::string text, bool isProtected, bool refuseZero);

// StringCat: appends the texts of `sources` in order to the target. Nothing changes when a
// source names no text or the target is not writable; a source that is the target itself
// gives its text from before the call. False when nothing changed.
bool AppendTexts(uint32_t scriptFormID, int32_t target, std::span<const int32_t> sources, int32_t global);

}  // namespace varnik
