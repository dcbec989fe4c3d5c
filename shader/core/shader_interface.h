// The plugin's member of the game's screen-effect list: the game calls it through its
// virtual slots (thiscall, arguments as 32-bit values), every frame and around device resets.
// SpoofShader gives it the layout and slot order of the game's own list members; only a few
// slots work, the others log their call.
#pragma once
#include <windows.h>

#include <cstdint>

#include "host/host_api.h"

namespace lyrex {

using u32 = uint32_t;

// Slots that the game reads as a boolean answer 0 or 1 in all of EAX.
class SpoofShader {
 public:
  // Slot 0: the game's destructor slot; frees nothing.
  virtual void* __thiscall Deconstructor(u32 flags) = 0;
  // Slot 1: the address of the class's type-identity record.
  virtual const void* __thiscall TypeIdentity() = 0;
  virtual u32 __thiscall Unk_02() = 0;
  virtual u32 __thiscall Unk_03() = 0;
  virtual u32 __thiscall Unk_04() = 0;
  virtual u32 __thiscall Unk_05() = 0;
  virtual u32 __thiscall Unk_06(u32) = 0;
  virtual u32 __thiscall Unk_07() = 0;
  virtual u32 __thiscall Unk_08() = 0;
  virtual void __thiscall Unk_09(u32) = 0;
  virtual u32 __thiscall Unk_0A(u32, u32, u32, u32, u32, u32, u32) = 0;
  virtual u32 __thiscall Unk_0B(u32, u32, u32, u32, u32, u32, u32) = 0;
  virtual u32 __thiscall Unk_0C(u32, u32, u32, u32, u32, u32, u32) = 0;
  virtual u32 __thiscall Unk_0D(u32, u32, u32, u32, u32, u32, u32, u32) = 0;
  virtual u32 __thiscall Unk_0E(u32, u32, u32, u32, u32, u32, u32, u32) = 0;
  virtual u32 __thiscall Unk_0F(u32, u32, u32, u32) = 0;
  virtual u32 __thiscall Unk_10(u32, u32, u32, u32, u32, u32, u32, u32) = 0;
  virtual u32 __thiscall Unk_11(u32, u32, u32, u32, u32, u32, u32) = 0;
  virtual void __thiscall Unk_12() = 0;
  virtual void __thiscall Unk_13() = 0;
  virtual void __thiscall Unk_14() = 0;
  virtual void __thiscall Unk_15(u32) = 0;
  virtual void __thiscall Unk_16() = 0;
  virtual void __thiscall Unk_17() = 0;
  virtual void __thiscall Unk_18() = 0;
  virtual void __thiscall Unk_19() = 0;
  virtual void __thiscall Unk_1A() = 0;
  virtual void __thiscall Unk_1B() = 0;
  virtual void __thiscall Unk_1C() = 0;
  virtual void __thiscall Unk_1D() = 0;
  virtual u32 __thiscall Unk_1E() = 0;
  virtual void __thiscall Unk_1F(u32) = 0;
  virtual void __thiscall Unk_20() = 0;
  virtual u32 __thiscall Unk_21() = 0;
  virtual void __thiscall Unk_22() = 0;
  virtual void __thiscall Unk_23() = 0;
  virtual void __thiscall Unk_24() = 0;
  virtual void __thiscall Unk_25(u32) = 0;
  virtual u32 __thiscall Unk_26() = 0;
  virtual void __thiscall Unk_27() = 0;
  virtual u32 __thiscall Unk_28() = 0;
  virtual void __thiscall Unk_29(u32, u32) = 0;
  // Slot 42: the game's per-frame call (first and last arguments unused; the source and
  // destination render-target holders).
  virtual u32 __thiscall RenderFrameEntry(u32, void* source, void* destination, u32) = 0;
  // Slot 43: the active flag.
  virtual u32 __thiscall IsActive() = 0;
  // Slots 44-53: the plugin's own operations.
  virtual void __thiscall Render(void* device, void* target, void* source, void* info) = 0;
  virtual void __thiscall Initialise() = 0;
  virtual void __thiscall SetName(const char* name) = 0;
  virtual const char* __thiscall GetName() = 0;
  virtual void __thiscall DeviceLost() = 0;
  virtual void __thiscall DeviceReset() = 0;
  virtual void __thiscall ReleaseDevice() = 0;
  virtual void __thiscall NewGame() = 0;
  virtual void __thiscall LoadGame(const HostSerializationInterface* serialization) = 0;
  virtual void __thiscall SaveGame(const HostSerializationInterface* serialization) = 0;

  u32 refCount = 0;       // raised when the object joins the game's list
  uint8_t base[140] = {};  // the game's fields, unused here
  uint8_t active = 0;      // 1 once initialised
  u32 serial = 0;
  char name[100] = {};

 protected:
  ~SpoofShader() = default;
};

class OBSEShaderInterface final : public SpoofShader {
 public:
  // The one object, created (and put into the game's render path) on first need.
  static OBSEShaderInterface* GetOrCreate();
  static bool Exists();
  // Releases the device resources and frees the object (exit game).
  static void Destroy();

  void* __thiscall Deconstructor(u32 flags) override;
  const void* __thiscall TypeIdentity() override;
  u32 __thiscall Unk_02() override;
  u32 __thiscall Unk_03() override;
  u32 __thiscall Unk_04() override;
  u32 __thiscall Unk_05() override;
  u32 __thiscall Unk_06(u32) override;
  u32 __thiscall Unk_07() override;
  u32 __thiscall Unk_08() override;
  void __thiscall Unk_09(u32) override;
  u32 __thiscall Unk_0A(u32, u32, u32, u32, u32, u32, u32) override;
  u32 __thiscall Unk_0B(u32, u32, u32, u32, u32, u32, u32) override;
  u32 __thiscall Unk_0C(u32, u32, u32, u32, u32, u32, u32) override;
  u32 __thiscall Unk_0D(u32, u32, u32, u32, u32, u32, u32, u32) override;
  u32 __thiscall Unk_0E(u32, u32, u32, u32, u32, u32, u32, u32) override;
  u32 __thiscall Unk_0F(u32, u32, u32, u32) override;
  u32 __thiscall Unk_10(u32, u32, u32, u32, u32, u32, u32, u32) override;
  u32 __thiscall Unk_11(u32, u32, u32, u32, u32, u32, u32) override;
  void __thiscall Unk_12() override;
  void __thiscall Unk_13() override;
  void __thiscall Unk_14() override;
  void __thiscall Unk_15(u32) override;
  void __thiscall Unk_16() override;
  void __thiscall Unk_17() override;
  void __thiscall Unk_18() override;
  void __thiscall Unk_19() override;
  void __thiscall Unk_1A() override;
  void __thiscall Unk_1B() override;
  void __thiscall Unk_1C() override;
  void __thiscall Unk_1D() override;
  u32 __thiscall Unk_1E() override;
  void __thiscall Unk_1F(u32) override;
  void __thiscall Unk_20() override;
  u32 __thiscall Unk_21() override;
  void __thiscall Unk_22() override;
  void __thiscall Unk_23() override;
  void __thiscall Unk_24() override;
  void __thiscall Unk_25(u32) override;
  u32 __thiscall Unk_26() override;
  void __thiscall Unk_27() override;
  u32 __thiscall Unk_28() override;
  void __thiscall Unk_29(u32, u32) override;
  u32 __thiscall RenderFrameEntry(u32, void* source, void* destination, u32) override;
  u32 __thiscall IsActive() override;
  void __thiscall Render(void* device, void* target, void* source, void* info) override;
  void __thiscall Initialise() override;
  void __thiscall SetName(const char* name) override;
  const char* __thiscall GetName() override;
  void __thiscall DeviceLost() override;
  void __thiscall DeviceReset() override;
  void __thiscall ReleaseDevice() override;
  void __thiscall NewGame() override;
  void __thiscall LoadGame(const HostSerializationInterface* serialization) override;
  void __thiscall SaveGame(const HostSerializationInterface* serialization) override;

 private:
  OBSEShaderInterface();
};

}  // namespace lyrex
