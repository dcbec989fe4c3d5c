/*
 * Evaluates constant effect expressions over `Value`s: binary and unary operators, type and shape
 * conversion, swizzles and intrinsic calls. Operators and most intrinsics go through
 * `PerComponent`, which finds a common shape with `ShapeOf`, reads each component with `At` (a
 * one-number value spread over every component) and stores each result through `Stored`, so ints
 * truncate and bools become 0 or 1. `CallIntrinsic` looks a name up in the unary, binary and
 * ternary tables by argument count and otherwise hands it to `CallSpecial` for the intrinsics that
 * combine components.
 */
#include "sim/d3d9/effect_values.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>

namespace simd3d::fx {
namespace {

// Float outranks int, which outranks bool; any other type pair gives bool. Example: int with bool
// gives int, int with float gives float.
D3DXPARAMETER_TYPE Wider(D3DXPARAMETER_TYPE a, D3DXPARAMETER_TYPE b) {
  if (a == D3DXPT_FLOAT || b == D3DXPT_FLOAT) return D3DXPT_FLOAT;
  if (a == D3DXPT_INT || b == D3DXPT_INT) return D3DXPT_INT;
  return D3DXPT_BOOL;
}

// The shape of a per-component result: a scalar takes the other side's shape; two vectors or
// matrices meet in their common part (the compiler truncates the larger one).
Value ShapeOf(const Value& a, const Value& b) {
  // A value counts as scalar whenever it holds one number, so a one-component vector is spread
  // like a scalar.
  if (a.IsScalar()) return b;
  if (b.IsScalar()) return a;
  // The numbers are only zero placeholders; callers use the shape. Example: float3 with float4
  // gives 1x3, float3x3 with float4x4 gives 3x3.
  const UINT rows = std::min(a.rows, b.rows), columns = std::min(a.columns, b.columns);
  return {a.type, rows, columns, a.matrix || b.matrix, std::vector<float>(size_t(rows) * columns)};
}

// Indexes with the value's own column count, so a larger value truncated to a smaller shape gives
// its top-left part. Example: a 4x4 read at (1,2) gives numbers[6].
float At(const Value& v, UINT row, UINT column) {
  if (v.IsScalar()) return v.numbers[0];
  return v.numbers[size_t(row) * v.columns + column];
}

// Applies `f` per component over values of one shape, with scalars spread.
Value PerComponent(const std::vector<Value>& arguments, D3DXPARAMETER_TYPE type,
                   const std::function<float(const std::vector<float>&)>& f) {
  // The shape is folded over every argument; folding the first with itself leaves it unchanged.
  Value shape = arguments[0];
  for (const Value& argument : arguments) shape = ShapeOf(shape, argument);
  Value result{type, shape.rows, shape.columns, shape.matrix, {}};
  std::vector<float> components(arguments.size());
  for (UINT row = 0; row < result.rows; ++row)
    for (UINT column = 0; column < result.columns; ++column) {
      for (size_t i = 0; i < arguments.size(); ++i) components[i] = At(arguments[i], row, column);
      // Each component is stored as `type`, so an int result truncates toward zero.
      result.numbers.push_back(Stored(type, f(components)));
    }
  return result;
}

// A scalar is spread over the other side's components.
float Dot(const Value& a, const Value& b) {
  // Two vectors of different lengths sum only their common prefix; a scalar multiplies each of the
  // other side's components. Example: 2 dot (1,2,3) gives 2+4+6 = 12.
  const size_t count = a.IsScalar() ? b.numbers.size() : b.IsScalar() ? a.numbers.size()
                                                                       : std::min(a.numbers.size(), b.numbers.size());
  float sum = 0;
  for (size_t i = 0; i < count; ++i) sum += a.numbers[a.IsScalar() ? 0 : i] * b.numbers[b.IsScalar() ? 0 : i];
  return sum;
}

using Unary = float (*)(float);
// Searched by name in order; each function is applied per component.
constexpr struct {
  const char* name;
  Unary f;
} kUnary[] = {
    {"abs", [](float x) { return std::fabs(x); }},       {"acos", [](float x) { return std::acos(x); }},
    {"asin", [](float x) { return std::asin(x); }},      {"atan", [](float x) { return std::atan(x); }},
    {"ceil", [](float x) { return std::ceil(x); }},      {"cos", [](float x) { return std::cos(x); }},
    {"cosh", [](float x) { return std::cosh(x); }},      {"degrees", [](float x) { return x * 57.29577951f; }},
    {"exp", [](float x) { return std::exp(x); }},        {"exp2", [](float x) { return std::exp2(x); }},
    {"floor", [](float x) { return std::floor(x); }},    {"frac", [](float x) { return x - std::floor(x); }},
    {"log", [](float x) { return std::log(x); }},        {"log10", [](float x) { return std::log10(x); }},
    {"log2", [](float x) { return std::log2(x); }},      {"radians", [](float x) { return x * 0.01745329252f; }},
    {"rcp", [](float x) { return 1 / x; }},              {"round", [](float x) { return std::nearbyint(x); }},
    {"rsqrt", [](float x) { return 1 / std::sqrt(x); }}, {"saturate", [](float x) { return std::clamp(x, 0.f, 1.f); }},
    {"sign", [](float x) { return float((x > 0) - (x < 0)); }},
    {"sin", [](float x) { return std::sin(x); }},        {"sinh", [](float x) { return std::sinh(x); }},
    {"sqrt", [](float x) { return std::sqrt(x); }},      {"tan", [](float x) { return std::tan(x); }},
    {"tanh", [](float x) { return std::tanh(x); }},      {"trunc", [](float x) { return std::trunc(x); }},
};

using Binary = float (*)(float, float);
constexpr struct {
  const char* name;
  Binary f;
} kBinary[] = {
    {"atan2", [](float y, float x) { return std::atan2(y, x); }},
    {"fmod", [](float x, float y) { return std::fmod(x, y); }},
    {"max", [](float x, float y) { return std::max(x, y); }},
    {"min", [](float x, float y) { return std::min(x, y); }},
    {"pow", [](float x, float y) { return std::pow(x, y); }},
    {"step", [](float edge, float x) { return x >= edge ? 1.f : 0.f; }},
};

using Ternary = float (*)(float, float, float);
// `clamp` uses max(low, high) as its upper bound, so `std::clamp`'s requirement low <= high holds;
// when high < low the result is low.
constexpr struct {
  const char* name;
  Ternary f;
} kTernary[] = {
    {"clamp", [](float x, float low, float high) { return std::clamp(x, low, std::max(low, high)); }},
    {"lerp", [](float a, float b, float s) { return a + (b - a) * s; }},
    {"smoothstep",
     [](float low, float high, float x) {
       // Example: low 0, high 2, x 1 gives t = 0.5 and a result of 0.25 * 2 = 0.5.
       const float t = std::clamp((x - low) / (high - low), 0.f, 1.f);
       return t * t * (3 - 2 * t);
     }},
};

// The type of an intrinsic's result: float, but for those that keep integers integers (a bool
// counted as an int) and sign, which gives an int for any argument.
D3DXPARAMETER_TYPE ResultType(const std::string& name, const std::vector<Value>& arguments) {
  // `sign` returns int for every argument type, a float argument included.
  if (name == "sign") return D3DXPT_INT;
  constexpr const char* kKeepIntegers[] = {"abs", "clamp", "dot", "max", "min"};
  if (std::none_of(std::begin(kKeepIntegers), std::end(kKeepIntegers), [&](const char* n) { return name == n; }))
    return D3DXPT_FLOAT;
  D3DXPARAMETER_TYPE type = D3DXPT_BOOL;
  for (const Value& argument : arguments) type = Wider(type, argument.type);
  // Example: abs of a bool gives int, max of int and float gives float.
  return type == D3DXPT_BOOL ? D3DXPT_INT : type;
}

Value Vector(std::vector<float> numbers) {
  Value v{D3DXPT_FLOAT, 1, UINT(numbers.size()), false, std::move(numbers)};
  return v;
}

// The intrinsics that are not per component.
std::optional<Value> CallSpecial(const std::string& name, const std::vector<Value>& a, bool& known) {
  // `known` stays true when a branch below is taken; a name with another argument count, or
  // `cross` on values that are not three components each, reaches the end and sets it false.
  known = true;
  const size_t n = a.size();
  if (name == "dot" && n == 2) return Value::Scalar(Dot(a[0], a[1]), ResultType(name, a));
  if (name == "length" && n == 1) return Value::Scalar(std::sqrt(Dot(a[0], a[0])));
  if (name == "distance" && n == 2) {
    // The difference meets in the common shape of both points, and its length is a float scalar.
    const std::optional<Value> d = Apply("-", a[0], a[1]);
    return Value::Scalar(std::sqrt(Dot(*d, *d)));
  }
  if (name == "normalize" && n == 1) {
    const float length = std::sqrt(Dot(a[0], a[0]));
    // Each component is divided by the float length of the whole value.
    return PerComponent({a[0]}, D3DXPT_FLOAT, [&](const std::vector<float>& x) { return x[0] / length; });
  }
  if (name == "cross" && n == 2 && a[0].numbers.size() == 3 && a[1].numbers.size() == 3) {
    const std::vector<float>&x = a[0].numbers, &y = a[1].numbers;
    return Vector({x[1] * y[2] - x[2] * y[1], x[2] * y[0] - x[0] * y[2], x[0] * y[1] - x[1] * y[0]});
  }
  if (name == "transpose" && n == 1) {
    // The result has swapped rows and columns; a scalar's single number is read for every position
    // by `At`.
    Value t{a[0].type, a[0].columns, a[0].rows, a[0].matrix, {}};
    for (UINT column = 0; column < a[0].columns; ++column)
      for (UINT row = 0; row < a[0].rows; ++row) t.numbers.push_back(At(a[0], row, column));
    return t;
  }
  if (name == "mul" && n == 2) {
    // With a scalar on either side `mul` is an ordinary per-component product.
    if (a[0].IsScalar() || a[1].IsScalar()) return Apply("*", a[0], a[1]);
    // A vector is a row on the left, a column on the right.
    const UINT rows = a[0].matrix ? a[0].rows : 1, inner = a[0].columns;
    const UINT innerRight = a[1].matrix ? a[1].rows : a[1].columns, columns = a[1].matrix ? a[1].columns : 1;
    if (inner != innerRight) return std::nullopt;
    Value product{Wider(a[0].type, a[1].type), rows, columns, a[0].matrix && a[1].matrix, {}};
    for (UINT row = 0; row < rows; ++row)
      for (UINT column = 0; column < columns; ++column) {
        float sum = 0;
        for (UINT k = 0; k < inner; ++k)
          sum += a[0].numbers[row * inner + k] * (a[1].matrix ? a[1].numbers[k * columns + column] : a[1].numbers[k]);
        product.numbers.push_back(sum);
      }
    // A product that is not a matrix becomes a row vector; vector times vector gives a one-number
    // value, the dot product.
    if (!product.matrix) product.columns = rows * columns, product.rows = 1;
    return product;
  }
  known = false;
  return std::nullopt;
}

}  // namespace

// Example: int 2.7 stores 2, int -2.7 stores -2, bool 0.5 stores 1.
float Stored(D3DXPARAMETER_TYPE type, float number) {
  if (type == D3DXPT_BOOL) return number != 0 ? 1.0f : 0.0f;
  if (type == D3DXPT_INT) return std::trunc(number);
  return number;
}

std::optional<Value> Apply(const std::string& op, const Value& left, const Value& right) {
  // Arithmetic results take the wider operand type; comparisons and logical operators give bool,
  // bitwise operators give int.
  const D3DXPARAMETER_TYPE type = Wider(left.type, right.type);
  using F = std::function<float(const std::vector<float>&)>;
  const auto compare = [&](auto f) -> Value { return PerComponent({left, right}, D3DXPT_BOOL, F(f)); };
  const auto arithmetic = [&](auto f) -> Value { return PerComponent({left, right}, type, F(f)); };
  if (op == "+") return arithmetic([](const std::vector<float>& x) { return x[0] + x[1]; });
  if (op == "-") return arithmetic([](const std::vector<float>& x) { return x[0] - x[1]; });
  if (op == "*") return arithmetic([](const std::vector<float>& x) { return x[0] * x[1]; });
  if (op == "/")
    return arithmetic([type](const std::vector<float>& x) {
      // Non-float division truncates toward zero and gives 0 for a zero divisor. Example: int 7/2
      // gives 3, -7/2 gives -3.
      return type == D3DXPT_FLOAT ? x[0] / x[1] : x[1] == 0 ? 0.f : std::trunc(x[0] / x[1]);
    });
  if (op == "%")
    return arithmetic([](const std::vector<float>& x) { return x[1] == 0 ? 0.f : std::fmod(x[0], x[1]); });
  if (op == "<") return compare([](const std::vector<float>& x) { return float(x[0] < x[1]); });
  if (op == ">") return compare([](const std::vector<float>& x) { return float(x[0] > x[1]); });
  if (op == "<=") return compare([](const std::vector<float>& x) { return float(x[0] <= x[1]); });
  if (op == ">=") return compare([](const std::vector<float>& x) { return float(x[0] >= x[1]); });
  if (op == "==") return compare([](const std::vector<float>& x) { return float(x[0] == x[1]); });
  if (op == "!=") return compare([](const std::vector<float>& x) { return float(x[0] != x[1]); });
  if (op == "&&") return compare([](const std::vector<float>& x) { return float(x[0] != 0 && x[1] != 0); });
  if (op == "||") return compare([](const std::vector<float>& x) { return float(x[0] != 0 || x[1] != 0); });
  // Components go through int64 and back to float; shift counts outside 0..31 give 0.
  const auto bits = [&](auto f) -> Value {
    return PerComponent({left, right}, D3DXPT_INT,
                        F([f](const std::vector<float>& x) { return float(f(int64_t(x[0]), int64_t(x[1]))); }));
  };
  if (op == "&") return bits([](int64_t a, int64_t b) { return a & b; });
  if (op == "|") return bits([](int64_t a, int64_t b) { return a | b; });
  if (op == "^") return bits([](int64_t a, int64_t b) { return a ^ b; });
  if (op == "<<") return bits([](int64_t a, int64_t b) { return b >= 0 && b < 32 ? a << b : 0; });
  if (op == ">>") return bits([](int64_t a, int64_t b) { return b >= 0 && b < 32 ? a >> b : 0; });
  return std::nullopt;
}

std::optional<Value> ApplyUnary(char op, const Value& value) {
  using F = std::function<float(const std::vector<float>&)>;
  switch (op) {
    // Unary plus keeps the value as it is, a bool staying a bool.
    case '+': return value;
    // Negating a bool gives an int, so -true is -1.
    case '-': return PerComponent({value}, value.type == D3DXPT_BOOL ? D3DXPT_INT : value.type,
                                  F([](const std::vector<float>& x) { return -x[0]; }));
    case '!': return PerComponent({value}, D3DXPT_BOOL, F([](const std::vector<float>& x) { return float(x[0] == 0); }));
    // Example: ~0 gives -1 and ~5 gives -6.
    case '~': return PerComponent({value}, D3DXPT_INT, F([](const std::vector<float>& x) { return float(~int64_t(x[0])); }));
  }
  return std::nullopt;
}

// A scalar is spread; otherwise numbers are taken in storage order and missing ones are 0.
// Example: float2(1,2) to a float4 gives 1,2,0,0, and a 3x3 to a 2x2 takes its first four numbers,
// not its top-left block.
Value Converted(const Value& value, D3DXPARAMETER_TYPE type, UINT rows, UINT columns, bool matrix) {
  Value result{type, rows, columns, matrix, {}};
  const size_t count = size_t(rows) * columns;
  for (size_t i = 0; i < count; ++i) {
    const float number = value.IsScalar() ? value.numbers[0] : i < value.numbers.size() ? value.numbers[i] : 0.f;
    result.numbers.push_back(Stored(type, number));
  }
  return result;
}

std::optional<Value> Swizzled(const Value& value, const std::string& swizzle) {
  // The result is always a row vector; its column count is set once every component is read.
  Value result{value.type, 1, 0, false, {}};
  if (value.matrix) {
    // _m00 (zero-based) or _11 (one-based) per component.
    for (size_t at = 0; at < swizzle.size();) {
      if (swizzle[at] != '_') return std::nullopt;
      // "_m01" is zero-based and "_12" one-based; both name row 0, column 1.
      const bool zeroBased = at + 1 < swizzle.size() && swizzle[at + 1] == 'm';
      const size_t digits = at + (zeroBased ? 2 : 1);
      // Each component needs two digit characters after its prefix.
      if (digits + 2 > swizzle.size()) return std::nullopt;
      const int row = swizzle[digits] - (zeroBased ? '0' : '1'), column = swizzle[digits + 1] - (zeroBased ? '0' : '1');
      // Characters that are not digits give positions outside the matrix and are rejected here.
      if (row < 0 || column < 0 || UINT(row) >= value.rows || UINT(column) >= value.columns) return std::nullopt;
      result.numbers.push_back(value.numbers[size_t(row) * value.columns + size_t(column)]);
      at = digits + 2;
    }
  } else {
    for (char c : swizzle) {
      // `strchr` finds the terminating null for a zero character, which is why `!c` is checked
      // below.
      const char* at = std::strchr("xyzw", c);
      const char* colour = std::strchr("rgba", c);
      if (!c || (!at && !colour)) return std::nullopt;
      // Letters from the two sets may be mixed; each maps to position 0 to 3.
      const size_t index = at ? size_t(at - "xyzw") : size_t(colour - "rgba");
      // A component past the value's size is rejected, so a float2 has no `.z`, while a one-number
      // value accepts `.xxxx`.
      if (index >= value.numbers.size()) return std::nullopt;
      result.numbers.push_back(value.numbers[index]);
    }
  }
  // A swizzle must pick one to four components; "_m00_m11_m22_m00_m11" is rejected.
  if (result.numbers.empty() || result.numbers.size() > 4) return std::nullopt;
  result.columns = UINT(result.numbers.size());
  return result;
}

// A table name called with the wrong argument count returns none with `known` still true.
std::optional<Value> CallIntrinsic(const std::string& name, const std::vector<Value>& arguments, bool& known) {
  using F = std::function<float(const std::vector<float>&)>;
  known = true;
  const size_t n = arguments.size();
  for (const auto& entry : kUnary)
    if (name == entry.name)
      return n == 1 ? std::optional(PerComponent(arguments, ResultType(name, arguments), F([&](const std::vector<float>& x) { return entry.f(x[0]); })))
                    : std::nullopt;
  for (const auto& entry : kBinary)
    if (name == entry.name)
      return n == 2 ? std::optional(PerComponent(arguments, ResultType(name, arguments),
                                                 F([&](const std::vector<float>& x) { return entry.f(x[0], x[1]); })))
                    : std::nullopt;
  for (const auto& entry : kTernary)
    if (name == entry.name)
      return n == 3 ? std::optional(PerComponent(
                          arguments, ResultType(name, arguments), F([&](const std::vector<float>& x) { return entry.f(x[0], x[1], x[2]); })))
                    : std::nullopt;
  // Names in no table go to `CallSpecial`, which sets `known` itself.
  return CallSpecial(name, arguments, known);
}

}  // namespace simd3d::fx
