// The game's forms: the record head every form begins with, and the lookup by form ID.
#pragma once
#include <cstring>

#include "game/game.h"
#include "host/host_api.h"

namespace game {

// The form with a form ID, or null. C call.
constexpr Address kLookupFormByID = 0x0046B250;
inline const auto LookupFormByID = GameFn<TESForm* (*)(uint32_t formID)>(kLookupFormByID);

// The head of every form record.
struct FormHeader {
  uint32_t vtable;
  uint8_t typeID;
  uint8_t pad[3];
  uint32_t flags;
  uint32_t formID;
};
static_assert(offsetof(FormHeader, flags) == 0x08);
static_assert(offsetof(FormHeader, formID) == kFormIdOffset);

// A form whose flags hold this bit cannot own a message box; its script does.
constexpr uint32_t kFormFlagNoBoxOwner = 0x4000;

inline uint32_t FormFlags(const void* form) {
  uint32_t flags;
  std::memcpy(&flags, static_cast<const char*>(form) + offsetof(FormHeader, flags), sizeof flags);
  return flags;
}

}  // namespace game
