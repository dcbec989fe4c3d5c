// How hostsim reads a script line: its words (with "quoted" texts and their escapes) and the
// kinds of argument the words stand for. What the directives and commands then do with them
// lives apart (directives.h, hostsim.cpp).
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "sim/game/game.h"
#include "sim/host/host.h"

namespace sim::cli {

// A script error: the runner reports it with the file and line number and stops the run.
struct ScriptError {
  std::string message;
};

// A $variable: the result that set it, and whether it was a reference (ref before the command).
struct Variable {
  double value = 0;
  bool isRef = false;
};
using Variables = std::map<std::string, Variable>;

// The words of a line, split at blanks; a "quoted" text is one word, quotes and escapes kept.
std::vector<std::string> SplitWords(const std::string& text);

bool IsQuoted(const std::string& word);
// The text of a "quoted" word, its escapes (\" \\ \n \r \t \xHH) resolved.
std::string Unquote(const std::string& word);
// A word that may be quoted (a path with spaces): its text.
std::string TextOf(const std::string& word);

// A game address: a number, "[A]" for the 32-bit pointer stored at A, and "+N" offsets,
// as in [[0x00B33398]+0x24]+0xB0; at 0x10000 or above.
uint32_t ParseGameAddress(const std::string& word);
// A count or coordinate: a decimal number from 0 to 1,000,000.
// A whole word that is an integer from min to max; base 0 also takes 0x hexadecimal.
long long ParseInteger(const std::string& word, long long min, long long max, int base = 10);
// A count or coordinate: a decimal number from 0 to 1,000,000.
int ParseCount(const std::string& word);
// A colour #RRGGBB (opaque) or #AARRGGBB.
uint32_t ParseColour(const std::string& word);
// A screen size "WxH", each side 1 to 8192 pixels; false for anything else.
bool ParseSize(const std::string& text, uint32_t& width, uint32_t& height);
// A form reference #XXXXXXXX.
uint32_t ParseFormRef(const std::string& word);

// One argument as written; with the parameter it goes to, also checked against it.
sim::ScriptArg ParseArg(const std::string& word, const Variables& variables, const HostParamDef* param = nullptr);

// The form ID in the low 32 bits of a result (a reference result).
uint32_t ResultFormId(double result);

}  // namespace sim::cli
