/*
 * Connects script commands to the companion's GetName and SetName and to the FixedNames registry.
 * The set, get and fix commands read or write text through the string store by StringID.
 * FixObjectName records a fixed name under a form ID and applies it. ResetName, ResetAllNames and
 * VrnkSpcl later write back or rewrite the names kept there.
 */
#include "scripting/strings/name_commands.h"

#include <optional>

#include "game/forms.h"
#include "scripting/core/command_call.h"
#include "scripting/core/companion.h"
#include "scripting/strings/object_names.h"
#include "scripting/strings/string_store.h"

namespace varnik {
namespace {

void SetName(TESObjectREFR* reference, TESForm* form, const std::string& name) {
  // Without the companion's SetName this does nothing, so set, fix and reset commands leave the
  // game's name unchanged.
  if (Companion.SetName) Companion.SetName(reference, form, name.c_str());
}

std::string GetName(TESObjectREFR* reference, TESForm* form) {
  const char* name = Companion.GetName ? Companion.GetName(reference, form) : nullptr;
  // A missing GetName or a null result becomes the empty string.
  return name ? name : "";
}

// A form is also a reference when the game passes it as one.
TESObjectREFR* AsReference(TESForm* form) { return reinterpret_cast<TESObjectREFR*>(form); }
TESForm* AsForm(TESObjectREFR* reference) { return reinterpret_cast<TESForm*>(reference); }

// The set and fix commands: the text of StringID, or nothing when it names none.
void SetNameFrom(CommandCall& call, int32_t stringID, TESForm* object, bool fix) {
  const std::optional<std::string> text = ReadText(stringID);
  // With no text for the StringID, neither the name nor the registry is touched.
  if (!text) return;
  if (fix)
    FixObjectName(call.context.thisObj, object, *text);
  else
    SetName(call.context.thisObj, object, *text);
}

void GetNameInto(CommandCall& call, int32_t stringID, int32_t global, TESForm* object) {
  WriteText(stringID, call.ScriptFormId(), global, GetName(call.context.thisObj, object));
}

// ResetName and HasFixedName act on the given object, else on the calling reference.
TESForm* GivenOrCaller(const CommandCall& call, TESForm* object) {
  return object ? object : AsForm(call.context.thisObj);
}

}  // namespace

void FixObjectName(TESObjectREFR* reference, TESForm* base, const std::string& name) {
  // The key is the base's form ID when a base is given, else the reference's; the current name is
  // handed to Fix as a callback, and SetName runs only when Fix returns true.
  const uint32_t key = base ? FormIdOf(base) : FormIdOf(reference);
  if (FixedNames.Fix(key, name, [&] { return GetName(reference, base); })) SetName(reference, base, name);
}

void FixSavedName(uint32_t formID, const std::string& name) {
  // The found form serves as both reference and base, so it is keyed by its own form ID.
  if (TESForm* form = game::LookupFormByID(formID)) FixObjectName(AsReference(form), form, name);
}

void ResetAllNames() {
  // Only forms still found get their former name back, yet Clear then drops every entry.
  for (const TName& entry : FixedNames.Entries())
    if (TESForm* form = game::LookupFormByID(entry.FormID)) SetName(AsReference(form), form, entry.FormerName);
  FixedNames.Clear();
}

void StringSetName(CommandCall& call) { SetNameFrom(call, call.Int(1), call.Form(0), false); }
// Ex variants take the StringID first and the object second, the reverse of the plain ones.
void StringSetNameEx(CommandCall& call) { SetNameFrom(call, call.Int(0), call.Form(1), false); }
void StringGetName(CommandCall& call) { GetNameInto(call, call.Int(1), call.Int(2), call.Form(0)); }
void StringGetNameEx(CommandCall& call) { GetNameInto(call, call.Int(0), call.Int(1), call.Form(2)); }
void FixName(CommandCall& call) { SetNameFrom(call, call.Int(1), call.Form(0), true); }
void FixNameEx(CommandCall& call) { SetNameFrom(call, call.Int(0), call.Form(1), true); }

void ResetName(CommandCall& call) {
  TESForm* object = GivenOrCaller(call, call.Form(0));
  TName removed;
  // The former name is written back only when an entry was actually removed.
  if (FixedNames.Remove(FormIdOf(object), removed)) SetName(AsReference(object), object, removed.FormerName);
}

void HasFixedName(CommandCall& call) { call.Result() = FixedNames.Find(FormIdOf(GivenOrCaller(call, call.Form(0)))) ? 1 : 0; }

// Rewrites the ending of the fixed names of one object and of the references to it.
void VrnkSpcl(CommandCall& call) {
  const uint32_t target = uint32_t(call.Int(1));
  // Acts only when the first parameter is 1 and the target form ID is nonzero.
  if (call.Int(0) != 1 || target == 0) return;
  const std::optional<std::string> oldEnding = ReadText(call.Int(2)), newEnding = ReadText(call.Int(3));
  if (!oldEnding || !newEnding) return;
  for (TName& entry : FixedNames.Entries()) {
    TESForm* form = game::LookupFormByID(entry.FormID);
    if (!form) continue;
    // Matching the base object's ID too also covers entries for references whose base is the
    // target.
    const bool matches = entry.FormID == target ||
                         (Companion.GetBaseObject && FormIdOf(Companion.GetBaseObject(form)) == target);
    // The stored name changes in place and is reapplied only when ReplaceEnding reports a change.
    if (matches && ReplaceEnding(entry.Name, *oldEnding, *newEnding)) SetName(AsReference(form), form, entry.Name);
  }
}

}  // namespace varnik
