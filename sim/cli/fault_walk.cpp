// @faultwalk: a save (or the exit) is run once for every way its file calls can fail, each in
// a child process from the same starting files, and the next start is checked after each.
#include "sim/cli/fault_walk.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>

#include "host/host_api.h"
#include "sim/game/game.h"
#include "sim/game/saves.h"
#include "sim/game/sound.h"
#include "sim/host/host.h"
#include "sim/win32/sandbox.h"

namespace sim::cli {
namespace {

namespace fs = std::filesystem;

constexpr char kSection = '\x1e';  // starts a line that opens a section of a child's output
const char* const kDamageNotices[] = {"could not be read"};
constexpr const char* kNoticeHeader = "#! notice ";  // a probe's header line: the text of its mismatch notice

// Runs `work` in a child process of this one and answers what it printed.
std::string InChild(const std::function<void()>& work) {
  std::fflush(stdout);
  int pipeEnds[2];
  if (pipe(pipeEnds) != 0) throw ScriptError{"@faultwalk: no pipe"};
  const pid_t child = fork();
  if (child < 0) throw ScriptError{"@faultwalk: cannot start a child process"};
  if (child == 0) {
    close(pipeEnds[0]);
    dup2(pipeEnds[1], STDOUT_FILENO);
    close(pipeEnds[1]);
    simwin::SetPowerCutHandler([](uint32_t) {
      std::fflush(stdout);
      _exit(0);
    });
    try {
      work();
    } catch (const ScriptError& error) {
      std::printf("error: %s\n", error.message.c_str());
    }
    std::fflush(stdout);
    _exit(0);
  }
  close(pipeEnds[1]);
  std::string output;
  char chunk[4096];
  for (ssize_t got; (got = read(pipeEnds[0], chunk, sizeof chunk)) > 0;) output.append(chunk, size_t(got));
  close(pipeEnds[0]);
  int status = 0;
  waitpid(child, &status, 0);
  return output;
}

// A child's output cut at its section lines: section name -> its lines.
std::map<std::string, std::vector<std::string>> Sections(const std::string& output) {
  std::map<std::string, std::vector<std::string>> sections;
  std::vector<std::string>* current = &sections[""];
  size_t start = 0;
  while (start < output.size()) {
    const size_t end = std::min(output.find('\n', start), output.size());
    const std::string line = output.substr(start, end - start);
    start = end + 1;
    if (!line.empty() && line[0] == kSection)
      current = &sections[line.substr(1)];
    else
      current->push_back(line);
  }
  return sections;
}

bool AnyHolds(const std::vector<std::string>& lines, std::span<const char* const> notices) {
  for (const std::string& line : lines)
    for (const char* notice : notices)
      if (line.find(notice) != std::string::npos) return true;
  return false;
}

std::string ReadWhole(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

class Walk {
 public:
  Walk(ScriptState& state, const Words& words) : state_(state) {
    saving_ = words[1] == "save";
    if (!saving_ && words[1] != "exit") throw ScriptError{"@faultwalk wants save NAME PROBE... or exit PROBE..."};
    size_t first = 2;
    if (saving_) {
      if (words.size() < 3) throw ScriptError{"@faultwalk save needs a save name"};
      name_ = words[2];
      first = 3;
    }
    for (size_t i = first; i < words.size(); ++i) {
      const fs::path probe = state.scriptDir / TextOf(words[i]);
      std::ifstream in(probe);
      if (!in) throw ScriptError{"@faultwalk: no probe script " + probe.string()};
      std::string& notice = notices_["probe " + probe.filename().string()];
      for (std::string line; std::getline(in, line);)
        if (line.rfind(kNoticeHeader, 0) == 0) notice = Unquote(line.substr(std::strlen(kNoticeHeader)));
      probes_.push_back(probe);
    }
    if (probes_.empty()) throw ScriptError{"@faultwalk needs at least one probe script"};
    docs_ = *simwin::ToHostPath(simwin::kDocumentsFolder);
    snapshot_ = docs_.string() + ".faultwalk";
    fs::remove_all(snapshot_);
    fs::copy(docs_, snapshot_, fs::copy_options::recursive);
  }
  ~Walk() {
    std::error_code ignored;
    fs::remove_all(snapshot_, ignored);
  }

  void Run() {
    simwin::FileFaults counting;
    counting.recordCalls = true;
    std::vector<simwin::FileCall> calls;
    const std::string counted = InChild([&] {
      simwin::ArmFileFaults(counting);
      Step();
      std::printf("%ccalls\n", kSection);
      for (const auto& call : simwin::RecordedFileCalls())
        std::printf("%d %llu %u\n", int(call.kind), static_cast<unsigned long long>(call.bytesBefore), call.size);
    });
    auto countedSections = Sections(counted);
    for (const std::string& line : countedSections["calls"]) {
      int kind = 0;
      unsigned long long before = 0;
      unsigned size = 0;
      if (std::sscanf(line.c_str(), "%d %llu %u", &kind, &before, &size) == 3)
        calls.push_back({simwin::FileCall::Kind(kind), before, size});
    }
    if (calls.empty()) throw ScriptError{"@faultwalk: the step makes no file call"};
    newOutcome_ = NextStart();
    Restore();
    oldOutcome_ = NextStart();
    if (saving_) {
      Restore();
      for (const std::string& coSave : {WithoutExtension() + ".varnik", WithoutExtension() + ".obse"})
        fs::remove(*simwin::ToHostPath(coSave));
      emptyOutcome_ = NextStart();
    }
    for (const std::string& spec : FaultsOf(calls)) Check(spec);
    Restore();
    Step();  // the real thing, for the lines after this one
    simwin::EmitOutput("faultwalk: " + std::to_string(walked_) + " failure points of " + std::to_string(calls.size()) +
                       " file calls walked, " + std::to_string(failed_) + " failed");
  }

 private:
  ScriptState& state_;
  bool saving_ = false;
  std::string name_;
  std::vector<fs::path> probes_;
  std::map<std::string, std::string> notices_;  // by section: the line part that says its data does not match
  fs::path docs_, snapshot_;
  std::map<std::string, std::vector<std::string>> newOutcome_, oldOutcome_, emptyOutcome_;
  int walked_ = 0, failed_ = 0;

  std::string WithoutExtension() const { return sim::SaveFolder() + name_; }

  void Restore() {
    fs::remove_all(docs_);
    fs::copy(snapshot_, docs_, fs::copy_options::recursive);
  }

  // The walked step, as @save or @exit runs it.
  void Step() {
    if (!saving_) {
      sim::SetGameStopping();
      sim::host::SendMessage(kMessage_ExitGame);
      return;
    }
    if (!sim::SaveGame(name_).empty()) return;
    sim::host::SaveGame(sim::SavePath(name_));
  }

  // The next start: the save is loaded (when the game refuses it, the player puts the game's
  // backup in its place), then each probe script runs in its own section.
  std::map<std::string, std::vector<std::string>> NextStart() {
    return Sections(InChild([&] {
      if (saving_) {
        std::printf("%cload\n", kSection);
        if (!sim::LoadGame(name_).empty()) {
          std::printf("%crefused\n", kSection);
          const std::string base = WithoutExtension();
          std::error_code missing;
          for (const auto& [from, to] : {std::pair{".bak", ".ess"}, std::pair{".bak.varnik", ".varnik"}})
            fs::rename(*simwin::ToHostPath(base + from), *simwin::ToHostPath(base + to), missing);
          sim::LoadGame(name_);
        }
        sim::host::LoadGame(sim::SavePath(name_));
      }
      for (const fs::path& probe : probes_) {
        std::printf("%cprobe %s\n", kSection, probe.filename().c_str());
        std::ifstream in(probe);
        for (std::string line; std::getline(in, line);) state_.runLine(line);
      }
    }));
  }

  // Each way each call can fail: the power fails there; a write fails, comes up short or
  // fills the disk half way; a move, replace, link or delete fails.
  static std::vector<std::string> FaultsOf(const std::vector<simwin::FileCall>& calls) {
    std::vector<std::string> specs;
    uint32_t writes = 0, replaces = 0;
    for (size_t i = 0; i < calls.size(); ++i) {
      specs.push_back("cut:" + std::to_string(i + 1));
      if (calls[i].kind == simwin::FileCall::Write) {
        const std::string n = std::to_string(++writes);
        specs.push_back("write:" + n + ":error");
        specs.push_back("write:" + n + ":short");
        specs.push_back("full:" + std::to_string(calls[i].bytesBefore + calls[i].size / 2));
      } else if (calls[i].kind == simwin::FileCall::Replace) {
        specs.push_back("replace:" + std::to_string(++replaces));
      }
    }
    return specs;
  }

  fs::path InSnapshot(const std::string& windowsPath) const {
    return snapshot_ / fs::path(*simwin::ToHostPath(windowsPath)).lexically_relative(docs_);
  }

  void Check(const std::string& spec) {
    Restore();
    simwin::FileFaults faults;
    simwin::ParseFileFault(spec, faults);
    InChild([&] {
      simwin::ArmFileFaults(faults);
      Step();
    });
    const std::string savePath = saving_ ? sim::SavePath(name_) : std::string();
    const bool oldSave = saving_ && ReadWhole(*simwin::ToHostPath(savePath)) == ReadWhole(InSnapshot(savePath));
    auto outcome = NextStart();
    ++walked_;
    const bool refused = outcome.count("refused");
    const auto& expected = refused || oldSave ? oldOutcome_ : newOutcome_;
    std::string fault;
    if (AnyHolds(outcome["load"], kDamageNotices) || AnyHolds(outcome["refused"], kDamageNotices))
      fault = "a damaged file was found";
    for (const auto& [section, lines] : outcome) {
      if (section.rfind("probe ", 0) != 0 || !fault.empty()) continue;
      const char* const notice[] = {notices_[section].c_str()};
      const bool noticed =
          !notices_[section].empty() && (AnyHolds(outcome["load"], notice) || AnyHolds(outcome["refused"], notice));
      if (saving_ ? lines == expected.at(section) || (noticed && lines == emptyOutcome_.at(section))
                  : Mixes(lines, oldOutcome_.at(section), newOutcome_.at(section)))
        continue;
      fault = section + " gave\n  " + Joined(lines) + "\nexpected\n  " + Joined(expected.at(section));
    }
    if (fault.empty()) return;
    if (!failed_++) state_.failure = "@faultwalk: after " + spec + ": " + fault;
  }

  // Each line is the old or the new file's (an INI file is written one key at a time).
  static bool Mixes(const std::vector<std::string>& lines, const std::vector<std::string>& old,
                    const std::vector<std::string>& now) {
    if (lines.size() != old.size() || lines.size() != now.size()) return lines == old || lines == now;
    for (size_t i = 0; i < lines.size(); ++i)
      if (lines[i] != old[i] && lines[i] != now[i]) return false;
    return true;
  }

  static std::string Joined(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += (text.empty() ? "" : "\n  ") + line;
    return text;
  }
};

}  // namespace

void FaultWalk(ScriptState& state, const Words& words) { Walk(state, words).Run(); }

}  // namespace sim::cli
