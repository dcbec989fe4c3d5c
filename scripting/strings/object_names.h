// The registry of fixed object names: a name fixed with FixName is kept with the object's
// former name, saved in the co-save and applied again after every load, until ResetName
// gives the former name back.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace varnik {

// One fixed name; at most one per form ID.
struct TName {
  uint32_t FormID = 0;
  std::string Name;
  std::string FormerName;  // the object's name when it was first fixed
};

// The fixed names in order of creation.
class TNameList {
 public:
  const std::vector<TName>& Entries() const { return Entries_; }
  std::vector<TName>& Entries() { return Entries_; }
  bool Empty() const { return Entries_.empty(); }

  // The entry of a form ID, or null; form ID 0 has none.
  TName* Find(uint32_t formID);
  // Sets the name of the form's entry, or appends a new entry with the former name that
  // `formerName` gives (asked only for a new entry). False for form ID 0.
  template <typename FormerNameFn>
  bool Fix(uint32_t formID, std::string name, FormerNameFn formerName) {
    if (formID == 0) return false;
    if (TName* entry = Find(formID))
      entry->Name = std::move(name);
    else
      Entries_.push_back({formID, std::move(name), formerName()});
    return true;
  }
  // Removes the form's entry and answers it; false when there is none.
  bool Remove(uint32_t formID, TName& removed);
  // Forgets every entry (ClearNames); the caller restores former names first where it must.
  void Clear() { Entries_.clear(); }

 private:
  std::vector<TName> Entries_;
};

extern TNameList FixedNames;

// VrnkSpcl's rewrite: a name ending in `oldEnding` (letter case significant) gets `newEnding`
// in its place; false when the name does not end so.
bool ReplaceEnding(std::string& name, const std::string& oldEnding, const std::string& newEnding);

}  // namespace varnik
