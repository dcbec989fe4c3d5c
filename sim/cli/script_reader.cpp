/*
 * Turns the words of a script line into values. SplitWords cuts a line into words, and a quoted
 * text stays one word with its quotes and escapes. The Parse functions then read single words as
 * addresses, numbers, colours, sizes, form references or command arguments. Every refusal is
 * thrown as a ScriptError that names the offending word, so callers handle one exception type
 * instead of error codes. ParseArg joins these together: it picks the argument's kind from the
 * word's first character, checks it against the parameter when one is given, and returns it as a
 * ScriptArg.
 */
#include "sim/cli/script_reader.h"

#include <cctype>
#include <cerrno>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace sim::cli {
namespace {

// An address from pos on; pos ends after it.
uint32_t ParseAddress(const std::string& text, size_t& pos) {
  // Reads a number at pos with strtoul in base 0, so 0x1F and 31 both give 31, then moves pos past
  // it. A word with no digits at pos throws.
  auto number = [&] {
    char* end = nullptr;
    const uint32_t value = uint32_t(std::strtoul(text.c_str() + pos, &end, 0));
    if (end == text.c_str() + pos) throw ScriptError{"bad address " + text};
    pos = size_t(end - text.c_str());
    return value;
  };
  uint32_t address;
  // Brackets nest: the address inside is read recursively, and the 32-bit value stored at it in
  // this process's memory becomes the address. So [[0x00B33398]+0x24]+0xB0 reads two pointers
  // before adding 0xB0. An inner address below 0x10000 is refused before it is read.
  if (pos < text.size() && text[pos] == '[') {
    ++pos;
    const uint32_t at = ParseAddress(text, pos);
    if (pos >= text.size() || text[pos] != ']' || at < 0x10000) throw ScriptError{"bad address " + text};
    ++pos;
    address = *reinterpret_cast<const uint32_t*>(uintptr_t(at));
  } else {
    address = number();
  }
  // Any number of +N offsets may follow, and each one wraps modulo 2^32 as uint32_t arithmetic
  // does.
  while (pos < text.size() && text[pos] == '+') {
    ++pos;
    address += number();
  }
  return address;
}

// What a parameter takes, as the messages name it.
std::string Takes(const HostParamDef& param) {
  switch (param.typeID) {
    case kParamType_String: return "a text";
    case kParamType_Integer: return "an integer";
    case kParamType_Float: return "a float";
    default: return "a reference";
  }
}

}  // namespace

std::vector<std::string> SplitWords(const std::string& text) {
  std::vector<std::string> words;
  size_t i = 0;
  while (i < text.size()) {
    if (text[i] == ' ' || text[i] == '\t') {
      ++i;
      continue;
    }
    size_t begin = i;
    // A quoted word runs to the next quote that no backslash precedes; a backslash skips the
    // character after it, so an escaped quote stays inside. The word ends at its closing quote, so
    // "a"b splits into "a" and b.
    if (text[i] == '"') {
      ++i;
      while (i < text.size() && text[i] != '"') i += text[i] == '\\' ? 2 : 1;
      if (i >= text.size()) throw ScriptError{"unterminated text"};
      ++i;
    } else {
      while (i < text.size() && text[i] != ' ' && text[i] != '\t') ++i;
    }
    words.push_back(text.substr(begin, i - begin));
  }
  return words;
}

// Only the opening quote is checked; a word from SplitWords that starts with a quote also ends
// with one.
bool IsQuoted(const std::string& word) { return word.size() >= 2 && word.front() == '"'; }

std::string Unquote(const std::string& word) {
  if (!IsQuoted(word)) throw ScriptError{"expected a quoted text, got " + word};
  std::string out;
  // Walks only the characters between the two quotes. For example, \x41 adds the byte 0x41, and
  // any escape not listed below throws.
  for (size_t i = 1; i + 1 < word.size(); ++i) {
    char c = word[i];
    if (c != '\\') {
      out += c;
      continue;
    }
    char e = word[++i];
    switch (e) {
      case '"': out += '"'; break;
      case '\\': out += '\\'; break;
      case 'n': out += '\n'; break;
      case 'r': out += '\r'; break;
      case 't': out += '\t'; break;
      case 'x': {
        const std::string digits = word.substr(i + 1, 2);
        if (digits.size() != 2 || !std::isxdigit(uint8_t(digits[0])) || !std::isxdigit(uint8_t(digits[1])))
          throw ScriptError{"\\x needs two hexadecimal digits in " + word};
        out += char(std::stoi(digits, nullptr, 16));
        i += 2;
        break;
      }
      default:
        throw ScriptError{std::string("unknown escape \\") + e + " in " + word +
                          " (the escapes are \\\" \\\\ \\n \\r \\t \\xHH; a path is written \"a\\\\b\" or \"a/b\")"};
    }
  }
  return out;
}

std::string TextOf(const std::string& word) { return IsQuoted(word) ? Unquote(word) : word; }

uint32_t ParseGameAddress(const std::string& word) {
  size_t pos = 0;
  const uint32_t address = ParseAddress(word, pos);
  // The whole word must be consumed, so 0x10000z throws, and so does an address that resolves
  // below 0x10000.
  if (pos != word.size() || address < 0x10000) throw ScriptError{"bad address " + word};
  return address;
}

long long ParseInteger(const std::string& word, long long min, long long max, int base) {
  char* end = nullptr;
  errno = 0;
  const long long value = std::strtoll(word.c_str(), &end, base);
  // *end catches trailing characters such as 12a, errno catches overflow of long long, and min and
  // max are both inclusive.
  if (word.empty() || *end || errno == ERANGE || value < min || value > max) throw ScriptError{"bad number " + word};
  return value;
}

int ParseCount(const std::string& word) { return int(ParseInteger(word, 0, 1000000)); }

uint32_t ParseColour(const std::string& word) {
  char* end = nullptr;
  const unsigned long value = std::strtoul(word.c_str() + 1, &end, 16);
  // Seven characters mean #RRGGBB with the alpha forced to 0xFF; nine characters mean #AARRGGBB as
  // written. For example, #336699 gives 0xFF336699.
  if (word[0] != '#' || *end || (word.size() != 7 && word.size() != 9)) throw ScriptError{"bad colour " + word};
  return uint32_t(value) | (word.size() == 7 ? 0xFF000000u : 0);
}

bool ParseSize(const std::string& text, uint32_t& width, uint32_t& height) {
  unsigned w = 0, h = 0;
  char end = 0;
  // The trailing %c only matches when text follows the height. So 800x600 converts two fields and
  // passes, while 800x600p converts three and is refused.
  if (std::sscanf(text.c_str(), "%ux%u%c", &w, &h, &end) != 2 || w < 1 || h < 1 || w > 8192 || h > 8192)
    return false;
  width = w, height = h;
  return true;
}

uint32_t ParseFormRef(const std::string& word) {
  char* end = nullptr;
  // A word that is not nine characters long and starting with # leaves end null and throws. The
  // digit test on word[1] refuses a sign or a blank, which strtoul would otherwise accept.
  const uint32_t id = word.size() == 9 && word[0] == '#' ? uint32_t(std::strtoul(word.c_str() + 1, &end, 16)) : 0;
  if (!end || *end || !std::isxdigit(uint8_t(word[1]))) throw ScriptError{"bad form reference " + word};
  return id;
}

// With a parameter, the argument's kind (a text, a number or a reference) must be the
// parameter's, and a number written in the script must fit it (an integer parameter takes
// whole numbers of 32 bits, a float one numbers within the float range). Variables hold what
// the game's would, and convert as the game converts them.
sim::ScriptArg ParseArg(const std::string& word, const Variables& variables, const HostParamDef* param) {
  const auto refuse = [&](const std::string& what) {
    return ScriptError{"argument " + word + ": " + what + " where the command takes " + Takes(*param) + " (" +
                       param->typeName + ")"};
  };
  const auto wantKind = [&](bool text, bool number) {
    if (!param) return;
    const bool isText = param->typeID == kParamType_String;
    const bool isNumber = param->typeID == kParamType_Integer || param->typeID == kParamType_Float;
    if (text && !isText) throw refuse("a quoted text");
    if (number && !isNumber) throw refuse("a number");
    if (!text && !number && (isText || isNumber)) throw refuse("a reference");
  };
  if (IsQuoted(word)) {
    wantKind(true, false);
    return Unquote(word);
  }
  if (word[0] == '#') {
    wantKind(false, false);
    if (word == "#none") return sim::RefArg{0};
    uint32_t id = ParseFormRef(word);
    sim::GetOrCreateForm(id);
    return sim::RefArg{id};
  }
  if (word[0] == '$') {
    auto it = variables.find(word);
    if (it == variables.end()) throw ScriptError{"unknown variable " + word};
    const Variable& v = it->second;
    wantKind(false, !v.isRef);
    if (v.isRef) return sim::RefArg{ResultFormId(v.value)};
    // A whole value below 2^31 in magnitude is passed as an int32, so 3.0 becomes 3 while 3.5
    // stays a double.
    if (v.value == std::trunc(v.value) && std::abs(v.value) < 2147483648.0) return int32_t(v.value);
    return v.value;
  }
  // The values a float variable of a script can hold beyond the numbers: nan, inf and -inf.
  if (word == "nan" || word == "inf" || word == "-inf") {
    if (param && param->typeID != kParamType_Float) throw refuse("a float that is no number");
    return word == "nan" ? std::numeric_limits<double>::quiet_NaN()
                         : std::copysign(std::numeric_limits<double>::infinity(), word == "inf" ? 1.0 : -1.0);
  }
  // A number: with a "." a double, else an integer (0x for hexadecimal).
  char* end = nullptr;
  errno = 0;
  const bool hasDot = word.find('.') != std::string::npos;
  // Without a dot, strtoll reads in base 0, so 0x10 gives 16.
  const double number = hasDot ? std::strtod(word.c_str(), &end) : double(std::strtoll(word.c_str(), &end, 0));
  if (*end != 0 || end == word.c_str()) throw ScriptError{"bad argument " + word};
  wantKind(false, true);
  bool fits = errno != ERANGE;
  if (param && param->typeID == kParamType_Integer)
    fits = fits && number == std::trunc(number) && number >= INT32_MIN && number <= INT32_MAX;
  if (param && param->typeID == kParamType_Float) fits = fits && std::abs(number) <= FLT_MAX;
  if (!fits) throw param ? refuse("a number that does not fit") : ScriptError{"number out of range " + word};
  if (!hasDot && number >= INT32_MIN && number <= INT32_MAX) return int32_t(number);
  return number;
}

uint32_t ResultFormId(double result) {
  uint64_t bits;
  // Takes the low 32 bits of the double's bit pattern, which is where a reference result keeps its
  // form ID.
  std::memcpy(&bits, &result, 8);
  return uint32_t(bits);
}

}  // namespace sim::cli
