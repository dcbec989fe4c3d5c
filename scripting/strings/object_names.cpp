/*
 * Looks up and removes fixed-name entries by a linear search in creation order, and rewrites the
 * ending of a name in place.
 */
#include "scripting/strings/object_names.h"

#include <algorithm>

namespace varnik {

TNameList FixedNames;

TName* TNameList::Find(uint32_t formID) {
  if (formID == 0) return nullptr;
  auto it = std::find_if(Entries_.begin(), Entries_.end(), [&](const TName& e) { return e.FormID == formID; });
  return it == Entries_.end() ? nullptr : &*it;
}

// The entry is moved out before erase; erasing shifts the later entries down, so the rest keep
// their creation order.
bool TNameList::Remove(uint32_t formID, TName& removed) {
  if (formID == 0) return false;
  auto it = std::find_if(Entries_.begin(), Entries_.end(), [&](const TName& e) { return e.FormID == formID; });
  if (it == Entries_.end()) return false;
  removed = std::move(*it);
  Entries_.erase(it);
  return true;
}

// An empty oldEnding always matches, so newEnding is simply appended.
bool ReplaceEnding(std::string& name, const std::string& oldEnding, const std::string& newEnding) {
  if (!name.ends_with(oldEnding)) return false;
  name.replace(name.size() - oldEnding.size(), oldEnding.size(), newEnding);
  return true;
}

}  // namespace varnik
