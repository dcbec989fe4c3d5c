// The string exports through which other plugins in the process read and create strings of
// the store. Neither checks ownership: another plugin acts for its own scripts.
#include <windows.h>

#include <cstdint>
#include <string>

#include "common/guard/entry_guard.h"
#include "host/host_api.h"
#include "scripting/core/plugin_state.h"
#include "scripting/strings/string_store.h"

// The text of a store string in use, and its length. The text stays owned by the store and
// is valid until the string is next changed or destroyed. Null for any other ID (temporary
// and built-in strings included) and for a null length pointer.
PLUGIN_API const char* ExtGetString(int32_t stringID, int32_t* length) {
  using varnik::Strings;
  if (!length || Strings.IsFreeID(stringID)) return nullptr;
  const std::string& text = Strings.At(stringID).payload.Text;
  *length = int32_t(text.size());
  return text.c_str();
}

// A new store string of `length` bytes at `text` (zero bytes included), owned by the mod of
// the calling script; its ID, or -1.
PLUGIN_API int32_t ExtCreateString(const char* text, int32_t length, TESForm* script, uint8_t isProtected,
                                      uint8_t refuseZero) {
  const uint32_t scriptFormID = FormIdOf(script);
  if (!text || length < 0 || scriptFormID == 0) return -1;
  return common::Guarded(varnik::LogCaught, "ExtCreateString", -1, [&] {
    return varnik::AddString(varnik::ModTable.CallerEspID(scriptFormID), std::string(text, size_t(length)),
                             isProtected != 0, refuseZero != 0);
  });
}
