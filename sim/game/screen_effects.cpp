#include "sim/game/screen_effects.h"

#include <d3d9.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <stdexcept>
#include <string>

#include "sim/d3d9/scene.h"

namespace sim {
namespace {

constexpr D3DCOLOR kSkyColour = 0xFF303848;  // what the simulated scene shows

// ---- The game's objects, with their fields where the plugins read them ----------------------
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

// The renderer's state cache: it passes render states and the vertex format on to the device.
struct RenderStateObject {
  void* const* vtable;
};

struct RendererRecord {
  void* const* vtable;
  uint8_t pad0[0x280 - 4];
  IDirect3DDevice9* device;
  uint8_t pad1[0x8AC - 0x284];
  RenderStateObject* renderState;
  uint8_t pad2[0x980 - 0x8B0];
  float view[16];
  float projection[16];
  uint8_t pad3[0xA58 - 0xA00];
  uint32_t width;
  uint32_t height;
};
static_assert(offsetof(RendererRecord, device) == 0x280);
static_assert(offsetof(RendererRecord, renderState) == 0x8AC);
static_assert(offsetof(RendererRecord, view) == 0x980);
static_assert(offsetof(RendererRecord, projection) == 0x9C0);
static_assert(offsetof(RendererRecord, width) == 0xA58);

// A render target of the game: slot 32 answers its buffer (the surface at +0x0C), slots 20 and
// 19 its width and height.
struct RenderTargetBuffer {
  uint32_t pad[3];
  IDirect3DSurface9* surface;
};
static_assert(offsetof(RenderTargetBuffer, surface) == 0x0C);

struct RenderTarget {
  void* const* vtable;
  RenderTargetBuffer buffer;
  IDirect3DTexture9* texture;
  const char* name;
};

// What a holder points to: an object with its render target at +8.
struct TargetObject {
  uint32_t pad[2];
  RenderTarget* target;
};
static_assert(offsetof(TargetObject, target) == 8);

// The camera: its world rotation (3x3, rows) and position.
struct Camera {
  uint8_t pad[0x64];
  float rotation[9];
  float position[3];
};
static_assert(offsetof(Camera, rotation) == 0x64);
static_assert(offsetof(Camera, position) == 0x88);

// The sky's chain to the sun's direction: +0x28, +0x08, +0x1C, then floats at +0x54.
constexpr Address kSkyChain[] = {0x00BFF300, 0x00BFF340, 0x00BFF360, 0x00BFF380};
constexpr uint32_t kSkyChainOffsets[] = {0x28, 0x08, 0x1C};
static_assert(kSkyChain[3] + 0x54 == kSunDirection);

using DeviceCallback = bool (*)(bool lost);

ScreenEffectList effectList{};
RendererRecord renderer{};
RenderStateObject renderState{};
RenderTarget sceneTarget{}, offscreenTarget{};
IDirect3DSurface9* backBuffer = nullptr;  // one reference held while the targets exist
std::vector<DeviceCallback> deviceCallbacks;

template <typename T>
T& At(Address address) {
  return *reinterpret_cast<T*>(uintptr_t(address));
}

// A game call noted in the record (nothing is built while recording is off).
template <typename... Args>
void Note(const char* format, Args... args) {
  if (!RecordingCalls()) return;
  char text[128];
  std::snprintf(text, sizeof text, format, args...);
  RecordCall(text);
}

// What a method table holds at the slots the simulation does not play.
[[noreturn]] void UnsimulatedSlot() {
  std::fprintf(stderr, "hostsim: a game object was called at a virtual slot that the simulation does not play\n");
  std::abort();
}

// A method table of `size` slots with the given ones filled.
template <size_t size>
struct MethodTable {
  void* slots[size];
  MethodTable(std::initializer_list<std::pair<int, void*>> filled) {
    for (void*& slot : slots) slot = reinterpret_cast<void*>(&UnsimulatedSlot);
    for (const auto& [index, method] : filled) slots[index] = method;
  }
};

template <typename Fn>
void* Method(Fn fn) {
  return reinterpret_cast<void*>(fn);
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

// Renderer slot 81: the screen-space port (left, right, top, bottom).
__attribute__((thiscall)) void SetScreenPort(RendererRecord*, const float* port) {
  Note("renderer screen port %g %g %g %g", double(port[0]), double(port[1]), double(port[2]), double(port[3]));
}

// Render-state slot 38: the vertex format; slot 25: a render state.
__attribute__((thiscall)) void SetVertexFormat(RenderStateObject*, uint32_t fvf, uint32_t) {
  renderer.device->SetFVF(fvf);
}
__attribute__((thiscall)) void SetRenderStateValue(RenderStateObject*, uint32_t state, uint32_t value, uint32_t) {
  renderer.device->SetRenderState(D3DRENDERSTATETYPE(state), value);
}

__attribute__((thiscall)) uint32_t TargetHeight(RenderTarget* target, uint32_t) {
  D3DSURFACE_DESC desc{};
  return target->buffer.surface && target->buffer.surface->GetDesc(&desc) == D3D_OK ? desc.Height : 0;
}
__attribute__((thiscall)) uint32_t TargetWidth(RenderTarget* target, uint32_t) {
  D3DSURFACE_DESC desc{};
  return target->buffer.surface && target->buffer.surface->GetDesc(&desc) == D3D_OK ? desc.Width : 0;
}
__attribute__((thiscall)) RenderTargetBuffer* TargetBuffer(RenderTarget* target, uint32_t) { return &target->buffer; }

const MethodTable<82> kRendererTable{{81, Method(&SetScreenPort)}};
const MethodTable<39> kRenderStateTable{{25, Method(&SetRenderStateValue)}, {38, Method(&SetVertexFormat)}};
const MethodTable<33> kRenderTargetTable{
    {19, Method(&TargetHeight)}, {20, Method(&TargetWidth)}, {32, Method(&TargetBuffer)}};

// The frame goes into a render target of the game, until kEndRenderTarget.
void SelectRenderTarget(uint32_t, RenderTarget* target) {
  Note("renderer select target %s", target ? target->name : "null");
  if (target && target->buffer.surface) renderer.device->SetRenderTarget(0, target->buffer.surface);
}

void SelectBackBuffer(uint32_t, uint32_t) {
  Note("renderer select back buffer");
  if (backBuffer) renderer.device->SetRenderTarget(0, backBuffer);
}

// The offscreen target is done: it goes to the screen.
void EndRenderTarget() {
  Note("renderer end target");
  if (!backBuffer || !offscreenTarget.buffer.surface) return;
  renderer.device->SetRenderTarget(0, backBuffer);
  renderer.device->StretchRect(offscreenTarget.buffer.surface, nullptr, backBuffer, nullptr, D3DTEXF_NONE);
}

// The renderer's view from the camera: world into the camera's frame, whose rotation's columns
// are its forward, up and right directions, onto Direct3D's view axes (right, up, forward).
void ViewFromCamera(const Camera& camera, float* view) {
  constexpr int kColumnOfViewAxis[3] = {2, 1, 0};
  for (int i = 0; i < 16; ++i) view[i] = 0;
  for (int axis = 0; axis < 3; ++axis) {
    float offset = 0;
    for (int k = 0; k < 3; ++k) {
      const float component = camera.rotation[k * 3 + kColumnOfViewAxis[axis]];
      view[k * 4 + axis] = component;
      offset += camera.position[k] * component;
    }
    view[12 + axis] = -offset;
  }
  view[15] = 1;
}

__attribute__((thiscall)) void UpdateCamera(RendererRecord* record, Camera* camera) {
  Note("renderer update camera");
  ViewFromCamera(*camera, record->view);
}

float GameSeconds(uint32_t, uint32_t) { return At<float>(kClockSeconds); }

void* Sky() { return reinterpret_cast<void*>(uintptr_t(kSkyChain[0])); }

// A perspective of 60 degrees vertically, near 10 and far 10000 units.
void SetProjection(float* m, uint32_t width, uint32_t height) {
  const float yScale = 1.0f / std::tan(3.14159265f / 6), zf = 10000, zn = 10;
  for (int i = 0; i < 16; ++i) m[i] = 0;
  m[0] = height ? yScale * float(height) / float(width) : yScale;
  m[5] = yScale;
  m[10] = zf / (zf - zn);
  m[11] = 1;
  m[14] = -zn * zf / (zf - zn);
}

void MakeTarget(RenderTarget& target, uint32_t width, uint32_t height) {
  if (renderer.device->CreateTexture(width, height, 1, D3DUSAGE_RENDERTARGET, D3DFMT_X8R8G8B8, D3DPOOL_DEFAULT,
                                     &target.texture, nullptr) != D3D_OK)
    return;
  target.texture->GetSurfaceLevel(0, &target.buffer.surface);
}

void ReleaseTarget(RenderTarget& target) {
  if (target.buffer.surface) target.buffer.surface->Release();
  if (target.texture) target.texture->Release();
  target.buffer.surface = nullptr;
  target.texture = nullptr;
}

// The game's own render targets (default pool: they go before a reset and come back after).
void MakeGameTargets() {
  if (!renderer.device) return;
  renderer.device->GetRenderTarget(0, &backBuffer);
  MakeTarget(sceneTarget, renderer.width, renderer.height);
  MakeTarget(offscreenTarget, renderer.width, renderer.height);
}

void ReleaseGameTargets() {
  ReleaseTarget(sceneTarget);
  ReleaseTarget(offscreenTarget);
  if (backBuffer) backBuffer->Release();
  backBuffer = nullptr;
}

// Calls slot `slot` of `object` (thiscall) with 32-bit stack arguments on a 16-byte aligned
// stack. The callee pops them; the stack pointer is checked afterwards, so a slot that takes a
// different count shows at once.
uint32_t CallSlot(void* object, int slot, const uint32_t* arguments, uint32_t count) {
  void* method = (*reinterpret_cast<void***>(object))[slot];
  uint32_t eax = uint32_t(uintptr_t(method));
  uint32_t edx = count;                    // the count in, the stack error out
  uint32_t ebx = (16 - 4 * edx % 16) % 16;  // padding that aligns the call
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
      : "S"(arguments)
      : "edi", "memory", "cc");
  if (edx != 0)
    throw std::runtime_error("screen-effect slot " + std::to_string(slot) + " took " +
                             std::to_string(int(4 * count) + int(edx)) + " bytes of arguments, the game passed " +
                             std::to_string(4 * count));
  return eax;
}

}  // namespace

void InstallScreenEffects() {
  At<ScreenEffectList*>(kScreenEffectListPtr) = &effectList;
  InstallJump(kAppendScreenEffect, reinterpret_cast<const void*>(&AppendScreenEffect));
  InstallJump(kRegisterDeviceCallback, reinterpret_cast<const void*>(&RegisterDeviceCallback));
  InstallJump(kSelectRenderTarget, reinterpret_cast<const void*>(&SelectRenderTarget));
  InstallJump(kSelectBackBuffer, reinterpret_cast<const void*>(&SelectBackBuffer));
  InstallJump(kEndRenderTarget, reinterpret_cast<const void*>(&EndRenderTarget));
  InstallJump(kUpdateCamera, reinterpret_cast<const void*>(&UpdateCamera));
  InstallJump(kGameSeconds, reinterpret_cast<const void*>(&GameSeconds));
  InstallJump(kSkyObject, reinterpret_cast<const void*>(&Sky));

  renderer.vtable = kRendererTable.slots;
  renderState.vtable = kRenderStateTable.slots;
  renderer.renderState = &renderState;
  sceneTarget = {kRenderTargetTable.slots, {}, nullptr, "scene"};
  offscreenTarget = {kRenderTargetTable.slots, {}, nullptr, "offscreen"};
  At<TargetObject>(kSceneTargetObject).target = &sceneTarget;
  At<TargetObject>(kOffscreenObject).target = &offscreenTarget;
  At<Address>(kSourceHolder) = kSceneTargetObject;
  At<Address>(kDestinationHolder) = 0;

  // The camera looking along +y, up +z, at a place of its own above the ground.
  auto& camera = At<Camera>(kCamera);
  const float rotation[9] = {0, 0, 1, 1, 0, 0, 0, 1, 0}, position[3] = {1024, -2048, 512};
  std::copy(std::begin(rotation), std::end(rotation), camera.rotation);
  std::copy(std::begin(position), std::end(position), camera.position);
  At<Address>(kCameraPtr) = kCamera;
  At<float>(kClockSeconds) = 3725.75f;  // 1 hour, 2 minutes, 5.75 seconds
  for (int i = 0; i < 3; ++i) At<Address>(kSkyChain[i] + kSkyChainOffsets[i]) = kSkyChain[i + 1];
  const float sun[3] = {0, 3, 4};
  std::copy(std::begin(sun), std::end(sun), &At<float>(kSunDirection));
}

void PlaceCamera(const float position[3], float yaw, float pitch) {
  constexpr double kRadians = 3.14159265358979323846 / 180;
  const double sy = std::sin(yaw * kRadians), cy = std::cos(yaw * kRadians);
  const double sp = std::sin(pitch * kRadians), cp = std::cos(pitch * kRadians);
  // The rotation's columns: forward, up, right (forward x up).
  const double forward[3] = {sy * cp, cy * cp, sp}, up[3] = {-sy * sp, -cy * sp, cp}, right[3] = {cy, -sy, 0};
  auto& camera = At<Camera>(kCamera);
  for (int row = 0; row < 3; ++row) {
    camera.rotation[row * 3 + 0] = float(forward[row]);
    camera.rotation[row * 3 + 1] = float(up[row]);
    camera.rotation[row * 3 + 2] = float(right[row]);
  }
  std::copy_n(position, 3, camera.position);
}

void SetSunDirection(const float direction[3]) { std::copy_n(direction, 3, &At<float>(kSunDirection)); }

void SetClockSeconds(float seconds) { At<float>(kClockSeconds) = seconds; }

void ResizeRenderer(uint32_t width, uint32_t height) {
  renderer.width = width;
  renderer.height = height;
  SetProjection(renderer.projection, width, height);
}

void SetRendererRecord(IDirect3DDevice9* device, uint32_t width, uint32_t height) {
  renderer.device = device;
  ResizeRenderer(width, height);
  At<RendererRecord*>(kRendererPtr) = &renderer;
  MakeGameTargets();
}

void NotifyDeviceCallbacks(bool lost) {
  if (!lost) MakeGameTargets();
  for (DeviceCallback callback : deviceCallbacks) callback(lost);
  if (lost) ReleaseGameTargets();
}

void DrawScene() {
  if (!renderer.device || !sceneTarget.buffer.surface) return;
  renderer.device->SetRenderTarget(0, sceneTarget.buffer.surface);
  renderer.device->Clear(0, nullptr, D3DCLEAR_TARGET, kSkyColour, 1.0f, 0);
  // The game's view follows its main camera every frame (while it has one).
  if (const Address camera = At<Address>(kCameraPtr)) ViewFromCamera(At<Camera>(camera), renderer.view);
  simd3d::SceneCamera seenThrough{};
  std::copy(std::begin(renderer.view), std::end(renderer.view), seenThrough.view);
  std::copy(std::begin(renderer.projection), std::end(renderer.projection), seenThrough.projection);
  std::copy_n(&At<float>(kSunDirection), 3, seenThrough.sunDirection);
  simd3d::DrawSceneInto(renderer.device, sceneTarget.buffer.surface, seenThrough);
}

std::vector<uint32_t> CallScreenEffectSlot(int slot, const std::vector<uint32_t>& arguments) {
  std::vector<uint32_t> results;
  for (ListNode* node = effectList.first; node; node = node->next)
    results.push_back(CallSlot(node->member, slot, arguments.data(), uint32_t(arguments.size())));
  return results;
}

void RunScreenEffects() {
  constexpr int kFrameSlot = 42, kActiveSlot = 43;
  const uint32_t arguments[] = {0, kSourceHolder, kDestinationHolder, 0};
  bool drawn = false;
  for (ListNode* node = effectList.first; node; node = node->next) {
    if (uint8_t(CallSlot(node->member, kActiveSlot, nullptr, 0)) == 0) continue;
    CallSlot(node->member, kFrameSlot, arguments, 4);
    drawn = true;
  }
  // The game draws its menus into the back buffer; with no screen effect it shows the scene.
  if (!renderer.device || !backBuffer) return;
  renderer.device->SetRenderTarget(0, backBuffer);
  if (!drawn && sceneTarget.buffer.surface)
    renderer.device->StretchRect(sceneTarget.buffer.surface, nullptr, backBuffer, nullptr, D3DTEXF_NONE);
}

}  // namespace sim
