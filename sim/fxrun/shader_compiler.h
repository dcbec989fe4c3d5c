// Pixel shaders compiled to SPIR-V by glslang's HLSL front end (DX9 compatibility, bindings
// mapped automatically), and what the host must know of the result: where each global of the
// uniform block sits, and the binding of each sampler.
#pragma once
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace fxrun {

// A global of the uniform block: its byte offset, its element kind and shape as SPIR-V lays
// it out (an HLSL matrix of R rows and C columns is R SPIR-V columns of C numbers).
struct UniformMember {
  uint32_t offset = 0;
  enum Kind { Float, Int, Uint } kind = Float;
  uint32_t columns = 1, components = 1;  // SPIR-V columns, numbers per column (a vector: 1 column)
  uint32_t matrixStride = 16;
  bool rowMajor = false;                  // SPIR-V RowMajor: a column's numbers are matrixStride apart
  uint32_t elements = 0, arrayStride = 0; // an array's length and stride (0: not an array)
};

struct ShaderLayout {
  uint32_t uniformBinding = 0;
  uint32_t uniformBytes = 0;  // 0: no uniform block
  std::map<std::string, UniformMember> uniforms;
  std::map<std::string, uint32_t> samplers;  // name -> binding, all in descriptor set 0
};

struct CompiledShader {
  std::vector<uint32_t> spirv;
  ShaderLayout layout;
};

// Compiles `entry` of the HLSL text as a fragment shader, in a child process so that a crash
// of the compiler costs only this shader. On failure answers nothing and sets `error`.
std::optional<CompiledShader> CompilePixelShader(const std::string& hlsl, const std::string& entry,
                                                 std::string& error);

// The SPIR-V of the full-screen triangle that feeds every pass the texture coordinate of the
// pixel centre at locations 0 to 7.
std::vector<uint32_t> FullScreenVertexShader();

// The layout that SPIR-V declares; nothing when the words do not read as a module.
std::optional<ShaderLayout> ReadLayout(const std::vector<uint32_t>& spirv);

}  // namespace fxrun
