// Faults of the file calls, for tests: a write that fails or comes up short, a disk that is
// full from a byte count on, a move or delete that fails, and a power cut at a file call.
// Only calls that change files count; every count starts when the faults are armed.
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <mutex>

#include "sim/win32/internal.h"
#include "sim/win32/sandbox.h"

namespace simwin {
namespace {

std::mutex faultsMutex;
FileFaults armed;
uint32_t changingCalls = 0, writeCalls = 0, replaceCalls = 0;
uint64_t bytesWritten = 0;
std::vector<FileCall> callLog;
std::function<void(uint32_t)> powerCutHandler;

// Counts a call that changes files; a power cut set for this call ends the process here.
void Count(FileCall::Kind kind, uint32_t size) {
  const uint32_t call = ++changingCalls;
  if (armed.recordCalls) callLog.push_back({kind, bytesWritten, size});
  if (call != armed.cutCall) return;
  if (powerCutHandler) powerCutHandler(call);
  _exit(0);
}

// A whole decimal number, or nothing.
std::optional<uint64_t> ParseNumber(const std::string& text) {
  char* end = nullptr;
  const unsigned long long value = std::strtoull(text.c_str(), &end, 10);
  if (text.empty() || !std::isdigit(static_cast<unsigned char>(text[0])) || *end) return std::nullopt;
  return value;
}

}  // namespace

bool ParseFileFault(const std::string& spec, FileFaults& faults) {
  std::vector<std::string> parts;
  for (size_t start = 0;;) {
    const size_t colon = spec.find(':', start);
    parts.push_back(spec.substr(start, colon - start));
    if (colon == std::string::npos) break;
    start = colon + 1;
  }
  if (parts.size() == 1 && parts[0] == "off") {
    faults = FileFaults{};
    return true;
  }
  const std::optional<uint64_t> number = parts.size() > 1 ? ParseNumber(parts[1]) : std::nullopt;
  if (!number || *number > UINT32_MAX || (*number == 0 && parts[0] != "full")) return false;
  if (parts[0] == "write" && parts.size() == 3 && (parts[2] == "error" || parts[2] == "short")) {
    faults.writeCall = uint32_t(*number);
    faults.shortWrite = parts[2] == "short";
    return true;
  }
  if (parts.size() != 2) return false;
  if (parts[0] == "full") faults.diskFullAt = *number;
  else if (parts[0] == "replace") faults.replaceCall = uint32_t(*number);
  else if (parts[0] == "cut") faults.cutCall = uint32_t(*number);
  else return false;
  return true;
}

void ArmFileFaults(const FileFaults& faults) {
  std::lock_guard lock(faultsMutex);
  armed = faults;
  changingCalls = writeCalls = replaceCalls = 0;
  bytesWritten = 0;
  callLog.clear();
}

std::vector<FileCall> RecordedFileCalls() {
  std::lock_guard lock(faultsMutex);
  return callLog;
}

void SetPowerCutHandler(std::function<void(uint32_t call)> handler) { powerCutHandler = std::move(handler); }

void BeforeFileChange() {
  std::lock_guard lock(faultsMutex);
  Count(FileCall::Other, 0);
}

WriteOutcome BeforeWrite(uint32_t size) {
  std::lock_guard lock(faultsMutex);
  Count(FileCall::Write, size);
  WriteOutcome outcome{size, ERROR_SUCCESS};
  if (++writeCalls == armed.writeCall) {
    outcome = armed.shortWrite ? WriteOutcome{size / 2, ERROR_SUCCESS} : WriteOutcome{0, ERROR_WRITE_FAULT};
  } else if (armed.diskFullAt && bytesWritten + size > *armed.diskFullAt) {
    outcome = {uint32_t(*armed.diskFullAt - std::min(bytesWritten, *armed.diskFullAt)), ERROR_DISK_FULL};
  }
  bytesWritten += outcome.bytes;
  return outcome;
}

bool BeforeReplace() {
  std::lock_guard lock(faultsMutex);
  Count(FileCall::Replace, 0);
  return ++replaceCalls != armed.replaceCall;
}

}  // namespace simwin
