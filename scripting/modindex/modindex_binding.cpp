#include "scripting/modindex/modindex_binding.h"

#include <string>
#include <vector>

#include "host/game_fn.h"
#include "host/host_api.h"
#include "scripting/core/companion.h"
#include "scripting/core/plugin_state.h"
#include "scripting/modindex/mod_index.h"

namespace varnik {
namespace {

// The game's form lookup by form ID (game 1.2.0416), C call.
constexpr Address kLookupFormByID = 0x0046B250;
const auto LookupFormByID = GameFn<TESForm* (*)(uint32_t formID)>(kLookupFormByID);

bool GameFormExists(uint32_t formID) { return LookupFormByID(formID) != nullptr; }

}  // namespace

void BuildModIndex() {
  if (ModTable.Built() || !Companion.GetActiveModCount) return;
  const int count = int(Companion.GetActiveModCount() & 0xFF);
  std::vector<std::string> names;
  for (int i = 0; i < count; ++i) {
    const char* name = Companion.GetActiveModName(uint32_t(i));
    names.emplace_back(name ? name : "");
  }
  AppendLog(ModTable.Build(names));
}

uint32_t RemapFormID(uint32_t formID) { return ModTable.RemapFormID(formID, GameFormExists); }

}  // namespace varnik
