// Script texture paths and the HUD sprites' colour rule.
#include <gtest/gtest.h>

#include "shader/textures/hud_sprites.h"
#include "shader/textures/texture_paths.h"

#include <limits>

namespace {

using namespace lyrex;

TEST(ScriptTexturePath, NamesStayBelowTheTexturesFolder) {
  struct Case {
    std::string name;
    std::optional<TexturePathProblem> problem;
  };
  const Case cases[] = {
      {"menus\\icon.dds", std::nullopt},
      {"a..b.png", std::nullopt},
      {".\\x.png", std::nullopt},
      {std::string(240, 'n'), std::nullopt},
      {std::string(241, 'n'), TexturePathProblem::TooLong},
      {"..\\..\\Oblivion.ini", TexturePathProblem::LeavesFolder},
      {"menus/../../x.dds", TexturePathProblem::LeavesFolder},
      {"menus\\...\\x.dds", TexturePathProblem::LeavesFolder},
      {"menus\\.. \\x.dds", TexturePathProblem::LeavesFolder},
      {"\\Windows\\x.bmp", TexturePathProblem::LeavesFolder},
      {"C:\\x.bmp", TexturePathProblem::LeavesFolder},
      {"x.bmp:stream", TexturePathProblem::LeavesFolder},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const TexturePath path = ScriptTexturePath(c.name);
    EXPECT_EQ(path.problem, c.problem);
    EXPECT_EQ(path.path, "data\\textures\\" + c.name);
  }
}

TEST(SpriteColour, ChannelsConvertAsD3DXColoursAndTheAlphaIsKept) {
  EXPECT_EQ(RecolouredSprite(0x80123456, 1.0f, 0.5f, 0.0f), 0x80FF8000u);
  EXPECT_EQ(RecolouredSprite(kNewSpriteColour, 0.2f, 0.0f, 1.0f), 0xFF3300FFu);
  EXPECT_EQ(ColourChannelByte(0.998f), 254);  // 254.99 + 0.5, cut toward zero
  EXPECT_EQ(ColourChannelByte(0.001f), 0);
}

TEST(SpriteColour, AChannelOutsideZeroToOneChangesNothing) {
  for (float bad : {1.2f, -0.01f, std::numeric_limits<float>::quiet_NaN()}) {
    EXPECT_EQ(RecolouredSprite(0xFFFFFFFF, bad, 0, 0), std::nullopt);
    EXPECT_EQ(RecolouredSprite(0xFFFFFFFF, 0, 0, bad), std::nullopt);
  }
}

}  // namespace
