// The simulated game's renderer: its Direct3D device, its frame and its device reset, run
// through the game's own code sites so that patches at those sites take effect.
#pragma once
#include <cstdint>

#include "sim/game/game.h"

namespace sim {

// Code sites of the game's frame (game 1.2.0416), each holding the game's original instructions.
constexpr Address kDeviceCreationCallSite = 0x00761E51;  // call, with the IDirect3D9 in EAX
constexpr Address kPresentSlot = 0x00A899A4;             // -> the renderer's present method
constexpr Address kBranchSite = 0x0040D70D;              // je 0x0040D7BD
constexpr Address kResetCallSite = 0x0076AD25;           // push eax; mov eax,[edx+40h]; push ecx; call eax
constexpr Address kMarkingSite = 0x007D71D6;             // cmp dword [ecx+204h],0; jnz 0x007D71F3
constexpr Address kSecondPassSite = 0x00767462;          // call edx; mov eax,[esp+2Ch]
// Game state that the HUD reads.
constexpr Address kDrawEnable = 0x00B09F58;  // byte
constexpr Address kViewByteA = 0x00BA790A;   // byte
constexpr Address kViewByteB = 0x00B33415;   // byte
constexpr Address kViewTest = 0x0057C140;    // u8 (cdecl)(u32)

// The simulator's own page of renderer state, which scripts change with @poke.
constexpr Address kSceneObject = 0x00BFE000;     // the object tested at the marking site (field at +0x204)
constexpr Address kRendererObject = 0x00BFE400;  // the renderer: its device at +0x4C
constexpr Address kBranchCondition = 0x00BFE500; // byte compared with 0 before the branch (0: jump taken)
constexpr Address kViewTestAnswers = 0x00BFE600; // the view test answers the byte at this + argument (0 to 15)

// Lays the frame's code sites and the renderer state (called by StartGame).
void InstallRenderer();

// The game creates its Direct3D object and its device through its creation site (at start-up,
// after the plugins are loaded), then runs its renderer's device set-up. Answers whether the
// device exists.
bool CreateGameDevice(uint32_t width, uint32_t height);

// Renders frames: the scene into the game's scene target, the screen effects (which bring it to
// the back buffer), the marking site, second-pass site, branch site, then the present method.
void RunFrames(int count);

// Resets the device through the reset call site, with the back buffer at the given size (0:
// unchanged), the device told to fail when `fail` (or while @d3dfail says so): the device
// callbacks with true, the reset, and after a good one the renderer's new size, its recreation
// of its resources and the callbacks with false.
// Answers the HRESULT the game saw.
long ResetGameDevice(uint32_t width, uint32_t height, bool fail);

}  // namespace sim
