// The effect source reader: the preprocessor's output read by a tokenizer and a small
// recursive-descent reader over the declarations at file scope. Initial values and array sizes
// are evaluated as the compiler folds constants. Nesting that the reader does not need to
// understand (function bodies, pass states, shader initialisers) is skipped by counting
// brackets, never by recursion; expressions recurse no deeper than kMaxNesting.
#include "sim/d3d9/effect_source.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <map>
#include <optional>
#include <set>
#include <strings.h>

#include "sim/d3d9/effect_preprocessor.h"
#include "sim/d3d9/effect_values.h"

namespace simd3d::fx {
namespace {

enum class TokenKind { Identifier, Number, String, Symbol, End };

struct Token {
  TokenKind kind = TokenKind::End;
  std::string text;
  int line = 1, column = 1;
  bool joined = false;  // no space before it: "<" and "=" joined make "<="
};

// Thrown inside the reader and turned into the answer at its edge.
struct Failure {
  SourceError error;
};

// Line and column are positions in the preprocessed text. ReadEffectSource later maps the line
// back to the file and line the author wrote, and keeps the column as it is. Messages that give no
// code are reported with the default code.
[[noreturn]] void Fail(const Token& at, std::string message, const char* code = "X3000") {
  throw Failure{SourceError{"", at.line, at.column, code, std::move(message)}};
}

// Each char is cast to uint8_t before the <cctype> call, because passing a negative char value
// other than EOF to these functions is undefined behaviour.
bool IsWordStart(char c) { return std::isalpha(uint8_t(c)) || c == '_'; }
bool IsWordPart(char c) { return std::isalnum(uint8_t(c)) || c == '_'; }

class Tokenizer {
 public:
  // Only a view is held, so the text must outlive the tokenizer. ReadEffectSource keeps the
  // preprocessed text alive for the whole read.
  explicit Tokenizer(std::string_view source) : source_(source) {}

  bool rowMajor = false;  // a "#pragma pack_matrix(row_major)" line was read

  // Each call consumes exactly one token. At the end of the input it returns an End token with
  // empty text, and it keeps doing so on every later call.
  Token Next() {
    const size_t before = at_;
    SkipSpaceAndComments();
    Token token;
    // The position is taken after skipping, so it is that of the token's first character, 1-based.
    token.line = line_, token.column = column_;
    // Nothing was skipped before it. This is also true for the first token of a source that starts
    // without space.
    token.joined = at_ == before;
    if (at_ >= source_.size()) return token;
    const char c = source_[at_];
    if (IsWordStart(c)) {
      token.kind = TokenKind::Identifier;
      while (at_ < source_.size() && IsWordPart(source_[at_])) token.text += Take();
    } else if (std::isdigit(uint8_t(c)) || (c == '.' && at_ + 1 < source_.size() &&
                                            std::isdigit(uint8_t(source_[at_ + 1])))) {
      // A number takes word characters, so suffixes, hex digits and stray letters are all
      // swallowed here and judged later by Number(). A sign is taken only right after an e or E in
      // a number with no x in it. For example, "2e-3" stays one token, while "0x1E-2" stops at
      // "0x1E".
      token.kind = TokenKind::Number;
      // A second point ends the number: 0.5.xxx is a swizzle of 0.5.
      while (at_ < source_.size() && (IsWordPart(source_[at_]) ||
                                      (source_[at_] == '.' && token.text.find('.') == std::string::npos) ||
                                      ((source_[at_] == '-' || source_[at_] == '+') &&
                                       (token.text.back() == 'e' || token.text.back() == 'E') &&
                                       token.text.find_first_of("xX") == std::string::npos)))
        token.text += Take();
    } else if (c == '"') {
      // The token text holds the decoded contents without the quotes. The string must close on the
      // same line.
      token.kind = TokenKind::String;
      Take();
      while (at_ < source_.size() && source_[at_] != '"' && source_[at_] != '\n') {
        // A backslash right before a line break or the end of the input is copied as is. The
        // string then fails as unterminated.
        if (source_[at_] == '\\' && at_ + 1 < source_.size() && source_[at_ + 1] != '\n') {
          Take();
          token.text += TakeEscape();
        } else {
          token.text += Take();
        }
      }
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

  // The character an escape after a backslash stands for, as in C: \n, \t and the other letters,
  // octal \### (up to three digits), hex \x# (any number of digits, the last two kept); any
  // other character stands for itself, the backslash dropped.
  char TakeEscape() {
    static constexpr std::pair<char, char> kLetters[] = {{'a', '\a'}, {'b', '\b'}, {'f', '\f'}, {'n', '\n'},
                                                         {'r', '\r'}, {'t', '\t'}, {'v', '\v'}};
    const char c = Take();
    for (const auto& [letter, meaning] : kLetters)
      if (c == letter) return meaning;
    // Looks at the next unread character without consuming it. It returns -1 past the end, or when
    // the character is not a digit of `base`; for example, '9' in base 8 gives -1.
    const auto digitValue = [&](int base) {
      if (at_ >= source_.size()) return -1;
      const char d = char(std::tolower(uint8_t(source_[at_])));
      const int value = std::isdigit(uint8_t(d)) ? d - '0' : d >= 'a' && d <= 'f' ? d - 'a' + 10 : -1;
      return value < base ? value : -1;
    };
    // The first octal digit is already taken, and at most two more follow. For example, "\101"
    // gives 1, then 8, then 65. In "\1234" the '4' is left as the next character.
    if (c >= '0' && c <= '7') {
      unsigned value = unsigned(c - '0');
      for (int digits = 1; digits < 3 && digitValue(8) >= 0; ++digits) {
        value = value * 8 + unsigned(digitValue(8));
        Take();
      }
      return char(value);
    }
    // "\x" with no hex digit after it falls through and returns 'x'. The mask keeps the last two
    // digits: "\x1234" goes 0x1, 0x12, 0x23, 0x34.
    if (c == 'x' && digitValue(16) >= 0) {
      unsigned value = 0;
      while (digitValue(16) >= 0) {
        value = (value * 16 + unsigned(digitValue(16))) & 0xFF;
        Take();
      }
      return char(value);
    }
    return c;
  }

  // Precondition: at_ is inside the source. Columns count bytes, so a tab counts as one column.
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

  // Compares the unread text with `text`. It is false when fewer characters remain than `text`
  // has.
  bool StartsWith(const char* text) const { return source_.substr(at_).substr(0, std::strlen(text)) == text; }

  // Whitespace, comments and the #pragma lines that the preprocessor passes on (of which the
  // matrix packing one counts).
  void SkipSpaceAndComments() {
    // A '#' anywhere between tokens starts a skipped stretch running to the end of its line. The
    // newline itself is left for the whitespace branch.
    while (at_ < source_.size()) {
      const char c = source_[at_];
      if (std::isspace(uint8_t(c))) {
        Take();
      } else if (StartsWith("//") || c == '#') {
        std::string line;
        while (at_ < source_.size() && source_[at_] != '\n') line += Take();
        line.erase(std::remove_if(line.begin(), line.end(), [](char k) { return std::isspace(uint8_t(k)); }),
                   line.end());
        if (line.starts_with("#pragmapack_matrix(")) rowMajor = line.find("row_major") != std::string::npos;
      } else if (StartsWith("/*")) {
        // An unclosed block comment runs silently to the end of the input.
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
  // The type's name as it is written, or its base name for numeric forms.
  const char* name;
  D3DXPARAMETER_CLASS valueClass;
  D3DXPARAMETER_TYPE type;
  // Both are 1 for objects and scalars. Vectors have 1 row and their length as columns.
  UINT rows, columns;
};

// Matched case-insensitively, and before any numeric form.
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

// Bases are matched as prefixes of the word, with the rest read as the shape. "uint", "dword" and
// "DWORD" map to INT, and "half", "double" and "fixed" map to FLOAT. "DWORD" has its own entry
// because this matching is case-sensitive.
constexpr struct {
  const char* name;
  D3DXPARAMETER_TYPE type;
} kNumericBases[] = {{"bool", D3DXPT_BOOL},   {"int", D3DXPT_INT},     {"uint", D3DXPT_INT},
                     {"dword", D3DXPT_INT},   {"float", D3DXPT_FLOAT}, {"half", D3DXPT_FLOAT},
                     {"double", D3DXPT_FLOAT}, {"fixed", D3DXPT_FLOAT}, {"DWORD", D3DXPT_INT}};

// "float", "float3", "float4x4", "matrix", "vector", "texture2D", ...: the type, or none.
std::optional<TypeName> BuiltInType(const std::string& word) {
  for (const TypeName& object : kObjectTypes)  // object type names are not case-sensitive
    if (strcasecmp(word.c_str(), object.name) == 0) return object;
  // The bare words are float shapes: "matrix" is 4x4 column-packed, and "vector" is 1x4.
  if (word == "matrix") return TypeName{"matrix", D3DXPC_MATRIX_COLUMNS, D3DXPT_FLOAT, 4, 4};
  if (word == "vector") return TypeName{"vector", D3DXPC_VECTOR, D3DXPT_FLOAT, 1, 4};
  for (const auto& base : kNumericBases) {
    const size_t length = std::strlen(base.name);
    // If a base fits but the rest is not a valid shape, the next base is tried. For example,
    // "float2x3" gives MATRIX_COLUMNS with 2 rows and 3 columns, while "float5" and "float2x5"
    // give none.
    if (word.compare(0, length, base.name) != 0) continue;
    const std::string shape = word.substr(length);
    if (shape.empty()) return TypeName{base.name, D3DXPC_SCALAR, base.type, 1, 1};
    if (shape.size() == 1 && shape[0] >= '1' && shape[0] <= '4')
      return TypeName{base.name, D3DXPC_VECTOR, base.type, 1, UINT(shape[0] - '0')};
    if (shape.size() == 3 && shape[1] == 'x' && shape[0] >= '1' && shape[0] <= '4' && shape[2] >= '1' &&
        shape[2] <= '4')
      return TypeName{base.name, D3DXPC_MATRIX_COLUMNS, base.type, UINT(shape[0] - '0'), UINT(shape[2] - '0')};
  }
  return std::nullopt;
}

// True for scalars, vectors and matrices: the types whose values are numbers.
bool IsNumeric(const TypeName& type) { return type.valueClass != D3DXPC_OBJECT && type.valueClass != D3DXPC_STRUCT; }

// All of these are read and dropped. Only static, row_major and column_major change what is
// recorded.
constexpr const char* kModifiers[] = {"static", "uniform", "extern",  "shared", "const",   "volatile",
                                      "row_major", "column_major", "inline", "in", "out", "inout",
                                      "precise", "nointerpolation", "centroid"};

bool IsModifier(const std::string& word) {
  for (const char* modifier : kModifiers)
    if (word == modifier) return true;
  return false;
}

// Effect keywords, which the compiler takes in any letter case.
bool IsKeyword(const Token& token, const char* keyword) {
  return token.kind == TokenKind::Identifier && strcasecmp(token.text.c_str(), keyword) == 0;
}

// A type the source declares: a structure (its members) or a typedef of another type.
struct DeclaredType {
  // For a built-in type, members is empty. For a structure, type is a struct/void placeholder, and
  // each member carries its own shape and numbers.
  TypeName type;
  std::vector<Variable> members;
};

// Reads the declarations in one pass, with current_ as the token under the reader. Any error is
// thrown as a Failure and caught in ReadEffectSource.
class Reader {
 public:
  // Primes current_ with the first token.
  explicit Reader(std::string_view source) : tokens_(source) { Advance(); }

  // Moves effect_ out, so it is called once per Reader.
  EffectSource Read() {
    while (current_.kind != TokenKind::End) ReadTopLevel();
    return std::move(effect_);
  }

 private:
  Tokenizer tokens_;
  Token current_;
  EffectSource effect_;
  // Structures by name and typedef names. A later declaration with the same name replaces the
  // earlier one.
  std::map<std::string, DeclaredType> types_;
  // Only numeric variables are entered, by Remember. Structures and objects are not, so naming
  // them in an expression fails as undeclared.
  std::map<std::string, Value> symbols_;  // names known to initial values: parameters, statics, constants
  // The return types of non-void functions declared so far. A call gives a zero of that type,
  // since bodies are never evaluated.
  std::map<std::string, TypeName> functions_;
  std::set<std::string> declared_;  // the names of the variables at file scope
  // The running total of numbers across all variables, members and annotations, held under
  // kMaxValues by Count.
  size_t values_ = 0;
  int depth_ = 0;  // expression nesting

  std::vector<Token> ahead_;  // tokens looked at ahead of the current one

  // Peeked tokens are taken first, so the order of tokens is kept.
  void Advance() {
    if (ahead_.empty()) {
      current_ = tokens_.Next();
    } else {
      current_ = std::move(ahead_.front());
      ahead_.erase(ahead_.begin());
    }
  }
  // The token `n` places after the current one.
  const Token& Peek(size_t n = 1) {
    while (ahead_.size() < n) ahead_.push_back(tokens_.Next());
    // n is at least 1. The reference stays valid only until the next Peek or Advance changes
    // ahead_.
    return ahead_[n - 1];
  }
  bool IsSymbol(const char* symbol) const { return current_.kind == TokenKind::Symbol && current_.text == symbol; }
  bool IsWord(const char* word) const { return current_.kind == TokenKind::Identifier && current_.text == word; }

  // The token is named through Shown, so long or unprintable text is cut and escaped.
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
    // Counts only the given pair; other bracket kinds inside are passed over as plain tokens. It
    // stops with current_ just after the matching close, so "( a ( b ) )" goes 1, 2, 1, 0. If the
    // current token is not `open`, a single token is skipped.
    int depth = 0;
    do {
      if (current_.kind == TokenKind::End) Unexpected();
      if (IsSymbol(open)) ++depth;
      if (IsSymbol(close)) --depth;
      Advance();
    } while (depth > 0);
  }

  // Skips to the first of `stops` outside any brackets.
  void SkipTo(std::initializer_list<const char*> stops) {
    // Only braces and parentheses are skipped as groups, so a stop inside them does not count. The
    // stop itself is not consumed, and the end of file fails.
    while (std::none_of(stops.begin(), stops.end(), [&](const char* stop) { return IsSymbol(stop); })) {
      if (current_.kind == TokenKind::End) Unexpected();
      if (IsSymbol("{")) {
        SkipGroup("{", "}");
      } else if (IsSymbol("(")) {
        SkipGroup("(", ")");
      } else {
        Advance();
      }
    }
  }

  // Skips to the `symbol` outside any brackets, and past it.
  void SkipPast(const char* symbol) {
    SkipTo({symbol});
    Advance();
  }

  // Dispatches on the first token. "technique" and "technique9" are taken in any case; the other
  // words must match exactly.
  void ReadTopLevel() {
    if (IsSymbol(";")) {
      Advance();
    } else if (IsKeyword(current_, "technique") || IsKeyword(current_, "technique9")) {
      effect_.techniques.push_back(ReadTechnique());
    } else if (IsWord("struct")) {
      // A variable declared right after its structure, as in "struct S {...} s;", takes no
      // modifiers. It is therefore never static and always becomes a parameter.
      const Token structToken = current_;
      const DeclaredType declared = ReadStruct();
      if (IsSymbol(";")) {
        Advance();
      } else {
        ReadDeclarators(declared, structToken, ExpectIdentifier(), false, false, false);
      }
    } else if (IsWord("typedef")) {
      ReadTypedef();
    } else if (IsWord("cbuffer") || IsWord("tbuffer")) {
      ReadBuffer();
    } else if (IsSymbol("[")) {
      // An attribute such as [numthreads(...)] is dropped. The function after it is read by the
      // next call as an ordinary declaration.
      SkipGroup("[", "]");  // a function's attribute
    } else {
      ReadDeclaration();
    }
  }

  // struct [Name] { members }: the structure, known by its name from here on when it has one.
  DeclaredType ReadStruct() {
    Advance();
    const std::string name = current_.kind == TokenKind::Identifier ? ExpectIdentifier() : "";
    // Members keep their own numbers. NumbersPerElement sums them to size variables of the
    // structure.
    DeclaredType declared{{"struct", D3DXPC_STRUCT, D3DXPT_VOID, 1, 1}, {}};
    Expect("{");
    while (!IsSymbol("}")) {
      bool rowMajor = false, columnMajor = false;
      // Member modifiers other than the packing ones are dropped; static is not tracked for
      // members.
      ReadModifiers(nullptr, &rowMajor, &columnMajor);
      const DeclaredType member = ExpectType();
      do {
        // Members take no annotations. Members are not checked against declared_, but any initial
        // value they have still counts toward values_.
        Variable variable = ReadVariable(member, ExpectIdentifier(), rowMajor, columnMajor, false);
        declared.members.push_back(std::move(variable));
      } while (IsSymbol(",") && (Advance(), true));
      Expect(";");
    }
    Advance();
    // The name is registered only after the closing brace, so a structure cannot name itself as a
    // member's type.
    if (!name.empty()) types_[name] = declared;
    return declared;
  }

  // typedef [modifiers] type Name[, Name]; the type may be a structure declared there.
  void ReadTypedef() {
    Advance();
    // Modifiers such as const are dropped. For example, "typedef float3 color;" makes "color" read
    // exactly as float3.
    ReadModifiers(nullptr, nullptr, nullptr);
    const DeclaredType type = IsWord("struct") ? ReadStruct() : ExpectType();
    do {
      types_[ExpectIdentifier()] = type;
    } while (IsSymbol(",") && (Advance(), true));
    Expect(";");
  }

  // cbuffer Name [: register(b0)] { declarations }: the declarations are parameters.
  void ReadBuffer() {
    // The buffer's name and binding are dropped. Its contents are read with ReadTopLevel, so they
    // become parameters, statics or other declarations exactly as at file scope.
    Advance();
    ExpectIdentifier();
    while (IsSymbol(":")) ReadSemanticOrRegister();
    Expect("{");
    while (!IsSymbol("}")) {
      if (current_.kind == TokenKind::End) Unexpected();
      ReadTopLevel();
    }
    Advance();
  }

  // A null pointer means the caller does not want that flag. Every modifier is consumed either
  // way.
  void ReadModifiers(bool* isStatic, bool* rowMajor, bool* columnMajor) {
    while (current_.kind == TokenKind::Identifier && IsModifier(current_.text)) {
      if (isStatic && current_.text == "static") *isStatic = true;
      if (rowMajor && current_.text == "row_major") *rowMajor = true;
      if (columnMajor && current_.text == "column_major") *columnMajor = true;
      Advance();
    }
  }

  // A type name, the template forms vector<float, 3> and matrix<float, 4, 4> included; none
  // for a word that names no type.
  std::optional<DeclaredType> TypeOf(const Token& token) {
    if (token.kind != TokenKind::Identifier) return std::nullopt;
    // Declared types are looked up first, so a typedef or structure can shadow a built-in name.
    // The token is not consumed.
    if (auto declared = types_.find(token.text); declared != types_.end()) return declared->second;
    std::optional<TypeName> type = BuiltInType(token.text);
    if (!type) return std::nullopt;
    return DeclaredType{*type, {}};
  }

  DeclaredType ExpectType() {
    std::optional<DeclaredType> type = TypeOf(current_);
    if (!type) Fail(current_, "unrecognized identifier '" + Shown(current_.text) + "'");
    // Only the bare words "vector" and "matrix" take the <...> form; a typedef of them does not.
    const bool templated = (current_.text == "vector" || current_.text == "matrix");
    Advance();
    if (templated && IsSymbol("<")) {
      Advance();
      const std::optional<TypeName> base = BuiltInType(ExpectIdentifier());
      // The base must be a numeric scalar word such as "float". For example, "float2" fails here.
      if (!base || !IsNumeric(*base) || base->rows * base->columns != 1) Unexpected();
      type->type.type = base->type;
      std::vector<UINT> sizes;
      // While the sizes are read, a plain ">" closes the template instead of acting as a
      // comparison. For example, vector<float, 3> gives columns 3, and matrix<float, 2, 3> gives
      // rows 2 and columns 3.
      greaterAllowed_ = false;
      while (IsSymbol(",")) {
        Advance();
        sizes.push_back(ConstantCount());
      }
      greaterAllowed_ = true;
      if (type->type.valueClass == D3DXPC_VECTOR && sizes.size() == 1) {
        type->type.columns = sizes[0];
      } else if (type->type.valueClass != D3DXPC_VECTOR && sizes.size() == 2) {
        type->type.rows = sizes[0], type->type.columns = sizes[1];
      } else {
        Unexpected();
      }
      Expect(">");
    }
    return *type;
  }

  // modifiers type name, then a function or variables.
  void ReadDeclaration() {
    bool isStatic = false, rowMajor = false, columnMajor = false;
    ReadModifiers(&isStatic, &rowMajor, &columnMajor);
    if (current_.kind != TokenKind::Identifier) Unexpected();
    const Token typeToken = current_;
    std::optional<DeclaredType> type;
    // "void" is allowed only before a function. A void variable fails once its name has been read.
    if (current_.text == "void") {
      Advance();
    } else {
      type = ExpectType();
    }
    const std::string name = ExpectIdentifier();
    // A '(' after the name makes the declaration a function. The return type is recorded only when
    // it is not void.
    if (IsSymbol("(")) {
      if (type) functions_[name] = type->type;
      SkipFunction();
      return;
    }
    if (!type) Fail(typeToken, "'" + Shown(name) + "': void variables are not allowed", "X3038");
    ReadDeclarators(*type, typeToken, name, isStatic, rowMajor, columnMajor);
  }

  // The variables of one declaration, from the first one's name to the closing semicolon.
  void ReadDeclarators(const DeclaredType& type, const Token& typeToken, std::string declarator, bool isStatic,
                       bool rowMajor, bool columnMajor) {
    // Names must be unique among all variables at file scope, statics and buffer contents
    // included. The error points at the type token.
    while (true) {
      if (!declared_.insert(declarator).second)
        Fail(typeToken, "redefinition of '" + Shown(declarator) + "'", "X3003");
      Variable variable = ReadVariable(type, declarator, rowMajor, columnMajor, true);
      // The variable is remembered before the next declarator, so in "float a = 1, b = a;" b sees
      // a's value. Statics are remembered too, but never become parameters.
      Remember(variable);
      if (!isStatic) effect_.parameters.push_back(std::move(variable));
      if (!IsSymbol(",")) break;
      Advance();
      declarator = ExpectIdentifier();
    }
    Expect(";");
  }

  void SkipFunction() {
    // Reads the parameter list, then any return semantics such as ": COLOR". A ';' ends a
    // prototype, which is not counted; a body is skipped whole and counted in functions.
    SkipGroup("(", ")");
    while (IsSymbol(":")) ReadSemanticOrRegister();
    if (IsSymbol(";")) {
      Advance();
      return;
    }
    if (!IsSymbol("{")) Unexpected();
    SkipGroup("{", "}");
    ++effect_.functions;
  }

  // ": SEMANTIC", ": register(c0)", ": packoffset(c0.x)": the semantic, or "" for a binding.
  std::string ReadSemanticOrRegister() {
    Expect(":");
    const std::string word = ExpectIdentifier();
    // "register" or "packoffset" followed by '(' has its arguments skipped and yields "". Any
    // other word after ':' is returned as the semantic.
    if ((word == "register" || word == "packoffset") && IsSymbol("(")) {
      SkipGroup("(", ")");
      return "";
    }
    return word;
  }

  // Numbers a variable of this type holds per element: a structure's members' in all.
  static size_t NumbersPerElement(const DeclaredType& type) {
    // Objects hold no numbers. A structure holds the sum of its members' numbers, and each
    // member's count already covers its own array dimensions: struct { float3 a; float b[2]; }
    // gives 3 + 2 = 5.
    if (type.type.valueClass != D3DXPC_STRUCT) return IsNumeric(type.type) ? size_t(type.type.rows) * type.type.columns : 0;
    size_t count = 0;
    for (const Variable& member : type.members) count += member.numbers.size();
    return count;
  }

  // A constant, positive count: an array length or a template size.
  UINT ConstantCount() {
    const Token at = current_;
    // The expression is converted to a single int. For example, "2*3" gives 6, while 0, a negative
    // count, or a count above kMaxValues fails.
    const Value value = Converted(ReadExpression(), D3DXPT_INT, 1, 1, false);
    if (value.numbers[0] < 1 || value.numbers[0] > float(kMaxValues)) Fail(at, "array dimension out of range", "X3059");
    return UINT(value.numbers[0]);
  }

  // After the name: [dimensions], semantics and register bindings, <annotations>, = initial value.
  Variable ReadVariable(const DeclaredType& type, const std::string& name, bool rowMajor, bool columnMajor,
                        bool annotationsAllowed) {
    Variable variable;
    variable.name = name;
    variable.valueClass = type.type.valueClass, variable.type = type.type.type;
    variable.rows = type.type.rows, variable.columns = type.type.columns;
    variable.members = type.members;
    const bool matrix = variable.valueClass == D3DXPC_MATRIX_COLUMNS;
    if (matrix && (rowMajor || (tokens_.rowMajor && !columnMajor))) variable.valueClass = D3DXPC_MATRIX_ROWS;
    std::vector<UINT> dimensions;
    const Token sizeAt = current_;
    bool unsized = false;  // float w[] = { ... }: as long as its initial value
    while (IsSymbol("[")) {
      Advance();
      // Only the first dimension may be empty. It gets 1 as a placeholder until the initial value
      // fixes it; a later "[]" fails in ConstantCount.
      unsized |= dimensions.empty() && IsSymbol("]");
      dimensions.push_back(unsized && dimensions.empty() ? 1 : ConstantCount());
      Expect("]");
    }
    // Semantics, bindings and annotations may come in any order and number. The first non-empty
    // semantic is the one kept, since bindings yield "".
    while (IsSymbol(":") || IsSymbol("<")) {
      if (IsSymbol(":")) {
        const std::string semantic = ReadSemanticOrRegister();
        if (variable.semantic.empty()) variable.semantic = semantic;
      } else {
        if (!annotationsAllowed) Unexpected();
        variable.annotations = ReadAnnotations();
      }
    }
    // Numbers per element times every dimension. For example, "float3 w[][2]" gives 3 * 1 * 2 = 6
    // here.
    size_t count = NumbersPerElement(type);
    for (UINT dimension : dimensions) count *= dimension;
    if (unsized) {
      // An unsized array needs an initial value and a numeric element type, since objects give
      // count 0.
      if (!IsSymbol("=") || count == 0) Fail(sizeAt, "array dimension out of range", "X3059");
      Advance();
      const std::vector<float> values = ReadValues(false, count);
      // Divides rounding up, with at least one element. For example, 7 values at 6 per outer
      // element give 2, so count becomes 12 and the last 5 numbers are zero; "{}" gives one
      // element.
      dimensions[0] = UINT(std::max<size_t>(1, (values.size() + count - 1) / count));
      count *= dimensions[0];
      Count(count);
      variable.numbers.assign(values.begin(), values.end());
      variable.numbers.resize(count, 0.0f);
      // The type's storage rule is applied to every number, the padding zeros included.
      for (float& number : variable.numbers) number = Stored(variable.type, number);
    } else {
      // Objects and strings have count 0, so they add nothing to the total.
      Count(count);
      variable.numbers.assign(count, 0.0f);
      if (IsSymbol("=")) {
        Advance();
        // Values beyond the variable's size are dropped, and missing ones stay zero.
        ReadInitialValue(variable);
      }
    }
    if (!dimensions.empty()) {
      // The outermost dimension goes to elements and the rest to innerElements. A variable that is
      // not an array leaves elements as Variable sets it, which ReadNumbers and Remember take as
      // "no array" when it is zero.
      variable.elements = dimensions[0];
      variable.innerElements.assign(dimensions.begin() + 1, dimensions.end());
    }
    return variable;
  }

  void Count(size_t values) {
    // Counts every variable, structure member and annotation, so the limit holds for the whole
    // effect. It fails at the current token.
    values_ += values;
    if (values_ > kMaxValues) Fail(current_, "too many values in the effect", "X3059");
  }

  void Remember(const Variable& variable) {
    if (variable.valueClass == D3DXPC_OBJECT || variable.valueClass == D3DXPC_STRUCT) return;
    // Matrices of either packing are marked as matrices, so indexing takes rows from them.
    Value shape{variable.type, variable.rows, variable.columns,
                variable.valueClass == D3DXPC_MATRIX_ROWS || variable.valueClass == D3DXPC_MATRIX_COLUMNS,
                variable.numbers};
    if (variable.elements) {
      // Outermost dimension first. For example, "float2 a[3][4]" gives dimensions {3, 4} over 24
      // numbers, which ReadPostfix splits from the front.
      shape.dimensions = {variable.elements};
      shape.dimensions.insert(shape.dimensions.end(), variable.innerElements.begin(), variable.innerElements.end());
    }
    symbols_[variable.name] = std::move(shape);
  }

  std::vector<Variable> ReadAnnotations() {
    // Each annotation is a type, a name and an optional value, ended by ';', the last one
    // included. Annotations cannot carry annotations of their own, and their names are neither
    // checked for duplicates nor remembered.
    Expect("<");
    std::vector<Variable> annotations;
    while (!IsSymbol(">")) {
      const DeclaredType type = ExpectType();
      annotations.push_back(ReadVariable(type, ExpectIdentifier(), false, false, false));
      Expect(";");
    }
    Advance();
    return annotations;
  }

  void ReadInitialValue(Variable& variable) {
    // Strings are checked before other objects, since a string is also of object class.
    if (variable.type == D3DXPT_STRING) {
      variable.text = ReadString();
    } else if (variable.valueClass == D3DXPC_OBJECT) {
      ReadObjectValue(variable);
    } else {
      ReadNumbers(variable);
    }
  }

  // "text" "more text", or ("text").
  std::string ReadString() {
    // Parentheses around the string are peeled off one pair per call.
    if (IsSymbol("(")) {
      Advance();
      std::string text = ReadString();
      Expect(")");
      return text;
    }
    if (current_.kind != TokenKind::String) {
      if (current_.kind == TokenKind::Number) Fail(current_, "cannot initialize an object with numbers", "X3017");
      Unexpected();
    }
    std::string text;
    // Adjacent string tokens join, so "a" "b" reads as "ab".
    while (current_.kind == TokenKind::String) {
      text += current_.text;
      Advance();
    }
    return text;
  }

  // Textures, samplers and shaders: sampler_state { ... }, compile profile f(...), asm { ... },
  // NULL, or a list of these in braces; a sampler keeps the texture its state names.
  void ReadObjectValue(Variable& variable) {
    if (current_.kind == TokenKind::Number) Fail(current_, "cannot initialize an object with numbers", "X3017");
    if (IsKeyword(current_, "sampler_state")) {
      Advance();
      ReadSamplerState(variable);
      return;
    }
    // Only sampler_state is read. Anything else, such as compile profiles, asm blocks or NULL, is
    // skipped up to ';' or ',' outside braces and parentheses, and leaves the variable with no
    // text.
    SkipTo({";", ","});
  }

  // { Texture = <name>; MinFilter = POINT; ... }: the texture name is kept.
  void ReadSamplerState(Variable& variable) {
    Expect("{");
    while (!IsSymbol("}")) {
      // Each state is "Name [index] = value ;". Every state, the last one included, must end in
      // ';', because SkipPast looks for it.
      const std::string state = ExpectIdentifier();
      if (IsSymbol("[")) SkipGroup("[", "]");
      Expect("=");
      // The state name is matched in any case. For example, "Texture = <diffuseMap>;" keeps
      // "diffuseMap". If several Texture states are given, the last one is kept.
      if (strcasecmp(state.c_str(), "Texture") == 0) {
        const bool angled = IsSymbol("<"), parenthesised = IsSymbol("(");
        if (angled || parenthesised) Advance();
        if (current_.kind == TokenKind::Identifier) variable.text = current_.text;
      }
      SkipPast(";");
    }
    Advance();
  }

  // An initial value: one expression, or a list in braces whose values fill the variable in
  // order (braces only group; nested lists fill on).
  void ReadNumbers(Variable& variable) {
    // A scalar expression fills a single value, so "float3 v = 2;" gives {2, 2, 2}. Arrays and
    // structures are not single: "float3 v[2] = 2;" sets only the first number and leaves the
    // other five zero.
    const bool single = variable.elements == 0 && variable.valueClass != D3DXPC_STRUCT;
    const std::vector<float> values = ReadValues(single, variable.numbers.size());
    for (size_t i = 0; i < values.size() && i < variable.numbers.size(); ++i)
      variable.numbers[i] = Stored(variable.type, values[i]);
  }

  // The values of an initialiser; a scalar given for a `single` value of `count` numbers fills it.
  std::vector<float> ReadValues(bool single, size_t count) {
    std::vector<float> values;
    if (IsSymbol("{")) {
      // Lists are never broadcast; their values are flattened in order.
      ReadList(values, 0);
      return values;
    }
    const Value value = ReadExpression();
    // When not single, only the expression's own numbers are returned.
    if (single && value.IsScalar()) return std::vector<float>(count, value.numbers[0]);
    return value.numbers;
  }

  void ReadList(std::vector<float>& values, int depth) {
    // The depth limit keeps this recursion bounded.
    if (depth > kMaxNesting) Fail(current_, "initializer nested too deeply");
    Expect("{");
    while (!IsSymbol("}")) {
      if (IsSymbol("{")) {
        ReadList(values, depth + 1);
      } else {
        const Value value = ReadExpression();
        // Nested braces do not pad partial rows: {{1, 2}, {3}} reads as 1, 2, 3. A trailing comma
        // before '}' is accepted.
        values.insert(values.end(), value.numbers.begin(), value.numbers.end());
        // This checks one list on its own, before Count adds it to the effect-wide total.
        if (values.size() > kMaxValues) Fail(current_, "too many values in the effect", "X3059");
      }
      if (!IsSymbol(",")) break;
      Advance();
    }
    Expect("}");
  }

  // ---- Constant expressions ----

  // The binary operators by precedence, loosest first; two-character ones are joined symbols.
  static constexpr const char* kLevels[][5] = {
      {"||"}, {"&&"}, {"|"}, {"^"}, {"&"}, {"==", "!="}, {"<", ">", "<=", ">="}, {"<<", ">>"}, {"+", "-"}, {"*", "/", "%"},
  };
  static constexpr int kLevelCount = int(sizeof kLevels / sizeof kLevels[0]);

  // The operator at the current token: a symbol, or two joined ones ("<=", "&&").
  std::string CurrentOperator() {
    static constexpr const char* kPairs[] = {"||", "&&", "==", "!=", "<=", ">=", "<<", ">>"};
    // Symbol tokens are single characters, so text[0] is the whole token.
    if (current_.kind != TokenKind::Symbol) return "";
    const Token& next = Peek();
    // Two symbols form a pair only when the second is joined to the first. So "<=" is one
    // operator, while "< =" is '<' followed by a stray '='. The tokens are only peeked, and
    // AdvanceOver consumes them.
    if (next.kind == TokenKind::Symbol && next.joined)
      for (const char* pair : kPairs)
        if (current_.text[0] == pair[0] && next.text[0] == pair[1]) return pair;
    return current_.text;
  }

  // The operator at the current token when it is one of `level`, or "".
  std::string OperatorAt(int level) {
    const std::string op = CurrentOperator();
    // Only the single '>' is refused while template sizes are read.
    if (op == ">" && !greaterAllowed_) return "";
    for (const char* candidate : kLevels[level])
      if (candidate && op == candidate) return op;
    return "";
  }
  bool greaterAllowed_ = true;  // not inside vector<float, 4>

  void AdvanceOver(const std::string& op) {
    // Advances once per character, since every symbol token is one character.
    for (size_t i = 0; i < op.size(); ++i) Advance();
  }

  Value ReadExpression() {
    // depth_ counts nested expressions (parentheses, arguments, indices and conditionals), so deep
    // nesting fails instead of exhausting the stack.
    if (++depth_ > kMaxNesting) Fail(current_, "initializer nested too deeply");
    Value value = ReadBinary(0);
    if (IsSymbol("?")) {
      Advance();
      // Both branches are read, and each must be a valid constant expression. The choice is then
      // made on the condition's first number: "1 ? 2 : 3" gives 2. The branch after ':' recurses,
      // so conditionals nest to the right.
      const Value yes = ReadExpression();
      Expect(":");
      const Value no = ReadExpression();
      value = value.numbers[0] != 0 ? yes : no;
    }
    --depth_;
    return value;
  }

  Value ReadBinary(int level) {
    if (level == kLevelCount) return ReadUnary();
    Value left = ReadBinary(level + 1);
    // Operators at one level combine left to right, so "8 - 2 - 1" gives (8 - 2) - 1 = 5.
    for (std::string op = OperatorAt(level); !op.empty(); op = OperatorAt(level)) {
      const Token at = current_;
      AdvanceOver(op);
      const Value right = ReadBinary(level + 1);
      std::optional<Value> result = Apply(op, left, right);
      // Apply gives none for operands it cannot combine. The error is then reported at the
      // operator.
      if (!result) Fail(at, "syntax error: unexpected token '" + op + "'");
      left = std::move(*result);
    }
    return left;
  }

  Value ReadUnary() {
    if (current_.kind == TokenKind::Symbol && std::strchr("-+!~", current_.text[0])) {
      const char op = current_.text[0];
      Advance();
      // Prefix operators nest, so each one counts toward depth_.
      if (++depth_ > kMaxNesting) Fail(current_, "initializer nested too deeply");
      const Value value = *ApplyUnary(op, ReadUnary());
      --depth_;
      return value;
    }
    // A cast: (type) value.
    if (IsSymbol("(") && Peek(2).kind == TokenKind::Symbol && (Peek(2).text == ")" || Peek(2).text == "<")) {
      // The check is '(' plus a numeric type word plus ')' or '<'. For example, "(float2) x" is a
      // cast, while "(x)" falls through as a parenthesised expression.
      if (std::optional<DeclaredType> type = TypeOf(Peek()); type && IsNumeric(type->type)) {
        Advance();
        const DeclaredType cast = ExpectType();
        Expect(")");
        const Value value = ReadUnary();
        return Converted(value, cast.type.type, cast.type.rows, cast.type.columns,
                         cast.type.valueClass == D3DXPC_MATRIX_COLUMNS);
      }
    }
    return ReadPostfix(ReadPrimary());
  }

  Value ReadPostfix(Value value) {
    while (true) {
      // Swizzles and indices chain from left to right, as in "m[1].xy".
      if (IsSymbol(".")) {
        Advance();
        const Token at = current_;
        const std::string swizzle = ExpectIdentifier();
        std::optional<Value> picked = Swizzled(value, swizzle);
        if (!picked) Fail(at, "invalid subscript '" + Shown(swizzle) + "'", "X3018");
        value = std::move(*picked);
      } else if (IsSymbol("[")) {
        Advance();
        const Token at = current_;
        const Value index = Converted(ReadExpression(), D3DXPT_INT, 1, 1, false);
        Expect("]");
        const size_t i = size_t(std::max(0.f, index.numbers[0]));
        if (!value.dimensions.empty()) {
          // An array's element: an array of the further dimensions, or one value of the element's shape.
          const size_t count = value.dimensions.front(), size = value.numbers.size() / count;
          if (i >= count) Fail(at, "array index out of bounds", "X3504");
          value.numbers = std::vector<float>(value.numbers.begin() + i * size, value.numbers.begin() + (i + 1) * size);
          value.dimensions.erase(value.dimensions.begin());
          continue;
        }
        // For a matrix, the index takes a row of `columns` consecutive numbers; otherwise it takes
        // one number. For example, float4x4 m; m[2] gives numbers 8 to 11 as a 1x4 vector, float3
        // v; v[1] gives v.y, and s[1] on a scalar is out of bounds.
        const size_t rowSize = value.matrix ? value.columns : 1;
        if ((i + 1) * rowSize > value.numbers.size()) Fail(at, "array index out of bounds", "X3504");
        value = Value{value.type, 1, UINT(rowSize), false,
                      std::vector<float>(value.numbers.begin() + i * rowSize, value.numbers.begin() + (i + 1) * rowSize)};
      } else {
        return value;
      }
    }
  }

  // The order of tests is a number, '(', true or false in any case, a numeric type used as a
  // constructor, a call, and finally a variable.
  Value ReadPrimary() {
    const Token at = current_;
    if (current_.kind == TokenKind::Number) {
      Advance();
      return Number(at);
    }
    if (IsSymbol("(")) {
      Advance();
      Value value = ReadExpression();
      Expect(")");
      return value;
    }
    if (current_.kind != TokenKind::Identifier) Unexpected();
    if (IsKeyword(at, "true") || IsKeyword(at, "false")) {
      Advance();
      return Value::Scalar(IsKeyword(at, "true") ? 1.f : 0.f, D3DXPT_BOOL);
    }
    if (std::optional<DeclaredType> type = TypeOf(at); type && IsNumeric(type->type)) {
      const DeclaredType constructed = ExpectType();
      return Construct(at, constructed.type, ReadArguments());
    }
    Advance();
    if (IsSymbol("(")) {
      std::vector<Value> arguments = ReadArguments();
      // Only functions declared earlier are found here. Their arguments are still read as constant
      // expressions, and the result is a zero of the return type.
      if (auto function = functions_.find(at.text); function != functions_.end())
        return Converted(Value::Scalar(0), function->second.type, function->second.rows, function->second.columns,
                         function->second.valueClass == D3DXPC_MATRIX_COLUMNS);
      bool known = false;
      // known tells whether the name is an intrinsic at all; the result is none when the arguments
      // do not fit one of its forms.
      std::optional<Value> result = CallIntrinsic(at.text, arguments, known);
      if (!known) Fail(at, "undeclared identifier '" + Shown(at.text) + "'", "X3004");
      if (!result) Fail(at, "'" + Shown(at.text) + "': no matching overload for the intrinsic function", "X3013");
      return *result;
    }
    auto symbol = symbols_.find(at.text);
    if (symbol == symbols_.end()) Fail(at, "undeclared identifier '" + Shown(at.text) + "'", "X3004");
    // Any earlier numeric variable at file scope is found, statics included, with the numbers of
    // its initial value.
    return symbol->second;
  }

  std::vector<Value> ReadArguments() {
    Expect("(");
    std::vector<Value> arguments;
    // An empty list is accepted, and so is a trailing comma before ')'.
    while (!IsSymbol(")")) {
      arguments.push_back(ReadExpression());
      if (!IsSymbol(",")) break;
      Advance();
    }
    Expect(")");
    return arguments;
  }

  // float3(1, v.xy), float4x4(...): the arguments' components fill the type in order.
  static Value Construct(const Token& at, const TypeName& type, const std::vector<Value>& arguments) {
    Value all{type.type, 1, 0, false, {}};
    // Every argument's components are flattened in order. For example, float3(1, v.xy) with a
    // float2 v gives 1 + 2 = 3 numbers, float4x4(...) needs 16, and float3(1, 2) fails.
    for (const Value& argument : arguments) all.numbers.insert(all.numbers.end(), argument.numbers.begin(), argument.numbers.end());
    const size_t wanted = size_t(type.rows) * type.columns;
    // A single number is also accepted and passed on to Converted for the whole shape.
    if (all.numbers.size() != wanted && all.numbers.size() != 1)
      Fail(at, "'" + std::string(at.text) + "': incorrect number of arguments to numeric-type constructor", "X3014");
    return Converted(all, type.type, type.rows, type.columns, type.valueClass == D3DXPC_MATRIX_COLUMNS);
  }

  // 1, 1.5f, .5h, 2e-3, 0x1F, 10u.
  static Value Number(const Token& at) {
    const std::string& text = at.text;
    const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    // Hex is tested first because E is a hex digit; "0x1E" is an integer.
    const bool real = !hex && text.find_first_of(".eE") != std::string::npos;
    char* end = nullptr;
    // Integers as in C: 0x1F hexadecimal, 017 octal.
    Value value = real ? Value::Scalar(std::strtof(text.c_str(), &end))
                       : Value::Scalar(float(std::strtoll(text.c_str(), &end, 0)), D3DXPT_INT);
    const std::string suffix = end;
    // Only suffix letters from f, h, l and u, in either case, may follow the number. For example,
    // "1x" fails, and "1f" is read as the float 1.
    if (!suffix.empty() && suffix.find_first_not_of("fFhHlLuU") != std::string::npos)
      Fail(at, "syntax error: unexpected token '" + Shown(text) + "'");
    if (!real && suffix.find_first_of("fFhH") != std::string::npos) value.type = D3DXPT_FLOAT;
    return value;
  }

  // ---- Techniques ----

  Technique ReadTechnique() {
    // Name and annotations are both optional. Only "pass" entries, in any case, may appear inside
    // a technique, and each pass body is skipped whole, so pass states are not read here.
    Advance();
    Technique technique;
    if (current_.kind == TokenKind::Identifier) technique.name = ExpectIdentifier();
    if (IsSymbol("<")) technique.annotations = ReadAnnotations();
    Expect("{");
    while (!IsSymbol("}")) {
      if (!IsKeyword(current_, "pass")) Unexpected();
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

std::variant<EffectSource, SourceError> ReadEffectSource(std::string_view source, const std::string& file,
                                                         const IncludeReader& readFile) {
  // The limit is checked on the raw source, before preprocessing. Errors from preprocessing are
  // returned as they stand.
  if (source.size() > kMaxSourceBytes) return SourceError{"", 1, 1, "X1507", "file too large"};
  std::variant<Preprocessed, SourceError> preprocessed = Preprocess(source, file, readFile);
  if (auto* error = std::get_if<SourceError>(&preprocessed)) return *error;
  Preprocessed& text = std::get<Preprocessed>(preprocessed);
  try {
    // The Reader is read at once, while text.text is still alive. Only afterwards is the text
    // moved into the effect.
    EffectSource effect = Reader(text.text).Read();
    effect.preprocessed = std::move(text.text);
    return effect;
  } catch (const Failure& failure) {
    SourceError error = failure.error;
    const Preprocessed::Origin origin = text.OriginOf(error.line);
    // An error inside the main file gets an empty name, so FormatSourceError uses the caller's
    // name; an error in an included file names that file. The line is mapped back to the file's
    // own line, while the column stays as it was measured in the preprocessed text.
    error.file = origin.file == file ? "" : origin.file;
    error.line = origin.line;
    return error;
  }
}

// Keeps at most 32 bytes, with printable ASCII as it is and every other byte as \xHH. For example,
// a newline becomes \x0A, and "..." is added when the text is longer.
std::string Shown(std::string_view text) {
  constexpr size_t kShownLength = 32;
  std::string shown;
  for (unsigned char c : text.substr(0, kShownLength)) {
    char escaped[5];
    // Five bytes fit the four characters of "\xHH" plus the terminating null.
    std::snprintf(escaped, sizeof escaped, "\\x%02X", c);
    shown += c >= 0x20 && c < 0x7F ? std::string(1, char(c)) : std::string(escaped);
  }
  return text.size() > kShownLength ? shown + "..." : shown;
}

std::string FormatSourceError(const std::string& file, const SourceError& error) {
  return (error.file.empty() ? file : error.file) + "(" + std::to_string(error.line) + "," +
         std::to_string(error.column) + "): error " + error.code + ": " + error.message;
}

}  // namespace simd3d::fx
