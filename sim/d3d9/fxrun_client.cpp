/*
 * Runs effect passes in a separate helper process reached over a Unix socket pair. RunPass hands
 * each request to one Helper, built on first use, which starts the program if needed. It sends a
 * text batch: the source once per id, the pass, its values, its textures and target by
 * shared-memory file name, then run. It then reads one answer line per request line. Pictures
 * travel through SharedPicture files mapped in both processes, slot 0 for the target and the rest
 * for textures. A failure to start, send or read an answer stops the helper and marks it broken,
 * after which every pass returns false without trying again.
 */
#include "sim/d3d9/fxrun_client.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <set>

#include "sim/d3d9/d3d9_control.h"
#include "sim/fxrun/protocol.h"

extern char** environ;

namespace simd3d {
namespace {

// A compile and a first run take under a second on this machine kind; a loaded one gets slack.
constexpr int kAnswerMilliseconds = 20000;

// Switched by SetFxRunEnabled; program is the helper path set by SetFxRunProgram and read each
// time the helper is started.
bool enabled = true;
std::string program = SIM_FXRUN_PROGRAM;

// A picture file in /dev/shm, mapped here and opened by name in the helper.
class SharedPicture {
 public:
  // The name is a file name under /dev/shm; the destructor unmaps and removes that file.
  SharedPicture(std::string name) : name_(std::move(name)) {}
  ~SharedPicture() {
    Unmap();
    unlink(("/dev/shm/" + name_).c_str());
  }
  const std::string& Name() const { return name_; }
  // Answers a writable mapping of width×height 32-bit words, or null when the file cannot be
  // opened, sized or mapped. A mapping of the same byte size is reused as it is, so a 10×20
  // picture after a 20×10 one keeps the earlier mapping; a zero-sized picture equals the empty
  // initial state and gets null.
  uint32_t* Map(int width, int height) {
    const size_t bytes = size_t(width) * size_t(height) * 4;
    if (bytes == bytes_) return data_;
    Unmap();
    const int fd = open(("/dev/shm/" + name_).c_str(), O_RDWR | O_CREAT, 0600);
    if (fd < 0) return nullptr;
    // ftruncate sizes the file exactly, so the helper sees width×height×4 bytes; the descriptor
    // can be closed right after, since the mapping outlives it.
    void* mapped = ftruncate(fd, off_t(bytes)) == 0 ? mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0)
                                                    : MAP_FAILED;
    close(fd);
    if (mapped == MAP_FAILED) return nullptr;
    data_ = static_cast<uint32_t*>(mapped);
    bytes_ = bytes;
    return data_;
  }

 private:
  std::string name_;
  uint32_t* data_ = nullptr;
  size_t bytes_ = 0;
  void Unmap() {
    if (data_) munmap(data_, bytes_);
    data_ = nullptr;
    bytes_ = 0;
  }
};

class Helper {
 public:
  ~Helper() { Stop(); }

  // Builds the whole batch first, sends it in one go, then reads one answer per request line,
  // counted in answers. Example: a new source with two values and one texture sends source, pass,
  // two value lines, texture, target and run, and waits for 7 answers.
  bool Run(const PassRequest& request, Image& target, const char* targetEncoding, std::string& error) {
    if (broken_) return false;  // said once already
    if (pid_ <= 0 && !Start(error)) return Broken(error);
    std::string requests;
    int answers = 0;
    // A source goes out once per sourceId for the life of a process; sent_ is filled only after
    // the batch was sent.
    if (!sent_.count(request.sourceId)) {
      requests += "source " + std::to_string(request.sourceId) + " " + std::to_string(request.source->size()) + "\n";
      requests += *request.source;
      ++answers;
    }
    requests += "pass " + std::to_string(request.sourceId) + " " + std::to_string(request.technique) + " " +
                std::to_string(request.pass) + "\n";
    ++answers;
    for (const auto& [name, numbers] : request.values) {
      requests += "value " + name + " " + std::to_string(numbers.size());
      char number[32];
      for (float value : numbers) {
        // %.9g gives nine significant digits, enough for every float to read back unchanged.
        std::snprintf(number, sizeof number, " %.9g", double(value));
        requests += number;
      }
      requests += "\n";
      ++answers;
    }
    for (size_t slot = 0; slot < request.pictures.size(); ++slot) {
      const PassPicture& picture = request.pictures[slot];
      SharedPicture& file = Picture(slot + 1);
      uint32_t* words = file.Map(picture.image->width, picture.image->height);
      if (!words) return Fail(error, "no shared picture file");
      // Words are copied in on every run, since a reused mapping still holds the previous picture.
      std::memcpy(words, picture.image->pixels.data(), picture.image->pixels.size() * 4);
      requests += "texture " + picture.parameter + " " + file.Name() + " " + std::to_string(picture.image->width) +
                  " " + std::to_string(picture.image->height) + " " + picture.encoding + "\n";
      ++answers;
    }
    SharedPicture& targetFile = Picture(0);
    uint32_t* targetWords = targetFile.Map(target.width, target.height);
    if (!targetWords) return Fail(error, "no shared picture file");
    // The target's current contents go to the helper too; they are copied back only after every
    // answer was ok, so a failed pass leaves target as it was.
    std::memcpy(targetWords, target.pixels.data(), target.pixels.size() * 4);
    requests += "target " + targetFile.Name() + " " + std::to_string(target.width) + " " +
                std::to_string(target.height) + " " + targetEncoding + "\nrun\n";
    answers += 2;

    if (!Send(requests)) return Broken(error = "fxrun stopped");
    sent_.insert(request.sourceId);
    std::string answer;
    for (int i = 0; i < answers; ++i) {
      // A timeout leaves pid_ set, while a closed socket has already run Stop inside ReadLine;
      // that tells the two messages apart. Answers are still read after a failing one, so none are
      // left over for the next run.
      if (!ReadLine(answer)) return Broken(error = pid_ > 0 ? "fxrun did not answer in time" : "fxrun stopped");
      // Only the first failing answer is kept, with an "error " prefix stripped: "error no such
      // pass" becomes "no such pass".
      if (answer != "ok" && error.empty()) error = answer.rfind("error ", 0) == 0 ? answer.substr(6) : answer;
    }
    if (!error.empty()) return false;
    std::memcpy(target.pixels.data(), targetWords, target.pixels.size() * 4);
    return true;
  }

 private:
  pid_t pid_ = -1;
  int socket_ = -1;
  bool broken_ = false;
  std::string buffered_;
  std::set<unsigned> sent_;
  std::vector<std::unique_ptr<SharedPicture>> pictures_;

  static bool Fail(std::string& error, const char* message) {
    error = message;
    return false;
  }
  // Once broken_ is set, Run returns false at once without touching error, so the reason is given
  // only once.
  bool Broken(std::string& error) {
    Stop();
    broken_ = true;
    error += "; passes leave their targets unchanged from now on";
    return false;
  }

  // Slot 0 is the target and slot n the nth texture; files are made on demand and kept for reuse,
  // named with this process's id so two processes never share one.
  SharedPicture& Picture(size_t slot) {
    while (pictures_.size() <= slot)
      pictures_.push_back(std::make_unique<SharedPicture>("varnik-fxrun-" + std::to_string(getpid()) + "-" +
                                                          std::to_string(pictures_.size())));
    return *pictures_[slot];
  }

  bool Start(std::string& error) {
    int ends[2];
    // SOCK_CLOEXEC keeps both ends out of other children; the helper gets its end as stdin and
    // stdout through dup2, which does not carry the flag.
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) return Fail(error, "no socket for fxrun");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, ends[1], 0);
    posix_spawn_file_actions_adddup2(&actions, ends[1], 1);
    // What the driver says of itself is no line of ours.
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    char* argv[] = {program.data(), nullptr};
    // posix_spawn reports failure as its return value, not through errno, hence strerror(failed).
    const int failed = posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent drops the child's end so a dead helper shows as end of stream; socket_ is set
    // even on failure so the Stop inside Broken closes it.
    close(ends[1]);
    socket_ = ends[0];
    if (failed) {
      pid_ = -1;
      error = "cannot start " + program + ": " + std::strerror(failed);
      return false;
    }
    return true;
  }

  void Stop() {
    if (socket_ >= 0) close(socket_);
    socket_ = -1;
    if (pid_ > 0) {
      // SIGKILL and then waitpid, so the helper cannot keep running and leaves no zombie; sent_ is
      // cleared because a new process knows no sources.
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    pid_ = -1;
    buffered_.clear();
    sent_.clear();
  }

  bool Send(const std::string& bytes) {
    for (size_t done = 0; done < bytes.size();) {
      pollfd ready{socket_, POLLOUT, 0};
      if (poll(&ready, 1, kAnswerMilliseconds) <= 0) return false;
      // MSG_NOSIGNAL turns a closed peer into an error return instead of a SIGPIPE; each poll
      // waits up to the answer time for room to write.
      const ssize_t put = send(socket_, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
      if (put <= 0) return false;
      done += size_t(put);
    }
    return true;
  }

  bool ReadLine(std::string& line) {
    // The deadline covers the whole line however many reads it takes; bytes after the newline stay
    // in buffered_ for the next call.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kAnswerMilliseconds);
    for (;;) {
      const size_t end = buffered_.find('\n');
      if (end != std::string::npos) {
        line = buffered_.substr(0, end);
        buffered_.erase(0, end + 1);
        return true;
      }
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      pollfd ready{socket_, POLLIN, 0};
      if (left.count() <= 0 || poll(&ready, 1, int(left.count())) <= 0) return false;
      char bytes[4096];
      const ssize_t got = recv(socket_, bytes, sizeof bytes, 0);
      // Zero means the helper closed its end; stopping here lets Run report it as stopped rather
      // than late.
      if (got <= 0) {
        Stop();
        return false;
      }
      buffered_.append(bytes, size_t(got));
    }
  }
};

// Created on the first pass and destroyed at exit, which kills the helper and removes its picture
// files.
Helper& TheHelper() {
  static Helper helper;
  return helper;
}

}  // namespace

const char* PictureEncoding(D3DFORMAT format, DWORD usage) {
  // R32F is checked first, so a float surface reads as float whatever its usage.
  if (format == D3DFMT_R32F) return fxrun::kFloat;
  // Depth textures hold depth values, but RAWZ holds its packed bytes, read as colour.
  const bool packed = format == D3DFORMAT(MAKEFOURCC('R', 'A', 'W', 'Z'));
  return (usage & D3DUSAGE_DEPTHSTENCIL) && !packed ? fxrun::kDepth : fxrun::kArgb;
}

bool RunPass(const PassRequest& request, Image& target, const char* targetEncoding, std::string& error) {
  // A disabled run or an empty target returns false without starting the helper and without
  // setting error.
  if (!enabled || target.pixels.empty()) return false;
  return TheHelper().Run(request, target, targetEncoding, error);
}

void SetFxRunEnabled(bool on) { enabled = on; }
bool FxRunEnabled() { return enabled; }
void SetFxRunProgram(const std::string& path) { program = path; }

}  // namespace simd3d
