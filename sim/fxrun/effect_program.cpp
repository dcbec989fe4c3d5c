/*
 * Reads an effect source into an EffectProgram: its techniques with their passes, its
 * sampler_state settings, and a copy of the source with those framework parts replaced by spaces.
 * Tokenise marks token spans once; Reader walks top-level statements, skips bracketed spans with
 * Closing, and hands techniques and sampler blocks to their own parsers. Blanking keeps line
 * breaks and offsets, so lines in the copy match the source. The first error stops reading and is
 * reported with its line.
 */
#include "sim/fxrun/effect_program.h"

#include <cctype>
#include <cstdlib>
#include <strings.h>

namespace fxrun {
namespace {

// A token of the source: its place in the text. Comments and white space make none; a
// preprocessor line is left to the compiler.
struct Token {
  // Byte offsets into the source, end one past the last character.
  size_t begin, end;
};

std::vector<Token> Tokenise(const std::string& s) {
  std::vector<Token> tokens;
  size_t i = 0;
  // True while only white space has come since the last newline, so '#' starts a directive only at
  // a line's start; a directive runs to the line's end, and a backslash skips the character after
  // it, so a continued line stays in the directive.
  bool lineStart = true;
  while (i < s.size()) {
    const char c = s[i];
    if (c == '\n') {
      lineStart = true;
      ++i;
    } else if (std::isspace(static_cast<unsigned char>(c))) {
      ++i;
    } else if (c == '#' && lineStart) {
      while (i < s.size() && s[i] != '\n') i += (s[i] == '\\' && i + 1 < s.size()) ? 2 : 1;
    } else if (s.compare(i, 2, "//") == 0) {
      while (i < s.size() && s[i] != '\n') ++i;
    } else if (s.compare(i, 2, "/*") == 0) {
      const size_t close = s.find("*/", i + 2);
      // An unclosed block comment runs to the end of the text.
      i = close == std::string::npos ? s.size() : close + 2;
    } else {
      lineStart = false;
      // Names and numbers run over letters, digits, '_' and '.', so "1.5" and "a.b" are single
      // tokens.
      const size_t begin = i;
      // A string runs to its closing quote, which it includes; a backslash skips the next
      // character, and a newline ends an unclosed string.
      if (c == '"') {
        for (++i; i < s.size() && s[i] != '"' && s[i] != '\n'; ++i)
          if (s[i] == '\\') ++i;
        i = std::min(i + 1, s.size());
      } else if (std::isalnum(static_cast<unsigned char>(c)) || c == '_') {
        while (i < s.size() && (std::isalnum(static_cast<unsigned char>(s[i])) || s[i] == '_' || s[i] == '.')) ++i;
      } else {
        // Any other character is a token of its own: "<=" gives two tokens and "-1" gives "-" and
        // "1".
        ++i;
      }
      tokens.push_back({begin, i});
    }
  }
  return tokens;
}

class Reader {
 public:
  // The copy starts as the whole source and is blanked in place, so token offsets index it
  // directly.
  explicit Reader(const std::string& source) : source_(source), tokens_(Tokenise(source)) { program_.hlsl = source; }

  // A statement per step until the tokens end or Fail sets an error; on error the partly filled
  // program is dropped.
  std::optional<EffectProgram> Read(std::string& error) {
    while (at_ < tokens_.size() && error_.empty()) Statement();
    if (!error_.empty()) {
      error = error_;
      return std::nullopt;
    }
    return std::move(program_);
  }

 private:
  // Held by reference: the source must outlive the Reader.
  const std::string& source_;
  std::vector<Token> tokens_;
  size_t at_ = 0;
  EffectProgram program_;
  std::string error_;

  std::string Text(size_t index) const {
    return index < tokens_.size() ? source_.substr(tokens_[index].begin, tokens_[index].end - tokens_[index].begin)
                                  : std::string();
  }
  // Case-insensitive, so "Technique" and "PASS" match too.
  bool Is(size_t index, const char* text) const { return strcasecmp(Text(index).c_str(), text) == 0; }
  bool IsAny(size_t index, std::initializer_list<const char*> texts) const {
    for (const char* text : texts)
      if (Is(index, text)) return true;
    return false;
  }
  // Spaces over the tokens [first, last], line breaks kept.
  void Blank(size_t first, size_t last) {
    // Does nothing for an empty range or one past the tokens.
    if (first > last || last >= tokens_.size()) return;
    for (size_t i = tokens_[first].begin; i < tokens_[last].end; ++i)
      if (program_.hlsl[i] != '\n') program_.hlsl[i] = ' ';
  }
  // The index of the bracket that closes the one at `open`.
  size_t Closing(size_t open) {
    const std::string opener = Text(open);
    // Any other opener, "[" included, closes with "]".
    const std::string closer = opener == "{" ? "}" : opener == "(" ? ")" : opener == "<" ? ">" : "]";
    int depth = 0;
    for (size_t i = open; i < tokens_.size(); ++i) {
      if (Text(i) == opener) ++depth;
      else if (Text(i) == closer && --depth == 0) return i;
    }
    // Answering the last index keeps callers' indices within the tokens after the failure.
    Fail(open, "'" + opener + "' is never closed");
    return tokens_.size() - 1;
  }
  void Fail(size_t index, const std::string& message) {
    if (!error_.empty()) return;
    const size_t place = index < tokens_.size() ? tokens_[index].begin : source_.size();
    int line = 1;
    // One plus the newlines before the token; an index past the end counts to the end of the
    // source.
    for (size_t i = 0; i < place; ++i) line += source_[i] == '\n';
    error_ = "line " + std::to_string(line) + ": " + message;
  }

  void Statement() {
    const size_t first = at_;
    // Technique leaves at_ past its block, and the whole technique is then blanked.
    if (IsAny(first, {"technique", "technique9", "technique10", "technique11"})) {
      Technique();
      Blank(first, at_ - 1);
      return;
    }
    // Texture and string declarations are blanked through their ';'; a struct or cbuffer body does
    // not end its statement, whose ';' comes after the '}'.
    const bool framework = IsAny(first, {"texture", "texture1D", "texture2D", "texture3D", "textureCUBE", "string"});
    const bool aggregate = IsAny(first, {"struct", "cbuffer"});
    bool assigned = false;
    for (; at_ < tokens_.size(); ++at_) {
      const std::string t = Text(at_);
      if (t == ";") {
        if (framework) Blank(first, at_);
        ++at_;
        return;
      }
      // Parentheses and square brackets are skipped whole, so a ';' or '{' inside them ends
      // nothing.
      if (t == "(" || t == "[") {
        at_ = Closing(at_);
      } else if (t == "<" && !assigned) {  // annotations
        const size_t close = Closing(at_);
        Blank(at_, close);
        at_ = close;
      } else if (t == "=") {
        assigned = true;
        // The token before '=' names the sampler; the decrement undoes the loop's ++, so the token
        // after the block, normally ';', is read next.
        if (Is(at_ + 1, "sampler_state")) {
          at_ = SamplerState(Text(at_ - 1), at_);
          --at_;
        }
      } else if (t == "{") {
        at_ = Closing(at_);
        // A '{' with no '=' before it, outside struct, cbuffer and framework types, is a function
        // body and ends the statement without ';'.
        if (!assigned && !aggregate && !framework) {  // a function's body
          ++at_;
          return;
        }
      }
    }
  }

  // `NAME = sampler_state { ... }` from the '=' at `equals`; answers the index past the block.
  size_t SamplerState(const std::string& name, size_t equals) {
    // Without `sampler_state {` reading stops, since the answer is past the last token.
    if (Text(equals + 2) != "{") {
      Fail(equals + 1, "sampler_state without its block");
      return tokens_.size();
    }
    const size_t close = Closing(equals + 2);
    // A repeated name merges into the same entry, later settings winning.
    SamplerStates& states = program_.samplers[name];
    // Each `STATE = VALUE ;` in the block; a setting without '=' right after its name is skipped.
    for (size_t i = equals + 3; i + 2 < close; ) {
      size_t end = i;
      while (end < close && Text(end) != ";") ++end;
      if (Text(i + 1) == "=") SamplerValue(states, Text(i), i + 2, end);
      i = end + 1;
    }
    // Blanks from '=' to '}': "sampler2D s = sampler_state { ... };" leaves "sampler2D s ;".
    Blank(equals, close);
    return close + 1;
  }

  // A number or a named constant from `names` (case-insensitive), or `fallback`.
  long Value(size_t index, std::initializer_list<std::pair<const char*, long>> names, long fallback) const {
    const std::string text = Text(index);
    for (const auto& [name, value] : names)
      if (strcasecmp(text.c_str(), name) == 0) return value;
    char* end = nullptr;
    const long number = std::strtol(text.c_str(), &end, 0);
    // strtol base 0 reads 16, 0x10 and 010 (octal 8); "2.5" or "-" is not wholly a number and
    // gives the fallback.
    return end && *end == '\0' && !text.empty() ? number : fallback;
  }

  void SamplerValue(SamplerStates& states, const std::string& name, size_t first, size_t end) {
    const auto filter = [&](Filter old) {
      const long v = Value(first, {{"NONE", 0}, {"POINT", 1}, {"LINEAR", 2}, {"ANISOTROPIC", 3}}, -1);
      // NONE and POINT give Point, LINEAR and ANISOTROPIC (or any number from 2) give Linear; an
      // unknown name keeps the old filter.
      return v < 0 ? old : v >= 2 ? Filter::Linear : Filter::Point;
    };
    const auto address = [&](Address old) {
      const long v = Value(first, {{"WRAP", 1}, {"MIRROR", 2}, {"CLAMP", 3}, {"BORDER", 4}, {"MIRRORONCE", 5}}, -1);
      // Numbers 1 to 5 stand for the names in that order; anything else keeps the old mode.
      return v >= 1 && v <= 5 ? Address(v) : old;
    };
    if (strcasecmp(name.c_str(), "Texture") == 0) {
      // The last name-like token wins: `Texture = <tex>;` gives "tex", as '<' and '>' are skipped.
      for (size_t i = first; i < end; ++i)
        if (std::isalpha(static_cast<unsigned char>(Text(i)[0])) || Text(i)[0] == '_') states.texture = Text(i);
    } else if (strcasecmp(name.c_str(), "MinFilter") == 0) {
      states.minFilter = filter(states.minFilter);
    } else if (strcasecmp(name.c_str(), "MagFilter") == 0) {
      states.magFilter = filter(states.magFilter);
    } else if (strcasecmp(name.c_str(), "AddressU") == 0) {
      states.addressU = address(states.addressU);
    } else if (strcasecmp(name.c_str(), "AddressV") == 0) {
      states.addressV = address(states.addressV);
    } else if (strcasecmp(name.c_str(), "BorderColor") == 0) {
      // Numbers only; a name gives 0.
      states.borderColour = uint32_t(Value(first, {}, 0));
    } else if (strcasecmp(name.c_str(), "SRGBTexture") == 0) {
      // Only TRUE or a non-zero number sets it; anything else clears it.
      states.srgb = Value(first, {{"TRUE", 1}, {"FALSE", 0}}, 0) != 0;
    }
  }

  // `technique NAME <...> { pass NAME <...> { STATE = VALUE; ... } ... }`; leaves `at_` past it.
  void Technique() {
    size_t i = at_ + 1;
    while (i < tokens_.size() && Text(i) != "{") i = Text(i) == "<" ? Closing(i) + 1 : i + 1;
    if (i >= tokens_.size()) return Fail(at_, "technique without its block");
    const size_t close = Closing(i);
    std::vector<PassProgram>& passes = program_.techniques.emplace_back();
    // Anything but 'pass' at a pass's place fails the whole read.
    for (++i; i < close && error_.empty();) {
      if (!Is(i, "pass")) {
        Fail(i, "'pass' expected in a technique");
        break;
      }
      while (i < close && Text(i) != "{") i = Text(i) == "<" ? Closing(i) + 1 : i + 1;
      const size_t passClose = Closing(i);
      PassProgram& pass = passes.emplace_back();
      for (size_t s = i + 1; s < passClose;) {
        size_t end = s;
        while (end < passClose && Text(end) != ";") end = Text(end) == "{" ? Closing(end) + 1 : end + 1;
        size_t equals = s;
        while (equals < end && Text(equals) != "=") ++equals;
        // A state with nothing after its '=' is skipped.
        if (equals + 1 < end) PassState(pass, Text(s), equals + 1, end);
        s = end + 1;
      }
      i = passClose + 1;
    }
    at_ = close + 1;
  }

  void PassState(PassProgram& pass, const std::string& name, size_t first, size_t end) {
    const auto is = [&](const char* state) { return strcasecmp(name.c_str(), state) == 0; };
    // Numbered from ZERO 1 upward as Direct3D's D3DBLEND values; an unknown name keeps the
    // previous factor.
    const std::initializer_list<std::pair<const char*, long>> factors = {
        {"ZERO", 1}, {"ONE", 2}, {"SRCCOLOR", 3}, {"INVSRCCOLOR", 4}, {"SRCALPHA", 5}, {"INVSRCALPHA", 6},
        {"DESTALPHA", 7}, {"INVDESTALPHA", 8}, {"DESTCOLOR", 9}, {"INVDESTCOLOR", 10}};
    if (is("PixelShader")) {
      // `compile ps_3_0 main` gives profile "ps_3_0" and entry "main".
      pass.assembly = Is(first, "asm");
      if (Is(first, "compile") && first + 2 < end) {
        pass.profile = Text(first + 1);
        pass.entry = Text(first + 2);
      }
    } else if (is("AlphaBlendEnable")) {
      pass.blend.enable = Value(first, {{"TRUE", 1}, {"FALSE", 0}}, 0) != 0;
    } else if (is("SrcBlend")) {
      pass.blend.source = int(Value(first, factors, pass.blend.source));
    } else if (is("DestBlend")) {
      pass.blend.dest = int(Value(first, factors, pass.blend.dest));
    } else if (is("BlendOp")) {
      pass.blend.operation = int(Value(
          first, {{"ADD", 1}, {"SUBTRACT", 2}, {"REVSUBTRACT", 3}, {"MIN", 4}, {"MAX", 5}}, pass.blend.operation));
    } else if (is("ColorWriteEnable")) {
      uint32_t mask = 0;
      // Listed channels are ORed: "RED | GREEN" gives 1 | 0 | 2 = 3, since '|' reads as 0; numbers
      // count too, cut to four bits, so 31 gives 15.
      for (size_t i = first; i < end; ++i)
        mask |= uint32_t(Value(i, {{"RED", 1}, {"GREEN", 2}, {"BLUE", 4}, {"ALPHA", 8}}, 0));
      pass.blend.writeMask = mask & 0xF;
    }
  }
};

}  // namespace

// The Reader lives only for this call.
std::optional<EffectProgram> ReadEffectProgram(const std::string& source, std::string& error) {
  return Reader(source).Read(error);
}

}  // namespace fxrun
