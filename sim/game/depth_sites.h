// The renderer's device set-up and its recreation of resources after a reset: the places where
// the game sets up and asks about its depth buffer, which the shader plugin patches.
#pragma once
#include "sim/game/game.h"

namespace sim {

// Sites and game functions (game 1.2.0416), each site holding the game's original instruction.
constexpr Address kDepthSetUpCallSite = 0x0076A6C4;   // call 0x0076E0B0: C call (device, 1)
constexpr Address kDepthFormatCallSite = 0x0076C6EE;  // call 0x0076C3B0: C call (format, 0)
constexpr Address kRecreationSlot = 0x00A89A24;       // -> 0x0076D530: member call (renderer, device)
constexpr Address kDepthFlagByte = 0x0040CE11;        // the immediate of a push 1
constexpr Address kDeviceSetUp = 0x0076E0B0;
constexpr Address kDepthFormatInfo = 0x0076C3B0;
constexpr Address kRecreateResources = 0x0076D530;

// Lays the routines around the sites and the game functions they call (called by InstallRenderer).
void InstallDepthSites();

// The renderer's device set-up once its device exists: the set-up call, then the query of what
// the depth format of the device's depth-stencil surface means.
void RunDeviceSetUp();

// After a good reset, the renderer recreates its resources through its method-table slot.
void RecreateRendererResources();

}  // namespace sim
