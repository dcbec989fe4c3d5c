// The companion library of the simulated game: argument extraction for object parameters,
// format strings, object names, the active mod list, script lines and menus.
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "sim/game/game.h"

#define COMPANION_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// Formats the script extender's format specifiers: %g %f %e with width and precision,
// %x (hex of the integer part), %% and %n (a line break). Each specifier but %% and %n
// takes the next number.
std::string FormatText(const std::string& format, const std::vector<sim::RawArg>& args, size_t next) {
  std::string out;
  for (size_t i = 0; i < format.size(); ++i) {
    if (format[i] != '%' || i + 1 >= format.size()) {
      out += format[i];
      continue;
    }
    size_t start = i++;
    while (i < format.size() && std::strchr("0123456789.-+ #", format[i])) ++i;
    if (i >= format.size()) {
      out += format.substr(start);
      break;
    }
    const char kind = format[i];
    if (kind == '%') {
      out += '%';
      continue;
    }
    if (kind == 'n') {
      out += '\n';
      continue;
    }
    double value = next < args.size() ? args[next].number : 0;
    ++next;
    std::string spec = format.substr(start, i - start);
    char text[512];
    if (kind == 'x' || kind == 'X') {
      std::snprintf(text, sizeof text, (spec + kind).c_str(), unsigned(int64_t(value)));
    } else if (std::strchr("gGfFeE", kind)) {
      std::snprintf(text, sizeof text, (spec + kind).c_str(), value);
    } else {
      std::snprintf(text, sizeof text, "%s%c", spec.c_str(), kind);
    }
    out += text;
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
  constexpr size_t kBufferSize = 16385;
  std::string text = FormatText(args[formatIndex].text, args, formatIndex + 1);
  size_t length = std::min(text.size(), kBufferSize - 1);
  std::memcpy(buffer, text.data(), length);
  buffer[length] = 0;
  return 1;
}

COMPANION_EXPORT void SetName(TESObjectREFR*, TESForm* form, const char* text) {
  if (form) reinterpret_cast<sim::Form*>(form)->name = text ? text : "";
}

COMPANION_EXPORT const char* GetName(TESObjectREFR*, TESForm* form) {
  return form ? reinterpret_cast<sim::Form*>(form)->name.c_str() : nullptr;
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
