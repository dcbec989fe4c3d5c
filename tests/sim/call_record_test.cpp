// The simulated game's call record: bounded when nobody prints it.
#include <gtest/gtest.h>

#include <string>

#include "sim/game/game.h"

namespace {

TEST(CallRecord, KeepsTheLatestCallsAndSaysHowManyWent) {
  sim::TakeRecordedCalls();
  for (size_t i = 0; i < sim::kKeptCalls + 3; ++i) sim::RecordCall("call " + std::to_string(i));
  const auto calls = sim::TakeRecordedCalls();
  ASSERT_EQ(calls.size(), sim::kKeptCalls + 1);
  EXPECT_EQ(calls.front(), "(3 earlier calls not kept)");
  EXPECT_EQ(calls[1], "call 3");
  EXPECT_EQ(calls.back(), "call " + std::to_string(sim::kKeptCalls + 2));
  // Taken, the record starts again empty.
  sim::RecordCall("next");
  EXPECT_EQ(sim::TakeRecordedCalls(), std::vector<std::string>{"next"});
}

}  // namespace
