#include "scripting/modindex/modindex_commands.h"

#include <optional>
#include <string>
#include <string_view>

#include "scripting/core/command_call.h"
#include "scripting/modindex/mod_index.h"
#include "scripting/strings/string_store.h"

namespace varnik {
namespace {

// GetEsp reads its file name into a buffer of 256 characters.
constexpr size_t kFileNameChars = 255;

}  // namespace

// GetEsp Filename StringID: the EspID of a mod given by file name (in the text or the
// string), else of the calling script's mod.
void GetEsp(CommandCall& call) {
  const std::string_view fileName = std::string_view(call.Text(0)).substr(0, kFileNameChars);
  const int32_t stringID = call.Int(1);
  if (stringID != -1 && fileName.empty()) {
    if (const std::optional<std::string> text = ReadText(stringID)) call.Result() = ModTable.FileNameToEspID(*text);
    return;
  }
  call.Result() = fileName.empty() ? ModTable.CallerEspID(call.ScriptFormId()) : ModTable.FileNameToEspID(fileName);
}

// ModRefEsp Reference EspID: the reference moved onto the load-order index of the mod with
// that EspID (-1: the caller's mod); unchanged when no mod carries it.
void ModRefEsp(CommandCall& call) {
  const uint32_t formID = FormIdOf(call.Form(0));
  if (!formID) return;
  int espID = call.Int(1);
  if (espID == -1) espID = ModTable.CallerEspID(call.ScriptFormId());
  const int entry = ModTable.EspIDEntry(espID);
  call.SetRefResult(entry < 0 ? formID : uint32_t(ModTable.Mods()[size_t(entry)].ModIndex) << 24 | (formID & 0x00FFFFFF));
}

// GetRefEsp Reference: the EspID of the mod that defines the reference.
void GetRefEsp(CommandCall& call) {
  const uint32_t formID = FormIdOf(call.Form(0));
  if (formID) call.Result() = ModTable.ModIndexToEspID(int(formID >> 24));
}

}  // namespace varnik
