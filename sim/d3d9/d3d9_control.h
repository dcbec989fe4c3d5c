// What the simulated machine's tests and runner control of the software Direct3D device:
// failures to inject, the call record, the rasteriser switch and the presented frame.
#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "sim/d3d9/raster.h"

namespace simd3d {

// Calls that can be told to fail, until told otherwise (DeviceLost: the device reports itself
// lost to TestCooperativeLevel).
enum class Fault { CreateDevice, Reset, CreateTexture, SpriteBegin, DeviceLost };
void SetFault(Fault fault, bool fail);
bool Failing(Fault fault);

// Every Direct3D and D3DX call is recorded as one line ("IDirect3DDevice9::Reset 800x600 -> 0x0")
// and handed to the sink while recording is on (default on, with no sink: nothing kept).
void SetCallSink(std::function<void(const std::string&)> sink);
void SetRecording(bool on);

// Depth formats that the driver offers beyond the standard ones (D24S8, D24X8 and D16, always
// offered): four-character codes such as INTZ, DF24, DF16, RAWZ or RESZ. A format that is not
// attachable makes depth textures that SetDepthStencilSurface refuses. Default: INTZ.
struct DepthFormatOffer {
  uint32_t format;
  bool attachable;
};
void SetDepthFormats(std::vector<DepthFormatOffer> offers);

// "INTZ,DF24:noattach" (four letters or digits each, ":noattach" for a format that makes
// textures but does not attach) or "none"; nothing when the list is malformed.
std::optional<std::vector<DepthFormatOffer>> ParseDepthFormats(const std::string& list);

// A parameter of every live effect read from `file` (its name without folders, any case), in
// creation order: its numbers ("1 0.8 0.6 1"), its texture ("texture 64x32", "null") or its
// text in quotes.
std::vector<std::string> EffectParameterValues(const std::string& file, const std::string& parameter);

// With the rasteriser off, draws are recorded and batched but no pixel is touched.
void SetRasterising(bool on);

// Whether effects' passes run their pixel shaders in the fxrun helper (default on; off, a pass
// only records its calls), and the helper's program (default: the one built with the sim).
void SetFxRunEnabled(bool on);
void SetFxRunProgram(const std::string& program);

// The game's scene from now on: a colour picture (PNG, BMP, TGA or JPG; a Linux path) and a
// depth picture (grey, 16 bits: 0 near to 65535 far). An empty path goes back to the test card
// (the game's clear colour, a depth ramp); "3d" draws the game's 3-D scene in colour and depth
// from its camera. False when the file is no such picture.
bool SetScenePicture(const std::string& path);
bool SetSceneDepthPicture(const std::string& path);

// The frame that the last Present showed (empty before the first), opaque as the screen shows it.
const Image& PresentedFrame();

// Writes the presented frame as a PNG file (a Linux path); false when it cannot.
bool WritePresentedFrame(const std::string& path);

}  // namespace simd3d
