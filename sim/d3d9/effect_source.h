// Reading effect (.fx) source for what the effect framework keeps of it: the top-level
// parameters with their types, semantics, annotations and initial values, the samplers with
// the texture each one names, and the techniques with their passes. Function bodies and
// pass states are skipped; no shader program is compiled.
#pragma once
#include <d3dx9.h>

#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace simd3d::fx {

// A parameter or an annotation: its type, its name, and its initial value.
struct Variable {
  std::string name;
  std::string semantic;
  D3DXPARAMETER_CLASS valueClass = D3DXPC_SCALAR;
  D3DXPARAMETER_TYPE type = D3DXPT_FLOAT;
  UINT rows = 1, columns = 1;
  UINT elements = 0;            // 0 for a single value, the array length otherwise
  std::vector<float> numbers;   // rows * columns * max(elements, 1) values, zero when not initialised
  std::string text;             // a string's value; for a sampler, the texture its state names
  std::vector<Variable> annotations;
};

struct Pass {
  std::string name;
  std::vector<Variable> annotations;
};

struct Technique {
  std::string name;
  std::vector<Variable> annotations;
  std::vector<Pass> passes;
};

struct EffectSource {
  std::vector<Variable> parameters;
  std::vector<Technique> techniques;
  UINT functions = 0;
};

// Where and why the source does not read; `code` is the compiler's error number ("X3000").
struct SourceError {
  int line = 0, column = 0;
  std::string code;
  std::string message;
};

// Hostile input is bounded: sources over kMaxSourceBytes, nesting deeper than kMaxNesting and
// more than kMaxValues initial values in all are errors, never a crash or unbounded memory.
inline constexpr size_t kMaxSourceBytes = 4u << 20;
inline constexpr int kMaxNesting = 64;
inline constexpr size_t kMaxValues = 1u << 20;

std::variant<EffectSource, SourceError> ReadEffectSource(std::string_view source);

// The error as the compiler writes it: "FILE(LINE,COLUMN): error CODE: MESSAGE".
std::string FormatSourceError(const std::string& file, const SourceError& error);

}  // namespace simd3d::fx
