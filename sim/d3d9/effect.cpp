// Effects of the software device. The parameters, annotations, techniques and passes that the
// source declares are held as handles (the addresses of nodes of one array, which never moves
// after creation); a handle may also be the name itself, as D3DX allows. Values are kept as
// floats, converted to the parameter's type when set. Begin, BeginPass, CommitChanges, EndPass
// and End check their order and are recorded; the device's draw calls between BeginPass and
// EndPass run the pass's pixel shader (effect_draw.h). As in
// D3DX, an effect holds device state that must be freed (OnLostDevice) before a reset.
#include "sim/d3d9/effect.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <strings.h>
#include <variant>
#include <vector>

#include "sim/d3d9/effect_source.h"
#include "sim/d3d9/recording.h"
#include "sim/win32/sandbox.h"

namespace simd3d {
namespace {

// An ID3DXBuffer over a copy of the text with a NUL appended, so the pointer can be read as a C
// string; the size counts that NUL, so "ab" reports 3 bytes.
class Buffer final : public Counted<ID3DXBuffer> {
 public:
  explicit Buffer(const std::string& text) : bytes_(text.begin(), text.end()) { bytes_.push_back('\0'); }
  LPVOID WINAPI GetBufferPointer() override { return bytes_.data(); }
  DWORD WINAPI GetBufferSize() override { return DWORD(bytes_.size()); }

 private:
  std::vector<char> bytes_;
};

// This is a range test over the D3DX type enum, where the generic, 1D, 2D, 3D and cube texture
// types are contiguous; samplers and other types fall outside it.
bool IsTexture(D3DXPARAMETER_TYPE type) { return type >= D3DXPT_TEXTURE && type <= D3DXPT_TEXTURECUBE; }

// A value as a parameter of `type` holds it.
float AsStored(D3DXPARAMETER_TYPE type, float value) {
  // A BOOL parameter keeps only 1 or 0 (any nonzero, even -0.5, becomes 1).
  if (type == D3DXPT_BOOL) return value != 0 ? 1.0f : 0.0f;
  // An INT parameter truncates toward zero: 2.7 is stored as 2 and -2.7 as -2. Any other type
  // keeps the float as given.
  if (type == D3DXPT_INT) return std::trunc(value);
  return value;
}


// Declared ahead of the class so that the list of live effects can name it.
class Effect;
// Every effect alive, in creation order, for the runner's look at their parameters.
std::vector<Effect*> liveEffects;
// The pass begun on each device (one at a time, as Direct3D draws one pass at a time).
std::vector<std::pair<IDirect3DDevice9*, const BegunPass*>> begunPasses;

// Drops any entry for this device and any entry holding this pass, then adds the new pair. A
// device therefore has at most one begun pass, and an effect is registered with at most one
// device. Passing null only clears the device's entry.
void SetBegunPass(IDirect3DDevice9* device, const BegunPass* pass) {
  std::erase_if(begunPasses, [&](const auto& entry) { return entry.first == device || entry.second == pass; });
  if (pass) begunPasses.push_back({device, pass});
}

// Implements the D3DX interface for the application, and BegunPass for the device's draw path,
// which reaches it through BegunPassOf while a pass is open.
class Effect final : public Counted<ID3DXEffect>, public BegunPass {
 public:
  // Holds a reference to the device until destruction. DefaultPoolMade counts the effect as a
  // default-pool resource; OnLostDevice or the destructor balances it with DefaultPoolGone.
  Effect(IDirect3DDevice9* device, std::string file, std::string text, fx::EffectSource source)
      : device_(device), file_(std::move(file)), text_(std::move(text)), source_(std::move(source)) {
    device_->AddRef();
    DefaultPoolMade(device_);
    // The label is the file name after the last slash or backslash, so "fx\water.fx" becomes
    // "water.fx"; EffectParameterValues matches effects by it.
    const size_t slash = file_.find_last_of("\\/");
    label_ = slash == std::string::npos ? file_ : file_.substr(slash + 1);
    // Nodes must exist before any handle is made. The first technique becomes current, and there
    // is no current technique when the source declares none.
    BuildNodes();
    current_ = source_.techniques.empty() ? nullptr : Handle(techniques_.front());
    liveEffects.push_back(this);
  }
  ~Effect() override {
    // Leaving mid-pass must unregister the effect, or the device would keep a pointer to a
    // destroyed pass.
    if (inPass_) SetBegunPass(device_, nullptr);
    // The constructor always added this effect, so the find succeeds.
    liveEffects.erase(std::find(liveEffects.begin(), liveEffects.end(), this));
    // Releases the one reference SetTexture took for each texture parameter.
    for (Node& node : nodes_)
      if (node.texture) node.texture->Release();
    // After OnLostDevice without a reset, the default-pool count was already lowered, so it is not
    // lowered twice.
    if (!lost_) DefaultPoolGone(device_);
    device_->Release();
  }

  // ---- Descriptions and handles ----
  HRESULT WINAPI GetDesc(D3DXEFFECT_DESC* desc) override {
    if (!desc) return D3DERR_INVALIDCALL;
    *desc = {"effect source reader", UINT(parameters_.size()), UINT(techniques_.size()), source_.functions};
    return D3D_OK;
  }
  HRESULT WINAPI GetParameterDesc(D3DXHANDLE handle, D3DXPARAMETER_DESC* desc) override {
    const Node* node = Find(handle, Kind::Variable);
    if (!node || !desc) return D3DERR_INVALIDCALL;
    const fx::Variable& v = *node->variable;
    // A non-array parameter has 0 elements but counts as one value. Bytes is 4 per stored number
    // when the parameter has numbers (a float4x4 gives 64). Otherwise it is 4 per element, so a
    // texture array of 3 gives 12. The 0 before it is the flags field.
    const UINT count = std::max<UINT>(v.elements, 1);
    *desc = {v.name.c_str(), v.semantic.empty() ? nullptr : v.semantic.c_str(), v.valueClass, v.type, v.rows,
             v.columns, v.elements, UINT(node->annotations.size()), UINT(v.members.size()), 0,
             v.numbers.empty() ? UINT(4 * count) : UINT(4 * v.numbers.size())};
    return D3D_OK;
  }
  HRESULT WINAPI GetTechniqueDesc(D3DXHANDLE handle, D3DXTECHNIQUE_DESC* desc) override {
    const Node* node = Find(handle, Kind::Technique);
    if (!node || !desc) return D3DERR_INVALIDCALL;
    *desc = {NameOrNull(node->technique->name), UINT(node->children.size()), UINT(node->annotations.size())};
    return D3D_OK;
  }
  HRESULT WINAPI GetPassDesc(D3DXHANDLE handle, D3DXPASS_DESC* desc) override {
    const Node* node = Find(handle, Kind::Pass);
    if (!node || !desc) return D3DERR_INVALIDCALL;
    *desc = {NameOrNull(node->pass->name), UINT(node->annotations.size()), nullptr, nullptr};
    return D3D_OK;
  }
  HRESULT WINAPI GetFunctionDesc(D3DXHANDLE, D3DXFUNCTION_DESC*) override { return UNSIMULATED("ID3DXEffect::GetFunctionDesc"); }
  // Only top-level parameters are indexed; any parent handle (a struct member lookup) yields null.
  D3DXHANDLE WINAPI GetParameter(D3DXHANDLE parent, UINT index) override {
    return !parent && index < parameters_.size() ? Handle(parameters_[index]) : nullptr;
  }
  D3DXHANDLE WINAPI GetParameterByName(D3DXHANDLE parent, LPCSTR name) override {
    if (parent || !name) return nullptr;
    // Name lookup is an exact, case-sensitive comparison, while semantic lookup below ignores
    // case. With duplicate names, the first in source order wins.
    return Handle(Named(parameters_, name));
  }
  D3DXHANDLE WINAPI GetParameterBySemantic(D3DXHANDLE parent, LPCSTR semantic) override {
    if (parent || !semantic) return nullptr;
    for (size_t index : parameters_)
      if (strcasecmp(nodes_[index].variable->semantic.c_str(), semantic) == 0) return Handle(index);
    return nullptr;
  }
  D3DXHANDLE WINAPI GetParameterElement(D3DXHANDLE, UINT) override { return Unsimulated<D3DXHANDLE>("ID3DXEffect::GetParameterElement", nullptr); }
  D3DXHANDLE WINAPI GetTechnique(UINT index) override {
    return index < techniques_.size() ? Handle(techniques_[index]) : nullptr;
  }
  D3DXHANDLE WINAPI GetTechniqueByName(LPCSTR name) override { return name ? Handle(Named(techniques_, name)) : nullptr; }
  D3DXHANDLE WINAPI GetPass(D3DXHANDLE technique, UINT index) override {
    const Node* node = Find(technique, Kind::Technique);
    // The index counts within the technique's own passes, so 0 is its first pass.
    return node && index < node->children.size() ? Handle(node->children[index]) : nullptr;
  }
  D3DXHANDLE WINAPI GetPassByName(D3DXHANDLE technique, LPCSTR name) override {
    const Node* node = Find(technique, Kind::Technique);
    return node && name ? Handle(Named(node->children, name)) : nullptr;
  }
  D3DXHANDLE WINAPI GetFunction(UINT) override { return Unsimulated<D3DXHANDLE>("ID3DXEffect::GetFunction", nullptr); }
  D3DXHANDLE WINAPI GetFunctionByName(LPCSTR) override { return Unsimulated<D3DXHANDLE>("ID3DXEffect::GetFunctionByName", nullptr); }
  D3DXHANDLE WINAPI GetAnnotation(D3DXHANDLE object, UINT index) override {
    // Annotations can hang off a parameter, a technique or a pass, so the handle is tried as each
    // kind in turn.
    const Node* node = FindAnnotated(object);
    return node && index < node->annotations.size() ? Handle(node->annotations[index]) : nullptr;
  }
  D3DXHANDLE WINAPI GetAnnotationByName(D3DXHANDLE object, LPCSTR name) override {
    const Node* node = FindAnnotated(object);
    return node && name ? Handle(Named(node->annotations, name)) : nullptr;
  }

  // ---- Values ----
  HRESULT WINAPI SetValue(D3DXHANDLE handle, LPCVOID data, UINT bytes) override;
  HRESULT WINAPI GetValue(D3DXHANDLE handle, LPVOID data, UINT bytes) override;
  HRESULT WINAPI SetBool(D3DXHANDLE handle, BOOL value) override {
    // BOOL is stored as 1 or 0 before conversion, and Shape::Single limits the call to a
    // one-value, non-array parameter.
    const float number = value ? 1.0f : 0.0f;
    return SetNumbers("SetBool", handle, &number, 1, Shape::Single);
  }
  HRESULT WINAPI GetBool(D3DXHANDLE handle, BOOL* value) override { return GetAs("GetBool", handle, value, 1); }
  HRESULT WINAPI SetBoolArray(D3DXHANDLE handle, const BOOL* values, UINT count) override {
    return SetNumbers("SetBoolArray", handle, values, count);
  }
  HRESULT WINAPI GetBoolArray(D3DXHANDLE handle, BOOL* values, UINT count) override {
    return GetAs("GetBoolArray", handle, values, count);
  }
  HRESULT WINAPI SetInt(D3DXHANDLE handle, INT value) override { return SetNumbers("SetInt", handle, &value, 1, Shape::Single); }
  HRESULT WINAPI GetInt(D3DXHANDLE handle, INT* value) override { return GetAs("GetInt", handle, value, 1); }
  HRESULT WINAPI SetIntArray(D3DXHANDLE handle, const INT* values, UINT count) override {
    return SetNumbers("SetIntArray", handle, values, count);
  }
  HRESULT WINAPI GetIntArray(D3DXHANDLE handle, INT* values, UINT count) override {
    return GetAs("GetIntArray", handle, values, count);
  }
  HRESULT WINAPI SetFloat(D3DXHANDLE handle, FLOAT value) override { return SetNumbers("SetFloat", handle, &value, 1, Shape::Single); }
  HRESULT WINAPI GetFloat(D3DXHANDLE handle, FLOAT* value) override { return GetAs("GetFloat", handle, value, 1); }
  HRESULT WINAPI SetFloatArray(D3DXHANDLE handle, const FLOAT* values, UINT count) override {
    // A null array is passed with a count of 0, so it fails in SetNumbers with nothing to show.
    return SetNumbers("SetFloatArray", handle, values, values ? count : 0);
  }
  HRESULT WINAPI GetFloatArray(D3DXHANDLE handle, FLOAT* values, UINT count) override {
    return GetAs("GetFloatArray", handle, values, count);
  }
  HRESULT WINAPI SetVector(D3DXHANDLE handle, const D3DXVECTOR4* vector) override {
    // The four floats x, y, z, w are contiguous from x. A float2 parameter takes x and y only,
    // because SetNumbers writes no more numbers than the parameter stores.
    return SetNumbers("SetVector", handle, vector ? &vector->x : nullptr, vector ? 4 : 0, Shape::Vector);
  }
  HRESULT WINAPI GetVector(D3DXHANDLE handle, D3DXVECTOR4* vector) override {
    return GetAs("GetVector", handle, vector ? &vector->x : nullptr, 4);
  }
  HRESULT WINAPI SetVectorArray(D3DXHANDLE handle, const D3DXVECTOR4* vectors, UINT count) override {
    return SetNumbers("SetVectorArray", handle, vectors ? &vectors->x : nullptr, vectors ? 4 * count : 0);
  }
  HRESULT WINAPI GetVectorArray(D3DXHANDLE handle, D3DXVECTOR4* vectors, UINT count) override {
    return GetAs("GetVectorArray", handle, vectors ? &vectors->x : nullptr, 4 * count);
  }
  HRESULT WINAPI SetMatrix(D3DXHANDLE handle, const D3DXMATRIX* matrix) override {
    // The sixteen floats are read row by row from _11, and no more are written than the parameter
    // stores.
    return SetNumbers("SetMatrix", handle, matrix ? &matrix->_11 : nullptr, matrix ? 16 : 0, Shape::Matrix);
  }
  HRESULT WINAPI GetMatrix(D3DXHANDLE handle, D3DXMATRIX* matrix) override {
    return GetAs("GetMatrix", handle, matrix ? &matrix->_11 : nullptr, 16);
  }
  HRESULT WINAPI SetMatrixArray(D3DXHANDLE handle, const D3DXMATRIX* matrices, UINT count) override {
    return SetNumbers("SetMatrixArray", handle, matrices ? &matrices->_11 : nullptr, matrices ? 16 * count : 0);
  }
  HRESULT WINAPI GetMatrixArray(D3DXHANDLE handle, D3DXMATRIX* matrices, UINT count) override {
    return GetAs("GetMatrixArray", handle, matrices ? &matrices->_11 : nullptr, 16 * count);
  }
  HRESULT WINAPI SetMatrixPointerArray(D3DXHANDLE, const D3DXMATRIX**, UINT) override { return UNSIMULATED("ID3DXEffect::SetMatrixPointerArray"); }
  HRESULT WINAPI GetMatrixPointerArray(D3DXHANDLE, D3DXMATRIX**, UINT) override { return UNSIMULATED("ID3DXEffect::GetMatrixPointerArray"); }
  HRESULT WINAPI SetMatrixTranspose(D3DXHANDLE handle, const D3DXMATRIX* matrix) override {
    // A null matrix still goes through SetNumbers so that the failure is recorded under this
    // call's name. T must be given, since nullptr cannot deduce it.
    if (!matrix) return SetNumbers<float>("SetMatrixTranspose", handle, nullptr, 0, Shape::Matrix);
    D3DXMATRIX transposed;
    // Swaps rows and columns, so the result's _12 is the input's _21 and its diagonal is
    // unchanged.
    for (int row = 0; row < 4; ++row)
      for (int column = 0; column < 4; ++column) transposed.m[row][column] = matrix->m[column][row];
    return SetNumbers("SetMatrixTranspose", handle, &transposed._11, 16, Shape::Matrix);
  }
  HRESULT WINAPI GetMatrixTranspose(D3DXHANDLE, D3DXMATRIX*) override { return UNSIMULATED("ID3DXEffect::GetMatrixTranspose"); }
  HRESULT WINAPI SetMatrixTransposeArray(D3DXHANDLE, const D3DXMATRIX*, UINT) override { return UNSIMULATED("ID3DXEffect::SetMatrixTransposeArray"); }
  HRESULT WINAPI GetMatrixTransposeArray(D3DXHANDLE, D3DXMATRIX*, UINT) override { return UNSIMULATED("ID3DXEffect::GetMatrixTransposeArray"); }
  HRESULT WINAPI SetMatrixTransposePointerArray(D3DXHANDLE, const D3DXMATRIX**, UINT) override { return UNSIMULATED("ID3DXEffect::SetMatrixTransposePointerArray"); }
  HRESULT WINAPI GetMatrixTransposePointerArray(D3DXHANDLE, D3DXMATRIX**, UINT) override { return UNSIMULATED("ID3DXEffect::GetMatrixTransposePointerArray"); }
  HRESULT WINAPI SetString(D3DXHANDLE handle, LPCSTR text) override {
    Node* node = Find(handle, Kind::Variable);
    // Only STRING parameters accept text; the variable keeps its own copy.
    if (!node || !text || node->variable->type != D3DXPT_STRING)
      return Recorded(D3DERR_INVALIDCALL, "ID3DXEffect::SetString %s %s", label_.c_str(), Describe(handle));
    node->variable->text = text;
    return Recorded(D3D_OK, "ID3DXEffect::SetString %s %s \"%s\"", label_.c_str(), Describe(handle), text);
  }
  HRESULT WINAPI GetString(D3DXHANDLE handle, LPCSTR* text) override {
    const Node* node = Find(handle, Kind::Variable);
    if (!node || !text || node->variable->type != D3DXPT_STRING)
      return Recorded(D3DERR_INVALIDCALL, "ID3DXEffect::GetString %s %s", label_.c_str(), Describe(handle));
    *text = node->variable->text.c_str();
    return Recorded(D3D_OK, "ID3DXEffect::GetString %s %s", label_.c_str(), Describe(handle));
  }
  HRESULT WINAPI SetTexture(D3DXHANDLE handle, IDirect3DBaseTexture9* texture) override {
    Node* node = Find(handle, Kind::Variable);
    // The texture is named before the check, so a refused call is recorded with it too.
    const char* name = TextureName(texture);
    if (!node || !IsTexture(node->variable->type))
      return Recorded(D3DERR_INVALIDCALL, "ID3DXEffect::SetTexture %s %s %s", label_.c_str(),
                      Describe(handle), name);
    // AddRef comes before Release, so setting the texture the parameter already holds never drops
    // that texture to zero references in between.
    if (texture) texture->AddRef();
    if (node->texture) node->texture->Release();
    node->texture = texture;
    return Recorded(D3D_OK, "ID3DXEffect::SetTexture %s %s %s", label_.c_str(), Describe(handle),
                    name);
  }
  // As D3DX does, the texture handed out carries a reference for the caller.
  HRESULT WINAPI GetTexture(D3DXHANDLE handle, IDirect3DBaseTexture9** texture) override {
    const Node* node = Find(handle, Kind::Variable);
    if (!node || !texture || !IsTexture(node->variable->type))
      return Recorded(D3DERR_INVALIDCALL, "ID3DXEffect::GetTexture %s %s", label_.c_str(), Describe(handle));
    *texture = node->texture;
    if (node->texture) node->texture->AddRef();
    return Recorded(D3D_OK, "ID3DXEffect::GetTexture %s %s %s", label_.c_str(), Describe(handle),
                    TextureName(node->texture));
  }
  HRESULT WINAPI GetPixelShader(D3DXHANDLE, IDirect3DPixelShader9**) override { return UNSIMULATED("ID3DXEffect::GetPixelShader"); }
  HRESULT WINAPI GetVertexShader(D3DXHANDLE, IDirect3DVertexShader9**) override { return UNSIMULATED("ID3DXEffect::GetVertexShader"); }
  HRESULT WINAPI SetArrayRange(D3DXHANDLE, UINT, UINT) override { return UNSIMULATED("ID3DXEffect::SetArrayRange"); }

  // ---- Techniques and passes ----
  HRESULT WINAPI GetPool(ID3DXEffectPool**) override { return UNSIMULATED("ID3DXEffect::GetPool"); }
  HRESULT WINAPI SetTechnique(D3DXHANDLE technique) override {
    const Node* node = Find(technique, Kind::Technique);
    // The technique cannot change between Begin and End, because Begin fixed the pass count and
    // technique index.
    if (!node || begun_) return Recorded(D3DERR_INVALIDCALL, "ID3DXEffect::SetTechnique %s %s", label_.c_str(),
                                         Describe(technique));
    // The node's own handle is stored even when the caller passed a name, so GetCurrentTechnique
    // always returns a real handle.
    current_ = Handle(size_t(node - nodes_.data()));
    return Recorded(D3D_OK, "ID3DXEffect::SetTechnique %s %s", label_.c_str(), Describe(technique));
  }
  D3DXHANDLE WINAPI GetCurrentTechnique() override { return current_; }
  HRESULT WINAPI ValidateTechnique(D3DXHANDLE technique) override {
    // Any technique that exists is reported valid.
    return Find(technique, Kind::Technique) ? D3D_OK : D3DERR_INVALIDCALL;
  }
  HRESULT WINAPI FindNextValidTechnique(D3DXHANDLE technique, D3DXHANDLE* next) override {
    if (!next) return D3DERR_INVALIDCALL;
    // A null technique starts the search at the first technique; otherwise it starts at the one
    // after the given technique. With three techniques, passing the second returns the third, and
    // passing the third returns null with D3D_OK.
    size_t at = 0;
    if (technique) {
      const Node* node = Find(technique, Kind::Technique);
      if (!node) return D3DERR_INVALIDCALL;
      at = size_t(std::find(techniques_.begin(), techniques_.end(), size_t(node - nodes_.data())) -
                  techniques_.begin()) + 1;
    }
    *next = at < techniques_.size() ? Handle(techniques_[at]) : nullptr;
    return D3D_OK;
  }
  BOOL WINAPI IsParameterUsed(D3DXHANDLE parameter, D3DXHANDLE) override {
    // True for every existing parameter, whichever technique is named.
    return Find(parameter, Kind::Variable) ? TRUE : FALSE;
  }
  HRESULT WINAPI Begin(UINT* passes, DWORD flags) override {
    // Begin uses the current technique and records the flags without acting on them.
    const Node* technique = Find(current_, Kind::Technique);
    if (!passes || !technique || begun_)
      return Recorded(D3DERR_INVALIDCALL, "ID3DXEffect::Begin %s 0x%lX", label_.c_str(), flags);
    begun_ = true;
    passCount_ = UINT(technique->children.size());
    // technique_ is the position among techniques, not among nodes: the third technique gives 2,
    // read by the draw path through Technique().
    technique_ = UINT(std::find(techniques_.begin(), techniques_.end(), size_t(technique - nodes_.data())) -
                      techniques_.begin());
    *passes = passCount_;
    return Recorded(D3D_OK, "ID3DXEffect::Begin %s 0x%lX %u passes", label_.c_str(), flags, passCount_);
  }
  HRESULT WINAPI BeginPass(UINT pass) override {
    // BeginPass needs Begin first, no pass already open, and an index below the pass count; for a
    // technique with 2 passes, only 0 and 1 are accepted.
    const bool valid = begun_ && !inPass_ && pass < passCount_;
    if (valid) {
      inPass_ = true;
      pass_ = pass;
      // Registering makes this effect the device's begun pass, replacing any other effect's pass
      // on the same device.
      SetBegunPass(device_, this);
    }
    return Recorded(valid ? D3D_OK : D3DERR_INVALIDCALL, "ID3DXEffect::BeginPass %s %u", label_.c_str(), pass);
  }
  HRESULT WINAPI CommitChanges() override {
    // This only checks that a pass is open; the effect has no separate staged state to copy.
    return Recorded(inPass_ ? D3D_OK : D3DERR_INVALIDCALL, "ID3DXEffect::CommitChanges %s", label_.c_str());
  }
  HRESULT WINAPI EndPass() override {
    const bool valid = inPass_;
    if (valid) SetBegunPass(device_, nullptr);
    // inPass_ is cleared even when the call is refused, which has no effect since it was already
    // false.
    inPass_ = false;
    return Recorded(valid ? D3D_OK : D3DERR_INVALIDCALL, "ID3DXEffect::EndPass %s", label_.c_str());
  }
  HRESULT WINAPI End() override {
    const bool valid = begun_;
    // End also closes a pass left open, so End without EndPass still unregisters the effect from
    // the device.
    if (inPass_) SetBegunPass(device_, nullptr);
    begun_ = inPass_ = false;
    return Recorded(valid ? D3D_OK : D3DERR_INVALIDCALL, "ID3DXEffect::End %s", label_.c_str());
  }
  HRESULT WINAPI GetDevice(IDirect3DDevice9** device) override {
    if (!device) return D3DERR_INVALIDCALL;
    // The device handed out carries a reference for the caller.
    device_->AddRef();
    *device = device_;
    return D3D_OK;
  }
  HRESULT WINAPI OnLostDevice() override {
    // lost_ makes repeated OnLostDevice or OnResetDevice calls count the default-pool resource
    // only once in each direction.
    if (!lost_) DefaultPoolGone(device_);
    lost_ = true;
    return Recorded(D3D_OK, "ID3DXEffect::OnLostDevice %s", label_.c_str());
  }
  HRESULT WINAPI OnResetDevice() override {
    if (lost_) DefaultPoolMade(device_);
    lost_ = false;
    return Recorded(D3D_OK, "ID3DXEffect::OnResetDevice %s", label_.c_str());
  }
  HRESULT WINAPI SetStateManager(ID3DXEffectStateManager*) override { return UNSIMULATED("ID3DXEffect::SetStateManager"); }
  HRESULT WINAPI GetStateManager(ID3DXEffectStateManager**) override { return UNSIMULATED("ID3DXEffect::GetStateManager"); }
  HRESULT WINAPI BeginParameterBlock() override { return UNSIMULATED("ID3DXEffect::BeginParameterBlock"); }
  D3DXHANDLE WINAPI EndParameterBlock() override { return Unsimulated<D3DXHANDLE>("ID3DXEffect::EndParameterBlock", nullptr); }
  HRESULT WINAPI ApplyParameterBlock(D3DXHANDLE) override { return UNSIMULATED("ID3DXEffect::ApplyParameterBlock"); }
  HRESULT WINAPI DeleteParameterBlock(D3DXHANDLE) override { return UNSIMULATED("ID3DXEffect::DeleteParameterBlock"); }
  HRESULT WINAPI CloneEffect(IDirect3DDevice9*, ID3DXEffect**) override { return UNSIMULATED("ID3DXEffect::CloneEffect"); }
  HRESULT WINAPI SetRawValue(D3DXHANDLE, LPCVOID, UINT, UINT) override { return UNSIMULATED("ID3DXEffect::SetRawValue"); }

  const std::string& Label() const { return label_; }

  // A parameter's value as the runner shows it: its numbers, its texture or its text.
  std::string ValueText(const std::string& name) {
    // The name string itself is passed as a handle; it lies outside the node array, so Find looks
    // it up as a parameter name.
    const Node* node = Find(name.c_str(), Kind::Variable);
    if (!node) return "(no such parameter)";
    const fx::Variable& v = *node->variable;
    // A texture parameter shows its size (for example "texture 256x128"), "texture" for other
    // kinds, or "null".
    if (IsTexture(v.type)) return node->texture ? TextureName(node->texture) : "null";
    if (v.type == D3DXPT_STRING) return "\"" + v.text + "\"";
    std::string text;
    for (float number : v.numbers) {
      char shown[32];
      // Numbers are joined by single spaces in %g form, so {1, 0.5} shows as "1 0.5". A parameter
      // with no numbers shows as empty text.
      std::snprintf(shown, sizeof shown, "%s%g", text.empty() ? "" : " ", double(number));
      text += shown;
    }
    return text;
  }

  // ---- The begun pass, for the device's draw path ----
  const std::string& File() const override { return file_; }
  const std::string& SourceText() const override { return text_; }
  // sourceId_ distinguishes effects with the same file and text; the first effect made gets 1.
  unsigned SourceId() const override { return sourceId_; }
  UINT Technique() const override { return technique_; }
  UINT Pass() const override { return pass_; }
  void ForEachParameter(const std::function<void(const std::string&, const std::vector<float>&,
                                                 IDirect3DBaseTexture9*)>& visit) const override {
    // Walks only top-level parameters, in declaration order, with the live numbers and the texture
    // held at the time of the call; annotations are not visited.
    for (size_t index : parameters_)
      visit(nodes_[index].variable->name, nodes_[index].variable->numbers, nodes_[index].texture);
  }

 private:
  enum class Kind { Variable, Technique, Pass };
  // A node stands for one parameter, annotation, technique or pass. Parameters and annotations are
  // both Kind::Variable with variable set; technique and pass nodes set their own pointer instead.
  // The indices refer to other nodes.
  struct Node {
    Kind kind = Kind::Variable;
    fx::Variable* variable = nullptr;  // a parameter or an annotation
    const fx::Technique* technique = nullptr;
    const fx::Pass* pass = nullptr;
    IDirect3DBaseTexture9* texture = nullptr;  // a texture parameter's texture (one reference)
    std::vector<size_t> annotations;
    std::vector<size_t> children;  // a technique's passes
    const std::string& Name() const {
      // BuildNodes sets exactly one of the three pointers, so when neither variable nor technique
      // is set, pass is.
      return variable ? variable->name : technique ? technique->name : pass->name;
    }
  };

  IDirect3DDevice9* device_;
  std::string file_, text_, label_;
  // Declared before nodes_ and filled in the initializer list, so the node pointers made by
  // BuildNodes refer to this effect's own source.
  fx::EffectSource source_;
  const unsigned sourceId_ = ++effectsMade;
  std::vector<Node> nodes_;  // never resized after BuildNodes: handles are their addresses
  // Indices into nodes_ of the top-level parameters and of the techniques, in source order.
  std::vector<size_t> parameters_, techniques_;
  // The current technique's handle, or null when the source declares none.
  D3DXHANDLE current_ = nullptr;
  bool begun_ = false, inPass_ = false;
  bool lost_ = false;  // between OnLostDevice and OnResetDevice
  UINT passCount_ = 0, technique_ = 0, pass_ = 0;  // of the begun technique
  // Shared by all effects, so each effect gets the next number at construction.
  static inline unsigned effectsMade = 0;

  static const char* NameOrNull(const std::string& name) { return name.empty() ? nullptr : name.c_str(); }

  // Adds one Variable node per annotation and returns their indices in source order.
  std::vector<size_t> AddAnnotations(std::vector<fx::Variable>& annotations) {
    std::vector<size_t> indices;
    for (fx::Variable& annotation : annotations) {
      // The new node's index is the size before emplace_back.
      indices.push_back(nodes_.size());
      nodes_.emplace_back().variable = &annotation;
    }
    return indices;
  }

  // Lays out nodes in source order. Each parameter is followed by its annotations; each technique
  // by its annotations, then by each pass followed by that pass's annotations. A parameter with
  // one annotation and a technique with one pass give [parameter, annotation, technique, pass].
  void BuildNodes() {
    for (fx::Variable& parameter : source_.parameters) {
      const size_t index = nodes_.size();
      parameters_.push_back(index);
      nodes_.emplace_back().variable = &parameter;
      // The node is reached again by index because AddAnnotations may reallocate nodes_. Since
      // C++17 the right side of an assignment is evaluated before the left, so nodes_[index] is
      // taken after that growth.
      nodes_[index].annotations = AddAnnotations(parameter.annotations);
    }
    for (fx::Technique& technique : source_.techniques) {
      const size_t index = nodes_.size();
      techniques_.push_back(index);
      nodes_.emplace_back().kind = Kind::Technique;
      nodes_.back().technique = &technique;
      nodes_[index].annotations = AddAnnotations(technique.annotations);
      for (fx::Pass& pass : technique.passes) {
        const size_t passIndex = nodes_.size();
        // The pass index is recorded before emplace_back, while it still equals the size.
        nodes_[index].children.push_back(passIndex);
        nodes_.emplace_back().kind = Kind::Pass;
        nodes_.back().pass = &pass;
        nodes_[passIndex].annotations = AddAnnotations(pass.annotations);
      }
    }
  }

  // A handle is a node's address and stays valid for the effect's life, since nodes_ no longer
  // grows after BuildNodes.
  D3DXHANDLE Handle(size_t index) const { return reinterpret_cast<D3DXHANDLE>(&nodes_[index]); }
  D3DXHANDLE Handle(const std::optional<size_t>& index) const { return index ? Handle(*index) : nullptr; }

  std::optional<size_t> Named(const std::vector<size_t>& among, const char* name) const {
    for (size_t index : among)
      if (nodes_[index].Name() == name) return index;
    return std::nullopt;
  }

  // The node a handle names: one handed out, or else the name of a parameter or technique.
  Node* Find(D3DXHANDLE handle, Kind kind) {
    if (!handle) return nullptr;
    // The handle is first tested as an address inside the node array.
    const auto address = reinterpret_cast<uintptr_t>(handle), first = reinterpret_cast<uintptr_t>(nodes_.data());
    if (address >= first && address < first + nodes_.size() * sizeof(Node)) {
      // An address inside the array that is not at a node's start names no node.
      if ((address - first) % sizeof(Node)) return nullptr;
      Node& node = nodes_[(address - first) / sizeof(Node)];
      // A node of another kind is refused, so a pass handle given to GetParameterDesc yields null.
      return node.kind == kind ? &node : nullptr;
    }
    // Outside the array, the handle is read as a C string name. Only parameters and techniques are
    // found by name; passes and annotations need a handle.
    const std::optional<size_t> index =
        kind == Kind::Variable ? Named(parameters_, handle) : kind == Kind::Technique ? Named(techniques_, handle)
                                                                                      : std::nullopt;
    return index ? &nodes_[*index] : nullptr;
  }

  Node* FindAnnotated(D3DXHANDLE handle) {
    // Variable is tried first, so a name shared by a parameter and a technique resolves to the
    // parameter.
    for (Kind kind : {Kind::Variable, Kind::Technique, Kind::Pass})
      if (Node* node = Find(handle, kind)) return node;
    return nullptr;
  }

  // Text for the call record, kept in buffers that are reused, so that calls allocate nothing
  // once they have grown (and nothing at all while recording is off).
  std::string describe_, shown_;
  // TextureName's output buffer; its text is valid until the next TextureName call on this effect.
  char textureName_[48] = {};

  // A handle as the call record names it.
  const char* Describe(D3DXHANDLE handle) {
    // The buffer is cleared first; while recording is off, nothing is looked up or built.
    describe_.clear();
    if (!Recording()) return "";
    const Node* node = nullptr;
    for (Kind kind : {Kind::Variable, Kind::Technique, Kind::Pass})
      if (!node) node = Find(handle, kind);
    const auto address = reinterpret_cast<uintptr_t>(handle), first = reinterpret_cast<uintptr_t>(nodes_.data());
    if (!handle) {
      describe_ = "null";
    } else if (node) {
      describe_.append("\"").append(node->Name()).append("\"");
    } else if (address >= first && address < first + nodes_.size() * sizeof(Node)) {
      describe_ = "(bad handle)";
    } else {
      // At most 100 bytes of the name are read.
      describe_.append("\"").append(handle, strnlen(handle, 100)).append("\" (unknown)");
    }
    return describe_.c_str();
  }

  // A texture as the call record names it: its size, or "null".
  const char* TextureName(IDirect3DBaseTexture9* texture) {
    D3DSURFACE_DESC desc{};
    if (!texture) return "null";
    // Only 2D textures report a size, taken from level 0; cube and volume textures, or a failed
    // query, show as "texture".
    if (texture->GetType() != D3DRTYPE_TEXTURE || FAILED(static_cast<IDirect3DTexture9*>(texture)->GetLevelDesc(0, &desc)))
      return "texture";
    std::snprintf(textureName_, sizeof textureName_, "texture %ux%u", desc.Width, desc.Height);
    return textureName_;
  }

  // What a setter writes to: any numeric parameter (the array setters), or, as D3DX checks,
  // one value (SetBool, SetInt, SetFloat), one scalar or vector (SetVector), one matrix.
  enum class Shape { Numbers, Single, Vector, Matrix };
  static bool Fits(const fx::Variable& v, Shape shape) {
    // Strings and textures store no numbers, so every numeric setter refuses them.
    if (v.numbers.empty()) return false;
    const bool single = v.elements == 0;
    switch (shape) {
      case Shape::Numbers: return true;
      // Single takes a non-array 1x1 parameter: SetFloat works on a float, but a float2 is
      // refused.
      case Shape::Single: return single && v.rows == 1 && v.columns == 1;
      // Vector takes a non-array scalar or vector, so SetVector on a float3 writes x, y and z.
      case Shape::Vector: return single && (v.valueClass == D3DXPC_SCALAR || v.valueClass == D3DXPC_VECTOR);
      case Shape::Matrix: return single && (v.valueClass == D3DXPC_MATRIX_ROWS || v.valueClass == D3DXPC_MATRIX_COLUMNS);
    }
    // Never reached with a valid Shape.
    return false;
  }

  // Writes up to `count` values (floats, ints or BOOLs) into a numeric parameter of the shape
  // the call takes, converted to its type.
  template <typename T>
  HRESULT SetNumbers(const char* call, D3DXHANDLE handle, const T* values, size_t count, Shape shape = Shape::Numbers) {
    Node* node = Find(handle, Kind::Variable);
    shown_.clear();
    // Up to 16 values are shown, and " ..." marks more: two matrices (32 values) show the first
    // 16. Nothing is formatted while recording is off.
    for (size_t i = 0; Recording() && values && i < count && i < 16; ++i) {
      char number[32];
      std::snprintf(number, sizeof number, " %g", double(values[i]));
      shown_ += number;
    }
    if (Recording() && values && count > 16) shown_ += " ...";
    // The values are shown before this check, so a refused call is recorded with them too.
    if (!node || !values || !Fits(*node->variable, shape))
      return Recorded(D3DERR_INVALIDCALL, "ID3DXEffect::%s %s %s%s", call, label_.c_str(), Describe(handle),
                      shown_.c_str());
    std::vector<float>& numbers = node->variable->numbers;
    // Writes min(count, stored numbers). Extra values are dropped, and a shorter input leaves the
    // rest unchanged: SetFloatArray of 2 values on a float4 changes only the first two.
    for (size_t i = 0; i < count && i < numbers.size(); ++i)
      numbers[i] = AsStored(node->variable->type, float(values[i]));
    return Recorded(D3D_OK, "ID3DXEffect::%s %s %s%s", call, label_.c_str(), Describe(handle), shown_.c_str());
  }

  // Reads up to `count` values (the rest of `out` left as it is) as T.
  template <typename T>
  HRESULT GetAs(const char* call, D3DXHANDLE handle, T* out, size_t count) {
    const Node* node = Find(handle, Kind::Variable);
    // Strings and textures hold no numbers and are refused.
    if (!node || !out || node->variable->numbers.empty())
      return Recorded(D3DERR_INVALIDCALL, "ID3DXEffect::%s %s %s", call, label_.c_str(), Describe(handle));
    const std::vector<float>& numbers = node->variable->numbers;
    // Conversion to INT or BOOL truncates toward zero, so a stored 2.9 reads as 2 through GetInt.
    for (size_t i = 0; i < count && i < numbers.size(); ++i) out[i] = T(numbers[i]);
    return Recorded(D3D_OK, "ID3DXEffect::%s %s %s", call, label_.c_str(), Describe(handle));
  }
};

// Raw values: 4 bytes each, as the parameter's type stores them (BOOL, INT or FLOAT).
HRESULT Effect::SetValue(D3DXHANDLE handle, LPCVOID data, UINT bytes) {
  // Every parameter kind is resolved first, so a bad handle or null data is recorded under
  // SetValue.
  const Node* node = Find(handle, Kind::Variable);
  if (!node || !data) return Recorded(D3DERR_INVALIDCALL, "ID3DXEffect::SetValue %s %s", label_.c_str(),
                                      Describe(handle));
  // Bytes beyond a multiple of 4 are ignored: 6 bytes give one value, and 64 give 16.
  const UINT count = bytes / 4;
  // A FLOAT parameter takes the bytes as floats. Every other type takes them as INT, which
  // AsStored then turns into 1/0 for BOOL. Any numeric shape is accepted.
  if (node->variable->type == D3DXPT_FLOAT) return SetNumbers("SetValue", handle, static_cast<const float*>(data), count);
  return SetNumbers("SetValue", handle, static_cast<const INT*>(data), count);
}

HRESULT Effect::GetValue(D3DXHANDLE handle, LPVOID data, UINT bytes) {
  const Node* node = Find(handle, Kind::Variable);
  if (!node || !data) return Recorded(D3DERR_INVALIDCALL, "ID3DXEffect::GetValue %s %s", label_.c_str(),
                                      Describe(handle));
  // As in SetValue: floats for a FLOAT parameter, INT for the rest, bytes / 4 values at most.
  if (node->variable->type == D3DXPT_FLOAT) return GetAs("GetValue", handle, static_cast<float*>(data), bytes / 4);
  return GetAs("GetValue", handle, static_cast<INT*>(data), bytes / 4);
}

}  // namespace

// Null unless this device is between BeginPass and EndPass of some effect.
const BegunPass* BegunPassOf(IDirect3DDevice9* device) {
  for (const auto& [owner, pass] : begunPasses)
    if (owner == device) return pass;
  return nullptr;
}

// Effects are matched by label, ignoring case. Each live effect with that label adds one entry, in
// creation order, so two effects made from the same file give two values.
std::vector<std::string> EffectParameterValues(const std::string& file, const std::string& parameter) {
  std::vector<std::string> values;
  for (Effect* effect : liveEffects)
    if (strcasecmp(effect->Label().c_str(), file.c_str()) == 0) values.push_back(effect->ValueText(parameter));
  return values;
}

// An #include's file, found in the sandbox by its Windows name as the effect framework's own
// include handler finds it; none when missing or over the size a source may have.
static std::optional<std::string> ReadIncludedFile(const std::string& file) {
  // There is no host path when the Windows name has no mapping in the sandbox, and then the
  // include is missing.
  const std::optional<std::string> host = simwin::ToHostPath(file);
  std::error_code error;
  // The error_code form makes a failed check return false instead of throwing.
  if (!host || !std::filesystem::is_regular_file(*host, error)) return std::nullopt;
  std::ifstream in(*host, std::ios::binary);
  // Up to one byte more than the limit is read. A short read hits end of file and is kept. Filling
  // all limit + 1 bytes leaves eof unset, which means the file exceeds the limit.
  std::string text(fx::kMaxSourceBytes + 1, '\0');
  in.read(text.data(), std::streamsize(text.size()));
  text.resize(size_t(in.gcount()));
  if (!in.eof() && text.size() > fx::kMaxSourceBytes) return std::nullopt;
  return text;
}

HRESULT CreateEffect(IDirect3DDevice9* device, const std::string& file, const std::string& source,
                     ID3DXEffect** effect, ID3DXBuffer** errors) {
  // ReadIncludedFile is handed to the reader to resolve #include directives.
  std::variant<fx::EffectSource, fx::SourceError> read = fx::ReadEffectSource(source, file, ReadIncludedFile);
  if (auto* error = std::get_if<fx::SourceError>(&read)) {
    const std::string text = fx::FormatSourceError(file, *error);
    // The error text goes out only when the caller asked for it, ending in a newline with the
    // buffer's NUL after. *effect is not written on failure.
    if (errors) *errors = new Buffer(text + "\n");
    return Recorded(E_FAIL, "D3DXCreateEffectFromFileA \"%s\" (%s)", file.c_str(), text.c_str());
  }
  auto& parsed = std::get<fx::EffectSource>(read);
  // The counts are taken before parsed is moved into the effect.
  const size_t parameters = parsed.parameters.size(), techniques = parsed.techniques.size();
  *effect = new Effect(device, file, source, std::move(parsed));
  return Recorded(D3D_OK, "D3DXCreateEffectFromFileA \"%s\" %zu parameters %zu techniques", file.c_str(), parameters,
                  techniques);
}

}  // namespace simd3d
