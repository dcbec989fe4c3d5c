/*
 * Checks LongCalc, which evaluates an expression text against ten variables $0 to $9 and can round
 * the result, together with its cleaning and grouping stages. The cases fix the precedence: p
 * binds tightest, then * and /, then %, then + and −, each applied left to right, so 2p3p2 is 64
 * and 10%4%3 is 2. Refused and empty expressions give 0, unmatched opening parentheses close at
 * the end, and division or remainder by zero keeps the left operand. The last test checks that
 * results do not depend on the x87 precision setting and that LongCalc restores it.
 */
#include "scripting/strings/long_calc.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace varnik {
namespace {

// Values for $0 to $9: $0 is 5, $1 is 7, $2 is 2, $9 is −9, the rest 0.
const LongCalcVariables kVariables = {5, 7, 2, 0, 0, 0, 0, 0, 0, -9};

struct Case {
  const char* expression;
  double value;
};

// Compares with exact equality and without rounding, so each expected value must be exactly
// representable.
void ExpectValues(const Case* begin, const Case* end) {
  for (const Case* c = begin; c != end; ++c) {
    EXPECT_EQ(LongCalc(c->expression, kVariables, false), c->value) << '"' << c->expression << '"';
  }
}

TEST(LongCalc, ReferenceTable) {
  // Cleaning drops letters other than p, so "1e3" reads as 13 and "2P3" as 23; an unmatched ")"
  // refuses the expression, and −7%3 takes the left operand's sign.
  const Case cases[] = {
      {"1+2*3", 7},   {"(1+2)*3", 9}, {"8/4/2", 1},    {"10-2-3", 5},   {"2p3p2", 64},
      {"2*3p2", 18},  {"-2p2", -4},   {"5%3*2", 5},    {"2*5%3", 1},    {"-7%3", -1},
      {"7.5%2", 1.5}, {"1--2", 3},    {"2*-3+1", -5},  {"2p-1", 0.5},   {"(-8)p0.5", 1},
      {"$0+$1", 12},  {"-$0", -5},    {"$12", 2},      {"(1+2", 3},     {"1+2)", 0},
      {"1.2.3", 0},   {"2(3)", 0},    {"1e3", 13},     {"2P3", 23},     {"1 000", 1000},
      {"5/0", 5},     {"1+", 1},      {"", 0},
  };
  ExpectValues(std::begin(cases), std::end(cases));
  // sqrt(2) may differ in its last bit between maths libraries, hence the tolerance.
  EXPECT_NEAR(LongCalc("2p0.5", kVariables, false), 1.4142135623731, 1e-13);
}

// Further cases worked out by hand from the three stages.
TEST(LongCalc, PrecedenceAndAssociativity) {
  // The remainder ignores the divisor's sign: 7%−2 is 1 and −7.5%−2 is −1.5.
  const Case cases[] = {
      {"6/2*3", 9},      {"2p3*2", 16},    {"2+3%2", 3},     {"10%4%3", 2},   {"1-2+3", 2},
      {"-2+3", 1},       {"-(2+3)", -5},   {"--5", 5},       {"+5", 5},       {"1*-2*3", -6},
      {"((2))", 2},      {"2*(3+4)", 14},  {"(1+2)*(3+4)", 21},
      {"7%-2", 1},       {"-7.5%-2", -1.5},
  };
  ExpectValues(std::begin(cases), std::end(cases));
}

TEST(LongCalc, OpenParenthesesCloseAtTheEnd) {
  // "2*(3+4" is closed at the end into 14, while "(+" alone gives 0.
  const Case cases[] = {{"(((1", 1}, {"2*(3+4", 14}, {"2*(3", 6}, {"(+", 0}, {"((1+2)*3", 9}};
  ExpectValues(std::begin(cases), std::end(cases));
}

TEST(LongCalc, NumbersAndVariables) {
  // Spaces and commas are dropped first, so "1,5" is 15, and a number right after a variable
  // replaces its value: $12 is 2.
  const Case cases[] = {
      {".", 0},      {".5", 0.5},  {"5.", 5},        {"1. 5", 1.5},  {"1.+.5", 1.5},
      {"1,5", 15},   {"abc", 0},   {"$9", -9},       {"$3", 0},      {"$10", 0},
      {"$0.5", 0.5},  // the number after the variable replaces it
      {"$0*$2p$2", 20},
      {"1 2 3 . 4 5", 123.45},
  };
  ExpectValues(std::begin(cases), std::end(cases));
}

TEST(LongCalc, RefusedExpressionsGiveZero) {
  for (const char* expression :
       {"1. .5", "1.2 .3", ")", "1)", "(1))(", "()", "(*2)", "*1", "1*", "5p", "p5", "1/",
        "%3", "$", "$a", "2$0", "$0$1", "(2)3", "(2)$0", "2(", "1+(", "1.2.3+1"}) {
    // Each of these yields 0, the refusal value.
    EXPECT_EQ(LongCalc(expression, kVariables, false), 0) << '"' << expression << '"';
  }
}

TEST(LongCalc, DivisionAndRemainderByZeroKeepTheLeftOperand) {
  const Case cases[] = {{"5/0", 5}, {"0/0", 0}, {"5%0", 5}, {"-5/(1-1)", -5}, {"7.5%0", 7.5}};
  ExpectValues(std::begin(cases), std::end(cases));
}

TEST(LongCalc, Power) {
  const Case cases[] = {
      {"2p-2", 0.25}, {"0p0", 1},      {"0p0.5", 0},  {"(-2)p3", -8}, {"(-2)p2.7", 4},
      {"(-2)p-1.5", -0.5}, {"1.5p2", 2.25}, {"2p10", 1024}, {"10p-3", 0.001},  // 1 / 1000
  };
  ExpectValues(std::begin(cases), std::end(cases));
  EXPECT_NEAR(LongCalc("4p0.5", kVariables, false), 2, 1e-15);
  EXPECT_NEAR(LongCalc("2p0.5p2", kVariables, false), 2, 1e-15);
  // Beyond the double range.
  EXPECT_EQ(LongCalc("10p400", kVariables, false), std::numeric_limits<double>::infinity());
  EXPECT_EQ(LongCalc("0p-1", kVariables, false), std::numeric_limits<double>::infinity());
  EXPECT_EQ(LongCalc("(-2)p3000000000", kVariables, false), std::numeric_limits<double>::infinity());
  EXPECT_EQ(LongCalc("(-0.5)p3000000000.5", kVariables, false), 0);
  // Four hundred nines already overflow when the number is read.
  EXPECT_EQ(LongCalc(std::string(400, '9'), kVariables, false), std::numeric_limits<double>::infinity());
  EXPECT_EQ(LongCalc("0." + std::string(400, '0') + "1", kVariables, false), 0);
}

TEST(LongCalc, RoundedGoesToTheNearestAndHalvesToEven) {
  // In rounding mode halves go to the even neighbour: 2.5 gives 2, 3.5 gives 4, 7/2 gives 4 and
  // 5/2 gives 2.
  const Case cases[] = {{"2.5", 2},  {"3.5", 4},  {"-2.5", -2}, {"0.5", 0},     {"2.6", 3},
                        {"-2.6", -3}, {"7/2", 4}, {"5/2", 2},   {"-0.4", 0},    {"1e3", 13}};
  for (const Case& c : cases) EXPECT_EQ(LongCalc(c.expression, kVariables, true), c.value) << c.expression;
  EXPECT_EQ(LongCalc("1.2.3", kVariables, true), 0);
}

TEST(LongCalcStages, CleaningKeepsTheExpressionCharacters) {
  // Spaces, commas, letters other than p and the uppercase P are dropped, so "$a0" becomes "$0".
  EXPECT_EQ(LongCalcClean(" 1 000 x 2P3, * ($a0) "), "100023*($0)");
  EXPECT_EQ(LongCalcClean("1.5*2."), "1.5*2.");
  EXPECT_FALSE(LongCalcClean("1.5x.2"));
}

// Each operator and its operands get wrapped, in order of precedence: "1+2*3" first becomes
// 1+(2*3), then (1+(2*3)); an expression with a missing operand is left as it is.
TEST(LongCalcStages, GroupingWrapsEveryOperator) {
  const struct {
    const char* cleaned;
    const char* grouped;
  } cases[] = {
      {"2*-3+1", "((2*(-3))+1)"},
      {"1+2*3", "(1+(2*3))"},
      {"-2p2", "(-(2p2))"},
      {"2p-1", "(2p(-1))"},
      {"1--2", "(1--2)"},  // the second sign is the first character after "-": not grouped
      {"5%3*2", "(5%(3*2))"},
      {"(1+2)*3", "(((1+2))*3)"},
      {"$0+$1", "($0+$1)"},
      {"2*(3+4", "(2*((3)+4)"},
      {"1+", "1+"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(LongCalcGroup(c.cleaned), c.grouped) << c.cleaned;
}

TEST(LongCalc, DeepNestingDoesNotExhaustTheStack) {
  // A million unclosed parentheses around 1 still give 1, and a sum of 2,001 ones gives 2001.
  EXPECT_EQ(LongCalc(std::string(1'000'000, '(') + "1", kVariables, false), 1);
  std::string sum = "1";
  for (int i = 0; i < 2000; ++i) sum += "+1";
  EXPECT_EQ(LongCalc(sum, kVariables, false), 2001);
}

#if defined(__i386__) || defined(__x86_64__)
// fnstcw stores the x87 control word to memory without waiting on pending exceptions.
uint16_t X87ControlWord() {
  uint16_t word = 0;
  __asm__ volatile("fnstcw %0" : "=m"(word) : : "memory");
  return word;
}
// fldcw loads the x87 control word back from memory.
void SetX87ControlWord(uint16_t word) { __asm__ volatile("fldcw %0" : : "m"(word) : "memory"); }

// Direct3D leaves the x87 unit at single precision; the maths library may still use it.
// The result is an integer so that handing it back through the x87 register cannot round
// it (the emulator of the sim build rounds loads to the caller's precision).
TEST(LongCalc, EvaluatesAtDoublePrecisionAndRestoresTheX87Setting) {
  // sqrt(2)^2 is 2 +- 4.4e-16 at double precision, depending on the maths library.
  const char* expression = "(2p0.5p2-2)*10000000000000000";
  // Evaluated at the test's own precision; rounding mode keeps the result an integer.
  const double expected = LongCalc(expression, kVariables, true);
  // An error of 4.4e-16 times 1e16 rounds to ±4; a single-precision evaluation would miss by far
  // more.
  ASSERT_EQ(std::fabs(expected), 4);
  const uint16_t saved = X87ControlWord();
  // Clearing the precision-control bits 8 and 9 selects single precision.
  const uint16_t single = saved & ~0x0300;
  SetX87ControlWord(single);
  const double underSingle = LongCalc(expression, kVariables, true);
  const uint16_t after = X87ControlWord();
  SetX87ControlWord(saved);
  EXPECT_EQ(underSingle, expected);
  // LongCalc must leave the caller's single-precision setting in place as it found it.
  EXPECT_EQ(after, single);
}
#endif

}  // namespace
}  // namespace varnik
