// The effect source reader: a tokenizer and a small recursive-descent reader over the
// declarations at file scope. Nesting that the reader does not need to understand (function
// bodies, pass states, initialiser braces) is skipped by counting brackets, never by recursion.
#include "sim/d3d9/effect_source.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <strings.h>

namespace simd3d::fx {
namespace {

enum class TokenKind { Identifier, Number, String, Symbol, End };

struct Token {
  TokenKind kind = TokenKind::End;
  std::string text;
  int line = 1, column = 1;
};

// Thrown inside the reader and turned into the answer at its edge.
struct Failure {
  SourceError error;
};

[[noreturn]] void Fail(const Token& at, std::string message, const char* code = "X3000") {
  throw Failure{SourceError{at.line, at.column, code, std::move(message)}};
}

// A token as an error message shows it: bytes that are not printable ASCII as \xHH, and no
// more than its first 32 characters.
std::string Shown(std::string_view text) {
  constexpr size_t kShownLength = 32;
  std::string shown;
  for (unsigned char c : text.substr(0, kShownLength)) {
    char escaped[5];
    std::snprintf(escaped, sizeof escaped, "\\x%02X", c);
    shown += c >= 0x20 && c < 0x7F ? std::string(1, char(c)) : std::string(escaped);
  }
  return text.size() > kShownLength ? shown + "..." : shown;
}

class Tokenizer {
 public:
  explicit Tokenizer(std::string_view source) : source_(source) {}

  Token Next() {
    SkipSpaceAndComments();
    Token token;
    token.line = line_, token.column = column_;
    if (at_ >= source_.size()) return token;
    const char c = source_[at_];
    if (std::isalpha(uint8_t(c)) || c == '_') {
      token.kind = TokenKind::Identifier;
      while (at_ < source_.size() && (std::isalnum(uint8_t(source_[at_])) || source_[at_] == '_'))
        token.text += Take();
    } else if (std::isdigit(uint8_t(c)) || (c == '.' && at_ + 1 < source_.size() &&
                                            std::isdigit(uint8_t(source_[at_ + 1])))) {
      token.kind = TokenKind::Number;
      while (at_ < source_.size() && (std::isalnum(uint8_t(source_[at_])) || source_[at_] == '.' ||
                                      ((source_[at_] == '-' || source_[at_] == '+') &&
                                       (token.text.back() == 'e' || token.text.back() == 'E'))))
        token.text += Take();
    } else if (c == '"') {
      token.kind = TokenKind::String;
      Take();
      while (at_ < source_.size() && source_[at_] != '"' && source_[at_] != '\n') token.text += Take();
      if (at_ >= source_.size() || source_[at_] != '"') Fail(token, "syntax error: unterminated string");
      Take();
    } else {
      token.kind = TokenKind::Symbol;
      token.text = Take();
    }
    return token;
  }

 private:
  std::string_view source_;
  size_t at_ = 0;
  int line_ = 1, column_ = 1;

  char Take() {
    const char c = source_[at_++];
    if (c == '\n') {
      ++line_;
      column_ = 1;
    } else {
      ++column_;
    }
    return c;
  }

  bool StartsWith(const char* text) const { return source_.substr(at_).substr(0, std::strlen(text)) == text; }

  // Whitespace, comments and preprocessor lines (which the reader does not act on).
  void SkipSpaceAndComments() {
    while (at_ < source_.size()) {
      const char c = source_[at_];
      if (std::isspace(uint8_t(c))) {
        Take();
      } else if (StartsWith("//") || c == '#') {
        while (at_ < source_.size() && source_[at_] != '\n') Take();
      } else if (StartsWith("/*")) {
        Take(), Take();
        while (at_ < source_.size() && !StartsWith("*/")) Take();
        if (at_ < source_.size()) Take(), Take();
      } else {
        return;
      }
    }
  }
};

// The built-in types a parameter or annotation may have.
struct TypeName {
  const char* name;
  D3DXPARAMETER_CLASS valueClass;
  D3DXPARAMETER_TYPE type;
  UINT rows, columns;
};

constexpr TypeName kObjectTypes[] = {
    {"string", D3DXPC_OBJECT, D3DXPT_STRING, 1, 1},
    {"texture", D3DXPC_OBJECT, D3DXPT_TEXTURE, 1, 1},
    {"texture1D", D3DXPC_OBJECT, D3DXPT_TEXTURE1D, 1, 1},
    {"texture2D", D3DXPC_OBJECT, D3DXPT_TEXTURE2D, 1, 1},
    {"texture3D", D3DXPC_OBJECT, D3DXPT_TEXTURE3D, 1, 1},
    {"textureCUBE", D3DXPC_OBJECT, D3DXPT_TEXTURECUBE, 1, 1},
    {"sampler", D3DXPC_OBJECT, D3DXPT_SAMPLER, 1, 1},
    {"sampler1D", D3DXPC_OBJECT, D3DXPT_SAMPLER1D, 1, 1},
    {"sampler2D", D3DXPC_OBJECT, D3DXPT_SAMPLER2D, 1, 1},
    {"sampler3D", D3DXPC_OBJECT, D3DXPT_SAMPLER3D, 1, 1},
    {"samplerCUBE", D3DXPC_OBJECT, D3DXPT_SAMPLERCUBE, 1, 1},
    {"pixelshader", D3DXPC_OBJECT, D3DXPT_PIXELSHADER, 1, 1},
    {"vertexshader", D3DXPC_OBJECT, D3DXPT_VERTEXSHADER, 1, 1},
};

constexpr struct {
  const char* name;
  D3DXPARAMETER_TYPE type;
} kNumericBases[] = {{"bool", D3DXPT_BOOL}, {"int", D3DXPT_INT},      {"uint", D3DXPT_INT},
                     {"dword", D3DXPT_INT}, {"float", D3DXPT_FLOAT}, {"half", D3DXPT_FLOAT},
                     {"double", D3DXPT_FLOAT}};

// "float", "float3", "float4x4", "matrix", "vector", "texture2D", ...: the type, or none.
std::optional<TypeName> BuiltInType(const std::string& word) {
  for (const TypeName& object : kObjectTypes)  // object type names are not case-sensitive
    if (strcasecmp(word.c_str(), object.name) == 0) return object;
  if (word == "matrix") return TypeName{"matrix", D3DXPC_MATRIX_ROWS, D3DXPT_FLOAT, 4, 4};
  if (word == "vector") return TypeName{"vector", D3DXPC_VECTOR, D3DXPT_FLOAT, 1, 4};
  for (const auto& base : kNumericBases) {
    const size_t length = std::strlen(base.name);
    if (word.compare(0, length, base.name) != 0) continue;
    const std::string shape = word.substr(length);
    if (shape.empty()) return TypeName{base.name, D3DXPC_SCALAR, base.type, 1, 1};
    if (shape.size() == 1 && shape[0] >= '1' && shape[0] <= '4')
      return TypeName{base.name, D3DXPC_VECTOR, base.type, 1, UINT(shape[0] - '0')};
    if (shape.size() == 3 && shape[1] == 'x' && shape[0] >= '1' && shape[0] <= '4' && shape[2] >= '1' &&
        shape[2] <= '4')
      return TypeName{base.name, D3DXPC_MATRIX_ROWS, base.type, UINT(shape[0] - '0'), UINT(shape[2] - '0')};
  }
  return std::nullopt;
}

constexpr const char* kModifiers[] = {"static", "uniform", "extern", "shared", "const", "volatile",
                                      "row_major", "column_major", "inline", "in", "out", "inout"};

bool IsModifier(const std::string& word) {
  for (const char* modifier : kModifiers)
    if (word == modifier) return true;
  return false;
}

class Reader {
 public:
  explicit Reader(std::string_view source) : tokens_(source) { Advance(); }

  EffectSource Read() {
    while (current_.kind != TokenKind::End) {
      if (IsSymbol(";")) {
        Advance();
      } else if (IsWord("technique") || IsWord("technique9") || IsWord("technique10")) {
        effect_.techniques.push_back(ReadTechnique());
      } else if (IsWord("struct")) {
        ReadStruct();
      } else if (IsWord("typedef")) {
        SkipPast(";");
      } else {
        ReadDeclaration();
      }
    }
    return std::move(effect_);
  }

 private:
  Tokenizer tokens_;
  Token current_;
  EffectSource effect_;
  std::vector<std::string> structs_;
  size_t values_ = 0;

  void Advance() { current_ = tokens_.Next(); }
  bool IsSymbol(const char* symbol) const { return current_.kind == TokenKind::Symbol && current_.text == symbol; }
  bool IsWord(const char* word) const { return current_.kind == TokenKind::Identifier && current_.text == word; }

  [[noreturn]] void Unexpected() const {
    if (current_.kind == TokenKind::End) Fail(current_, "syntax error: unexpected end of file");
    Fail(current_, "syntax error: unexpected token '" + Shown(current_.text) + "'");
  }

  void Expect(const char* symbol) {
    if (!IsSymbol(symbol)) Unexpected();
    Advance();
  }

  std::string ExpectIdentifier() {
    if (current_.kind != TokenKind::Identifier) Unexpected();
    std::string word = current_.text;
    Advance();
    return word;
  }

  // Skips a bracketed group that starts at the current opening symbol, with every nested group.
  void SkipGroup(const char* open, const char* close) {
    int depth = 0;
    do {
      if (current_.kind == TokenKind::End) Unexpected();
      if (IsSymbol(open)) ++depth;
      if (IsSymbol(close)) --depth;
      Advance();
    } while (depth > 0);
  }

  void SkipPast(const char* symbol) {
    while (!IsSymbol(symbol)) {
      if (current_.kind == TokenKind::End) Unexpected();
      if (IsSymbol("{")) {
        SkipGroup("{", "}");
      } else {
        Advance();
      }
    }
    Advance();
  }

  void ReadStruct() {
    Advance();
    structs_.push_back(ExpectIdentifier());
    if (!IsSymbol("{")) Unexpected();
    SkipGroup("{", "}");
    Expect(";");
  }

  std::optional<TypeName> TypeOf(const std::string& word) const {
    if (std::optional<TypeName> builtIn = BuiltInType(word)) return builtIn;
    for (const std::string& name : structs_)
      if (name == word) return TypeName{"struct", D3DXPC_STRUCT, D3DXPT_VOID, 1, 1};
    return std::nullopt;
  }

  // modifiers type name, then a function or a variable.
  void ReadDeclaration() {
    bool isStatic = false;
    while (current_.kind == TokenKind::Identifier && IsModifier(current_.text)) {
      isStatic |= current_.text == "static";
      Advance();
    }
    if (current_.kind != TokenKind::Identifier) Unexpected();
    const Token typeToken = current_;
    const std::optional<TypeName> type = TypeOf(current_.text);
    if (!type && current_.text != "void") Fail(current_, "unrecognized identifier '" + Shown(current_.text) + "'");
    Advance();
    const std::string name = ExpectIdentifier();
    if (IsSymbol("(")) {
      SkipFunction();
      return;
    }
    if (!type) Fail(typeToken, "'" + Shown(name) + "': void variables are not allowed", "X3038");
    Variable variable = ReadVariable(*type, name, true);
    Expect(";");
    if (!isStatic) effect_.parameters.push_back(std::move(variable));
  }

  void SkipFunction() {
    SkipGroup("(", ")");
    if (IsSymbol(":")) {
      Advance();
      ExpectIdentifier();
    }
    if (IsSymbol(";")) {
      Advance();
      return;
    }
    if (!IsSymbol("{")) Unexpected();
    SkipGroup("{", "}");
    ++effect_.functions;
  }

  // After the name: [elements], : semantic, <annotations>, = initial value (up to the ';').
  Variable ReadVariable(const TypeName& type, const std::string& name, bool annotationsAllowed) {
    Variable variable;
    variable.name = name;
    variable.valueClass = type.valueClass, variable.type = type.type;
    variable.rows = type.rows, variable.columns = type.columns;
    if (IsSymbol("[")) {
      Advance();
      if (current_.kind != TokenKind::Number) Unexpected();
      const unsigned long elements = std::strtoul(current_.text.c_str(), nullptr, 0);
      if (elements == 0 || elements > kMaxValues) Fail(current_, "array dimension out of range",
                                                       "X3059");
      variable.elements = UINT(elements);
      Advance();
      Expect("]");
    }
    if (IsSymbol(":")) {
      Advance();
      variable.semantic = ExpectIdentifier();
    }
    if (IsSymbol("<")) {
      if (!annotationsAllowed) Unexpected();
      variable.annotations = ReadAnnotations();
    }
    if (type.valueClass != D3DXPC_OBJECT && type.valueClass != D3DXPC_STRUCT) {
      const size_t count = size_t(variable.rows) * variable.columns * (variable.elements ? variable.elements : 1);
      values_ += count;
      if (values_ > kMaxValues) Fail(current_, "too many values in the effect", "X3059");
      variable.numbers.assign(count, 0.0f);
    }
    if (IsSymbol("=")) {
      Advance();
      ReadInitialValue(variable);
    }
    return variable;
  }

  std::vector<Variable> ReadAnnotations() {
    Expect("<");
    std::vector<Variable> annotations;
    while (!IsSymbol(">")) {
      if (current_.kind != TokenKind::Identifier) Unexpected();
      const std::optional<TypeName> type = BuiltInType(current_.text);
      if (!type) Fail(current_, "unrecognized identifier '" + Shown(current_.text) + "'");
      Advance();
      const std::string name = ExpectIdentifier();
      annotations.push_back(ReadVariable(*type, name, false));
      Expect(";");
    }
    Advance();
    return annotations;
  }

  void ReadInitialValue(Variable& variable) {
    if (IsWord("sampler_state")) {
      Advance();
      ReadSamplerState(variable);
    } else if (current_.kind == TokenKind::String) {
      if (variable.type != D3DXPT_STRING) Unexpected();
      variable.text = current_.text;
      Advance();
    } else {
      ReadNumbers(variable);
    }
  }

  // { Texture = <name>; MinFilter = POINT; ... }: the texture name is kept.
  void ReadSamplerState(Variable& variable) {
    Expect("{");
    while (!IsSymbol("}")) {
      const std::string state = ExpectIdentifier();
      Expect("=");
      if (strcasecmp(state.c_str(), "Texture") == 0) {
        const bool angled = IsSymbol("<"), parenthesised = IsSymbol("(");
        if (angled || parenthesised) Advance();
        variable.text = ExpectIdentifier();
        if (angled) Expect(">");
        if (parenthesised) Expect(")");
      }
      SkipPast(";");
    }
    Advance();
  }

  // A value list up to the ';': numbers (with a sign), true and false, in braces or in
  // constructors such as float4(...); the values fill the variable in order.
  void ReadNumbers(Variable& variable) {
    size_t next = 0;
    int depth = 0;
    bool negative = false, afterValue = false;
    while (depth > 0 || !IsSymbol(";")) {
      if (current_.kind == TokenKind::End) Unexpected();
      // A value is followed by a separator or a closing bracket, never by another value.
      const bool startsValue =
          current_.kind == TokenKind::Number || current_.kind == TokenKind::Identifier || IsSymbol("{") || IsSymbol("(");
      if (afterValue && startsValue) Unexpected();
      afterValue = current_.kind == TokenKind::Number || IsWord("true") || IsWord("false") || IsSymbol(")") ||
                   IsSymbol("}");
      if (IsSymbol("{") || IsSymbol("(")) {
        if (++depth > kMaxNesting) Fail(current_, "initializer nested too deeply");
      } else if (IsSymbol("}") || IsSymbol(")")) {
        if (--depth < 0) Unexpected();
      } else if (IsSymbol("-")) {
        negative = !negative;
      } else if (current_.kind == TokenKind::Number || IsWord("true") || IsWord("false")) {
        const float value = current_.kind == TokenKind::Number ? std::strtof(current_.text.c_str(), nullptr)
                                                                : IsWord("true") ? 1.0f : 0.0f;
        if (next < variable.numbers.size()) variable.numbers[next] = negative ? -value : value;
        ++next;
        negative = false;
      } else if (current_.kind == TokenKind::Identifier) {
        if (!BuiltInType(current_.text)) Fail(current_, "undeclared identifier '" + Shown(current_.text) + "'", "X3004");
      } else if (!IsSymbol(",") && !IsSymbol("+")) {
        Unexpected();
      }
      Advance();
    }
    if (variable.numbers.empty() && next > 0) Fail(current_, "cannot initialize an object with numbers", "X3017");
  }

  Technique ReadTechnique() {
    Advance();
    Technique technique;
    if (current_.kind == TokenKind::Identifier) technique.name = ExpectIdentifier();
    if (IsSymbol("<")) technique.annotations = ReadAnnotations();
    Expect("{");
    while (!IsSymbol("}")) {
      if (!IsWord("pass")) Unexpected();
      Advance();
      Pass pass;
      if (current_.kind == TokenKind::Identifier) pass.name = ExpectIdentifier();
      if (IsSymbol("<")) pass.annotations = ReadAnnotations();
      if (!IsSymbol("{")) Unexpected();
      SkipGroup("{", "}");
      technique.passes.push_back(std::move(pass));
    }
    Advance();
    return technique;
  }
};

}  // namespace

std::variant<EffectSource, SourceError> ReadEffectSource(std::string_view source) {
  if (source.size() > kMaxSourceBytes) return SourceError{1, 1, "X1507", "file too large"};
  try {
    return Reader(source).Read();
  } catch (const Failure& failure) {
    return failure.error;
  }
}

std::string FormatSourceError(const std::string& file, const SourceError& error) {
  return file + "(" + std::to_string(error.line) + "," + std::to_string(error.column) + "): error " + error.code +
         ": " + error.message;
}

}  // namespace simd3d::fx
