// `LongCalc`: the arithmetic expression evaluator behind the LC and StrLC commands.
//
// An expression is a byte string of decimal numbers ("." as the decimal point, no exponent),
// the variables $0 to $9 and the operators, tightest first: p (power), * and /, % (remainder),
// infix + and -, and prefix + and - (whose operand reaches to the next infix + or -).
// Parentheses group; a "(" left open is closed at the end. Any other character is dropped
// without ending the number it stands in, so "1 000" is 1000 and "2x3" is 23.
//
// The evaluation runs in three stages: cleaning and validation, grouping into a fully
// parenthesised text, and a reader that evaluates the grouped text (the first two are
// declared here too, to be checked on their own). Scripts rely on what these stages give
// for odd input (dropped characters, open parentheses, signs after operators), so they
// keep to those rules to the letter rather than to a textbook grammar.
//
// Handlers:
// - LC passes the expression text of its "format string" parameter (up to its first zero
//   byte), its ten optional integer parameters as `variables` ($0 is the first) and
//   Rounded != 0; the result slot receives the returned value.
// - StrLC passes the text that `ReadText` gives for its StringID (when there is none it
//   leaves the result slot alone and does not call `LongCalc`), the same variables and flag.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace varnik {

// V[0] ... V[9], named $0 ... $9 in the expression; parameters not given are 0.
using LongCalcVariables = std::array<int32_t, 10>;

// The value of `expression`, or 0 when it is refused (two "." in one number, a ")" without
// its "(", an operator or "$" out of place). With `rounded`, the value is rounded to the
// nearest integer, an exact half going to the even neighbour. Division and remainder by
// zero give the left operand. Overflow beyond the double range gives an infinity, and so
// does a zero base raised to a negative whole power.
double LongCalc(std::string_view expression, const LongCalcVariables& variables, bool rounded);

// Stage 1: keeps the characters 0-9 . $ % ( ) * + - / p, drops every other one, and checks
// the dots, the parentheses and the neighbours of each operator. Empty when refused.
std::optional<std::string> LongCalcClean(std::string_view expression);

// Stage 2: wraps every operator and its operands in parentheses, one precedence class after
// the other: '2*-3+1' becomes '((2*(-3))+1)'. Takes the text that stage 1 gave.
std::string LongCalcGroup(std::string cleaned);

// The power operator p: whole exponents by repeated squaring, fractional ones of a positive
// base as e^(exponent * ln base); a negative base with a fractional exponent is raised to
// the exponent's whole part.
double LongCalcPower(double base, double exponent);

}  // namespace varnik
