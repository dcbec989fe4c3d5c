/*
 * Parses hostsim's command line against one table of options, each with a name, an optional value
 * placeholder, a handler and a help line. ParseOptions walks argv, matches each argument exactly
 * against the table, and passes the handler the next argument when the option takes a value; any
 * other argument not starting with '-' is collected as a script. Some handlers only fill
 * CliOptions or the host's Options, while others change the simulator's state at once, so those
 * take effect in command-line order as they are parsed. The same table, followed by the
 * directives' table, is formatted into aligned help rows by HelpText and Usage, and both --help
 * and Usage end the process.
 */
#include "sim/cli/options.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <utility>

#include "sim/cli/directives.h"
#include "sim/cli/script_reader.h"
#include "sim/d3d9/d3d9_control.h"
#include "sim/game/game.h"
#include "sim/win32/sandbox.h"

namespace sim::cli {
namespace {

uint32_t ParseNumber(const std::string& text) {
  char* end = nullptr;
  errno = 0;
  // Base 0 takes "0x" hex and leading-0 octal, so "0x10" gives 16, while "08" stops at the 8 and
  // is rejected as having trailing characters.
  const unsigned long long value = std::strtoull(text.c_str(), &end, 0);
  // Negative text is refused explicitly because strtoull would otherwise wrap it to a huge value;
  // empty text, trailing characters and values over 32 bits are refused too.
  if (text.empty() || *end || errno == ERANGE || value > UINT32_MAX || text[0] == '-') Usage("bad number " + text);
  return uint32_t(value);
}

// The fixed local time of --clock: "YYYY-MM-DDTHH:MM:SS.mmm" (a space may stand for the T).
simwin::LocalTime ParseClock(const std::string& text) {
  simwin::LocalTime t{};
  char separator = 0;
  // All eight fields must be read, and the single character between the date and the hour must be
  // T or a space.
  if (std::sscanf(text.c_str(), "%d-%d-%d%c%d:%d:%d.%d", &t.year, &t.month, &t.day, &separator, &t.hour, &t.minute,
                  &t.second, &t.milliseconds) != 8 ||
      (separator != 'T' && separator != ' '))
    Usage("--clock wants YYYY-MM-DDTHH:MM:SS.mmm, got " + text);
  return t;
}

using Host = sim::host::Options;

// Table order is help order; a null value marks a flag that takes no argument, and each handler
// runs as soon as its option is met.
const Option kOptions[] = {
    {"--game-dir", "DIR", [](CliOptions& o, Host&, const std::string& v) { o.gameDir = v; },
     "build the game folder there (default: a temporary one, removed at the end)"},
    {"--keep", nullptr, [](CliOptions& o, Host&, const std::string&) { o.keep = true; },
     "keep the sandbox game folder and say where it is"},
    {"--setup", "SCRIPT", [](CliOptions& o, Host&, const std::string& v) { o.setupScripts.push_back(v); },
     "run a script's @write lines before the game starts (repeatable)"},
    {"--no-documents", nullptr, [](CliOptions&, Host&, const std::string&) { simwin::SetDocumentsFolderMissing(true); },
     "the shell finds no documents folder"},
    {"--hud", nullptr, [](CliOptions& o, Host&, const std::string&) { o.hud = true; },
     "install the scripting plugin as OBSE_Orvo_Varnik_HUD.dll"},
    {"--varnik-file", "NAME", [](CliOptions& o, Host&, const std::string& v) { o.varnikFiles.push_back(v); },
     "install the scripting plugin under NAME instead (repeat for several copies)"},
    {"--pe", nullptr, [](CliOptions& o, Host&, const std::string&) { o.pe = true; },
     "install the win32 build's PE32 DLLs (build/win32/plugins) instead of the sim build's, through the PE loader"},
    {"--plugins", "LIST",
     [](CliOptions& o, Host&, const std::string& v) {
       std::stringstream list(v);
       // The list is split at commas, and a repeated --plugins adds its names to the earlier ones.
       for (std::string name; std::getline(list, name, ',');) o.plugins.push_back(name);
     },
     "the plugins to install, comma-separated (default all; test plugins only when named)"},
    {"--editor", "1.0|1.2|0xHEX",
     [](CliOptions&, Host& host, const std::string& v) {
       host.editor = true;
       // The two named versions map to fixed numbers; anything else must parse as a number.
       host.editorVersion = v == "1.0" ? 0x0100012F : v == "1.2" ? 0x01020000 : ParseNumber(v);
     },
     "run as the editor of that version"},
    {"--obse-version", "N", [](CliOptions&, Host& host, const std::string& v) { host.obseVersion = ParseNumber(v); },
     "the script extender version the host reports"},
    {"--game-version", "0xHEX", [](CliOptions&, Host& host, const std::string& v) { host.gameVersion = ParseNumber(v); },
     "the game version the host reports"},
    {"--screen", "WxH",
     [](CliOptions& o, Host&, const std::string& v) {
       if (!ParseSize(v, o.screenWidth, o.screenHeight)) Usage("--screen wants WxH, got " + v);
     },
     "the back buffer the game creates its Direct3D device with (default 1280x1024)"},
    {"--device-fails", nullptr, [](CliOptions& o, Host&, const std::string&) { o.deviceFails = true; },
     "the game's device creation fails"},
    {"--depth-formats", "LIST",
     [](CliOptions&, Host&, const std::string& v) {
       const auto offers = simd3d::ParseDepthFormats(v);
       if (!offers) Usage("--depth-formats wants four-character codes such as INTZ,DF24:noattach or none, got " + v);
       simd3d::SetDepthFormats(*offers);
     },
     "the depth formats the driver offers, as INTZ,DF24:noattach (:noattach: the device refuses to attach them) "
     "or none; default INTZ"},
    {"--no-fxrun", nullptr, [](CliOptions&, Host&, const std::string&) { simd3d::SetFxRunEnabled(false); },
     "effects' passes only record their calls: no pixel shader runs (for benchmarks of the plugin alone)"},
    {"--fxrun", "PROGRAM", [](CliOptions&, Host&, const std::string& v) { simd3d::SetFxRunProgram(v); },
     "the helper that runs effects' pixel shaders (default: the one built with hostsim)"},
    {"--scene", "PICTURE|3d",
     [](CliOptions&, Host&, const std::string& v) {
       if (!simd3d::SetScenePicture(v)) Usage("--scene: " + v + " is no picture");
     },
     "the game's scene in colour, scaled to its target (default: the test card); 3d: the game's 3-D scene "
     "(ground, boxes, sky, sun) from its camera, in colour and depth"},
    {"--scene-depth", "PICTURE",
     [](CliOptions&, Host&, const std::string& v) {
       if (!simd3d::SetSceneDepthPicture(v)) Usage("--scene-depth: " + v + " is no picture");
     },
     "the scene's depth, a 16-bit grey PNG from 0 (near) to 65535 (far) (default: a ramp, near at the left)"},
    {"--no-companion", nullptr, [](CliOptions& o, Host&, const std::string&) { o.companion = false; },
     "install no companion library"},
    {"--companion-version", "N",
     [](CliOptions&, Host&, const std::string& v) { sim::Settings().companionVersion = int(ParseNumber(v)); },
     "the version that the companion library reports"},
    {"--companion-missing", "NAME",
     [](CliOptions&, Host&, const std::string& v) { simwin::WithholdExport("OBSE_Orvo_Varnik.dlx", v); },
     "the companion library lacks the export NAME"},
    {"--clock", "YYYY-MM-DDTHH:MM:SS.mmm",
     [](CliOptions&, Host&, const std::string& v) { simwin::SetFixedLocalTime(ParseClock(v)); }, "a fixed local clock"},
    {"--separators", "XYZ",
     [](CliOptions&, Host&, const std::string& v) {
       // Each separator is a one-character string, so "./:" gives '.' for decimals, '/' for dates
       // and ':' for times.
       if (v.size() != 3) Usage("--separators wants three characters");
       simwin::SetLocaleSeparators(v.substr(0, 1), v.substr(1, 1), v.substr(2, 1));
     },
     "the locale's decimal, date and time separators, one character each (as ./:)"},
    {"--fault", "FAULT",
     [](CliOptions& o, Host&, const std::string& v) {
       if (!simwin::ParseFileFault(v, o.faults)) Usage("--fault wants " HOSTSIM_FILE_FAULTS);
     },
     "file calls fail, counted from the first script line (repeatable; only calls that change files count): "
     HOSTSIM_FILE_FAULTS},
    {"-v", nullptr, [](CliOptions&, Host&, const std::string&) { sim::SetTraceCalls(true); },
     "trace game calls on standard error"},
    {"--help", nullptr,
     [](CliOptions&, Host&, const std::string&) {
       std::fputs(HelpText().c_str(), stdout);
       // Exits at once: options after --help are never parsed, but those before it have already
       // taken effect.
       std::exit(kExitOk);
     },
     "print this help"},
};

// Rows of a name and its help, the helps in one column (a long name puts its help on the
// next line).
std::string HelpRows(const std::vector<std::pair<std::string, std::string>>& rows) {
  constexpr size_t kColumn = 32;
  std::string text;
  for (const auto& [name, help] : rows) {
    text += "  " + name;
    // Names are indented two spaces and padded to column 32: "--game-dir DIR" (14 characters) gets
    // 32-2-14 = 16 spaces, while a name of 30 or more characters puts its help on the next line,
    // indented 32.
    text += name.size() + 2 < kColumn ? std::string(kColumn - 2 - name.size(), ' ') : "\n" + std::string(kColumn, ' ');
    text += help + "\n";
  }
  return text;
}

std::string UsageAndOptions() {
  std::vector<std::pair<std::string, std::string>> rows;
  for (const Option& option : kOptions)
    rows.emplace_back(std::string(option.name) + (option.value ? std::string(" ") + option.value : ""), option.help);
  return "usage: hostsim [options] SCRIPT...\noptions:\n" + HelpRows(rows);
}

}  // namespace

std::span<const Option> CommandLineOptions() { return kOptions; }

CliOptions ParseOptions(int argc, char** argv, sim::host::Options& host) {
  CliOptions options;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    // Matching is exact, so an option written "--keep=1" counts as unknown.
    const auto option = std::find_if(std::begin(kOptions), std::end(kOptions),
                                     [&](const Option& o) { return arg == o.name; });
    if (option != std::end(kOptions)) {
      // A value option given as the last argument ends the run through Usage.
      if (option->value && i + 1 >= argc) Usage(arg + " needs a value");
      option->apply(options, host, option->value ? argv[++i] : "");
    } else if (!arg.empty() && arg[0] == '-') {
      Usage("unknown option " + arg);
    } else {
      options.scripts.push_back(arg);
    }
  }
  return options;
}

std::string HelpText() {
  std::vector<std::pair<std::string, std::string>> rows = {
      {"[set $v to] [ref] COMMAND ARG...", "run a script command of the plugins and print its result"}};
  for (const Directive& directive : Directives())
    rows.emplace_back(std::string(directive.name) + (*directive.arguments ? " " : "") + directive.arguments,
                      directive.help);
  return UsageAndOptions() + "script lines (one a line; # starts a comment line):\n" + HelpRows(rows) +
         "arguments: integers, floats (with a .; nan, inf, -inf), \"text\" (escapes \\\" \\\\ \\n \\r \\t \\xHH),\n"
         "  $variables, #XXXXXXXX form references, #none\n";
}

void Usage(const std::string& problem) {
  std::fprintf(stderr, "hostsim: %s\n%s(hostsim --help also lists the script directives)\n", problem.c_str(),
               UsageAndOptions().c_str());
  // Every usage problem exits with kExitScriptError, the same code as a script error.
  std::exit(kExitScriptError);
}

}  // namespace sim::cli
