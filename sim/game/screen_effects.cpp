#include "sim/game/screen_effects.h"

#include <stdexcept>
#include <string>

namespace sim {
namespace {

// The game's records, with their fields where the plugins read them.
struct ListNode {
  ListNode* next;
  uint32_t pad;
  void* member;
};
static_assert(offsetof(ListNode, member) == 8);

struct ScreenEffectList {
  uint32_t vtable;
  ListNode* first;
};
static_assert(offsetof(ScreenEffectList, first) == 4);

struct RendererRecord {
  uint8_t pad0[0x280];
  void* device;
  uint8_t pad1[0xA58 - 0x284];
  uint32_t width;
  uint32_t height;
};
static_assert(offsetof(RendererRecord, device) == 0x280);
static_assert(offsetof(RendererRecord, width) == 0xA58);

using DeviceCallback = bool (*)(bool lost);

ScreenEffectList effectList{};
RendererRecord renderer{};
std::vector<DeviceCallback> deviceCallbacks;

template <typename T>
T& At(Address address) {
  return *reinterpret_cast<T*>(uintptr_t(address));
}

__attribute__((thiscall)) void AppendScreenEffect(ScreenEffectList* list, void* object) {
  RecordCall("screen-effect list append");
  auto* node = new ListNode{nullptr, 0, object};
  ListNode** end = &list->first;
  while (*end) end = &(*end)->next;
  *end = node;
}

__attribute__((thiscall)) void RegisterDeviceCallback(RendererRecord*, DeviceCallback callback, uint32_t) {
  RecordCall("renderer register device callback");
  deviceCallbacks.push_back(callback);
}

// Calls slot `slot` of `object` (thiscall) with 32-bit stack arguments on a 16-byte aligned
// stack. The callee pops them; the stack pointer is checked afterwards, so a slot that takes a
// different count shows at once.
uint32_t CallSlot(void* object, int slot, const std::vector<uint32_t>& arguments) {
  void* method = (*reinterpret_cast<void***>(object))[slot];
  uint32_t eax = uint32_t(uintptr_t(method));
  uint32_t edx = uint32_t(arguments.size());  // the count in, the stack error out
  uint32_t ebx = (16 - 4 * edx % 16) % 16;    // padding that aligns the call
  void* ecx = object;
  asm volatile(
      "movl %%esp, %%edi\n\t"
      "andl $-16, %%esp\n\t"
      "subl %%ebx, %%esp\n\t"
      "movl %%esp, %%ebx\n\t"
      "testl %%edx, %%edx\n\t"
      "jz 2f\n"
      "1:\n\t"
      "pushl -4(%%esi, %%edx, 4)\n\t"
      "decl %%edx\n\t"
      "jnz 1b\n"
      "2:\n\t"
      "call *%%eax\n\t"
      "movl %%esp, %%edx\n\t"
      "subl %%ebx, %%edx\n\t"
      "movl %%edi, %%esp\n\t"
      : "+a"(eax), "+d"(edx), "+b"(ebx), "+c"(ecx)
      : "S"(arguments.data())
      : "edi", "memory", "cc");
  if (edx != 0)
    throw std::runtime_error("screen-effect slot " + std::to_string(slot) + " took " +
                             std::to_string(int(4 * arguments.size()) + int(edx)) +
                             " bytes of arguments, the game passed " + std::to_string(4 * arguments.size()));
  return eax;
}

}  // namespace

void InstallScreenEffects() {
  At<ScreenEffectList*>(kScreenEffectListPtr) = &effectList;
  InstallJump(kAppendScreenEffect, reinterpret_cast<const void*>(&AppendScreenEffect));
  InstallJump(kRegisterDeviceCallback, reinterpret_cast<const void*>(&RegisterDeviceCallback));
}

void SetRendererRecord(void* device, uint32_t width, uint32_t height) {
  renderer.device = device;
  renderer.width = width;
  renderer.height = height;
  At<RendererRecord*>(kRendererPtr) = &renderer;
}

void NotifyDeviceCallbacks(bool lost) {
  for (DeviceCallback callback : deviceCallbacks) callback(lost);
}

std::vector<uint32_t> CallScreenEffectSlot(int slot, const std::vector<uint32_t>& arguments) {
  std::vector<uint32_t> results;
  for (ListNode* node = effectList.first; node; node = node->next)
    results.push_back(CallSlot(node->member, slot, arguments));
  return results;
}

void RunScreenEffects() {
  constexpr int kFrameSlot = 42, kActiveSlot = 43;
  for (ListNode* node = effectList.first; node; node = node->next) {
    if (uint8_t(CallSlot(node->member, kActiveSlot, {})) == 0) continue;
    CallSlot(node->member, kFrameSlot, {0, 0, 0, 0});
  }
}

}  // namespace sim
