// Script file paths and the HUD sprites' colour rule.
#include <gtest/gtest.h>

#include "shader/textures/hud_sprites.h"
#include "shader/core/data_paths.h"

#include <limits>

namespace {

using namespace lyrex;

// Each name is checked below both folders, so the verdicts do not depend on the folder.
TEST(PathBelow, NamesStayBelowTheirFolder) {
  struct Case {
    std::string name;
    std::optional<DataPathProblem> problem;
  };
  // Dots inside a part such as "a..b" and a single "." part pass, while "...", ".. " and both
  // kinds of slash climbing out are refused. Device names count with an extension or trailing
  // space ("con.fx", "Lpt1 ") but not as a prefix of a longer name ("console.fx", "com10.png").
  const Case cases[] = {
      {"menus\\icon.dds", std::nullopt},
      {"a..b.png", std::nullopt},
      {".\\x.png", std::nullopt},
      {std::string(240, 'n'), std::nullopt},
      {std::string(241, 'n'), DataPathProblem::TooLong},
      {"..\\..\\Oblivion.ini", DataPathProblem::LeavesFolder},
      {"menus/../../x.dds", DataPathProblem::LeavesFolder},
      {"menus\\...\\x.dds", DataPathProblem::LeavesFolder},
      {"menus\\.. \\x.dds", DataPathProblem::LeavesFolder},
      {"\\Windows\\x.bmp", DataPathProblem::LeavesFolder},
      {"C:\\x.bmp", DataPathProblem::LeavesFolder},
      {"x.bmp:stream", DataPathProblem::LeavesFolder},
      {"CON", DataPathProblem::NamesDevice},
      {"con.fx", DataPathProblem::NamesDevice},
      {"menus\\Lpt1 .dds", DataPathProblem::NamesDevice},
      {"nul\\x.png", DataPathProblem::NamesDevice},
      {"console.fx", std::nullopt},
      {"com10.png", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const char* folder : {kTexturesFolder, kShadersFolder}) {
      const DataPath path = PathBelow(folder, c.name);
      EXPECT_EQ(path.problem, c.problem);
      // The path is built even for a refused name, so the refusal line can show it.
      EXPECT_EQ(path.path, folder + c.name);
    }
  }
}

// RefusalLine gives a sentence only for LeavesFolder and NamesDevice, and nullopt for TooLong or
// for no problem.
TEST(RefusalLine, SaysWhyANameIsRefused) {
  EXPECT_EQ(RefusalLine(PathBelow(kShadersFolder, "..\\x.fx"), "shader", "shaders folder"),
            "Refused shader path (data\\shaders\\..\\x.fx): it leaves the shaders folder.");
  EXPECT_EQ(RefusalLine(PathBelow(kTexturesFolder, "aux.dds"), "texture", "textures folder"),
            "Refused texture path (data\\textures\\aux.dds): it names a device.");
  EXPECT_EQ(RefusalLine(PathBelow(kTexturesFolder, std::string(241, 'n')), "texture", "textures folder"), std::nullopt);
  EXPECT_EQ(RefusalLine(PathBelow(kTexturesFolder, "x.dds"), "texture", "textures folder"), std::nullopt);
}

TEST(SameFileName, IgnoresTheCaseOfLetters) {
  EXPECT_TRUE(SameFileName("Blur.FX", "blur.fx"));
  EXPECT_TRUE(SameFileName("", ""));
  EXPECT_FALSE(SameFileName("blur.fx", "blur.fx2"));
  EXPECT_FALSE(SameFileName("\xC9.fx", "\xE9.fx"));  // only ASCII letters fold
}

TEST(SpriteColour, ChannelsConvertAsD3DXColoursAndTheAlphaIsKept) {
  // Each channel is value × 255 + 0.5, cut toward zero: 1.0 gives FF, 0.5 gives 128 (0x80) and 0.0
  // gives 00, while the source alpha 0x80 stays. In the next case 0.2 gives 51 (0x33).
  EXPECT_EQ(RecolouredSprite(0x80123456, 1.0f, 0.5f, 0.0f), 0x80FF8000u);
  EXPECT_EQ(RecolouredSprite(kNewSpriteColour, 0.2f, 0.0f, 1.0f), 0xFF3300FFu);
  EXPECT_EQ(ColourChannelByte(0.998f), 254);  // 254.99 + 0.5, cut toward zero
  EXPECT_EQ(ColourChannelByte(0.001f), 0);
}

// An out-of-range or NaN value in the first or last channel gives nullopt, leaving the sprite
// unchanged.
TEST(SpriteColour, AChannelOutsideZeroToOneChangesNothing) {
  for (float bad : {1.2f, -0.01f, std::numeric_limits<float>::quiet_NaN()}) {
    EXPECT_EQ(RecolouredSprite(0xFFFFFFFF, bad, 0, 0), std::nullopt);
    EXPECT_EQ(RecolouredSprite(0xFFFFFFFF, 0, 0, bad), std::nullopt);
  }
}

}  // namespace
