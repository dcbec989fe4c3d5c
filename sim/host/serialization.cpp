#include "sim/host/serialization.h"

#include <windows.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <map>
#include <vector>

#include "sim/game/game.h"
#include "sim/game/saves.h"
#include "sim/win32/sandbox.h"

namespace sim::host {
namespace {

struct Record {
  uint32_t type;
  uint32_t version;
  std::vector<uint8_t> data;
};

// Co-save file: "HREC"; the load order it was saved with: mod count u32, and per mod its name
// length u32 and name; then per plugin: name length u32, name, record count u32, and per
// record: type u32, version u32, length u32, data; last the save key of the save it belongs to
// (u32). Little-endian. It is written beside and put in place in one step, so it is always
// whole; one whose key is not its save's is not read.
constexpr uint32_t kMagic = 0x43455248;  // "HREC"
constexpr uint32_t kMaxMods = 255;       // mod indices 0x00 to 0xFE; 0xFF is the game's own forms

std::map<std::string, std::vector<Record>> records;  // by plugin file name, in lower case
std::vector<std::string> savedMods;  // the load order of the co-save read last
std::string current;
size_t nextRecord = 0;           // the record GetNextRecordInfo gives next
const Record* reading = nullptr;  // the record whose data ReadRecordData reads
size_t readOffset = 0;

std::string Lower(std::string text) {
  for (char& c : text) c = char(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

void Put32(std::vector<uint8_t>& out, uint32_t value) {
  for (int i = 0; i < 4; ++i) out.push_back(uint8_t(value >> (8 * i)));
}

uint32_t Le32(const uint8_t* bytes) {
  return uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 | uint32_t(bytes[3]) << 24;
}

// Reads a little-endian file image; every length is checked against what is left.
class Cursor {
 public:
  Cursor(const std::vector<uint8_t>& bytes, size_t end) : bytes_(bytes), end_(end) {}
  bool Get32(uint32_t& value) {
    if (end_ - at_ < 4) return false;
    value = Le32(&bytes_[at_]);
    at_ += 4;
    return true;
  }
  bool GetBytes(uint32_t length, std::vector<uint8_t>& out) {
    if (end_ - at_ < length) return false;
    out.assign(bytes_.begin() + long(at_), bytes_.begin() + long(at_ + length));
    at_ += length;
    return true;
  }
  bool AtEnd() const { return at_ == end_; }

 private:
  const std::vector<uint8_t>& bytes_;
  size_t end_;
  size_t at_ = 0;
};

std::vector<Record>& CurrentRecords() { return records[current]; }

}  // namespace

bool WriteRecord(uint32_t type, uint32_t version, const void* buffer, uint32_t length) {
  if (current.empty() || (length && !buffer)) return false;
  const auto* bytes = static_cast<const uint8_t*>(buffer);
  CurrentRecords().push_back({type, version, std::vector<uint8_t>(bytes, bytes + length)});
  char text[96];
  std::snprintf(text, sizeof text, "write record %08X version %u length %u", type, version, length);
  RecordCall(text);
  return true;
}

bool GetNextRecordInfo(uint32_t* type, uint32_t* version, uint32_t* length) {
  std::vector<Record>& list = CurrentRecords();
  if (current.empty() || nextRecord >= list.size()) {
    reading = nullptr;
    return false;
  }
  reading = &list[nextRecord++];
  readOffset = 0;
  if (type) *type = reading->type;
  if (version) *version = reading->version;
  if (length) *length = uint32_t(reading->data.size());
  return true;
}

uint32_t ReadRecordData(void* buffer, uint32_t length) {
  if (!reading || !buffer) return 0;
  const uint32_t count = std::min<uint32_t>(length, uint32_t(reading->data.size() - readOffset));
  std::memcpy(buffer, reading->data.data() + readOffset, count);
  readOffset += count;
  return count;
}

// A saved form ID's mod index is looked up by the mod's name in the current load order; forms
// made while playing (index 0xFF) keep theirs.
bool ResolveFormId(uint32_t savedID, uint32_t* outID) {
  const uint32_t modIndex = savedID >> 24;
  if (modIndex == 0xFF) {
    if (outID) *outID = savedID;
    return true;
  }
  if (modIndex >= savedMods.size()) return false;
  const std::vector<std::string>& active = ActiveMods();
  for (size_t i = 0; i < active.size() && i < kMaxMods; ++i) {
    if (Lower(active[i]) != Lower(savedMods[modIndex])) continue;
    if (outID) *outID = uint32_t(i) << 24 | (savedID & 0x00FFFFFF);
    return true;
  }
  return false;
}

std::string CoSavePath(const std::string& savePath) {
  const size_t dot = savePath.rfind('.');
  const size_t slash = savePath.rfind('\\');
  const bool hasExtension = dot != std::string::npos && (slash == std::string::npos || dot > slash);
  return (hasExtension ? savePath.substr(0, dot) : savePath) + ".obse";
}

void SelectRecordsOf(const std::string& pluginName) {
  current = Lower(pluginName);
  nextRecord = 0;
  reading = nullptr;
}

void BeginSaveRecords() {
  records.clear();
  current.clear();
}

std::string WriteCoSave(const std::string& savePath) {
  current.clear();
  std::vector<uint8_t> image;
  Put32(image, kMagic);
  const std::vector<std::string>& mods = ActiveMods();
  Put32(image, uint32_t(std::min<size_t>(mods.size(), kMaxMods)));
  for (size_t i = 0; i < mods.size() && i < kMaxMods; ++i) {
    Put32(image, uint32_t(mods[i].size()));
    image.insert(image.end(), mods[i].begin(), mods[i].end());
  }
  bool anyRecord = false;
  for (const auto& [plugin, list] : records) {
    anyRecord |= !list.empty();
    if (list.empty()) continue;
    Put32(image, uint32_t(plugin.size()));
    image.insert(image.end(), plugin.begin(), plugin.end());
    Put32(image, uint32_t(list.size()));
    for (const Record& record : list) {
      Put32(image, record.type);
      Put32(image, record.version);
      Put32(image, uint32_t(record.data.size()));
      image.insert(image.end(), record.data.begin(), record.data.end());
    }
  }
  Put32(image, SaveKeyOf(savePath));
  const std::string path = CoSavePath(savePath);
  // A save without records has no co-save; an older one of the same name must not be read.
  if (!anyRecord) {
    DeleteFileA(path.c_str());
    return "";
  }
  const std::string temporary = path + ".tmp";
  HANDLE file = CreateFileA(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                            nullptr);
  if (file == INVALID_HANDLE_VALUE) return "cannot write " + path;
  DWORD written = 0;
  bool ok = WriteFile(file, image.data(), DWORD(image.size()), &written, nullptr) && written == image.size();
  ok = FlushFileBuffers(file) && ok;
  ok = CloseHandle(file) && ok;
  ok = ok && MoveFileExA(temporary.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
  if (!ok) DeleteFileA(temporary.c_str());
  return ok ? "" : "cannot write " + path;
}

std::string ReadCoSave(const std::string& savePath) {
  records.clear();
  savedMods.clear();
  current.clear();
  const std::string path = CoSavePath(savePath);
  HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return "";  // a save made without plugins has none
  std::vector<uint8_t> image(GetFileSize(file, nullptr));
  DWORD read = 0;
  const bool readAll = ReadFile(file, image.data(), DWORD(image.size()), &read, nullptr) && read == image.size();
  CloseHandle(file);
  if (!readAll) return "cannot read " + path;

  if (image.size() < 8) return "damaged co-save " + path;
  if (Le32(&image[image.size() - 4]) != SaveKeyOf(savePath)) {
    simwin::EmitOutput("host: " + path.substr(path.rfind('\\') + 1) +
                       " belongs to another save: its records are not loaded");
    return "";
  }
  Cursor cursor(image, image.size() - 4);
  uint32_t magic = 0;
  std::map<std::string, std::vector<Record>> loaded;
  uint32_t modCount = 0;
  bool ok = cursor.Get32(magic) && magic == kMagic && cursor.Get32(modCount) && modCount <= kMaxMods;
  std::vector<std::string> mods;
  for (uint32_t i = 0; ok && i < modCount; ++i) {
    uint32_t nameLength = 0;
    std::vector<uint8_t> name;
    ok = cursor.Get32(nameLength) && cursor.GetBytes(nameLength, name);
    mods.emplace_back(name.begin(), name.end());
  }
  while (ok && !cursor.AtEnd()) {
    uint32_t nameLength = 0, count = 0;
    std::vector<uint8_t> name;
    ok = cursor.Get32(nameLength) && cursor.GetBytes(nameLength, name) && cursor.Get32(count);
    std::vector<Record>& list = loaded[std::string(name.begin(), name.end())];
    for (uint32_t i = 0; ok && i < count; ++i) {
      Record record{};
      uint32_t length = 0;
      ok = cursor.Get32(record.type) && cursor.Get32(record.version) && cursor.Get32(length) &&
           cursor.GetBytes(length, record.data);
      if (ok) list.push_back(std::move(record));
    }
  }
  if (!ok) return "damaged co-save " + path;
  records = std::move(loaded);
  savedMods = std::move(mods);
  return "";
}

}  // namespace sim::host
