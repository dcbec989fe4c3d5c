// Values of the constant expressions that effect sources give as initial values and array
// sizes: scalars, vectors and matrices of floats, ints and bools, their operators, swizzles
// and the intrinsic functions that such expressions call.
#pragma once
#include <d3dx9.h>

#include <optional>
#include <string>
#include <vector>

namespace simd3d::fx {

struct Value {
  D3DXPARAMETER_TYPE type = D3DXPT_FLOAT;  // D3DXPT_FLOAT, D3DXPT_INT or D3DXPT_BOOL
  UINT rows = 1, columns = 1;
  bool matrix = false;         // a matrix (rows x columns), else a scalar or a row vector
  std::vector<float> numbers;  // rows * columns values, row by row; of every element for an array
  std::vector<UINT> dimensions;  // an array's lengths, outermost first; none for a single value

  static Value Scalar(float number, D3DXPARAMETER_TYPE type = D3DXPT_FLOAT) { return {type, 1, 1, false, {number}}; }
  bool IsScalar() const { return numbers.size() == 1; }
};

// A binary operator ("+", "==", "&&", ...) applied per component, a scalar spread over the
// other side; none when the operator is unknown.
std::optional<Value> Apply(const std::string& op, const Value& left, const Value& right);

// "-", "+", "!" or "~" before a value.
std::optional<Value> ApplyUnary(char op, const Value& value);

// `value` converted to the type and shape of a `type` rows x columns value.
Value Converted(const Value& value, D3DXPARAMETER_TYPE type, UINT rows, UINT columns, bool matrix);

// The components a swizzle (".xyz", ".rgba", "._m00_m11", "._11") picks; none when it is not one.
std::optional<Value> Swizzled(const Value& value, const std::string& swizzle);

// An intrinsic function called with these arguments: none when `name` is not one, or the
// arguments do not fit it (`known` says which).
std::optional<Value> CallIntrinsic(const std::string& name, const std::vector<Value>& arguments, bool& known);

// A number as a value of `type` stores it (ints truncated, bools 0 or 1).
float Stored(D3DXPARAMETER_TYPE type, float number);

}  // namespace simd3d::fx
