// `LongCalc` against muParser on the same expressions, each parsed and evaluated on every
// call as a script's LC line does. muParser keeps one parser with its variables defined
// (its costly set-up is not counted) and gets each expression through SetExpr and Eval.
#include <benchmark/benchmark.h>
#include <muParser.h>

#include <cmath>
#include <iterator>
#include <string>

#include "scripting/strings/long_calc.h"

namespace varnik {
namespace {

const LongCalcVariables kVariables = {5, 7, 2, 0, 0, 0, 0, 0, 0, 0};

// The calculator's reference expressions that both evaluators read, written in each one's
// syntax: "p" is "^", the loose remainder gets its parentheses, $n is vn.
const struct {
  const char* longCalc;
  const char* muParser;
} kShared[] = {
    {"1+2*3", "1+2*3"},     {"(1+2)*3", "(1+2)*3"}, {"8/4/2", "8/4/2"},       {"10-2-3", "10-2-3"},
    {"2p3p2", "(2^3)^2"},   {"2*3p2", "2*3^2"},     {"-2p2", "-(2^2)"},       {"5%3*2", "5%(3*2)"},
    {"2*5%3", "(2*5)%3"},   {"-7%3", "-(7%3)"},     {"7.5%2", "7.5%2"},       {"1--2", "1--2"},
    {"2*-3+1", "2*-3+1"},   {"2p-1", "2^-1"},       {"2p0.5", "2^0.5"},       {"$0+$1", "v0+v1"},
    {"-$0", "-v0"},         {"5/0", "5/0"},         {"(-8)p0.5", "(-8)^0.5"},
};

// Every row of the reference table, the odd ones included (dropped characters, refusals).
const char* const kTable[] = {
    "1+2*3",  "(1+2)*3", "8/4/2", "10-2-3", "2p3p2", "2*3p2", "-2p2",  "5%3*2", "2*5%3", "-7%3",
    "7.5%2",  "1--2",    "2*-3+1", "2p-1",  "2p0.5", "(-8)p0.5", "$0+$1", "-$0", "$12",  "(1+2",
    "1+2)",   "1.2.3",   "2(3)",  "1e3",    "2P3",   "1 000", "5/0",   "1+",    "",
};

void BM_CalcLongCalc(benchmark::State& state) {
  for (auto _ : state) {
    for (const auto& row : kShared) benchmark::DoNotOptimize(LongCalc(row.longCalc, kVariables, false));
  }
  state.SetItemsProcessed(state.iterations() * std::size(kShared));
}
BENCHMARK(BM_CalcLongCalc);

double Remainder(double left, double right) { return std::fmod(left, right); }

void BM_CalcMuParser(benchmark::State& state) {
  mu::Parser parser;
  double variables[10];
  for (int i = 0; i < 10; ++i) {
    variables[i] = kVariables[i];
    parser.DefineVar("v" + std::to_string(i), &variables[i]);
  }
  parser.DefineOprt("%", Remainder, mu::prMUL_DIV);
  for (auto _ : state) {
    for (const auto& row : kShared) {
      parser.SetExpr(row.muParser);
      benchmark::DoNotOptimize(parser.Eval());
    }
  }
  state.SetItemsProcessed(state.iterations() * std::size(kShared));
}
BENCHMARK(BM_CalcMuParser);

void BM_CalcLongCalcWholeTable(benchmark::State& state) {
  for (auto _ : state) {
    for (const char* expression : kTable) benchmark::DoNotOptimize(LongCalc(expression, kVariables, false));
  }
  state.SetItemsProcessed(state.iterations() * std::size(kTable));
}
BENCHMARK(BM_CalcLongCalcWholeTable);


// Long expressions, as a hostile script could hand StrLC: the time per character must stay
// flat from 1 K to 1 M characters. Each shape repeats `unit` up to the length and ends with
// `tail` so that stage 1 takes it.
struct LongShape {
  const char* unit;
  const char* tail;
};
const LongShape kChain = {"1+", "1"};           // a left-associative chain of one class
const LongShape kMixed = {"2*3p2%7-", "1"};     // every class, each grouping nested in the next
const LongShape kSigns = {"-", "1"};            // one operand under a long run of signs
const LongShape kOpenSigns = {"-(", "1"};       // signs and parentheses never closed
const LongShape kNested = {"(1+", "1"};         // every parenthesis left open

std::string Repeat(const LongShape& shape, size_t length) {
  std::string text;
  text.reserve(length + 8);
  while (text.size() < length) text += shape.unit;
  text += shape.tail;
  return text;
}

void BM_CalcLong(benchmark::State& state, const LongShape& shape) {
  const std::string expression = Repeat(shape, static_cast<size_t>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(LongCalc(expression, kVariables, false));
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(expression.size()));
  state.SetComplexityN(state.range(0));
}
#define LONG_CALC_SIZES RangeMultiplier(8)->Range(1 << 10, 1 << 20)->Unit(benchmark::kMillisecond)
BENCHMARK_CAPTURE(BM_CalcLong, chain, kChain)->LONG_CALC_SIZES;
BENCHMARK_CAPTURE(BM_CalcLong, mixed, kMixed)->LONG_CALC_SIZES;
BENCHMARK_CAPTURE(BM_CalcLong, signs, kSigns)->LONG_CALC_SIZES;
BENCHMARK_CAPTURE(BM_CalcLong, openSigns, kOpenSigns)->LONG_CALC_SIZES;
BENCHMARK_CAPTURE(BM_CalcLong, nested, kNested)->LONG_CALC_SIZES;

}  // namespace
}  // namespace varnik
