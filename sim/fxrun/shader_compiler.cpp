/*
 * Compiles HLSL pixel shaders with glslang in a forked child, which answers through a pipe with a
 * status word, a length and either the SPIR-V words or the first compiler error. The parent
 * rebuilds the words and reads the uniform block's layout and sampler bindings from them. The
 * full-screen vertex shader is compiled in this process from fixed GLSL. ReadLayout makes one pass
 * over the SPIR-V instructions to collect names, types, constants, decorations, variables and
 * loads, then resolves each variable's pointer type into a sampler or uniform members.
 * glslang::InitializeProcess is called before each compile, in the child or in
 * FullScreenVertexShader.
 */
#include "sim/fxrun/shader_compiler.h"

#include <glslang/Public/ResourceLimits.h>
#include <glslang/Public/ShaderLang.h>
#include <glslang/SPIRV/GlslangToSpv.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <set>

namespace fxrun {
namespace {

// Automatically mapped sampler bindings start low, so shifting uniform block bindings by 64 keeps
// the block clear of them while a shader has fewer than 64 samplers.
constexpr unsigned kUniformBlockBinding = 64;

// gl_VertexIndex 0, 1 and 2 give corners (0,0), (2,0) and (0,2), placed at (-1,-1), (3,-1) and
// (-1,3). That one triangle covers the viewport, and the corner interpolates from 0 to 1 across
// it, giving each pixel its centre's coordinate on all eight outputs.
constexpr const char* kVertexShader = R"(#version 450
layout(location = 0) out vec4 t0;
layout(location = 1) out vec4 t1;
layout(location = 2) out vec4 t2;
layout(location = 3) out vec4 t3;
layout(location = 4) out vec4 t4;
layout(location = 5) out vec4 t5;
layout(location = 6) out vec4 t6;
layout(location = 7) out vec4 t7;
void main() {
  vec2 corner = vec2((gl_VertexIndex << 1) & 2, gl_VertexIndex & 2);
  gl_Position = vec4(corner * 2.0 - 1.0, 0.0, 1.0);
  t0 = t1 = t2 = t3 = t4 = t5 = t6 = t7 = vec4(corner, 0.0, 1.0);
}
)";

// Compiles in this process; the compiler's log on failure.
bool Compile(const char* text, EShLanguage stage, bool hlsl, const std::string& entry, std::vector<uint32_t>& spirv,
             std::string& log) {
  glslang::TShader shader(stage);
  const char* names[] = {"effect"};
  shader.setStringsWithLengthsAndNames(&text, nullptr, names, 1);
  // glslang names the SPIR-V entry point "main" whatever the HLSL function is called;
  // setSourceEntryPoint picks which function that is.
  if (hlsl) {
    shader.setEntryPoint("main");
    shader.setSourceEntryPoint(entry.c_str());
    shader.setEnvInput(glslang::EShSourceHlsl, stage, glslang::EShClientVulkan, 100);
  }
  shader.setEnvClient(glslang::EShClientVulkan, glslang::EShTargetVulkan_1_0);
  shader.setEnvTarget(glslang::EShTargetSpv, glslang::EShTargetSpv_1_0);
  shader.setAutoMapBindings(true);
  // Samplers and the uniform block are numbered apart; the block's binding must not meet theirs.
  shader.setShiftBinding(glslang::EResUbo, kUniformBlockBinding);
  shader.setAutoMapLocations(true);
  const auto messages = EShMessages(EShMsgSpvRules | EShMsgVulkanRules |
                                    (hlsl ? EShMsgReadHlsl | EShMsgHlslDX9Compatible | EShMsgHlslLegalization : 0));
  // 100 is the default version, used when the text declares none; false means the text is not
  // forced to that version.
  if (!shader.parse(GetDefaultResources(), 100, false, messages)) {
    log = shader.getInfoLog();
    return false;
  }
  glslang::TProgram program;
  program.addShader(&shader);
  // mapIO applies the automatic binding and location mapping requested above, so it must succeed
  // before the bindings that ReadLayout finds are meaningful.
  if (!program.link(messages) || !program.mapIO()) {
    log = program.getInfoLog();
    return false;
  }
  glslang::GlslangToSpv(*program.getIntermediate(stage), spirv);
  return true;
}

// The first error line of the compiler's log, without its "ERROR: " prefix.
std::string FirstError(const std::string& log) {
  // For example, a log "ERROR: effect:3: 'x' : undeclared\nERROR: 1 compilation errors" gives
  // "effect:3: 'x' : undeclared". The 7 skips the prefix. With no prefix present, the log's first
  // line is taken instead.
  const size_t at = log.find("ERROR: ");
  std::string line = log.substr(at == std::string::npos ? 0 : at + 7);
  line = line.substr(0, line.find('\n'));
  return line.empty() ? "the compiler gave up" : line;
}

// A read of 0 (end of pipe) or -1 fails the whole read, so a child that dies mid-answer reads as a
// crash.
bool ReadAll(int fd, void* data, size_t size) {
  auto* bytes = static_cast<char*>(data);
  while (size > 0) {
    const ssize_t got = read(fd, bytes, size);
    if (got <= 0) return false;
    bytes += got, size -= size_t(got);
  }
  return true;
}

// Stops silently on a failed write; the parent then sees a short answer and reports a crash.
void WriteAll(int fd, const void* data, size_t size) {
  const auto* bytes = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t put = write(fd, bytes, size);
    if (put <= 0) return;
    bytes += put, size -= size_t(put);
  }
}

}  // namespace

std::optional<CompiledShader> CompilePixelShader(const std::string& hlsl, const std::string& entry,
                                                 std::string& error) {
  int channel[2];
  if (pipe(channel) != 0) {
    error = "no pipe for the compiler";
    return std::nullopt;
  }
  const pid_t child = fork();
  // The child compiles, so a crash or abort inside glslang ends only the child. The parent sees
  // the pipe close with no full answer.
  if (child == 0) {
    close(channel[0]);
    glslang::InitializeProcess();
    std::vector<uint32_t> spirv;
    std::string log;
    const bool ok = Compile(hlsl.c_str(), EShLangFragment, true, entry, spirv, log);
    const std::string answer = ok ? std::string(reinterpret_cast<const char*>(spirv.data()), spirv.size() * 4)
                                  : FirstError(log);
    const uint32_t header[2] = {ok ? 1u : 0u, uint32_t(answer.size())};
    WriteAll(channel[1], header, sizeof header);
    WriteAll(channel[1], answer.data(), answer.size());
    // _exit leaves without running the forked copy's destructors or exit handlers.
    _exit(0);
  }
  close(channel[1]);
  uint32_t header[2] = {0, 0};
  std::string answer;
  // The length is capped at 64 MiB before resizing. The comma expression resizes answer and then
  // reads exactly that many bytes. A failed fork (child < 0) also ends here as "the compiler
  // crashed".
  const bool answered = child > 0 && ReadAll(channel[0], header, sizeof header) && header[1] <= (64u << 20) &&
                        (answer.resize(header[1]), ReadAll(channel[0], answer.data(), answer.size()));
  close(channel[0]);
  // Reaps the child so it does not stay a zombie; its exit status is not examined.
  if (child > 0) waitpid(child, nullptr, 0);
  if (!answered) {
    error = "the compiler crashed";
    return std::nullopt;
  }
  if (header[0] != 1) {
    error = answer;
    return std::nullopt;
  }
  CompiledShader shader;
  // SPIR-V is whole 32-bit words, so size / 4 keeps every word and drops any stray trailing bytes.
  shader.spirv.resize(answer.size() / 4);
  std::memcpy(shader.spirv.data(), answer.data(), shader.spirv.size() * 4);
  std::optional<ShaderLayout> layout = ReadLayout(shader.spirv);
  if (!layout) {
    error = "the compiler's output does not read";
    return std::nullopt;
  }
  shader.layout = std::move(*layout);
  return shader;
}

// The compile result is ignored, so a failure yields an empty vector.
std::vector<uint32_t> FullScreenVertexShader() {
  glslang::InitializeProcess();
  std::vector<uint32_t> spirv;
  std::string log;
  Compile(kVertexShader, EShLangVertex, false, "main", spirv, log);
  return spirv;
}

std::optional<ShaderLayout> ReadLayout(const std::vector<uint32_t>& words) {
  // SPIR-V opcodes and decorations that the layout needs.
  enum : uint32_t {
    OpName = 5, OpMemberName = 6, OpTypeInt = 21, OpTypeFloat = 22, OpTypeVector = 23, OpTypeMatrix = 24,
    OpTypeSampledImage = 27, OpTypeArray = 28, OpTypeStruct = 30, OpTypePointer = 32, OpConstant = 43,
    OpVariable = 59, OpLoad = 61, OpDecorate = 71, OpMemberDecorate = 72,
  };
  enum : uint32_t { RowMajor = 4, ArrayStride = 6, MatrixStride = 7, Block = 2, Binding = 33, Offset = 35 };
  enum : uint32_t { UniformConstant = 0, Uniform = 2 };
  struct Type {
    uint32_t op = 0, a = 0, b = 0;  // int/float: a = width, b = signedness; vector/matrix/array: a = element, b = count
    std::vector<uint32_t> members;
  };
  struct MemberInfo {
    std::string name;
    uint32_t offset = 0, matrixStride = 16;
    bool rowMajor = false;
  };
  // A module starts with the magic number 0x07230203 and a five-word header; instructions begin at
  // word 5.
  if (words.size() < 5 || words[0] != 0x07230203) return std::nullopt;
  std::map<uint32_t, std::string> names;
  std::map<uint32_t, std::map<uint32_t, MemberInfo>> members;
  std::map<uint32_t, Type> types;
  std::map<uint32_t, uint32_t> constants, bindings, arrayStrides;
  std::map<uint32_t, bool> blocks;
  std::set<uint32_t> loaded;  // variables that the code reads
  std::vector<std::pair<uint32_t, uint32_t>> variables;  // (pointer type, id)
  for (size_t at = 5; at < words.size();) {
    // Each instruction's first word holds its word count in the high 16 bits and its opcode in the
    // low 16.
    const uint32_t count = words[at] >> 16, op = words[at] & 0xFFFF;
    // A zero count would never advance the loop, and an overlong one would read past the words;
    // both reject the module.
    if (count == 0 || at + count > words.size()) return std::nullopt;
    const uint32_t* w = &words[at];
    // SPIR-V literal strings are null-terminated and padded to whole words, so reading up to the
    // null stays inside the instruction.
    const auto text = [&](size_t from) { return std::string(reinterpret_cast<const char*>(w + from)); };
    switch (op) {
      case OpName: names[w[1]] = text(2); break;
      case OpMemberName: members[w[1]][w[2]].name = text(3); break;
      case OpTypeInt: case OpTypeFloat: types[w[1]] = {op, w[2], op == OpTypeInt ? w[3] : 1, {}}; break;
      case OpTypeVector: case OpTypeMatrix: types[w[1]] = {op, w[2], w[3], {}}; break;
      case OpTypeArray: types[w[1]] = {op, w[2], w[3], {}}; break;
      case OpTypeSampledImage: types[w[1]] = {op, w[2], 0, {}}; break;
      case OpTypeStruct: types[w[1]] = {op, 0, 0, std::vector<uint32_t>(w + 2, w + count)}; break;
      // For pointers, a holds the pointee type and b the storage class, unlike the other types.
      case OpTypePointer: types[w[1]] = {op, w[3], w[2], {}}; break;
      case OpConstant: if (count >= 4) constants[w[2]] = w[3]; break;
      case OpVariable: variables.push_back({w[1], w[2]}); break;
      // The pointer loaded from is the third operand, so this marks variables the shader actually
      // reads.
      case OpLoad: if (count >= 4) loaded.insert(w[3]); break;
      case OpDecorate:
        if (w[2] == Binding) bindings[w[1]] = w[3];
        if (w[2] == Block) blocks[w[1]] = true;
        if (w[2] == ArrayStride) arrayStrides[w[1]] = w[3];
        break;
      case OpMemberDecorate:
        if (w[3] == Offset) members[w[1]][w[2]].offset = w[4];
        if (w[3] == MatrixStride) members[w[1]][w[2]].matrixStride = w[4];
        if (w[3] == RowMajor) members[w[1]][w[2]].rowMajor = true;
        break;
    }
    at += count;
  }
  ShaderLayout layout;
  for (const auto& [pointerType, id] : variables) {
    // operator[] gives a default Type with op 0 for an unknown id, so such variables are skipped
    // rather than failing.
    const Type& pointer = types[pointerType];
    if (pointer.op != OpTypePointer) continue;
    uint32_t pointee = pointer.a;
    if (pointer.b == UniformConstant) {
      if (types[pointee].op == OpTypeArray) pointee = types[pointee].a;
      // A sampler that the entry point never reads may share its binding with one it reads.
      if (types[pointee].op == OpTypeSampledImage && loaded.count(id)) layout.samplers[names[id]] = bindings[id];
      continue;
    }
    if (pointer.b != Uniform || !blocks[pointee]) continue;
    const Type& block = types[pointee];
    // If several decorated blocks appear, the last one's binding is kept.
    layout.uniformBinding = bindings[id];
    for (uint32_t index = 0; index < block.members.size(); ++index) {
      const MemberInfo& info = members[pointee][index];
      UniformMember member;
      member.offset = info.offset;
      member.matrixStride = info.matrixStride;
      member.rowMajor = info.rowMajor;
      uint32_t type = block.members[index];
      if (types[type].op == OpTypeArray) {
        member.elements = constants[types[type].b];
        member.arrayStride = arrayStrides[type];
        type = types[type].a;
      }
      if (types[type].op == OpTypeMatrix) {
        member.columns = types[type].b;
        type = types[type].a;
      }
      if (types[type].op == OpTypeVector) {
        member.components = types[type].b;
        type = types[type].a;
      }
      // Struct members are left out of uniforms and do not count toward uniformBytes.
      if (types[type].op == OpTypeStruct) continue;  // structures are not filled in
      member.kind = types[type].op == OpTypeFloat ? UniformMember::Float
                    : types[type].b ? UniformMember::Int : UniformMember::Uint;
      // Examples: a column-major float4x4 with stride 16 spans 4 * 16 = 64 bytes; an array of 3
      // with stride 16 spans 48; a scalar or vector is taken as 16. A float4x4 at offset 32
      // therefore makes uniformBytes at least 96.
      const uint32_t span = member.elements ? member.elements * member.arrayStride
                      : member.columns > 1 ? (member.rowMajor ? member.components : member.columns) * member.matrixStride
                                           : 16;
      layout.uniformBytes = std::max(layout.uniformBytes, member.offset + span);
      layout.uniforms[info.name] = member;
    }
  }
  return layout;
}

}  // namespace fxrun
