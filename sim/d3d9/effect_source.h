// Reading effect (.fx) source, after the preprocessor, for what the effect framework keeps of it: the top-level
// parameters with their types, semantics, annotations and initial values, the samplers with
// the texture each one names, and the techniques with their passes. Function bodies and
// pass states are skipped; no shader program is compiled.
#pragma once
#include <d3dx9.h>

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace simd3d::fx {

// A parameter, a structure member or an annotation: its type, its name, and its initial value.
struct Variable {
  std::string name;
  std::string semantic;
  D3DXPARAMETER_CLASS valueClass = D3DXPC_SCALAR;
  D3DXPARAMETER_TYPE type = D3DXPT_FLOAT;
  UINT rows = 1, columns = 1;
  UINT elements = 0;            // 0 for a single value, the (outermost) array length otherwise
  std::vector<UINT> innerElements;  // the lengths of the further dimensions of an array of arrays
  // Every numeric value, zero when not initialised: rows * columns per element (a structure's
  // members in order) times every array length.
  std::vector<float> numbers;
  std::string text;             // a string's value; for a sampler, the texture its state names
  std::vector<Variable> members;  // a structure's members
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
  std::string preprocessed;  // the source as read: macros expanded, #include lines replaced
};

// Where and why the source does not read; `code` is the compiler's error number ("X3000").
// `file` is the included file the error is in (empty: the effect file itself).
struct SourceError {
  std::string file;
  int line = 0, column = 0;
  std::string code;
  std::string message;
};

// Hostile input is bounded: sources over kMaxSourceBytes, nesting deeper than kMaxNesting and
// more than kMaxValues initial values in all are errors, never a crash or unbounded memory.
inline constexpr size_t kMaxSourceBytes = 4u << 20;
inline constexpr int kMaxNesting = 64;
inline constexpr size_t kMaxValues = 1u << 20;

// Reads a file that an #include names, by its Windows name: its text, or none when there is
// no such file.
using IncludeReader = std::function<std::optional<std::string>(const std::string& file)>;

// `file` is the source's own name, which #include lines are relative to and errors name.
std::variant<EffectSource, SourceError> ReadEffectSource(std::string_view source, const std::string& file = "",
                                                         const IncludeReader& readFile = {});

// A token as an error message shows it: bytes that are not printable ASCII as \xHH, and no
// more than its first 32 characters.
std::string Shown(std::string_view text);

// The error as the compiler writes it: "FILE(LINE,COLUMN): error CODE: MESSAGE".
std::string FormatSourceError(const std::string& file, const SourceError& error);

}  // namespace simd3d::fx
