// The effect framework of the software device: what the source reader keeps of .fx files and
// refuses, and the effects built from the sample effects (handles, values, annotations,
// textures, the pass sequence and its call record).
#include <d3dx9.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <iterator>
#include <optional>
#include <unistd.h>
#include <filesystem>
#include <fstream>
#include <string>
#include <variant>
#include <vector>

#include "allocation_counter.h"
#include "sim/d3d9/d3d9_control.h"
#include "sim/d3d9/effect_source.h"
#include "sim/win32/sandbox.h"

namespace {

using simd3d::fx::EffectSource;
using simd3d::fx::ReadEffectSource;
using simd3d::fx::SourceError;
using simd3d::fx::Variable;

// Reads source that is expected to be valid. On an error it adds a failure showing the source and
// the formatted error, then returns an empty EffectSource, so the caller's own size checks fail
// instead of the test stopping.
EffectSource Read(const std::string& source) {
  auto read = ReadEffectSource(source);
  if (auto* error = std::get_if<SourceError>(&read)) {
    ADD_FAILURE() << source << "\n" << simd3d::fx::FormatSourceError("x.fx", *error);
    return {};
  }
  return std::get<EffectSource>(read);
}

// Each source declares exactly one parameter, checked field by field. A declaration without an
// initialiser still gets zeros ("float f;" gives {0}), and a short brace list is padded ("{1, 2}"
// as a float4 gives 1 2 0 0). An array keeps its element's shape and counts its elements
// separately. Strings, textures and samplers hold no numbers; a sampler's text is the texture
// named in its sampler_state, whether in angle brackets or parentheses.
TEST(EffectSource, ReadsParameterTypesAndInitialValues) {
  const struct {
    const char* source;
    D3DXPARAMETER_CLASS valueClass;
    // float4x4 and float3x2 default to column class; float3x2 has 3 rows, 2 columns and 6 zeros.
    D3DXPARAMETER_TYPE type;
    UINT rows, columns, elements;
    std::vector<float> numbers;
    const char* text;
    const char* semantic;
  } cases[] = {
      {"float f = 1.5f;", D3DXPC_SCALAR, D3DXPT_FLOAT, 1, 1, 0, {1.5f}, "", ""},
      {"float f;", D3DXPC_SCALAR, D3DXPT_FLOAT, 1, 1, 0, {0}, "", ""},
      {"int i = -3;", D3DXPC_SCALAR, D3DXPT_INT, 1, 1, 0, {-3}, "", ""},
      {"bool b = true;", D3DXPC_SCALAR, D3DXPT_BOOL, 1, 1, 0, {1}, "", ""},
      {"float2 rcpres;", D3DXPC_VECTOR, D3DXPT_FLOAT, 1, 2, 0, {0, 0}, "", ""},
      {"float4 c : COLOR0 = float4(1, .5, 0, 1e1);", D3DXPC_VECTOR, D3DXPT_FLOAT, 1, 4, 0, {1, .5f, 0, 10}, "",
       "COLOR0"},
      {"float4 v = {1, 2};", D3DXPC_VECTOR, D3DXPT_FLOAT, 1, 4, 0, {1, 2, 0, 0}, "", ""},
      {"float a[3] = {1, 2, 3};", D3DXPC_SCALAR, D3DXPT_FLOAT, 1, 1, 3, {1, 2, 3}, "", ""},
      {"float2 a[2] = {float2(1, 2), float2(3, 4)};", D3DXPC_VECTOR, D3DXPT_FLOAT, 1, 2, 2, {1, 2, 3, 4}, "", ""},
      {"float4x4 m : WORLD;", D3DXPC_MATRIX_COLUMNS, D3DXPT_FLOAT, 4, 4, 0, std::vector<float>(16, 0), "", "WORLD"},
      {"uniform const float3x2 m;", D3DXPC_MATRIX_COLUMNS, D3DXPT_FLOAT, 3, 2, 0, std::vector<float>(6, 0), "", ""},
      {"string Name = \"Sepia\";", D3DXPC_OBJECT, D3DXPT_STRING, 1, 1, 0, {}, "Sepia", ""},
      {"texture thisframe;", D3DXPC_OBJECT, D3DXPT_TEXTURE, 1, 1, 0, {}, "", ""},
      {"Texture2D t;", D3DXPC_OBJECT, D3DXPT_TEXTURE2D, 1, 1, 0, {}, "", ""},
      {"sampler2D s = sampler_state { Texture = <lastpass>; MinFilter = POINT; };", D3DXPC_OBJECT,
       D3DXPT_SAMPLER2D, 1, 1, 0, {}, "lastpass", ""},
      {"sampler s = sampler_state { texture = (Depth); };", D3DXPC_OBJECT, D3DXPT_SAMPLER, 1, 1, 0, {}, "Depth", ""},
  };
  // Each case's source is reported on failure so a single bad case can be found among the sixteen.
  for (const auto& c : cases) {
    const EffectSource effect = Read(c.source);
    ASSERT_EQ(effect.parameters.size(), 1u) << c.source;
    const Variable& v = effect.parameters[0];
    EXPECT_EQ(v.valueClass, c.valueClass) << c.source;
    EXPECT_EQ(v.type, c.type) << c.source;
    EXPECT_EQ(v.rows, c.rows) << c.source;
    EXPECT_EQ(v.columns, c.columns) << c.source;
    EXPECT_EQ(v.elements, c.elements) << c.source;
    EXPECT_EQ(v.numbers, c.numbers) << c.source;
    EXPECT_EQ(v.text, c.text) << c.source;
    EXPECT_EQ(v.semantic, c.semantic) << c.source;
  }
}

// Everything except the texture Noise is skipped: the macro, a comment containing a brace, the
// struct, a static variable, a function whose body hides a brace in a line comment, and a
// prototype. Noise keeps both of its annotations, and the techniques keep their annotations and
// passes.
TEST(EffectSource, KeepsAnnotationsTechniquesAndPassesAndSkipsTheRest) {
  const EffectSource effect = Read(R"(
    #define UNUSED 1
    /* a comment { with braces */
    struct Pixel { float4 colour : COLOR0; };
    static float hidden = 2;             // not a parameter
    texture Noise < string filename = "noise.dds"; float scale = 2; >;
    float4 Main(float2 uv : TEXCOORD0, uniform float k) : COLOR0 {
      Pixel p; if (uv.x > 0) { p.colour = float4(1, 1, 1, 1); } return p.colour;   // }
    }
    float4 Declared(float2 uv);
    technique First < int order = 1; > {
      pass A < string note = "x"; > { PixelShader = compile ps_2_0 Main(1); ZEnable = false; }
      pass { }
    }
    technique Second { pass B { } }
  )");
  ASSERT_EQ(effect.parameters.size(), 1u);
  const Variable& noise = effect.parameters[0];
  EXPECT_EQ(noise.name, "Noise");
  ASSERT_EQ(noise.annotations.size(), 2u);
  EXPECT_EQ(noise.annotations[0].name, "filename");
  EXPECT_EQ(noise.annotations[0].text, "noise.dds");
  EXPECT_EQ(noise.annotations[1].numbers, std::vector<float>{2});
  // Declared has no body, so only Main is counted and functions is 1.
  EXPECT_EQ(effect.functions, 1u);
  ASSERT_EQ(effect.techniques.size(), 2u);
  EXPECT_EQ(effect.techniques[0].name, "First");
  EXPECT_EQ(effect.techniques[0].annotations.at(0).name, "order");
  ASSERT_EQ(effect.techniques[0].passes.size(), 2u);
  EXPECT_EQ(effect.techniques[0].passes[0].annotations.at(0).text, "x");
  // A pass with no name reads as an empty name.
  EXPECT_EQ(effect.techniques[0].passes[1].name, "");
  EXPECT_EQ(effect.techniques[1].passes.at(0).name, "B");
}

TEST(EffectSource, ReportsTheFirstErrorWithItsPlace) {
  const struct {
    const char* source;
    // An identifier in a message is cut to its first 32 characters followed by "...", and an
    // unprintable character is shown as a \x escape.
    int line, column;
    const char* text;
  } cases[] = {
      {"float a = 1\nfloat b;", 2, 1, "error X3000: syntax error: unexpected token 'float'"},
      {"float a", 1, 8, "error X3000: syntax error: unexpected end of file"},
      {"widget w;", 1, 1, "error X3000: unrecognized identifier 'widget'"},
      {"float f = g;", 1, 11, "error X3004: undeclared identifier 'g'"},
      {"string s = \"open;\n", 1, 12, "error X3000: syntax error: unterminated string"},
      {"technique T { pas P0 { } }", 1, 15, "error X3000: syntax error: unexpected token 'pas'"},
      {"float4 Main() : COLOR0 { return 1;", 1, 35, "error X3000: syntax error: unexpected end of file"},
      {"float a[0];", 1, 9, "error X3059: array dimension out of range"},
      {"texture t = 1;", 1, 13, "error X3017: cannot initialize an object with numbers"},
      {"float f < string a = \"b\" >;", 1, 26, "error X3000: syntax error: unexpected token '>'"},
      {"\x1B[2J", 1, 1, "error X3000: syntax error: unexpected token '\\x1B'"},
      {"widget_with_a_name_far_longer_than_any_message_should_show w;", 1, 1,
       "error X3000: unrecognized identifier 'widget_with_a_name_far_longer_th...'"},
      {"float a;\nfloat f = 1 +\n  Missing * 2;", 3, 3, "error X3004: undeclared identifier 'Missing'"},
      {"float3 v = float3(1, 2);", 1, 12,
       "error X3014: 'float3': incorrect number of arguments to numeric-type constructor"},
      {"float f = sqrt(1, 2);", 1, 11, "error X3013: 'sqrt': no matching overload for the intrinsic function"},
      {"float2 v = float2(1, 2).xq;", 1, 25, "error X3018: invalid subscript 'xq'"},
      {"technique10 T { pass P { } }", 1, 1, "error X3000: unrecognized identifier 'technique10'"},
      {"#define COUNT 0\nfloat a[COUNT];", 2, 9, "error X3059: array dimension out of range"},
      {"float a[];", 1, 8, "error X3059: array dimension out of range"},
      {"#define DECLARE(t, n) t n;\nfloat a;\n\nDECLARE(widget, w)", 4, 9,
       "error X3000: unrecognized identifier 'widget'"},
      {"float a;\n#error Needs the 3.0 profile\n", 2, 1, "error X1503: #error Needs the 3.0 profile"},
      {"float a;\n#include \"nowhere.fxh\"\n", 2, 1, "error X1507: failed to open source file: 'nowhere.fxh'"},
      {"float4 a;\nstatic float a = 1;", 2, 8, "error X3003: redefinition of 'a'"},
      {"#if 1\nfloat a;\n", 3, 1, "error X1000: detected at least one missing #endif directive"},
  };
  // ASSERT stops at a source that reads without error, since the SourceError read below would not
  // exist.
  for (const auto& c : cases) {
    auto read = ReadEffectSource(c.source);
    ASSERT_TRUE(std::holds_alternative<SourceError>(read)) << c.source;
    const SourceError& error = std::get<SourceError>(read);
    EXPECT_EQ(error.line, c.line) << c.source;
    EXPECT_EQ(error.column, c.column) << c.source;
    // FormatSourceError writes the file name as given, then "(line,column): ", then the message,
    // with no trailing newline.
    EXPECT_EQ(simd3d::fx::FormatSourceError("data\\shaders\\x.fx", error),
              "data\\shaders\\x.fx(" + std::to_string(c.line) + "," + std::to_string(c.column) + "): " + c.text)
        << c.source;
  }
}

// Each of these sources must come back as a result decided by limits, not by nesting depth. 200000
// nested braces in a function body read without error. Refused are 200000 nested parentheses in an
// initialiser, an array of 100000 float4x4, twenty float4 arrays of 65536 elements, source one
// byte over kMaxSourceBytes, and a NUL inside the text.
TEST(EffectSource, HostileSourcesAreRefusedWithinBounds) {
  const std::string deepFunction = "void f() " + std::string(200000, '{') + std::string(200000, '}');
  EXPECT_TRUE(std::holds_alternative<EffectSource>(ReadEffectSource(deepFunction)));  // counted, not recursed
  const std::string deepInitialiser = "float f = " + std::string(200000, '(') + "1;";
  EXPECT_TRUE(std::holds_alternative<SourceError>(ReadEffectSource(deepInitialiser)));
  EXPECT_TRUE(std::holds_alternative<SourceError>(ReadEffectSource("float4x4 huge[100000];")));
  std::string manyArrays;
  for (int i = 0; i < 20; ++i) manyArrays += "float4 a" + std::to_string(i) + "[65536];\n";
  EXPECT_TRUE(std::holds_alternative<SourceError>(ReadEffectSource(manyArrays)));
  const std::string tooLong(simd3d::fx::kMaxSourceBytes + 1, ' ');
  EXPECT_TRUE(std::holds_alternative<SourceError>(ReadEffectSource(tooLong)));
  EXPECT_TRUE(std::holds_alternative<SourceError>(ReadEffectSource(std::string("float \0 f;", 10))));
  // Each macro from M1 to M40 uses the previous one twice, so M40 stands for 2^41 ones joined by
  // "+". The reader must stop expanding at its size limit and give that message.
  std::string macroBomb = "#define M0 1 + 1\n";
  for (int i = 1; i <= 40; ++i)
    macroBomb += "#define M" + std::to_string(i) + " M" + std::to_string(i - 1) + " + M" + std::to_string(i - 1) + "\n";
  const auto bomb = ReadEffectSource(macroBomb + "float f = M40;");
  ASSERT_TRUE(std::holds_alternative<SourceError>(bomb));
  EXPECT_EQ(std::get<SourceError>(bomb).message, "preprocessed source too large");
}

// A parameter as one line: name, class, type, shape, array lengths, semantic, annotation count,
// the values when any is not zero, and the text.
std::string Describe(const Variable& v) {
  // kClasses is indexed by valueClass, so it follows the D3DXPARAMETER_CLASS order, scalar at 0
  // through struct at 5.
  static const char* kClasses[] = {"scalar", "vector", "rows", "columns", "object", "struct"};
  static const std::pair<D3DXPARAMETER_TYPE, const char*> kTypes[] = {
      {D3DXPT_VOID, "void"},         {D3DXPT_BOOL, "bool"},           {D3DXPT_INT, "int"},
      {D3DXPT_FLOAT, "float"},       {D3DXPT_STRING, "string"},       {D3DXPT_TEXTURE, "texture"},
      {D3DXPT_TEXTURE2D, "texture2D"}, {D3DXPT_TEXTURECUBE, "textureCUBE"}, {D3DXPT_SAMPLER, "sampler"},
      {D3DXPT_SAMPLER2D, "sampler2D"}, {D3DXPT_SAMPLER3D, "sampler3D"}, {D3DXPT_SAMPLERCUBE, "samplerCUBE"},
      {D3DXPT_PIXELSHADER, "pixelshader"}, {D3DXPT_VERTEXSHADER, "vertexshader"}};
  std::string text = v.name + " " + kClasses[v.valueClass] + " ";
  // A type missing from kTypes adds no name.
  for (const auto& [type, name] : kTypes)
    if (type == v.type) text += name;
  text += " " + std::to_string(v.rows) + "x" + std::to_string(v.columns);
  if (v.elements) text += "[" + std::to_string(v.elements) + "]";
  for (UINT inner : v.innerElements) text += "[" + std::to_string(inner) + "]";
  if (!v.members.empty()) text += " {" + std::to_string(v.members.size()) + " members}";
  if (!v.semantic.empty()) text += " : " + v.semantic;
  if (!v.annotations.empty()) text += " <" + std::to_string(v.annotations.size()) + ">";
  bool anyValue = false;
  // Values appear only when at least one is nonzero, so "float f;" reads "f scalar float 1x1" with
  // no "=" and no zeros.
  for (float number : v.numbers) anyValue |= number != 0;
  if (anyValue) {
    text += " =";
    for (float number : v.numbers) {
      char shown[32];
      // %.6g gives six significant digits, so 1/sqrt(3) shows as 0.57735 and 0.125 as 0.125.
      std::snprintf(shown, sizeof shown, " %.6g", double(number));
      text += shown;
    }
  }
  if (!v.text.empty()) text += " \"" + v.text + "\"";
  return text;
}

// Lists the parameters in declaration order, then one line per technique: its name, its annotation
// count in angle brackets, and its pass names, with an unnamed pass shown as "(unnamed)".
std::vector<std::string> DescribeAll(const EffectSource& effect) {
  std::vector<std::string> lines;
  for (const Variable& parameter : effect.parameters) lines.push_back(Describe(parameter));
  for (const auto& technique : effect.techniques) {
    std::string line = "technique " + technique.name + " <" + std::to_string(technique.annotations.size()) + ">:";
    for (const auto& pass : technique.passes) line += " " + (pass.name.empty() ? "(unnamed)" : pass.name);
    lines.push_back(line);
  }
  return lines;
}

// Each source must describe as the listed lines. LIMIT, redefined after #line and across a
// continued line, gives f = 2. F redefined as (x * 3) gives g = 6, and the #if 0 definition is
// skipped. SCALE(2) == 4 holds, so Yes = SCALE(1.5) = 3.
TEST(EffectSource, SmallCasesReadAsTheCompilerReadsThem) {
  // An uninitialised parameter counts as zero in static initialisers: T has no value, so static P
  // = T * 2 is 0 and Q = P + 1 is 1, while P itself is not a parameter.
  const struct {
    // Integer results stay integers: max(7, 2) / 2 is 3, sign(2.5) * 3 / 2 is 1, and abs(true) / 2
    // is 0, so g shows no value. min(7, 2.0) takes a float and gives 2.0 / 4 = 0.5.
    const char* source;
    // Grid[1][0] + Grid[0][2] * 10 = 4 + 3 * 10 = 34. float4(1, 2, 3, 4).wzyx * 2 - 1 = 7 5 3 1.
    // M._22 + M._m33 + M[2].z = 2 + 4 + 3 = 9, with _22 counting from 1 and _m33 from 0. 7 / 2 +
    // (int)2.9 % 5 = 3 + 2 = 5.
    std::vector<std::string> parameters;
  } cases[] = {
      {"#define N 4\nfloat4 Offsets[N];", {"Offsets vector float 1x4[4]"}},
      {"#ifdef _3DSMAX_\nint ParamID = 0x0003;\n#endif\nfloat f;", {"f scalar float 1x1"}},
      // A macro defined again takes the later definition (a warning only), also after #line,
      // on continued lines and in a header; one defined again in an inactive branch keeps its own.
      {"#define LIMIT 1\n#line 40\n  #  define \\\n LIMIT 2\nfloat f = LIMIT;\n#define F(x) x\n#define F(x) (x * 3)\n"
       "#if 0\n#define F(x) 0\n#endif\nfloat g = F(2);",
       {"f scalar float 1x1 = 2", "g scalar float 1x1 = 6"}},
      {"#define SCALE(x) ((x) * 2)\n#if SCALE(2) == 4 && defined(SCALE)\nfloat Yes = SCALE(1.5);\n#else\nfloat No;\n#endif",
       {"Yes scalar float 1x1 = 3"}},
      {"sampler s0 : register(s0);", {"s0 object sampler 1x1"}},
      {"float4x4 World : WORLD : register(c0);", {"World columns float 4x4 : WORLD"}},
      {"row_major float4x3 Bones[2] : register(c10);", {"Bones rows float 4x3[2]"}},
      {"#pragma pack_matrix(row_major)\nfloat3x3 R; column_major float2x2 C;",
       {"R rows float 3x3", "C columns float 2x2"}},
      {"float Ratio = 1.0 / 8.0;", {"Ratio scalar float 1x1 = 0.125"}},
      {"float3 L = normalize(float3(1, 1, -1));", {"L vector float 1x3 = 0.57735 0.57735 -0.57735"}},
      {"float T : TIME; static float P = T * 2.0; float Q = P + 1;",
       {"T scalar float 1x1 : TIME", "Q scalar float 1x1 = 1"}},
      {"static const int K = 13; float2 Kernel[K];", {"Kernel vector float 1x2[13]"}},
      {"int Bayer[2][2] = {{0, 2}, {3, 1}};", {"Bayer scalar int 1x1[2][2] = 0 2 3 1"}},
      {"float2 Unsized[] = {1, 2, 3, 4, 5}; int Grid[][2] = {1, 2.5, 3, 4};",
       {"Unsized vector float 1x2[3] = 1 2 3 4 5 0", "Grid scalar int 1x1[2][2] = 1 2 3 4"}},
      {"struct W { float f; float a; }; W Ws[2] = { {1, .5}, {2, .25} };",
       {"Ws struct void 1x1[2] {2 members} = 1 0.5 2 0.25"}},
      {"typedef struct { float f; int i; } S; S s = {1.5, 2}; struct P { float2 uv; } p = {3, 4}, q;"
       " struct { float x; } anonymous; P r;",
       {"s struct void 1x1 {2 members} = 1.5 2", "p struct void 1x1 {1 members} = 3 4",
        "q struct void 1x1 {1 members}", "anonymous struct void 1x1 {1 members}",
        "r struct void 1x1 {1 members}"}},
      // Intrinsics on integers give integers (abs, min, max, clamp, dot), sign an int always.
      {"float a = max(7, 2) / 2; float b = clamp(9, 0, 5) / 2; float c = sign(2.5) * 3 / 2; float d = sqrt(16) / 8;"
       " float e = dot(int2(1, 2), int2(3, 4)) / 3; float f = min(7, 2.0) / 4; float g = abs(true) / 2;",
       {"a scalar float 1x1 = 3", "b scalar float 1x1 = 2", "c scalar float 1x1 = 1", "d scalar float 1x1 = 0.5",
        "e scalar float 1x1 = 3", "f scalar float 1x1 = 0.5", "g scalar float 1x1"}},
      // Elements of arrays of vectors and of arrays of arrays; a swizzle on a number.
      {"static const float2 Off[2] = {{1, 2}, {3, 4}}; int Grid[2][3] = {1, 2, 3, 4, 5, 6};"
       " float4 x = Off[1].yyxx; float y = Grid[1][0] + Grid[0][2] * 10; float3 z = 0.5.xxx;",
       {"Grid scalar int 1x1[2][3] = 1 2 3 4 5 6", "x vector float 1x4 = 4 4 3 3", "y scalar float 1x1 = 34",
        "z vector float 1x3 = 0.5 0.5 0.5"}},
      {"Technique T { Pass P { } }\nTECHNIQUE { PASS { } }", {"technique T <0>: P", "technique  <0>: (unnamed)"}},
      {"float f < string Script = \"A;\" \"B;\"; string Space = (\"World\"); >;", {"f scalar float 1x1 <2>"}},
      {"float4 VS(uniform int i) : POSITION { return i; }\n"
       "VertexShader Shaders[2] = { compile vs_2_0 VS(1), compile vs_2_0 VS(2) };",
       {"Shaders object vertexshader 1x1[2]"}},
      {"float4 c = float4(1, 2, 3, 4).wzyx * 2 - 1;", {"c vector float 1x4 = 7 5 3 1"}},
      {"float4x4 M = { 1, 0, 0, 0, 0, 2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 4 }; float d = M._22 + M._m33 + M[2].z;",
       {"M columns float 4x4 = 1 0 0 0 0 2 0 0 0 0 3 0 0 0 0 4", "d scalar float 1x1 = 9"}},
      // A scalar spread over a vector on either side, and through several arguments.
      {"float3 B = 0.5 + float3(1, 2, 3); float3 C = 1 - float3(1, 2, 3) * 2; float4 L = lerp(0, 2, float4(0, .25, .5, 1));"
       " float3 RGB = saturate(abs(frac(0.5 + float3(3, 2, 1) / 3) * 6 - 3) - 1);",
       {"B vector float 1x3 = 1.5 2.5 3.5", "C vector float 1x3 = -1 -3 -5", "L vector float 1x4 = 0 0.5 1 2",
        "RGB vector float 1x3 = 0 1 1"}},
      {"int Octal = 017; int Hex = 0x1F; int Zero = 0; float F = 010.5;",
       {"Octal scalar int 1x1 = 15", "Hex scalar int 1x1 = 31", "Zero scalar int 1x1", "F scalar float 1x1 = 10.5"}},
      {"int i = 7 / 2 + (int)2.9 % 5; bool b = 3 > 2 && !(1 >= 2); float t = b ? lerp(2, 4, .25) : 0;",
       {"i scalar int 1x1 = 5", "b scalar bool 1x1 = 1", "t scalar float 1x1 = 2.5"}},
      {"vector<float, 3> V = {1, 2, 3}; matrix<int, 2, 2> I; typedef float3 rgb; rgb C = 0.5;",
       {"V vector float 1x3 = 1 2 3", "I columns int 2x2", "C vector float 1x3 = 0.5 0.5 0.5"}},
      {"half h = 1.5h; fixed x; float a = 1, b = 2; const float k = max(dot(float2(1, 2), 3), pow(2, 3));",
       {"h scalar float 1x1 = 1.5", "x scalar float 1x1", "a scalar float 1x1 = 1", "b scalar float 1x1 = 2",
        "k scalar float 1x1 = 9"}},
      {"cbuffer Frame : register(b0) { float4 Time; }; shared extern uniform volatile float Gain = 2;",
       {"Time vector float 1x4", "Gain scalar float 1x1 = 2"}},
      {"texture2D Tex; sampler2D S = sampler_state { Texture = (Tex); MipFilter = LINEAR; BorderColor = 0xFFFFFFFF; };"
       " PixelShader P = asm { ps_2_0 mov oC0, c0 }; sampler3D V; textureCUBE E; samplerCUBE C = sampler_state"
       " { texture = <E>; };",
       {"Tex object texture2D 1x1", "S object sampler2D 1x1 \"Tex\"", "P object pixelshader 1x1",
        "V object sampler3D 1x1", "E object textureCUBE 1x1", "C object samplerCUBE 1x1 \"E\""}},
      {"#ifdef __cplusplus\nclass Shared {};\n#endif\n#define NAME(x) #x\nstring Q = NAME(a \"b\");",
       {"Q object string 1x1 \"a \"b\"\""}},
      {"\xEF\xBB\xBF// saved as UTF-8\r\nfloat a = 1;\r\n#define B \\\r\n  2\r\nfloat b = B;", {"a scalar float 1x1 = 1", "b scalar float 1x1 = 2"}},
      // Escapes as in C; an unknown one stands for its character.
      {"string E = \"\\\"q\\\" \\\\ \\t\\n \\101\\x42\\x7e \\d\\%\";",
       {"E object string 1x1 \"\"q\" \\ \t\n AB~ d%\""}},
      {"string Name = \"caf\xE9 \xAB\"; // \xE9t\xE9 \x93quoted\x94\n/* \xFF */ float f;",
       {"Name object string 1x1 \"caf\xE9 \xAB\"", "f scalar float 1x1"}},
  };
  // Unsized arrays take their length from their values: five floats into float2 make 3 elements,
  // the last one padded with 0. The hue line gives frac(1.5, 1.1667, 0.8333) * 6 - 3 = (0, -2, 2),
  // then abs minus 1 = (-1, 1, 1), saturated to 0 1 1.
  for (const auto& c : cases) EXPECT_EQ(DescribeAll(Read(c.source)), c.parameters) << c.source;
}

// The fixture effects, written in the styles that effect authors learnt from the SDK samples,
// the effect tools' material libraries and the managed game framework.
std::optional<std::string> ReadFixture(const std::string& file) {
  // EXAMPLES_DIR is a string literal from the build, joined to the fixture path by literal
  // concatenation.
  std::string path = EXAMPLES_DIR "/../tests/fixtures/effects/" + file;
  // Backslashes, as #include lines write them, become slashes so the file opens on this system.
  std::replace(path.begin(), path.end(), '\\', '/');
  std::ifstream in(path, std::ios::binary);
  // A file that cannot be opened gives nullopt.
  if (!in) return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Each fixture must give exactly the listed parameter and technique lines, plus the listed count
// of defined functions.
TEST(EffectSource, RealWorldEffectsReadWithTheirHeaders) {
  const struct {
    const char* file;
    std::vector<std::string> parameters;
    UINT functions;
  } cases[] = {
      {"phong_sas.fx",
       {"Script scalar float 1x1 : STANDARDSGLOBAL <5> = 0.8", "WorldViewProj columns float 4x4 : WorldViewProjection <1>",
        "WorldIT rows float 4x3 : WorldInverseTranspose", "LightDir vector float 1x3 : Direction <3> = 0.577 -0.577 0.577",
        "Ambient vector float 1x4 : Ambient <5> = 0.1 0.1 0.1 1", "SpecularPower scalar float 1x1 <4> = 32",
        "Bias scalar float 1x1 = 0.5", "UseMap scalar bool 1x1 = 1", "DiffuseTex object texture 1x1 : DIFFUSE <3>",
        "DiffuseSampler object sampler2D 1x1 \"DiffuseTex\"", "technique Main <1>: p0"},
       3},
      {"bloom_xna.fx",
       {"TextureSampler object sampler 1x1", "BloomSampler object sampler 1x1", "BaseTexture object texture 1x1",
        "BaseSampler object sampler 1x1 \"BaseTexture\"", "BloomThreshold scalar float 1x1",
        "BloomIntensity scalar float 1x1 = 1.25", "BaseIntensity scalar float 1x1 = 1",
        "BloomSaturation scalar float 1x1 = 1", "BaseSaturation scalar float 1x1 = 1",
        "SampleOffsets vector float 1x2[15]", "SampleWeights scalar float 1x1[15]", "MatrixTransform columns float 4x4",
        "technique BloomExtract <0>: Pass1", "technique GaussianBlur <0>: Pass1"},
       3},
      {"post_library.fx",
       {"Name object string 1x1 \"post_library\"", "Ratio scalar float 1x1 = 0.125",
        "L vector float 1x3 = 0.57735 0.57735 -0.57735", "T scalar float 1x1 : TIME", "Kernel vector float 1x2[13]",
        "Taps vector float 1x2[4] = -0.000976562 0 0.000976562 0 0 -0.000976562 0 0.000976562",
        "Bayer scalar int 1x1[2][2] = 0 2 3 1", "Ws struct void 1x1[2] {2 members} = 1 0.5 2 0.25",
        "Tint vector float 1x4 = 0.4 0.45 0.5 0.5", "Angle scalar float 1x1 = 0.785398",
        "Mixed scalar float 1x1 = 13.5", "Flags scalar int 1x1 = 19", "Axis vector float 1x3 = 0 1 0",
        "Identity columns float 4x4 = 1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1", "Rotation rows float 3x3",
        "Circle scalar float 1x1 = 6.28319", "MediumOnly scalar float 1x1", "NoiseTex object texture2D 1x1",
        "EnvTex object textureCUBE 1x1", "EnvSampler object samplerCUBE 1x1 \"EnvTex\"",
        "VolumeSampler object sampler3D 1x1", "Shaders object vertexshader 1x1[2]", "AsmShader object pixelshader 1x1",
        "technique Tone <1>: (unnamed) Second"},
       2},
      // CR LF line ends, tabs, Windows-1252 comments, no final newline; registers on samplers
      // with states, half types, string annotations with escapes.
      {"tone_map_sdk.fx",
       {"Script scalar float 1x1 : STANDARDSGLOBAL <5> = 0.8",
        "g_mWorldViewProjection columns float 4x4 : WORLDVIEWPROJECTION", "g_fTime scalar float 1x1 : TIME <1>",
        "g_fExposure scalar float 1x1 <5> = 0.5", "g_vWhite vector float 1x3 = 1 0.5 0.25",
        "g_hBlueShift scalar float 1x1 = 0.125", "g_tScene object texture 1x1 : RENDERCOLORTARGET <2>",
        "g_tLuminance object texture 1x1 : RENDERCOLORTARGET <3>", "s_Scene object sampler 1x1 \"g_tScene\"",
        "s_Luminance object sampler2D 1x1 \"g_tLuminance\"", "s_Projected object sampler 1x1",
        "technique ToneMap <1>: Luminance Final"},
       3},
      // Variants chosen by defines and #if chains, a macro defined again, declarations and
      // passes from macros, kernels in static const arrays, #line, a prototype.
      {"post_variants.fx",
       {"SceneTexture object texture 1x1 <1>", "SceneSampler object sampler2D 1x1 \"SceneTexture\"",
        "DepthTexture object texture 1x1 <1>", "DepthSampler object sampler2D 1x1 \"DepthTexture\"",
        "FocusRange vector float 1x2 = 0.25 12", "PixelSize vector float 1x2 : VIEWPORTPIXELSIZE",
        "BlurOffsets vector float 1x4[4]", "BloomScale scalar float 1x1 = 4",
        "Variant object string 1x1 \"taps=BLUR_TAPS\"", "KernelSum scalar float 1x1 = 1",
        "technique GaussianBlur <0>: Horizontal Vertical", "technique DepthOfField <0>: P0"},
       3},
      // An effect library's post-process: a header included twice behind its guard, render
      // targets declared by macros, types chosen by defines.
      {"scene_glow.fx",
       {"QuadScreenSize vector float 1x2 : VIEWPORTPIXELSIZE <2>", "Script scalar float 1x1 : STANDARDSGLOBAL <5> = 0.8",
        "ClearColor vector float 1x4 <2> = 0 0 0 1", "ClearDepth scalar float 1x1 <1> = 1",
        "SceneTexture object texture 1x1 : RENDERCOLORTARGET <4>", "SceneSampler object sampler2D 1x1 \"SceneTexture\"",
        "GlowMap1 object texture 1x1 : RENDERCOLORTARGET <4>", "GlowSampler1 object sampler2D 1x1 \"GlowMap1\"",
        "DepthBuffer object texture 1x1 : RENDERDEPTHSTENCILTARGET <3>", "Glowness scalar float 1x1 <5> = 0.7",
        "technique Main <1>: BlurGlowBuffer_Horz BlurGlowBuffer_Vert"},
       2},
      // The framework's stock effects: declarations, registers and techniques from macros.
      {"stock_basic_xna.fx",
       {"Texture object texture2D 1x1", "TextureSampler object sampler 1x1 \"Texture\"",
        "DiffuseColor vector float 1x4", "EmissiveColor vector float 1x3", "SpecularColor vector float 1x3",
        "SpecularPower scalar float 1x1", "DirLight0Direction vector float 1x3",
        "DirLight0DiffuseColor vector float 1x3", "EyePosition vector float 1x3", "FogColor vector float 1x3",
        "FogVector vector float 1x4", "World columns float 4x4", "WorldInverseTranspose columns float 3x3",
        "WorldViewProj columns float 4x4", "technique BasicEffect_Texture <0>: (unnamed)"},
       2},
      // The framework's template: a texture named Texture, a typedef'd output structure.
      {"textured_xna.fx",
       {"World columns float 4x4", "View columns float 4x4", "Projection columns float 4x4",
        "WorldInverseTranspose columns float 4x4", "AmbientColor vector float 1x4 = 1 1 1 1",
        "AmbientIntensity scalar float 1x1 = 0.1", "DiffuseLightDirection vector float 1x3 = 1 0 0",
        "DiffuseColor vector float 1x4 = 1 1 1 1", "DiffuseIntensity scalar float 1x1 = 1",
        "Shininess scalar float 1x1 = 200", "SpecularColor vector float 1x4 = 1 1 1 1",
        "SpecularIntensity scalar float 1x1 = 1", "ViewVector vector float 1x3 = 1 0 0",
        "TextureEnabled scalar bool 1x1 = 1", "Texture object texture 1x1", "textureSampler object sampler2D 1x1 \"Texture\"",
        "technique Textured <0>: Pass1"},
       2},
  };
  for (const auto& c : cases) {
    // The file's name is passed so that its includes resolve beside it and its errors name it;
    // ReadFixture also serves the included headers.
    auto read = ReadEffectSource(*ReadFixture(c.file), c.file, ReadFixture);
    if (auto* error = std::get_if<SourceError>(&read)) {
      ADD_FAILURE() << simd3d::fx::FormatSourceError(c.file, *error);
      continue;
    }
    const EffectSource& effect = std::get<EffectSource>(read);
    EXPECT_EQ(DescribeAll(effect), c.parameters) << c.file;
    EXPECT_EQ(effect.functions, c.functions) << c.file;
  }

  // Escapes in annotation strings, and a script joined from a string on each line.
  const auto read = ReadEffectSource(*ReadFixture("tone_map_sdk.fx"), "tone_map_sdk.fx", ReadFixture);
  ASSERT_TRUE(std::holds_alternative<EffectSource>(read));
  const EffectSource& toneMap = std::get<EffectSource>(read);
  // Index 3 is g_fExposure in the listed order. Its annotations hold C escapes that become quotes,
  // a backslash, a tab and a newline.
  const Variable& exposure = toneMap.parameters.at(3);
  EXPECT_EQ(exposure.annotations.at(0).text, "Exposure \"EV\"");
  EXPECT_EQ(exposure.annotations.at(1).text, "Saved in C:\\Effects\\tone\tmap\n");
  // The technique's first annotation joins adjacent string literals on separate lines into one
  // script.
  EXPECT_EQ(toneMap.techniques.at(0).annotations.at(0).text,
            "RenderColorTarget0=g_tLuminance;Pass=Luminance;RenderColorTarget0=;Pass=Final;");
}

TEST(EffectSource, AHeadersErrorsNameTheHeader) {
  const auto files = [](const std::string& file) -> std::optional<std::string> {
    if (file == "fx\\include\\lights.fxh") return "float Near;\n#include \"..\\shared\\bad.fxh\"\n";
    if (file == "fx\\include\\..\\shared\\bad.fxh") return "// shared\nfloat Far = Near +;\n";
    return std::nullopt;
  };
  auto read = ReadEffectSource("float a;\n#include \"include/lights.fxh\"\n", "fx\\main.fx", files);
  ASSERT_TRUE(std::holds_alternative<SourceError>(read));
  EXPECT_EQ(simd3d::fx::FormatSourceError("fx\\main.fx", std::get<SourceError>(read)),
            "fx\\include\\..\\shared\\bad.fxh(2,19): error X3000: syntax error: unexpected token ';'");
}

// ---- Effects built from the sample files --------------------------------------------------------

class EffectTest : public testing::Test {
 protected:
  // Builds a per-process tree in the temporary folder: game/Data/Shaders with the sample shaders
  // copied in, plus a documents folder. Both folders go to SetSandbox, so the device finds the
  // game's "data\shaders\..." names there. The device is 64 x 32 and records into calls_.
  void SetUp() override {
    root_ = std::filesystem::temp_directory_path() / ("effect_test_" + std::to_string(::getpid()));
    const std::filesystem::path shaders = root_ / "game" / "Data" / "Shaders";
    std::filesystem::create_directories(shaders);
    std::filesystem::create_directories(root_ / "documents");
    for (const auto& entry : std::filesystem::directory_iterator(EXAMPLES_DIR "/shaders"))
      std::filesystem::copy_file(entry.path(), shaders / entry.path().filename());
    simwin::SetSandbox((root_ / "game").string(), (root_ / "documents").string());
    d3d_ = Direct3DCreate9(D3D_SDK_VERSION);
    D3DPRESENT_PARAMETERS presentation{};
    presentation.BackBufferWidth = 64;
    presentation.BackBufferHeight = 32;
    ASSERT_EQ(d3d_->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, 0, &presentation, &device_), D3D_OK);
    simd3d::SetCallSink([this](const std::string& line) { calls_.push_back(line); });
  }
  // device_ is checked because a failed CreateDevice in SetUp leaves it null; the temporary tree
  // goes last.
  void TearDown() override {
    simd3d::SetCallSink(nullptr);
    if (device_) device_->Release();
    d3d_->Release();
    std::filesystem::remove_all(root_);
  }

  // Loads an effect by the game's path, expecting success and no error buffer, then empties calls_
  // so a test's record starts after the load.
  ID3DXEffect* Load(const char* file) {
    ID3DXEffect* effect = nullptr;
    ID3DXBuffer* errors = nullptr;
    EXPECT_EQ(D3DXCreateEffectFromFileA(device_, file, nullptr, nullptr, D3DXFX_NOT_CLONEABLE, nullptr, &effect,
                                        &errors),
              D3D_OK)
        << file;
    EXPECT_EQ(errors, nullptr);
    calls_.clear();
    return effect;
  }

  std::filesystem::path root_;
  IDirect3D9* d3d_ = nullptr;
  IDirect3DDevice9* device_ = nullptr;
  std::vector<std::string> calls_;
};

// tint.fx has 14 parameters and one technique. Walking the top-level parameters by index finds
// only one "filename" annotation. Semantic lookup ignores letter case, so "color0" finds
// TintColour's COLOR0, and a float4 reports 16 bytes.
TEST_F(EffectTest, ParametersByNameAndHandleWithTheirAnnotations) {
  ID3DXEffect* effect = Load("data\\shaders\\tint.fx");
  ASSERT_NE(effect, nullptr);
  D3DXEFFECT_DESC desc{};
  ASSERT_EQ(effect->GetDesc(&desc), D3D_OK);
  EXPECT_EQ(desc.Parameters, 14u);
  EXPECT_EQ(desc.Techniques, 1u);

  LPCSTR name = nullptr;
  ASSERT_EQ(effect->GetString("Name", &name), D3D_OK);
  EXPECT_STREQ(name, "Tint");
  EXPECT_EQ(effect->GetString("Missing", &name), D3DERR_INVALIDCALL);

  // The texture parameters with a "filename" annotation, walked by index as the plugin does.
  std::vector<std::string> files;
  for (UINT i = 0; i < desc.Parameters; ++i) {
    // A null parent selects a top-level parameter by index. A parameter without the annotation
    // gives a null handle, which skips the GetString.
    D3DXHANDLE parameter = effect->GetParameter(nullptr, i);
    D3DXHANDLE annotation = effect->GetAnnotationByName(parameter, "filename");
    LPCSTR file = nullptr;
    if (annotation && SUCCEEDED(effect->GetString(annotation, &file))) files.push_back(file);
  }
  EXPECT_EQ(files, std::vector<std::string>{"tint_noise.bmp"});

  D3DXPARAMETER_DESC colour{};
  ASSERT_EQ(effect->GetParameterDesc(effect->GetParameterByName(nullptr, "TintColour"), &colour), D3D_OK);
  EXPECT_STREQ(colour.Name, "TintColour");
  EXPECT_STREQ(colour.Semantic, "COLOR0");
  EXPECT_EQ(colour.Class, D3DXPC_VECTOR);
  EXPECT_EQ(colour.Columns, 4u);
  EXPECT_EQ(colour.Annotations, 1u);
  EXPECT_EQ(colour.Bytes, 16u);
  EXPECT_EQ(effect->GetParameterBySemantic(nullptr, "color0"), effect->GetParameterByName(nullptr, "TintColour"));
  D3DXVECTOR4 vector{};
  ASSERT_EQ(effect->GetVector("TintColour", &vector), D3D_OK);
  // Nothing has set TintColour, so the value read back is its initialiser from tint.fx.
  EXPECT_EQ(vector.y, 0.8f);
  effect->Release();
}

// Setters convert values to the declared type. Every call, failed ones included, lands in the
// record with its arguments and its result.
TEST_F(EffectTest, SettersConvertToTheParametersTypeAndAreRecorded) {
  ID3DXEffect* effect = Load("data\\shaders\\tint.fx");
  const float rcpres[2] = {1.0f / 64, 1.0f / 32};
  EXPECT_EQ(effect->SetFloatArray("rcpres", rcpres, 2), D3D_OK);
  EXPECT_EQ(effect->SetBool("bHasDepth", TRUE), D3D_OK);
  EXPECT_EQ(effect->SetFloat("Steps", 2.75f), D3D_OK);  // an int parameter keeps the whole part
  EXPECT_EQ(effect->SetInt("Strength", 2), D3D_OK);
  D3DXMATRIX view;
  for (int i = 0; i < 16; ++i) (&view._11)[i] = float(i);
  EXPECT_EQ(effect->SetMatrix("m44view", &view), D3D_OK);
  const D3DXVECTOR4 time(1, 2, 3, 4);
  EXPECT_EQ(effect->SetVector("f4Time", &time), D3D_OK);
  EXPECT_EQ(effect->SetFloat("NoSuchParameter", 1), D3DERR_INVALIDCALL);
  EXPECT_EQ(effect->SetFloat("thisframe", 1), D3DERR_INVALIDCALL);  // a texture takes no number

  float back[2] = {};
  EXPECT_EQ(effect->GetFloatArray("rcpres", back, 2), D3D_OK);
  EXPECT_EQ(back[1], 1.0f / 32);
  INT steps = 0;
  EXPECT_EQ(effect->GetInt("Steps", &steps), D3D_OK);
  EXPECT_EQ(steps, 2);
  D3DXMATRIX matrix;
  EXPECT_EQ(effect->GetMatrix("m44view", &matrix), D3D_OK);
  // view holds 0 to 15 in row order, and _43 is element (4 - 1) * 4 + (3 - 1) = 14.
  EXPECT_EQ(matrix._43, 14.0f);
  BOOL depth = FALSE;
  EXPECT_EQ(effect->GetBool(effect->GetParameterByName(nullptr, "bHasDepth"), &depth), D3D_OK);
  EXPECT_EQ(depth, TRUE);
  // rcpres for a 64 x 32 frame: 1/64 = 0.015625 and 1/32 = 0.03125, as passed.
  EXPECT_EQ(calls_.at(0), "ID3DXEffect::SetFloatArray tint.fx \"rcpres\" 0.015625 0.03125 -> 0x0");
  // Index 6 is the seventh call, after the six setters that succeeded: the SetFloat on an unknown
  // name. Its type reads "(unknown)", and 0x8876086C is the D3DERR_INVALIDCALL it returned.
  EXPECT_EQ(calls_.at(6), "ID3DXEffect::SetFloat tint.fx \"NoSuchParameter\" (unknown) 1 -> 0x8876086C");
  effect->Release();
}

// As D3DX checks: SetBool, SetInt and SetFloat take one value, SetVector a scalar or a vector,
// SetMatrix a matrix, none of them an array; the array setters take any numbers.
TEST_F(EffectTest, SettersRefuseParametersOfAnotherShape) {
  // Load empties calls_ each time; this test does not read the record.
  ID3DXEffect* tint = Load("data\\shaders\\tint.fx");
  ID3DXEffect* blur = Load("data\\shaders\\blur3.fx");
  const D3DXVECTOR4 vector(1, 2, 3, 4);
  const D3DXMATRIX matrix{};
  const float values[4] = {1, 2, 3, 4};
  // blur3's Offsets is an array, so SetFloat and SetVector on it fail while SetFloatArray accepts
  // it. SetFloatArray also fills the first numbers of a matrix, but it refuses a texture.
  const struct {
    ID3DXEffect* effect;
    const char* call;
    const char* parameter;
    HRESULT expected;
  } cases[] = {
      {tint, "SetFloat", "Strength", D3D_OK},           {tint, "SetFloat", "TintColour", D3DERR_INVALIDCALL},
      {tint, "SetInt", "m44view", D3DERR_INVALIDCALL},  {blur, "SetFloat", "Offsets", D3DERR_INVALIDCALL},
      {tint, "SetVector", "Strength", D3D_OK},          {tint, "SetVector", "TintColour", D3D_OK},
      {tint, "SetVector", "m44view", D3DERR_INVALIDCALL}, {blur, "SetVector", "Offsets", D3DERR_INVALIDCALL},
      {tint, "SetMatrix", "m44view", D3D_OK},           {tint, "SetMatrix", "TintColour", D3DERR_INVALIDCALL},
      {blur, "SetFloatArray", "Offsets", D3D_OK},       {tint, "SetFloatArray", "m44view", D3D_OK},
      {tint, "SetFloatArray", "thisframe", D3DERR_INVALIDCALL},
  };
  for (const auto& c : cases) {
    const std::string call = c.call;
    // Picks the setter by the case's name. Any name other than the first four falls through to
    // SetFloatArray, with three of the four values.
    const HRESULT result = call == "SetFloat"    ? c.effect->SetFloat(c.parameter, 5)
                           : call == "SetInt"    ? c.effect->SetInt(c.parameter, 5)
                           : call == "SetVector" ? c.effect->SetVector(c.parameter, &vector)
                           : call == "SetMatrix" ? c.effect->SetMatrix(c.parameter, &matrix)
                                                 : c.effect->SetFloatArray(c.parameter, values, 3);
    EXPECT_EQ(result, c.expected) << c.call << " " << c.parameter;
  }
  float strength = 0;
  EXPECT_EQ(tint->GetFloat("Strength", &strength), D3D_OK);
  // SetFloat wrote 5 first; SetVector on Strength then wrote vector.x, 1, over it.
  EXPECT_EQ(strength, 1.0f);  // SetVector on a scalar: the first component
  tint->Release();
  blur->Release();
}

// Created, the texture has one reference. SetTexture adds one and GetTexture another, so after
// held->Release the creator's Release answers 1, the effect's own reference. SetTexture with
// nullptr then drops that last one.
TEST_F(EffectTest, TexturesAreHeldByTheEffect) {
  ID3DXEffect* effect = Load("data\\shaders\\tint.fx");
  IDirect3DTexture9* texture = nullptr;
  ASSERT_EQ(device_->CreateTexture(64, 32, 1, D3DUSAGE_RENDERTARGET, D3DFMT_X8R8G8B8, D3DPOOL_DEFAULT, &texture,
                                   nullptr),
            D3D_OK);
  calls_.clear();
  EXPECT_EQ(effect->SetTexture("thisframe", texture), D3D_OK);
  EXPECT_EQ(effect->SetTexture("Strength", texture), D3DERR_INVALIDCALL);
  IDirect3DBaseTexture9* held = nullptr;
  EXPECT_EQ(effect->GetTexture("thisframe", &held), D3D_OK);
  EXPECT_EQ(held, texture);
  held->Release();  // GetTexture hands out a reference
  EXPECT_EQ(texture->Release(), 1u);  // the effect's own
  EXPECT_EQ(effect->SetTexture("thisframe", nullptr), D3D_OK);  // ... dropped here
  // The record describes a texture argument by its size.
  EXPECT_EQ(calls_.front(), "ID3DXEffect::SetTexture tint.fx \"thisframe\" texture 64x32 -> 0x0");
  effect->Release();
}

// blur3.fx's current technique, Blur, has 3 passes. BeginPass is refused before Begin and for an
// index past the last pass, and a second Begin without End is refused too. Every call, refused
// ones included, must appear in the record exactly as listed below.
TEST_F(EffectTest, ThePassSequenceIsCheckedAndRecorded) {
  ID3DXEffect* effect = Load("data\\shaders\\blur3.fx");
  UINT passes = 0;
  EXPECT_EQ(effect->BeginPass(0), D3DERR_INVALIDCALL);  // before Begin
  ASSERT_EQ(effect->Begin(&passes, 0), D3D_OK);
  EXPECT_EQ(passes, 3u);
  EXPECT_EQ(effect->Begin(&passes, 0), D3DERR_INVALIDCALL);
  for (UINT pass = 0; pass < passes; ++pass) {
    EXPECT_EQ(effect->BeginPass(pass), D3D_OK);
    EXPECT_EQ(effect->CommitChanges(), D3D_OK);
    EXPECT_EQ(effect->EndPass(), D3D_OK);
  }
  EXPECT_EQ(effect->BeginPass(3), D3DERR_INVALIDCALL);
  EXPECT_EQ(effect->End(), D3D_OK);
  // The effect's device state must be freed before a reset, as in D3DX.
  D3DPRESENT_PARAMETERS presentation{};
  // A zeroed D3DPRESENT_PARAMETERS. The reset is refused only because of the effect's one
  // default-pool resource, as its record line shows, and it succeeds once OnLostDevice has freed
  // that resource.
  EXPECT_EQ(device_->Reset(&presentation), D3DERR_INVALIDCALL);
  EXPECT_EQ(effect->OnLostDevice(), D3D_OK);
  EXPECT_EQ(device_->Reset(&presentation), D3D_OK);
  EXPECT_EQ(effect->OnResetDevice(), D3D_OK);
  const std::vector<std::string> expected = {
      "ID3DXEffect::BeginPass blur3.fx 0 -> 0x8876086C",
      "ID3DXEffect::Begin blur3.fx 0x0 3 passes -> 0x0",
      "ID3DXEffect::Begin blur3.fx 0x0 -> 0x8876086C",
      "ID3DXEffect::BeginPass blur3.fx 0 -> 0x0",
      "ID3DXEffect::CommitChanges blur3.fx -> 0x0",
      "ID3DXEffect::EndPass blur3.fx -> 0x0",
      "ID3DXEffect::BeginPass blur3.fx 1 -> 0x0",
      "ID3DXEffect::CommitChanges blur3.fx -> 0x0",
      "ID3DXEffect::EndPass blur3.fx -> 0x0",
      "ID3DXEffect::BeginPass blur3.fx 2 -> 0x0",
      "ID3DXEffect::CommitChanges blur3.fx -> 0x0",
      "ID3DXEffect::EndPass blur3.fx -> 0x0",
      "ID3DXEffect::BeginPass blur3.fx 3 -> 0x8876086C",
      "ID3DXEffect::End blur3.fx -> 0x0",
      "IDirect3DDevice9::Reset 0x0 with 1 default-pool resources alive -> 0x8876086C",
      "ID3DXEffect::OnLostDevice blur3.fx -> 0x0",
      "IDirect3DDevice9::Reset 0x0 -> 0x0",
      "ID3DXEffect::OnResetDevice blur3.fx -> 0x0",
  };
  EXPECT_EQ(calls_, expected);
  D3DXTECHNIQUE_DESC technique{};
  ASSERT_EQ(effect->GetTechniqueDesc(effect->GetCurrentTechnique(), &technique), D3D_OK);
  EXPECT_STREQ(technique.Name, "Blur");
  D3DXPASS_DESC pass{};
  // Pass index 2 of technique Blur is its third pass.
  ASSERT_EQ(effect->GetPassDesc(effect->GetPass("Blur", 2), &pass), D3D_OK);
  EXPECT_STREQ(pass.Name, "Three");
  effect->Release();
}

// A syntax error in broken.fx fails with E_FAIL and returns no effect. The error buffer holds the
// formatted message with a trailing newline, followed by a NUL.
TEST_F(EffectTest, ASyntaxErrorComesBackInTheErrorBuffer) {
  ID3DXEffect* effect = nullptr;
  ID3DXBuffer* errors = nullptr;
  EXPECT_EQ(D3DXCreateEffectFromFileA(device_, "data\\shaders\\broken.fx", nullptr, nullptr, D3DXFX_NOT_CLONEABLE,
                                      nullptr, &effect, &errors),
            E_FAIL);
  EXPECT_EQ(effect, nullptr);
  ASSERT_NE(errors, nullptr);
  EXPECT_STREQ(static_cast<const char*>(errors->GetBufferPointer()),
               "data\\shaders\\broken.fx(3,1): error X3000: syntax error: unexpected token 'float'\n");
  // The size is the text length plus 1, so the terminating NUL counts as part of the buffer.
  EXPECT_EQ(errors->GetBufferSize(), std::strlen(static_cast<const char*>(errors->GetBufferPointer())) + 1);
  errors->Release();

  // A file that is not there fails without an error buffer.
  EXPECT_EQ(D3DXCreateEffectFromFileA(device_, "data\\shaders\\", nullptr, nullptr, 0, nullptr, &effect, &errors),
            HRESULT(0x80070002L));
  // 0x80070002 is the Win32 file-not-found code as an HRESULT. The call also set errors, which
  // still held the released buffer, to null.
  EXPECT_EQ(errors, nullptr);
}

// The effect framework's own include rule: relative to the including file, found in the game's
// folders whatever the letter case, and the header's name in its errors.
TEST_F(EffectTest, IncludesAreReadBesideTheIncludingFile) {
  // This is the folder into which SetUp copied the sample shaders.
  const std::filesystem::path shaders = root_ / "game" / "Data" / "Shaders";
  const std::filesystem::path fixtures = EXAMPLES_DIR "/../tests/fixtures/effects";
  // The include folder is copied in as "Include", in a different letter case from the
  // "include\..." path the error names, so the lookup must ignore case.
  std::filesystem::copy(fixtures / "include", shaders / "Include");
  std::filesystem::copy_file(fixtures / "phong_sas.fx", shaders / "phong_sas.fx");
  ID3DXEffect* effect = Load("data\\shaders\\phong_sas.fx");
  ASSERT_NE(effect, nullptr);
  D3DXEFFECT_DESC desc{};
  effect->GetDesc(&desc);
  // Ten parameters, including those declared in the header.
  EXPECT_EQ(desc.Parameters, 10u);
  D3DXPARAMETER_DESC parameter{};
  ASSERT_EQ(effect->GetParameterDesc("WorldViewProj", &parameter), D3D_OK);  // declared by the header
  EXPECT_STREQ(parameter.Semantic, "WorldViewProjection");
  EXPECT_EQ(effect->GetParameterByName(nullptr, "ParamID"), nullptr);  // an inactive branch's
  effect->Release();

  // The header is rewritten with an error on its third line; column 19 is the ';' after "1 +".
  std::ofstream(shaders / "Include" / "sas_types.fxh") << "struct AppVertex { float3 p : POSITION; };\n\n"
                                                           "float Broken = 1 +;\n";
  ID3DXBuffer* errors = nullptr;
  EXPECT_EQ(D3DXCreateEffectFromFileA(device_, "data\\shaders\\phong_sas.fx", nullptr, nullptr, 0, nullptr, &effect,
                                      &errors),
            E_FAIL);
  ASSERT_NE(errors, nullptr);
  // The error names the header by the path built from the including file and the #include text,
  // lower case as written, not by the folder's actual "Include".
  EXPECT_STREQ(static_cast<const char*>(errors->GetBufferPointer()),
               "data\\shaders\\include\\sas_types.fxh(3,19): error X3000: syntax error: unexpected token ';'\n");
  errors->Release();
}

// What a frame asks of an effect and the device allocates nothing, with the record off and on
// (passes recorded only: running their pixel shaders is fxrun's work).
TEST_F(EffectTest, AFramesCallsAllocateNothing) {
  // No sink and no pixel-shader runs, so only the calls themselves can allocate.
  simd3d::SetCallSink(nullptr);
  simd3d::SetFxRunEnabled(false);
  const size_t atStart = HeapAllocations();
  ID3DXEffect* effect = Load("data\\shaders\\blur3.fx");
  // Loading must raise the count, which shows that the counter sees the device's allocations at
  // all.
  ASSERT_GT(HeapAllocations(), atStart);  // the count sees the device's allocations
  IDirect3DTexture9* texture = nullptr;
  ASSERT_EQ(device_->CreateTexture(64, 32, 1, D3DUSAGE_RENDERTARGET, D3DFMT_X8R8G8B8, D3DPOOL_DEFAULT, &texture,
                                   nullptr),
            D3D_OK);
  IDirect3DSurface9 *surface = nullptr, *target = nullptr;
  texture->GetSurfaceLevel(0, &surface);
  device_->GetRenderTarget(0, &target);
  // One frame's calls as the game makes them: parameters set, the back buffer copied into the
  // texture, then each pass with one draw.
  const auto frame = [&] {
    D3DXMATRIX matrix{};
    const D3DXVECTOR4 vector(1, 2, 3, 4);
    const float eye[3] = {0, 1, 0};
    effect->SetMatrix("m44view", &matrix);  // not declared: ignored, as the plugin expects
    effect->SetVector("f4Time", &vector);
    effect->SetFloatArray("rcpres", eye, 2);
    effect->SetTexture("thisframe", texture);
    device_->StretchRect(target, nullptr, surface, nullptr, D3DTEXF_NONE);
    UINT passes = 0;
    effect->Begin(&passes, 0);
    for (UINT pass = 0; pass < passes; ++pass) {
      effect->BeginPass(pass);
      device_->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2);
      effect->EndPass();
    }
    effect->End();
  };
  // The first frame may allocate while storage settles; only the second, run from the same state,
  // is measured.
  simd3d::SetRecording(false);
  frame();
  size_t before = HeapAllocations();
  frame();
  // Equal counts mean the second frame made no call to the counting operator new.
  EXPECT_EQ(HeapAllocations(), before);
  simd3d::SetRecording(true);  // recording on, with no sink: nothing kept
  frame();
  before = HeapAllocations();
  frame();
  EXPECT_EQ(HeapAllocations(), before);
  // Pixel-shader runs are a global setting, so they are switched back on before the objects are
  // released.
  simd3d::SetFxRunEnabled(true);
  surface->Release();
  target->Release();
  texture->Release();
  effect->Release();
}

}  // namespace
