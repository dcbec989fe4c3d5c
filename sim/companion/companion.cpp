// The companion library of the simulated game: argument extraction for object parameters,
// format strings, object names, the active mod list, script lines and menus.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "sim/game/game.h"

#define COMPANION_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

constexpr size_t kFormatBufferSize = 16385;

// A number as a 32-bit integer, the way the script extender turns a float variable into one
// (toward zero; no number, or one out of range, gives 0).
uint32_t WholeBits(double value) {
  return std::isfinite(value) && std::fabs(value) < 4294967296.0 ? uint32_t(int64_t(value)) : 0;
}

// One specifier with its flags, width and precision, e.g. "%-8.2f"; the width and the
// precision are capped by the buffer's size.
std::string FormatNumber(const std::string& flags, int width, int precision, char kind, double value) {
  std::string pattern = "%" + flags + (width >= 0 ? std::to_string(width) : "") +
                     (precision >= 0 ? "." + std::to_string(precision) : "") + kind;
  const bool whole = kind == 'x' || kind == 'X';
  const int length = whole ? std::snprintf(nullptr, 0, pattern.c_str(), WholeBits(value))
                           : std::snprintf(nullptr, 0, pattern.c_str(), value);
  std::string text(size_t(std::max(length, 0)) + 1, '\0');
  if (whole)
    std::snprintf(text.data(), text.size(), pattern.c_str(), WholeBits(value));
  else
    std::snprintf(text.data(), text.size(), pattern.c_str(), value);
  text.pop_back();
  return text;
}

// Reads the digits at format[i...] as a count, capped by the buffer's size.
int ReadCount(const std::string& format, size_t& i) {
  int count = 0;
  for (; i < format.size() && std::isdigit(static_cast<unsigned char>(format[i])); ++i)
    count = std::min(count * 10 + (format[i] - '0'), int(kFormatBufferSize));
  return count;
}

// The script extender's format specifiers:
//   %g %G %f %F %e %E  the next number, with flags (- + space 0 #), width and precision (%.2f)
//   %x %X              the next number's whole part in hexadecimal
//   %a                 the character whose code is the next number
//   %r %n              a line break
//   %q                 a double quote
//   %%                 a percent sign
// Any other specifier stays as written. The text stops at the buffer's size.
std::string FormatText(const std::string& format, const std::vector<sim::RawArg>& args, size_t next) {
  std::string out;
  for (size_t i = 0; i < format.size() && out.size() < kFormatBufferSize; ++i) {
    if (format[i] != '%' || i + 1 >= format.size()) {
      out += format[i];
      continue;
    }
    const size_t start = i++;
    std::string flags;
    for (; i < format.size() && std::strchr("-+ 0#", format[i]); ++i) flags += format[i];
    const bool hasWidth = i < format.size() && std::isdigit(static_cast<unsigned char>(format[i]));
    const int width = hasWidth ? ReadCount(format, i) : -1;
    int precision = -1;
    if (i < format.size() && format[i] == '.') precision = ReadCount(format, ++i);
    if (i >= format.size()) {
      out += format.substr(start);
      break;
    }
    const char kind = format[i];
    const auto number = [&] { return next < args.size() ? args[next++].number : 0; };
    if (kind == '%') {
      out += '%';
    } else if (kind == 'n' || kind == 'r') {
      out += '\n';
    } else if (kind == 'q') {
      out += '"';
    } else if (kind == 'a') {
      out += char(WholeBits(number()));
    } else if (std::strchr("gGfFeExX", kind)) {
      out += FormatNumber(flags, width, precision, kind, number());
    } else {
      out += format.substr(start, i + 1 - start);
    }
  }
  return out;
}

}  // namespace

COMPANION_EXPORT int GetDlxVer() { return sim::Settings().companionVersion; }

COMPANION_EXPORT bool ExtractArgsExOld(HostParamDef* paramInfo, void* scriptData, uint32_t* opcodeOffsetPtr,
                                       Script*, ScriptEventList* eventList, ...) {
  va_list outputs;
  va_start(outputs, eventList);
  bool ok = sim::DecodeArgs(paramInfo, scriptData, opcodeOffsetPtr, outputs);
  va_end(outputs);
  return ok;
}

COMPANION_EXPORT uint8_t ExtractFormatStringArgs(uint32_t formatIndex, char* buffer, HostParamDef* paramInfo,
                                                 void* scriptData, uint32_t* opcodeOffsetPtr, Script*,
                                                 ScriptEventList*, uint32_t numParams, ...) {
  const std::vector<sim::RawArg> args = sim::ReadRawArgs(scriptData, opcodeOffsetPtr);
  if (args.size() <= formatIndex || args[formatIndex].tag != 's' || args.size() > numParams) return 0;
  va_list outputs;
  va_start(outputs, numParams);
  for (uint32_t i = 0; i < formatIndex; ++i) {
    void* out = va_arg(outputs, void*);
    if (args[i].tag != 'n' && args[i].tag != 'z') {
      va_end(outputs);
      return 0;
    }
    if (paramInfo[i].typeID == kParamType_Float)
      *static_cast<float*>(out) = float(args[i].number);
    else
      *static_cast<int32_t*>(out) = int32_t(args[i].number);
  }
  va_end(outputs);
  std::string text = FormatText(args[formatIndex].text, args, formatIndex + 1);
  size_t length = std::min(text.size(), kFormatBufferSize - 1);
  std::memcpy(buffer, text.data(), length);
  buffer[length] = 0;
  return 1;
}

// The names act on the base object when one is given, else on the reference.
static sim::Form* NamedForm(TESObjectREFR* reference, TESForm* form) {
  return reinterpret_cast<sim::Form*>(form ? static_cast<void*>(form) : static_cast<void*>(reference));
}

COMPANION_EXPORT void SetName(TESObjectREFR* reference, TESForm* form, const char* text) {
  sim::Form* named = NamedForm(reference, form);
  if (named) named->name = text ? text : "";
}

COMPANION_EXPORT const char* GetName(TESObjectREFR* reference, TESForm* form) {
  sim::Form* named = NamedForm(reference, form);
  return named ? named->name.c_str() : nullptr;
}

COMPANION_EXPORT uint32_t GetActiveModCount() { return uint32_t(sim::ActiveMods().size()) & 0xFF; }

COMPANION_EXPORT const char* GetActiveModName(uint32_t index) {
  const auto& mods = sim::ActiveMods();
  return index < mods.size() ? mods[index].c_str() : "";
}

COMPANION_EXPORT void RunScriptLine(const char* text) { sim::RunScriptLine(text ? text : ""); }

COMPANION_EXPORT uint8_t CloseMenu(uint32_t menuType) {
  sim::RecordCall("close menu " + std::to_string(menuType & 0xFFFF));
  return 0;  // the simulated game shows no menu
}

COMPANION_EXPORT TESForm* GetBaseObject(TESForm* form) {
  return form ? reinterpret_cast<TESForm*>(reinterpret_cast<sim::Form*>(form)->base) : nullptr;
}
