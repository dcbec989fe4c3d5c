#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "sound/music_path.h"
#include "sound/volume.h"

namespace wendrel {
namespace {

TEST(WendrelVolume, ClampKeepsVolumesInZeroToOne) {
  const struct {
    float in, out;
  } cases[] = {{-0.5f, 0}, {0, 0}, {0.25f, 0.25f}, {1, 1}, {1.5f, 1}, {-std::numeric_limits<float>::infinity(), 0}};
  for (const auto& c : cases) EXPECT_EQ(ClampVolume(c.in), c.out) << c.in;
}

TEST(WendrelFade, StepsAndSleeps) {
  const struct {
    float start, end, seconds;
    uint32_t stepMs;
    float first, second, last;  // the volumes applied at steps 0, 1 and 49
  } cases[] = {
      {1, 0, 5, 100, 1, 0.98f, 0.02f},          // the end value itself is never applied
      {0, 1, 1, 20, 0, 0.02f, 0.98f},
      {2, 1, 1, 20, 1, 1, 1},                   // clamped at every step
      {-1, 0.5f, 0.5f, 10, 0, 0, 0.47f},        // below 0 until the fade crosses it
      {0.5f, 0.5f, 0.049f, 0, 0.5f, 0.5f, 0.5f},  // under 50 ms: no sleep between steps
      {1, 0, 0.999f, 19, 1, 0.98f, 0.02f},        // step time is truncated
  };
  for (const auto& c : cases) {
    const MusicFade fade = PlanMusicFade(c.start, c.end, c.seconds);
    SCOPED_TRACE(testing::Message() << c.start << " -> " << c.end << " in " << c.seconds << " s");
    EXPECT_EQ(fade.stepMilliseconds, c.stepMs);
    // Within float rounding of the volume scale.
    EXPECT_NEAR(fade.VolumeAt(0), c.first, 1e-6);
    EXPECT_NEAR(fade.VolumeAt(1), c.second, 1e-6);
    EXPECT_NEAR(fade.VolumeAt(kFadeSteps - 1), c.last, 1e-6);
  }
}

// Every step is a number in [0, 1] however large the start and end: infinities are clamped
// before the arithmetic, and no difference of two floats overflows.
TEST(WendrelFade, HugeAndInfiniteVolumesStayNumbersInZeroToOne) {
  constexpr float kInf = std::numeric_limits<float>::infinity();
  const struct {
    float start, end;
    float first, middle, last;  // the volumes applied at steps 0, 25 and 49
  } cases[] = {
      {3.0e38f, -3.0e38f, 1, 0, 0},  // falls below 0 at the middle step
      {kInf, 0, 1, 0.5f, 0.02f},
      {-kInf, kInf, 0, 0.5f, 0.98f},
      {0, kInf, 0, 0.5f, 0.98f},
      {std::numeric_limits<float>::max(), -std::numeric_limits<float>::max(), 1, 0, 0},
  };
  for (const auto& c : cases) {
    const MusicFade fade = PlanMusicFade(c.start, c.end, 1);
    SCOPED_TRACE(testing::Message() << c.start << " -> " << c.end);
    EXPECT_NEAR(fade.VolumeAt(0), c.first, 1e-6);
    EXPECT_NEAR(fade.VolumeAt(25), c.middle, 1e-6);
    EXPECT_NEAR(fade.VolumeAt(kFadeSteps - 1), c.last, 1e-6);
  }
  EXPECT_FALSE(IsVolumeNumber(std::numeric_limits<float>::quiet_NaN()));
  EXPECT_TRUE(IsVolumeNumber(kInf));
}

TEST(WendrelFade, AbsurdDurationSaturatesTheStepTime) {
  EXPECT_EQ(PlanMusicFade(1, 0, 1e30f).stepMilliseconds, 4294967294u);
}

TEST(WendrelMusicPath, WildcardsAndChosenFile) {
  EXPECT_TRUE(HasWildcards("Data\\Music\\*.mp3"));
  EXPECT_TRUE(HasWildcards("track?.mp3"));
  EXPECT_FALSE(HasWildcards("Data\\Music\\battle.mp3"));

  const struct {
    const char* pattern;
    const char* chosen;
    const char* path;
  } cases[] = {
      {"Data\\Music\\Special\\*.mp3", "b.mp3", "Data\\Music\\Special\\b.mp3"},
      {"*.mp3", "b.mp3", "b.mp3"},  // no folder part: the name alone
      {"Data/Music/t?.wav", "t1.wav", "Data/Music/t1.wav"},
      {"C:\\a\\b\\*", "x", "C:\\a\\b\\x"},
  };
  for (const auto& c : cases) EXPECT_EQ(WithFileName(c.pattern, c.chosen), c.path) << c.pattern;
}

TEST(WendrelMusicPath, NamesStayBelowTheGameFolder) {
  const struct {
    const char* name;
    const char* refusal;  // the console line; null: played
  } cases[] = {
      {"Data\\Music\\Special\\*.mp3", nullptr},
      {"Data/Music/..mp3", nullptr},
      {"..\\..\\Windows\\Media\\*.wav",
       "Refused music path (..\\..\\Windows\\Media\\*.wav): it leaves the game folder."},
      {"Data\\Music\\. .\\x.mp3", "Refused music path (Data\\Music\\. .\\x.mp3): it leaves the game folder."},
      {"C:\\x.mp3", "Refused music path (C:\\x.mp3): it leaves the game folder."},
      {"\\\\server\\share\\x.mp3", "Refused music path (\\\\server\\share\\x.mp3): it leaves the game folder."},
      {"/x.mp3", "Refused music path (/x.mp3): it leaves the game folder."},
      {"Data\\Music\\con.mp3", "Refused music path (Data\\Music\\con.mp3): it names a device."},
      {"COM1", "Refused music path (COM1): it names a device."},
  };
  for (const auto& c : cases) {
    const std::optional<std::string> refusal = MusicPathRefusal(c.name);
    if (c.refusal)
      EXPECT_EQ(refusal, c.refusal);
    else
      EXPECT_EQ(refusal, std::nullopt) << c.name;
  }
}

TEST(WendrelMusicPath, ChosenPathIsCutToTheGamesBuffer) {
  const std::string folder = std::string(250, 'f') + "\\";
  const std::string path = WithFileName(folder + "*.mp3", "a-long-file-name.mp3");
  EXPECT_EQ(path.size(), kMusicPathSize - 1);
  EXPECT_EQ(path, (folder + "a-long-file-name.mp3").substr(0, kMusicPathSize - 1));
}

}  // namespace
}  // namespace wendrel
