/*
 * Checks TIDList, which hands out integer IDs to objects owned by a mod index that must exist in
 * ModTable. The tests cover lowest-free allocation, placement at a chosen ID as when a co-save is
 * loaded, lowest and highest bounds that follow releases, memory that grows with objects rather
 * than with ID span, and the access, owner, protect and destroy-all commands keyed on the caller's
 * script form ID. The fixture rebuilds the shared ModTable with two mods before each test, and
 * every create call consults it. A seeded run against a std::map checks contents and bounds after
 * each step.
 */
#include "scripting/stores/id_list.h"

#include <gtest/gtest.h>
#include <malloc.h>

#include <algorithm>
#include <map>
#include <utility>
#include <vector>

namespace varnik {
namespace {

using ZeroBasedList = TIDList<int, IdListRules{0, true}>;  // as arrays
using HudLikeList = TIDList<int, IdListRules{1, false}>;    // as the HUD lists

// Mod indices as SetUp builds them: A.esm is 0, B.esp is 1.
constexpr int kModA = 0, kModB = 1;
// The form ID's top byte is the load-order index, so 0x00… belongs to mod A and 0x01… to mod B; 0
// stands for no script.
constexpr uint32_t kScriptOfA = 0x00000D00, kScriptOfB = 0x01000D00, kNoScript = 0;

class IdListTest : public testing::Test {
 protected:
  // ModTable is shared by all lists, so each test gets the same two mods.
  void SetUp() override { ModTable.Build({"A.esm", "B.esp"}); }

  // Creates n unprotected objects of mod A with payload 0 and returns their IDs in creation order.
  template <typename List>
  static std::vector<int32_t> CreateMany(List& list, int n) {
    std::vector<int32_t> ids;
    for (int i = 0; i < n; ++i) ids.push_back(list.Create(kModA, 0, false));
    return ids;
  }
};

TEST_F(IdListTest, FirstIDAndRefuseZero) {
  ZeroBasedList list;
  // With the fourth argument true, Create skips ID 0, gives 1 and leaves 0 free.
  EXPECT_EQ(list.Create(kModA, 0, false, true), 1);
  EXPECT_TRUE(list.IsFreeID(0));  // the placeholder at 0 is gone again
  EXPECT_EQ(list.LowestID(), 1);
  // A plain Create then takes 0, the lowest free ID.
  EXPECT_EQ(list.Create(kModA, 0, false), 0);

  // HUD rules never hand out 0: the first IDs are 1 and 2.
  HudLikeList hud;
  EXPECT_TRUE(hud.IsFreeID(0));
  EXPECT_EQ(hud.Create(kModA, 0, false, true), 1);
  EXPECT_EQ(hud.Create(kModA, 0, false), 2);
  EXPECT_TRUE(hud.IsFreeID(0));
}

TEST_F(IdListTest, LowestFreeIDIsReusedAndBoundsFollowReleases) {
  ZeroBasedList list;
  EXPECT_EQ(CreateMany(list, 3), (std::vector<int32_t>{0, 1, 2}));
  list.ReleaseID(1);
  EXPECT_EQ(list.FirstFree(), 1);
  EXPECT_EQ(list.Create(kModA, 0, false), 1);
  // With 0, 1 and 2 taken, the next free ID is 3.
  EXPECT_EQ(list.FirstFree(), 3);

  list.ReleaseID(2);
  EXPECT_EQ(list.HighestID(), 1);
  list.ReleaseID(0);
  EXPECT_EQ(list.LowestID(), 1);
  list.ReleaseID(1);
  // An empty list reports lowest −1 and highest −2, so a loop from lowest to highest runs no step.
  EXPECT_EQ(list.LowestID(), -1);
  EXPECT_EQ(list.HighestID(), -2);
  EXPECT_EQ(list.FirstFree(), 0);
  EXPECT_EQ(list.LastIndex(), 3);  // the table shrinks only in ResetList
}

TEST_F(IdListTest, CreateAtIDAsFromACoSave) {
  ZeroBasedList list;
  // Placing at an ID leaves FirstFree at 0; the later plain Creates fill the gaps 0, 1, 2 and 4
  // around the placed 3 and 5.
  EXPECT_EQ(list.CreateAtID(kModA, 3, 0, false), 3);
  EXPECT_EQ(list.CreateAtID(kModB, 5, 0, false), 5);
  EXPECT_EQ(list.FirstFree(), 0);
  EXPECT_EQ(list.LowestID(), 3);
  EXPECT_EQ(list.HighestID(), 5);
  EXPECT_EQ(CreateMany(list, 4), (std::vector<int32_t>{0, 1, 2, 4}));

  const struct {
    int owner;
    int32_t id;
  } refused[] = {{kModA, 5}, {kModA, -1}, {kModA, kMaxLastIndex + 1}, {7, 9}, {-1, 9}};
  for (const auto& c : refused) EXPECT_EQ(list.CreateAtID(c.owner, c.id, 0, false), -1) << c.id;
  // HUD rules refuse ID 0 even when it is asked for directly.
  EXPECT_EQ(HudLikeList().CreateAtID(kModA, 0, 0, false), -1);
}

TEST_F(IdListTest, UnknownOwnerCreatesNothing) {
  ZeroBasedList list;
  // An unknown owner gets −1 and leaves the list empty, bounds included.
  EXPECT_EQ(list.Create(2, 0, false), -1);
  EXPECT_EQ(list.Create(-1, 0, false, true), -1);
  EXPECT_EQ(list.HighestID(), -2);
  EXPECT_TRUE(list.IsFreeID(0));
}

TEST_F(IdListTest, TheLastIDCanBeTakenButNoFurther) {
  ZeroBasedList list;
  // kMaxLastIndex itself is accepted and raises LastIndex to it; ResetList then shrinks the table
  // to 0 and empties it.
  EXPECT_EQ(list.CreateAtID(kModA, kMaxLastIndex, 0, false), kMaxLastIndex);
  EXPECT_EQ(list.LastIndex(), kMaxLastIndex);
  EXPECT_EQ(list.FirstFree(), 0);
  list.ResetList();
  EXPECT_EQ(list.LastIndex(), 0);
  EXPECT_EQ(list.HighestID(), -2);
}

// IDs far apart (as a co-save may bring) cost memory and walks in proportion to the objects.
TEST_F(IdListTest, FarApartIDsCostWhatTheObjectsCost) {
  // glibc's mallinfo2: bytes in use on the heap plus bytes in mmapped blocks, so the growth counts
  // both kinds of allocation.
  const size_t heapBefore = mallinfo2().uordblks + mallinfo2().hblkhd;
  HudLikeList list;
  ASSERT_EQ(list.CreateAtID(kModA, kMaxLastIndex, 7, false), kMaxLastIndex);
  ASSERT_EQ(list.CreateAtID(kModA, 1, 5, false), 1);
  EXPECT_LT(mallinfo2().uordblks + mallinfo2().hblkhd - heapBefore, 4096u);
  std::vector<int32_t> visited, fromHighest;
  // ForEach visits live IDs ascending and ForEachFromHighest descending, skipping the free span
  // between them.
  list.ForEach([&](int32_t id, auto&) { visited.push_back(id); });
  list.ForEachFromHighest([&](int32_t id, auto&) { fromHighest.push_back(id); });
  EXPECT_EQ(visited, (std::vector<int32_t>{1, kMaxLastIndex}));
  EXPECT_EQ(fromHighest, (std::vector<int32_t>{kMaxLastIndex, 1}));
  // The lowest free ID under HUD rules is now 2, since 0 is never given and 1 is taken.
  EXPECT_EQ(list.Create(kModA, 6, false), 2);
  list.ReleaseID(kMaxLastIndex);
  // Releasing the highest object moves HighestID down to 2 while LastIndex stays put.
  EXPECT_EQ(list.HighestID(), 2);
  EXPECT_TRUE(list.IsFreeID(kMaxLastIndex));
  EXPECT_EQ(list.LastIndex(), kMaxLastIndex);
}

// Creates and releases around the edges of the list's storage (64, 4,096 and 262,144 IDs)
// against a plain map: every object keeps its payload when its neighbours come and go.
TEST_F(IdListTest, ObjectsSurviveTheirNeighboursComingAndGoing) {
  ZeroBasedList list;
  std::map<int32_t, int> model;
  const int32_t centres[] = {0, 63, 4095, 262143, kMaxLastIndex - 40};
  uint32_t seed = 7;
  // A linear congruential generator with a fixed seed, so a failing step repeats; the shift drops
  // the weakest low bits.
  const auto next = [&seed] { return (seed = seed * 1103515245 + 12345) >> 8; };
  for (int step = 0; step < 20000; ++step) {
    // IDs within 40 of each centre, clamped to the valid range, so the walk crosses each storage
    // edge.
    const int32_t id = std::clamp<int32_t>(centres[next() % 5] + int32_t(next() % 80) - 40, 0, kMaxLastIndex);
    // About a third of steps release an occupied ID; of the rest a quarter call Create, and the
    // others place at id, which fails on an occupied one and leaves the model unchanged.
    if (next() % 3 == 0 && !list.IsFreeID(id)) {
      list.ReleaseID(id);
      model.erase(id);
    } else if (next() % 4 == 0) {
      const int32_t made = list.Create(kModA, step, false);
      // A false second member would mean Create returned an ID that is already in use.
      ASSERT_TRUE(model.emplace(made, step).second) << made;
    } else if (list.CreateAtID(kModA, id, step, false) == id) {
      ASSERT_TRUE(model.emplace(id, step).second) << id;
    }
    // Count and both bounds are checked after every step, so a wrong bound shows at the step that
    // caused it.
    ASSERT_EQ(list.Count(), int32_t(model.size()));
    ASSERT_EQ(list.LowestID(), model.empty() ? -1 : model.begin()->first);
    ASSERT_EQ(list.HighestID(), model.empty() ? -2 : model.rbegin()->first);
  }
  using Pairs = std::vector<std::pair<int32_t, int>>;
  Pairs walked, fromHighest;
  list.ForEach([&](int32_t id, auto& object) { walked.emplace_back(id, object.payload); });
  list.ForEachFromHighest([&](int32_t id, auto& object) { fromHighest.emplace_back(id, object.payload); });
  EXPECT_EQ(walked, Pairs(model.begin(), model.end()));
  EXPECT_EQ(fromHighest, Pairs(model.rbegin(), model.rend()));
  for (const auto& [id, payload] : model) ASSERT_EQ(list.At(id).payload, payload) << id;
  // The lowest ID missing from the model is the one the next Create must return.
  int32_t firstFree = 0;
  while (model.contains(firstFree)) ++firstFree;
  EXPECT_EQ(list.Create(kModA, -1, false), firstFree);
}

TEST_F(IdListTest, CanAccess) {
  const struct {
    bool arrayRules;
    uint32_t caller;
    bool isProtected;
    int32_t global;
    bool allowed;
  } cases[] = {
      {true, kScriptOfA, true, 0, true},     // the owner, always
      {true, kScriptOfB, false, 0, false},   // another mod needs Global
      {true, kScriptOfB, false, 1, true},
      {true, kScriptOfB, true, 1, false},    // and the object open
      {true, kNoScript, true, 0, true},      // arrays: no script, no limits
      {false, kNoScript, true, 1, false},    // elsewhere no script owns nothing
      {false, kNoScript, false, 1, true},
      {false, kNoScript, false, 0, false},
      {false, 0x05000D00, false, 0, false},  // a load-order index without a mod
  };
  for (const auto& c : cases) {
    // Each row uses fresh lists with mod A owning the object; arrays use rules with the second
    // flag true, strings with it false.
    ZeroBasedList arrays;
    TIDList<int, IdListRules{0, false}> strings;
    const int32_t id = c.arrayRules ? arrays.Create(kModA, 0, c.isProtected) : strings.Create(kModA, 0, c.isProtected);
    const bool allowed = c.arrayRules ? arrays.CanAccess(c.caller, id, c.global) : strings.CanAccess(c.caller, id, c.global);
    EXPECT_EQ(allowed, c.allowed) << std::hex << c.caller << " protected " << c.isProtected << " global " << c.global;
  }
}

TEST_F(IdListTest, OwnerAndProtectCommands) {
  ZeroBasedList list;
  const int32_t id = list.Create(kModA, 0, false);
  // EspCommand takes caller, ID, new owner and the global flag and returns the owner afterwards,
  // so a refused change returns A.
  EXPECT_EQ(list.EspCommand(kScriptOfB, id, kModB, 0), kModA);  // no access without Global
  EXPECT_EQ(list.EspCommand(kScriptOfB, id, 9, 1), kModA);      // no mod has EspID 9
  EXPECT_EQ(list.EspCommand(kScriptOfB, id, kModB, 1), kModB);
  // A free ID gives −1.
  EXPECT_EQ(list.EspCommand(kScriptOfA, id + 1, -1, 0), -1);    // a free ID

  // ProtectCommand returns the protect state afterwards; A's script is no longer the owner, and
  // any nonzero argument protects.
  EXPECT_EQ(list.ProtectCommand(kScriptOfA, id, 1), 0);  // only the owner, now B
  EXPECT_EQ(list.ProtectCommand(kScriptOfB, id, 5), 1);
  EXPECT_EQ(list.ProtectCommand(kScriptOfB, id, -1), 1);
  EXPECT_EQ(list.ProtectCommand(kScriptOfB, id, 0), 0);
}

TEST_F(IdListTest, DestroyAllForcesOnlyForTheCallersOwnMod) {
  ZeroBasedList list;
  const int32_t openOfA = list.Create(kModA, 0, false);
  const int32_t protectedOfA = list.Create(kModA, 0, true);
  const int32_t ofB = list.Create(kModB, 0, true);

  // B's script removes only A's unprotected objects.
  list.DestroyAllCommand(kScriptOfB, kModA);
  EXPECT_TRUE(list.IsFreeID(openOfA));
  EXPECT_FALSE(list.IsFreeID(protectedOfA));

  // With −1, A's own script removes all of A's objects, protected ones too, but not B's.
  list.DestroyAllCommand(kScriptOfA, -1);
  EXPECT_TRUE(list.IsFreeID(protectedOfA));
  EXPECT_FALSE(list.IsFreeID(ofB));
  EXPECT_EQ(list.LowestID(), ofB);
}

}  // namespace
}  // namespace varnik
