// fxrun: runs the pixel shaders of effect passes for the simulated Direct3D device. It reads
// requests on its standard input and answers each on its standard output (protocol.h).
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>

#include "sim/fxrun/effect_program.h"
#include "sim/fxrun/pass_runner.h"
#include "sim/fxrun/protocol.h"
#include "sim/fxrun/shader_compiler.h"

namespace fxrun {
namespace {

// Path of a Vulkan driver manifest. main passes it as VK_ICD_FILENAMES without overwriting, so a
// value already set in the environment takes precedence.
constexpr const char* kSoftwareDriver = "/usr/share/vulkan/icd.d/lvp_icd.x86_64.json";
// Bounds each picture side. At 8192 x 8192 the mapped size, width * height * 4, is 256 MiB, far
// from overflowing size_t.
constexpr int kMaxSide = 8192;
// Largest effect source accepted: 4 << 20 = 4194304 bytes.
constexpr size_t kMaxSourceBytes = 4u << 20;

// A shared-memory picture, mapped while the request runs.
class Mapping {
 public:
  // A name containing '/' is refused because the name gets a single leading '/' to form the POSIX
  // shared-memory object name. The mapping is read-write and shared, so the runner's results
  // written into it reach the other process.
  bool Open(const std::string& file, int width, int height, std::string& error) {
    if (width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide || file.find('/') != std::string::npos) {
      error = "bad picture " + file;
      return false;
    }
    bytes_ = size_t(width) * size_t(height) * 4;
    const int fd = shm_open(("/" + file).c_str(), O_RDWR, 0);
    if (fd < 0) {
      error = "no shared picture " + file;
      return false;
    }
    void* mapped = mmap(nullptr, bytes_, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    // The mapping stays valid after the descriptor is closed, so nothing else has to keep the
    // descriptor.
    close(fd);
    if (mapped == MAP_FAILED) {
      error = "the shared picture " + file + " is smaller than its size";
      return false;
    }
    data_ = static_cast<uint32_t*>(mapped);
    return true;
  }
  // Unmaps only when Open succeeded; a failed or unopened Mapping holds no data.
  ~Mapping() {
    if (data_) munmap(data_, bytes_);
  }
  uint32_t* Data() const { return data_; }

 private:
  uint32_t* data_ = nullptr;
  size_t bytes_ = 0;
};

// A shared picture named by a texture or target request, with the size and encoding that request
// gives; it is mapped only when a run needs it.
struct TextureValue {
  std::string file;
  int width = 0, height = 0;
  Encoding encoding = Encoding::Argb;
};

// Turns the protocol's encoding word into an Encoding. For any other word it returns false and
// leaves the encoding as it was.
bool ReadEncoding(const std::string& word, Encoding& encoding) {
  if (word == kArgb) encoding = Encoding::Argb;
  else if (word == kDepth) encoding = Encoding::Depth;
  else if (word == kFloat) encoding = Encoding::Float;
  else return false;
  return true;
}

// One Effect per source key. When the framework syntax does not read, program is empty and error
// holds the reason. Pixel shaders are compiled on first use and kept by entry name, and failures
// are kept too, so a failing entry is compiled only once and later runs report the same message.
struct Effect {
  std::optional<EffectProgram> program;
  std::string error;  // why the source's framework syntax does not read
  std::map<std::string, std::unique_ptr<CompiledShader>> shaders;  // by entry
  std::map<std::string, std::string> failures;                     // entry -> compiler message
};

// The uniform block's bytes for the parameters' numbers (row by row, as the effect keeps them).
std::vector<uint8_t> UniformBytes(const ShaderLayout& layout, const std::map<std::string, std::vector<float>>& values) {
  // Starts from a zeroed block, so any parameter without a value request reads as zero in the
  // shader.
  std::vector<uint8_t> bytes(layout.uniformBytes, 0);
  for (const auto& [name, member] : layout.uniforms) {
    const auto found = values.find(name);
    if (found == values.end()) continue;
    const std::vector<float>& numbers = found->second;
    // Numbers are indexed by element, then column, then component. Example: columns 2, components
    // 3, column-major, matrixStride 16, offset 32: number 4 (j 1, i 1) lands at byte 32 + 16 + 4 =
    // 52.
    const uint32_t perElement = member.columns * member.components;
    // A member with elements 0 is not an array, so the loop still runs once for it.
    for (uint32_t e = 0; e < std::max(member.elements, 1u); ++e)
      for (uint32_t j = 0; j < member.columns; ++j)
        for (uint32_t i = 0; i < member.components; ++i) {
          const size_t index = size_t(e) * perElement + j * member.components + i;
          // When the value list is too short, the missing numbers stay zero; numbers beyond the
          // member are never read.
          if (index >= numbers.size()) continue;
          const uint32_t at = member.offset + e * member.arrayStride +
                              (member.rowMajor ? i * member.matrixStride + j * 4 : j * member.matrixStride + i * 4);
          if (at + 4 > bytes.size()) continue;
          const float value = numbers[index];
          uint32_t word;
          // Floats keep their bits. Ints truncate toward zero (-2.7 gives -2). Any other kind
          // stores 1 for every nonzero value, NaN included.
          if (member.kind == UniformMember::Float) std::memcpy(&word, &value, 4);
          else if (member.kind == UniformMember::Int) word = uint32_t(int32_t(std::trunc(value)));
          else word = value != 0 ? 1 : 0;
          std::memcpy(&bytes[at], &word, 4);
        }
  }
  return bytes;
}

class Server {
 public:
  // Reads one request per line and answers each with "ok" or "error <reason>". endl flushes after
  // every answer, so the caller can wait for it before sending the next request. Stops at end of
  // input.
  int Serve() {
    std::string line;
    while (std::getline(std::cin, line)) {
      std::istringstream words(line);
      std::string verb;
      words >> verb;
      std::string error;
      if (verb == "source") Source(words, error);
      else if (verb == "pass") Pass(words, error);
      else if (verb == "value") Value(words, error);
      else if (verb == "texture") Texture(words, error);
      else if (verb == "target") Target(words, error);
      else if (verb == "run") Run(error);
      else error = "unknown request '" + verb + "'";
      std::cout << (error.empty() ? "ok" : "error " + error) << std::endl;
    }
    // The device has gone, perhaps without removing its files (killed, or ended at once).
    for (const std::string& file : files_) shm_unlink(("/" + file).c_str());
    return 0;
  }

 private:
  std::map<std::string, Effect> effects_;
  // Made on the first run. If creation fails, runnerError_ keeps the reason, so later runs report
  // it instead of trying again.
  std::unique_ptr<PassRunner> runner_;
  std::string runnerError_;
  // The pass being put together.
  std::string effect_;
  // technique_, pass_, values_, textures_ and target_ describe the selected pass. Pass resets
  // them.
  size_t technique_ = 0, pass_ = 0;
  std::map<std::string, std::vector<float>> values_;
  std::map<std::string, TextureValue> textures_;
  TextureValue target_;
  // Holds only names without '/'. Serve unlinks these at the end of input.
  std::set<std::string> files_;  // every shared picture named to us

  // Format is "source <key> <bytes>", followed by exactly that many raw bytes after the line. A
  // bad request still skips the bytes, so the next getline starts at the next request.
  void Source(std::istringstream& words, std::string& error) {
    std::string key;
    size_t bytes = 0;
    words >> key >> bytes;
    if (key.empty() || bytes > kMaxSourceBytes) {
      error = "bad source request";
      std::cin.ignore(std::streamsize(bytes));
      return;
    }
    std::string text(bytes, '\0');
    std::cin.read(text.data(), std::streamsize(bytes));
    // Replacing an effect drops its compiled shaders and recorded failures. Each pass is compiled
    // again from the new text.
    Effect& effect = effects_[key] = Effect{};
    effect.program = ReadEffectProgram(text, effect.error);
  }

  // Selects a pass and clears its values, textures and target. Every run therefore needs its own
  // value, texture and target requests after the pass request. An unknown effect stays selected,
  // and Run answers "no pass".
  void Pass(std::istringstream& words, std::string& error) {
    words >> effect_ >> technique_ >> pass_;
    values_.clear();
    textures_.clear();
    target_ = {};
    if (!effects_.count(effect_)) error = "unknown effect " + effect_;
  }

  // Format is "value <name> <count> numbers...". A word that is not a whole number stops the
  // reading, because strtof leaves end on the first character it did not use.
  void Value(std::istringstream& words, std::string& error) {
    std::string name;
    size_t count = 0;
    words >> name >> count;
    std::vector<float>& numbers = values_[name];
    numbers.clear();
    // strtof, unlike a stream, reads "inf" and "nan" too.
    for (std::string word; numbers.size() < count && words >> word;) {
      char* end = nullptr;
      const float number = std::strtof(word.c_str(), &end);
      if (*end) break;
      numbers.push_back(number);
    }
    if (numbers.size() != count) error = "bad value of " + name;
  }

  void Texture(std::istringstream& words, std::string& error) {
    std::string name, encoding;
    TextureValue value;
    words >> name >> value.file >> value.width >> value.height >> encoding;
    if (!ReadEncoding(encoding, value.encoding)) error = "bad texture " + name;
    else textures_[name] = value;
    if (value.file.find('/') == std::string::npos) files_.insert(value.file);
  }

  void Target(std::istringstream& words, std::string& error) {
    std::string encoding;
    words >> target_.file >> target_.width >> target_.height >> encoding;
    if (target_.file.empty() || !ReadEncoding(encoding, target_.encoding) || target_.encoding == Encoding::Depth)
      error = "bad target";
    if (target_.file.find('/') == std::string::npos) files_.insert(target_.file);
  }

  // The compiled pixel shader of the pass; nothing and the reason when there is none.
  const CompiledShader* Shader(Effect& effect, std::string& error) {
    if (!effect.program) {
      error = effect.error;
      return nullptr;
    }
    const auto& techniques = effect.program->techniques;
    if (technique_ >= techniques.size() || pass_ >= techniques[technique_].size()) {
      error = "no such pass";
      return nullptr;
    }
    const PassProgram& pass = techniques[technique_][pass_];
    if (pass.assembly) {
      error = "the pixel shader is an assembly block, which is not run";
      return nullptr;
    }
    // Returns null with the error left empty, so Run answers "ok" and the target is untouched.
    if (pass.entry.empty()) return nullptr;  // the pass draws nothing of its own
    if (const auto failed = effect.failures.find(pass.entry); failed != effect.failures.end()) {
      error = failed->second;
      return nullptr;
    }
    // operator[] makes an empty slot. On failure the slot is erased, so shaders holds only
    // compiled entries.
    std::unique_ptr<CompiledShader>& shader = effect.shaders[pass.entry];
    if (!shader) {
      std::string message;
      std::optional<CompiledShader> compiled = CompilePixelShader(effect.program->hlsl, pass.entry, message);
      if (!compiled) {
        effect.shaders.erase(pass.entry);
        error = effect.failures[pass.entry] = pass.entry + ": " + message;
        return nullptr;
      }
      // Kept behind a unique_ptr so its address stays fixed: the runner caches layouts and
      // pipelines by this pointer.
      shader = std::make_unique<CompiledShader>(std::move(*compiled));
    }
    return shader.get();
  }

  // Steps run in order: pixel shader, runner, target mapping, uniforms, sampler pictures, then the
  // runner itself, which writes the result back into the target mapping. The first failure ends
  // the run with its reason.
  void Run(std::string& error) {
    const auto found = effects_.find(effect_);
    if (found == effects_.end()) {
      error = "no pass";
      return;
    }
    Effect& effect = found->second;
    const CompiledShader* shader = Shader(effect, error);
    if (!shader) return;  // with the reason, unless the pass has no pixel shader
    // Creates the runner only when no earlier attempt has failed.
    if (!runner_ && runnerError_.empty()) runner_ = PassRunner::Create(runnerError_);
    if (!runner_) {
      error = runnerError_;
      return;
    }
    Mapping target;
    if (!target.Open(target_.file, target_.width, target_.height, error)) return;
    PassInput input;
    input.shader = shader;
    input.uniforms = UniformBytes(shader->layout, values_);
    input.blend = effect.program->techniques[technique_][pass_].blend;
    input.target = target.Data();
    input.width = target_.width;
    input.height = target_.height;
    input.floatTarget = target_.encoding == Encoding::Float;
    // Each Mapping sits behind a unique_ptr, so growing the vector does not move the Mappings. The
    // vector keeps every picture mapped until runner_->Run returns.
    std::vector<std::unique_ptr<Mapping>> mappings;
    // Each sampler binding of the shader gets an entry. A sampler with no sampler_state in the
    // effect, or whose texture was not given, keeps default states or no picture; the runner then
    // samples a 1x1 opaque black picture.
    for (const auto& [name, binding] : shader->layout.samplers) {
      SamplerInput& sampler = input.samplers[binding];
      const auto states = effect.program->samplers.find(name);
      if (states == effect.program->samplers.end()) continue;
      sampler.states = states->second;
      const auto texture = textures_.find(states->second.texture);
      if (texture == textures_.end()) continue;
      const TextureValue& value = texture->second;
      auto& mapping = *mappings.emplace_back(std::make_unique<Mapping>());
      if (!mapping.Open(value.file, value.width, value.height, error)) return;
      sampler.picture = {mapping.Data(), value.width, value.height, value.encoding};
    }
    runner_->Run(input, error);
  }
};

}  // namespace
}  // namespace fxrun

int main() {
  // With overwrite 0, a VK_ICD_FILENAMES already in the environment is kept.
  setenv("VK_ICD_FILENAMES", fxrun::kSoftwareDriver, 0);
  // Both getline and read go through std::cin, so turning off C stdio sync does not mix buffers.
  std::ios::sync_with_stdio(false);
  return fxrun::Server().Serve();
}
