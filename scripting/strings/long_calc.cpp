#include "scripting/strings/long_calc.h"

#include <charconv>
#include <cmath>
#include <vector>

namespace varnik {
namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// `set` never holds the zero byte, which stands for "no character" at either end of the text.
bool In(std::string_view set, char c) { return c != '\0' && set.find(c) != std::string_view::npos; }

// What may stand before "$" and "(" (the operators and "(").
constexpr std::string_view kOps = "%(*+-/p";
// What may start an operand after "(" and the binary operators.
bool StartsOperand(char c) { return IsDigit(c) || In("$(+-.", c); }
// What may end an operand before ")" and the binary operators.
bool EndsOperand(char c) { return IsDigit(c) || c == '.' || c == ')'; }
// The x87 unit runs with the precision its owner chose (Direct3D sets single precision),
// and the maths library may still compute on it even where our own arithmetic is SSE2:
// an evaluation runs at double precision and leaves the previous setting behind.
class X87DoublePrecision {
 public:
#if defined(__i386__) || defined(__x86_64__)
  X87DoublePrecision() {
    __asm__ volatile("fnstcw %0" : "=m"(saved_) : : "memory");
    const uint16_t doublePrecision = (saved_ & ~0x0300) | 0x0200;  // precision control 10b
    __asm__ volatile("fldcw %0" : : "m"(doublePrecision) : "memory");
  }
  ~X87DoublePrecision() { __asm__ volatile("fldcw %0" : : "m"(saved_) : "memory"); }

 private:
  uint16_t saved_;
#endif
};

// ---- Stage 3 ----

// The decimal value of a number of the expression: digits with at most one "."; a lone "."
// is 0. Too many digits for a double give an infinity (or 0 below the smallest one).
double NumberValue(std::string_view digits) {
  double value = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (error == std::errc::result_out_of_range) {
    const bool wholePart = digits.find_first_not_of("0.") < digits.find('.');
    return wholePart ? HUGE_VAL : 0.0;
  }
  return error == std::errc() ? value : 0.0;
}

// Base raised to a whole exponent by repeated squaring.
double WholePower(double base, double whole) {
  const double magnitude = std::fabs(whole);
  // Exponents this large are even (or not numbers at all): only 0, 1, an infinity or a
  // NaN can come out, which the maths library gives for them.
  if (!(magnitude < 0x1p63)) return std::pow(base, whole);
  double result = 1;
  for (uint64_t n = static_cast<uint64_t>(magnitude); n != 0; n >>= 1) {
    if (n & 1) result *= base;
    if (n > 1) base *= base;
  }
  return whole < 0 ? 1 / result : result;
}

double Apply(double left, char op, double right) {
  switch (op) {
    case '+': return left + right;
    case '-': return left - right;
    case '*': return left * right;
    case '/': return right == 0 ? left : left / right;
    case '%': return right == 0 ? left : left - std::trunc(left / right) * right;
    default: return LongCalcPower(left, right);  // 'p'
  }
}

// The recursive reader of the grouped text, run with a stack of its own so that deeply
// nested expressions cannot exhaust the game thread's stack. Each pending reader is either
// waiting for a parenthesis ("(") or for the right operand of its operator.
double Read(std::string_view text, const LongCalcVariables& variables) {
  struct Pending {
    double acc;
    char op;
  };
  std::vector<Pending> pending;
  double acc = 0;
  size_t number = std::string_view::npos;  // where the number being read starts

  // A reader has returned `value`: its callers take it, up to one that was waiting for a
  // parenthesis and reads on. False when the outermost reader has returned.
  auto readerReturns = [&](double value) {
    while (!pending.empty()) {
      const Pending caller = pending.back();
      pending.pop_back();
      if (caller.op == '(') {
        acc = value;
        return true;
      }
      value = Apply(caller.acc, caller.op, value);
    }
    acc = value;
    return false;
  };

  size_t p = 0;
  while (p < text.size()) {
    const char c = text[p++];
    if (IsDigit(c) || c == '.') {
      if (number == std::string_view::npos) number = p - 1;
      if (p == text.size()) acc = NumberValue(text.substr(number));
      continue;
    }
    if (number != std::string_view::npos) {
      acc = NumberValue(text.substr(number, p - 1 - number));
      number = std::string_view::npos;
    }
    switch (c) {
      case '$':  // stage 1 makes sure that a digit follows
        acc = variables[text[p++] - '0'];
        break;
      case '(':
        pending.push_back({0, '('});
        acc = 0;
        break;
      case ')':
        if (!readerReturns(acc)) return acc;
        break;
      default:  // + - * / % p
        pending.push_back({acc, c});
        acc = 0;
        break;
    }
  }
  // At the end of the text every reader returns in turn.
  while (readerReturns(acc)) {
  }
  return acc;
}

// Nearest integer, an exact half going to the even neighbour, whatever the rounding mode.
double RoundHalfEven(double value) {
  if (!std::isfinite(value)) return value;
  double whole = std::floor(value);
  const double fraction = value - whole;
  if (fraction > 0.5 || (fraction == 0.5 && std::fmod(whole, 2) != 0)) whole += 1;
  return whole;
}

}  // namespace

std::optional<std::string> LongCalcClean(std::string_view expression) {
  std::string text;
  text.reserve(expression.size());
  bool dotInNumber = false;
  for (const char c : expression) {
    if (IsDigit(c)) {
      text += c;
    } else if (c == '.') {
      if (dotInNumber) return std::nullopt;
      dotInNumber = true;
      text += c;
    } else if (In("$%()*+-/p", c)) {
      dotInNumber = false;
      text += c;
    }
  }

  int open = 0;
  for (const char c : text) {
    if (c == '(') ++open;
    if (c == ')' && --open < 0) return std::nullopt;
  }

  for (size_t i = 0; i < text.size(); ++i) {
    const bool first = i == 0;
    const bool last = i + 1 == text.size();
    const char previous = first ? '\0' : text[i - 1];
    const char next = last ? '\0' : text[i + 1];
    bool allowed = true;
    switch (text[i]) {
      case '$':
        allowed = !last && (first || In(kOps, previous)) && IsDigit(next);
        break;
      case '(':
        allowed = (first || In(kOps, previous)) && StartsOperand(next);
        break;
      case ')':
        allowed = (last || In("%)*+-/p", next)) && EndsOperand(previous);
        break;
      case '%':
      case '*':
      case '/':
      case 'p':
        allowed = !first && !last && EndsOperand(previous) && StartsOperand(next);
        break;
    }
    if (!allowed) return std::nullopt;
  }
  return text;
}

double LongCalcPower(double base, double exponent) {
  if (exponent == std::trunc(exponent) && std::fabs(exponent) <= 2147483647.0) {
    return WholePower(base, exponent);
  }
  if (base == 0) return 0;
  if (base > 0) return std::exp(exponent * std::log(base));
  return WholePower(base, std::trunc(exponent));  // no real value: the whole part serves
}

double LongCalc(std::string_view expression, const LongCalcVariables& variables, bool rounded) {
  X87DoublePrecision precision;
  const std::optional<std::string> cleaned = LongCalcClean(expression);
  if (!cleaned) return 0;
  const double value = Read(LongCalcGroup(*cleaned), variables);
  return rounded ? RoundHalfEven(value) : value;
}

}  // namespace varnik
