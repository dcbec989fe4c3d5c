// The shader plugin's twenty commands as the host sees them after load: opcodes from 0x2100
// in table order, names, help texts and parameter types.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "sim/game/game.h"
#include "sim/host/host.h"
#include "sim/win32/sandbox.h"

namespace {

namespace fs = std::filesystem;

// One expected row per command in registration order; params is the text that Params builds, e.g.
// "string int?" for a string followed by an optional integer.
struct CommandRow {
  const char* name;
  const char* help;
  const char* params;  // type name per parameter, "?" after an optional one
};

// Row i is expected at opcode 0x2100 + i, so LoadShader, the fourth row, must get 0x2103.
const CommandRow kRows[] = {
    {"GetAvailableGraphicsMemory", "Returns an approximate amount of remaining graphics memory", ""},
    {"GetScreenWidth", "Returns the x resolution of the backbuffer", ""},
    {"GetScreenHeight", "Returns the y resolution of the backbuffer", ""},
    {"LoadShader", "Loads an effect file. (Must be in the .fx format)", "string int?"},
    {"ApplyFullscreenShader", "Applies a fullscreen shader to oblivion", "int int?"},
    {"RemoveFullscreenShader", "Removes a fullscreen shader from oblivion", "int int?"},
    {"SetShaderInt", "Sets an integer variable in a fullscreen shader", "int string int"},
    {"SetShaderFloat", "Sets a float variable in a fullscreen shader", "int string float"},
    {"SetShaderVector", "Sets an array of 4 floats in a fullscreen shader", "int string float float float float"},
    {"SetShaderTexture", "Sets a texture variable in a fullscreen shader", "int string int"},
    {"ForceGraphicsReset", "Resets the graphics device in the same way as alt-tabbing", ""},
    {"LoadTexture", "Loads a texture for use in shaders or HUD elements", "string int"},
    {"FreeTexture", "Frees up the memory used by an lyrex texture", "int"},
    {"CreateHUDElement", "Creates a new HUD element", ""},
    {"SetHUDElementTexture", "Sets the texture of a HUD element", "int int"},
    {"SetHUDElementColour", "Sets the colour of a HUD element", "int float float float"},
    {"SetHUDElementPosition", "Sets the position of a HUD element", "int float float"},
    {"SetHUDElementScale", "Sets the scale of a HUD element", "int float float"},
    {"SetHUDElementRotation", "Sets the rotation of a HUD element", "int float"},
    {"PurgeManagedTextures", "Evicts managed resources from vram", ""},
};

// Builds the params text for a definition and, along the way, checks each parameter's type ID
// against its type name: "string" expects kParamType_String, "int" expects kParamType_Integer, and
// any other name expects kParamType_Float.
std::string Params(const HostCommandDef& def) {
  std::string text;
  for (int i = 0; i < def.numParams; ++i) {
    const HostParamDef& param = def.params[i];
    const uint32_t expected = std::string(param.typeName) == "string" ? kParamType_String
                              : std::string(param.typeName) == "int"  ? kParamType_Integer
                                                                      : kParamType_Float;
    EXPECT_EQ(param.typeID, expected) << def.longName << " parameter " << i;
    // Names are joined by single spaces, with "?" after each optional one, so SetShaderVector
    // yields "int string float float float float".
    text += (i ? " " : "") + std::string(param.typeName) + (param.isOptional ? "?" : "");
  }
  return text;
}

TEST(LyrexCommands, TheTwentyCommandsRegisterFrom0x2100InTableOrder) {
  char pattern[] = "/tmp/lyrex_commands_test.XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const fs::path game = pattern;
  // The DLL is copied into Data/OBSE/Plugins of a fresh game folder, where LoadPlugins finds it;
  // because the folder is new, the commands come from this one plugin alone.
  fs::create_directories(game / "Data" / "OBSE" / "Plugins");
  fs::create_directories(game / "docs");
  fs::copy_file(fs::path(HOSTSIM_PLUGIN_DIR) / "Lyrexv2.dll", game / "Data" / "OBSE" / "Plugins" / "Lyrexv2.dll");
  simwin::SetSandbox(game.string(), (game / "docs").string());
  sim::StartGame();
  sim::host::Configure({});
  sim::host::LoadPlugins();

  const std::vector<sim::host::Command>& commands = sim::host::Commands();
  // A missing or extra command stops the test here, before rows are compared by index.
  ASSERT_EQ(commands.size(), std::size(kRows));
  for (size_t i = 0; i < commands.size(); ++i) {
    const HostCommandDef& def = *commands[i].def;
    SCOPED_TRACE(kRows[i].name);
    // The opcode must equal the table index offset from 0x2100, so registration order is checked
    // along with the names.
    EXPECT_EQ(commands[i].opcode, 0x2100 + i);
    EXPECT_STREQ(def.longName, kRows[i].name);
    EXPECT_STREQ(def.shortName, "");
    EXPECT_STREQ(def.helpText, kRows[i].help);
    EXPECT_EQ(Params(def), kRows[i].params);
    // None of the twenty commands needs a parent, brings its own parse or eval, or sets flags.
    EXPECT_EQ(def.needsParent, 0);
    EXPECT_EQ(def.parse, nullptr);
    EXPECT_EQ(def.eval, nullptr);
    EXPECT_EQ(def.flags, 0u);
  }
  // Removal happens only when every ASSERT passed; a failed ASSERT returns early and leaves the
  // folder behind.
  fs::remove_all(game);
}

}  // namespace
