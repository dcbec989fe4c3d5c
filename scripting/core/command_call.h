// One call of a command: its host arguments, its extracted parameters and its result.
#pragma once
#include <cstdint>
#include <cstring>
#include <memory>

#include "host/host_api.h"
#include "scripting/core/command_table.h"

namespace varnik {

// Text parameters arrive in buffers as large as the game's extractor ever fills.
constexpr size_t kTextArgSize = 4097;
constexpr int kMaxTextParams = 2;

struct CommandCall {
  const CommandRow& row;
  const CommandExecuteContext& context;
  bool extracted = false;  // what the extractor answered (most commands ignore it)

  int32_t Int(int i) const { return slots_[i].integer; }
  float Float(int i) const { return slots_[i].real; }
  TESForm* Form(int i) const { return slots_[i].form; }
  const char* Text(int i) const { return slots_[i].text; }
  // The text that ExtractFormatStringArgs formatted (FmtString only).
  const char* Formatted() const { return formatted_.get(); }

  double& Result() const { return *context.result; }
  // A reference is returned as its form ID in the low half of the result's bits.
  void SetRefResult(uint32_t formID) const {
    uint64_t bits = formID;
    std::memcpy(context.result, &bits, sizeof bits);
  }
  // The form ID of the calling script; its top byte is the load-order index of its mod.
  uint32_t ScriptFormId() const { return FormIdOf(context.scriptObj); }

  CommandCall(const CommandRow& row, const CommandExecuteContext& context);
  // Calls the command's extractor with one pointer per parameter.
  void Extract();

 private:
  union Slot {
    int32_t integer;
    float real;
    TESForm* form;
    char* text;
  };
  Slot slots_[kMaxParams] = {};
  void* outputs_[kMaxParams] = {};
  char texts_[kMaxTextParams][kTextArgSize];
  std::unique_ptr<char[]> formatted_;  // FmtString only
};

}  // namespace varnik
