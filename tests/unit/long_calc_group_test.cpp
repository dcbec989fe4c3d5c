// The grouping stage against its rules run literally: insertions into a text that is
// re-scanned at every operator (quadratic, so kept here only as the reference), on a few
// thousand generated expressions that stage 1 accepts, the odd ones included (open
// parentheses, runs of signs, variables).
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "scripting/strings/long_calc.h"

namespace varnik {
namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool InNumber(char c) { return IsDigit(c) || c == '.' || c == '$'; }
bool EndsOperand(char c) { return IsDigit(c) || c == '.' || c == ')'; }

size_t MatchingOpen(const std::string& text, size_t close) {
  int depth = 0;
  for (size_t i = close + 1; i-- > 0;) {
    if (text[i] == ')') ++depth;
    else if (text[i] == '(' && --depth == 0) return i;
  }
  return 0;
}

size_t MatchingClose(const std::string& text, size_t open) {
  int depth = 0;
  for (size_t i = open; i < text.size(); ++i) {
    if (text[i] == '(') ++depth;
    else if (text[i] == ')' && --depth == 0) return i;
  }
  return std::string::npos;
}

void ReferenceGroupAt(std::string& text, size_t k, bool infix) {
  size_t left = k;
  if (infix && text[k - 1] == ')') {
    left = MatchingOpen(text, k - 1);
  } else if (infix) {
    while (left > 0 && InNumber(text[left - 1])) --left;
  }
  text.insert(left, 1, '(');
  bool seen = false;
  for (size_t i = k + 2;; ++i) {
    const char c = text[i];
    if (c == '(') {
      const size_t close = MatchingClose(text, i);
      if (close != std::string::npos) {
        text.insert(close + 1, 1, ')');
        return;
      }
    }
    if (c == '%' || c == '*' || c == '/' || c == 'p' || ((c == '+' || c == '-') && seen)) {
      text.insert(i, 1, ')');
      return;
    }
    if (i + 1 == text.size()) {
      text.push_back(')');
      return;
    }
    if (IsDigit(c) || c == '.') seen = true;
  }
}

template <typename IsOperator, typename IsInfix>
void ReferencePass(std::string& text, size_t from, IsOperator isOperator, IsInfix infix) {
  for (size_t i = from; i + 1 < text.size();) {
    if (isOperator(text[i])) {
      ReferenceGroupAt(text, i, infix(i));
      i += 3;
    } else {
      ++i;
    }
  }
}

std::string ReferenceGroup(std::string text) {
  const auto always = [](size_t) { return true; };
  ReferencePass(text, 1, [](char c) { return c == 'p'; }, always);
  ReferencePass(text, 1, [](char c) { return c == '*' || c == '/'; }, always);
  ReferencePass(text, 1, [](char c) { return c == '%'; }, always);
  ReferencePass(text, 0, [](char c) { return c == '+' || c == '-'; },
                [&text](size_t i) { return i > 0 && EndsOperand(text[i - 1]); });
  return text;
}

// A random expression, each character drawn from those that may follow the previous one,
// with ")" only while a "(" is open; stage 1 has the last word.
std::string RandomExpression(std::mt19937& random, size_t length) {
  static const char* const kAfter[] = {
      "0123456789.$(+-(+-",          // at the start, after "(", an operator or a sign
      "0123456789.%*/p+-)%*/p+-))",  // after a digit or "."
      "%)*+-/p",                     // after ")"
      "0123456789",                  // after "$"
  };
  std::string text;
  int open = 0;
  while (text.size() < length) {
    const char previous = text.empty() ? '(' : text.back();
    const char* choices = IsDigit(previous) || previous == '.' ? kAfter[1]
                          : previous == ')'                    ? kAfter[2]
                          : previous == '$'                    ? kAfter[3]
                                                               : kAfter[0];
    const std::string_view set(choices);
    const char c = set[std::uniform_int_distribution<size_t>(0, set.size() - 1)(random)];
    if (c == ')' && open == 0) continue;
    open += c == '(' ? 1 : c == ')' ? -1 : 0;
    text += c;
  }
  return text;
}

TEST(LongCalcGroup, SameAsTheRulesRunLiterally) {
  std::mt19937 random(14);
  int compared = 0;
  for (int attempt = 0; compared < 4000; ++attempt) {
    ASSERT_LT(attempt, 100000) << "the generator gives too few accepted expressions";
    const size_t length = attempt % 10 == 0 ? 200 : 1 + attempt % 30;
    const auto cleaned = LongCalcClean(RandomExpression(random, length));
    if (!cleaned) continue;
    ASSERT_EQ(LongCalcGroup(*cleaned), ReferenceGroup(*cleaned)) << '"' << *cleaned << '"';
    ++compared;
  }
}

}  // namespace
}  // namespace varnik
