/*
 * Connects the mod table to the outside. `BuildModIndex` reads the companion's active mod names in
 * load order into `ModTable` and logs the result, and `RemapFormID` hands the table a predicate
 * that asks the game whether a form exists.
 */
#include "scripting/modindex/modindex_binding.h"

#include <string>
#include <vector>

#include "game/forms.h"
#include "host/host_api.h"
#include "scripting/core/companion.h"
#include "scripting/core/plugin_state.h"
#include "scripting/modindex/mod_index.h"

namespace varnik {
namespace {

bool GameFormExists(uint32_t formID) { return game::LookupFormByID(formID) != nullptr; }

}  // namespace

void BuildModIndex() {
  // `Built` turns true only inside `Build`, so a call made before the companion offers
  // `GetActiveModCount` builds nothing and a later call can still build.
  if (ModTable.Built() || !Companion.GetActiveModCount) return;
  // Only the low byte of the count is used, so at most 255 names are read.
  const int count = int(Companion.GetActiveModCount() & 0xFF);
  std::vector<std::string> names;
  for (int i = 0; i < count; ++i) {
    const char* name = Companion.GetActiveModName(uint32_t(i));
    // A null name becomes an empty string so the later names keep their load-order positions.
    names.emplace_back(name ? name : "");
  }
  AppendLog(ModTable.Build(names));
}

uint32_t RemapFormID(uint32_t formID) { return ModTable.RemapFormID(formID, GameFormExists); }

}  // namespace varnik
