// The preprocessor in front of the effect source reader: macros, conditional sections,
// #include, #line, #error and #pragma, as the effect compiler applies them before it reads.
#pragma once
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "sim/d3d9/effect_source.h"

namespace simd3d::fx {

// The text a preprocessed source reads as, and where each of its lines came from, so that
// errors found in it name the file and line the author wrote.
struct Preprocessed {
  struct Origin {
    std::string file;
    int line = 1;
  };
  std::string text;
  std::vector<Origin> lines;  // lines[n] is the origin of line n + 1 of text

  Origin OriginOf(int line) const;
};

// Output over this size, or more macro expansions than this (macros that expand without end),
// is an error, never unbounded memory.
inline constexpr size_t kMaxPreprocessedBytes = 4 * kMaxSourceBytes;
inline constexpr size_t kMaxMacroExpansions = 1u << 18;

// `file` is the Windows name of the source; an #include names a file relative to the folder of
// the file that includes it, and `readFile` reads it by that name (none: no such file).
std::variant<Preprocessed, SourceError> Preprocess(std::string_view source, const std::string& file,
                                                   const IncludeReader& readFile);

}  // namespace simd3d::fx
