// Each handler finds its array through the ID list: reading commands need a valid ID,
// changing commands also need access (`CanAccess` with their Global argument).
#include "scripting/stores/array_commands.h"

#include <bit>

#include "scripting/core/command_call.h"
#include "scripting/stores/array_store.h"

namespace varnik {
namespace {

const TypeArray* ReadableArray(int32_t id) { return Arrays.IsFreeID(id) ? nullptr : &Arrays.At(id).payload; }

TypeArray* ChangeableArray(const CommandCall& call, int32_t id, int32_t global) {
  if (Arrays.IsFreeID(id) || !Arrays.CanAccess(call.ScriptFormId(), id, global)) return nullptr;
  return &Arrays.At(id).payload;
}

// SetInArray and its float and reference forms: ArrayID Index Value Blocksize Global Insert.
void Store(const CommandCall& call, ElementKind kind, uint32_t value) {
  TypeArray* array = ChangeableArray(call, call.Int(0), call.Int(4));
  if (!array) return;
  const int32_t index = call.Int(1);
  if (call.Int(5) != 0 && !array->InsertAt(index)) return;
  array->SetItem(index, kind, call.Int(3), value);
}

// The find commands: ArrayID Value Start Stop; Stop -1 means the last slot.
void Search(CommandCall& call, ElementKind kind, uint32_t value) {
  const TypeArray* array = ReadableArray(call.Int(0));
  if (!array) return;
  const int32_t stop = call.Int(3) == -1 ? array->Size() - 1 : call.Int(3);
  call.Result() = array->Find(kind, value, stop, call.Int(2));
}

}  // namespace

void CreateArray(CommandCall& call) {
  const int owner = CreatingEspID(call.ScriptFormId(), call.Int(0));
  call.Result() = CreateArray(owner, call.Int(1), call.Int(2) != 0, call.Int(3) != 0);
}

// DestroyArray answers the ID itself when access is refused.
void DestroyArray(CommandCall& call) {
  const int32_t id = call.Int(0);
  if (Arrays.IsFreeID(id)) return;
  if (!Arrays.CanAccess(call.ScriptFormId(), id, call.Int(1))) {
    call.Result() = id;
    return;
  }
  Arrays.ReleaseID(id);
}

// ArraySize answers the size after the call, changed or not.
void ArraySize(CommandCall& call) {
  const int32_t id = call.Int(0);
  if (Arrays.IsFreeID(id)) return;
  const int32_t size = call.Int(1);
  if (TypeArray* array = ChangeableArray(call, id, call.Int(2)); array && size >= 0) array->SetSize(size);
  call.Result() = Arrays.At(id).payload.Size();
}

void ArrayCount(CommandCall& call) {
  if (const TypeArray* array = ReadableArray(call.Int(0))) call.Result() = array->Count();
}

void SetInArray(CommandCall& call) { Store(call, ElementKind::Integer, uint32_t(call.Int(2))); }
void SetFloatInArray(CommandCall& call) { Store(call, ElementKind::Float, std::bit_cast<uint32_t>(call.Float(2))); }
void SetRefInArray(CommandCall& call) { Store(call, ElementKind::Reference, FormIdOf(call.Form(2))); }

void GetInArray(CommandCall& call) {
  const TypeArray* array = ReadableArray(call.Int(0));
  if (!array) return;
  const ArrayElement element = array->Get(call.Int(1));
  if (!element.filled) return;
  switch (element.kind) {
    case ElementKind::Integer: call.Result() = int32_t(element.value); break;
    case ElementKind::Float: call.Result() = std::bit_cast<float>(element.value); break;
    case ElementKind::Reference: call.SetRefResult(element.value); break;
  }
}

void GetTypeInArray(CommandCall& call) {
  const TypeArray* array = ReadableArray(call.Int(0));
  if (!array) return;
  const ArrayElement element = array->Get(call.Int(1));
  if (element.filled) call.Result() = int(element.kind);
}

// RemInArray ArrayID Index Global RemoveGap.
void RemInArray(CommandCall& call) {
  TypeArray* array = ChangeableArray(call, call.Int(0), call.Int(2));
  if (!array) return;
  const int32_t index = call.Int(1);
  array->ClearItem(index);
  if (call.Int(3) != 0 && index >= 0 && index < array->Size()) array->RemoveAt(index);
}

void FindInArray(CommandCall& call) { Search(call, ElementKind::Integer, uint32_t(call.Int(1))); }
void FindFloatInArray(CommandCall& call) { Search(call, ElementKind::Float, std::bit_cast<uint32_t>(call.Float(1))); }
void FindRefInArray(CommandCall& call) { Search(call, ElementKind::Reference, FormIdOf(call.Form(1))); }

// CopyArray ArrayID NewSize RefuseZero: the copy belongs to the caller, who needs a script;
// the source needs no access.
void CopyArray(CommandCall& call) {
  const uint32_t script = call.ScriptFormId();
  if (script == 0) return;
  call.Result() = CopyArray(ModTable.CallerEspID(script), call.Int(0), call.Int(1), call.Int(2) != 0);
}

void ArrayEsp(CommandCall& call) {
  call.Result() = Arrays.EspCommand(call.ScriptFormId(), call.Int(0), call.Int(1), call.Int(2));
}

void ArrayProtect(CommandCall& call) {
  call.Result() = Arrays.ProtectCommand(call.ScriptFormId(), call.Int(0), call.Int(1));
}

// FirstInArray ArrayID Free Start Stop: Free > 0 finds the first filled slot, else the
// first empty one; Stop -1 means the last slot.
void FirstInArray(CommandCall& call) {
  const TypeArray* array = ReadableArray(call.Int(0));
  if (!array) return;
  const int32_t stop = call.Int(3) == -1 ? array->Size() - 1 : call.Int(3);
  call.Result() = array->FirstFreeOrUsed(call.Int(1) > 0, call.Int(2), stop);
}

void DestroyAllArrays(CommandCall& call) { Arrays.DestroyAllCommand(call.ScriptFormId(), call.Int(0)); }

void PackArray(CommandCall& call) {
  if (TypeArray* array = ChangeableArray(call, call.Int(0), call.Int(1))) array->Pack();
}

// ArrayCmp ArrayID ArrayID CheckValidity: 1 equal, 0 different; with CheckValidity, -1, -2
// or -3 when the first, the second or both IDs are free.
void ArrayCmp(CommandCall& call) {
  const bool firstFree = Arrays.IsFreeID(call.Int(0));
  const bool secondFree = Arrays.IsFreeID(call.Int(1));
  if (!firstFree && !secondFree)
    call.Result() = CompareArrays(call.Int(0), call.Int(1));
  else if (call.Int(2) != 0)
    call.Result() = -(int(firstFree) + 2 * int(secondFree));
}

}  // namespace varnik
