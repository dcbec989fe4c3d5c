// The co-save file: "VarnikSave", a version, blocks (each a type byte and its body) and a
// trailer with the save key, the trailer's own offset and a CRC-32 of everything before.
//
// The reader trusts nothing in a file: it reads the file once, checking the checksum before
// any block is read, checks every count and length against the bytes left before anything is
// allocated, and hands each block to the sink only once it has been read whole. The writer
// streams the file out in pieces.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace varnik {

inline constexpr char kCoSaveMagic[] = "VarnikSave";
inline constexpr size_t kCoSaveMagicSize = sizeof kCoSaveMagic - 1;
inline constexpr size_t kCoSaveHeaderSize = kCoSaveMagicSize + 4;

// Versions, oldest first: what each one changed in the format.
inline constexpr uint32_t kCoSaveVersionNoProtect = 0x01000000;  // no Protected bytes in blocks 1 and 2
inline constexpr uint32_t kCoSaveVersionByteEspID = 0x01020000;  // EspIDs are bytes from here on (u32 before)
inline constexpr uint32_t kCoSaveVersionNoKey = 0x01040000;       // up to here the trailer has no save key
inline constexpr uint32_t kCoSaveVersionKeyIgnored = 0x01050000;  // up to here the key is not compared
inline constexpr uint32_t kCoSaveVersion = 0x01050001;            // written; anything newer is refused

enum CoSaveBlock : uint8_t {
  kBlockMods = 0,
  kBlockStrings = 1,
  kBlockArray = 2,
  kBlockNames = 3,
  kBlockScreen = 4,
  kBlockImages = 5,
  kBlockTexts = 6,
};

// ---- What the blocks hold ----------------------------------------------------------------------
// Records read in place from a file's bytes, one after another, with no copy made; Format
// reads one (`Read`) and says its length in bytes (`Size`). The reader has checked every
// record before a sink sees them; they are valid only while the sink's call runs.
template <typename Format>
class InPlaceRecords {
 public:
  using Record = decltype(std::declval<const Format&>().Read(nullptr));

  class iterator {
   public:
    using iterator_category = std::input_iterator_tag;
    using value_type = Record;
    using difference_type = std::ptrdiff_t;
    using pointer = void;
    using reference = Record;
    iterator() = default;
    iterator(const uint8_t* record, Format format) : record_(record), format_(format) {}
    Record operator*() const { return format_.Read(record_); }
    iterator& operator++() {
      record_ += format_.Size(record_);
      return *this;
    }
    iterator operator++(int) {
      iterator before = *this;
      ++*this;
      return before;
    }
    bool operator==(const iterator& other) const { return record_ == other.record_; }

   private:
    const uint8_t* record_ = nullptr;
    Format format_{};
  };

  InPlaceRecords() = default;
  InPlaceRecords(const uint8_t* first, const uint8_t* end, size_t count, Format format = {})
      : first_(first), end_(end), count_(count), format_(format) {}
  size_t size() const { return count_; }
  iterator begin() const { return iterator(first_, format_); }
  iterator end() const { return iterator(end_, format_); }

 private:
  const uint8_t* first_ = nullptr;
  const uint8_t* end_ = nullptr;
  size_t count_ = 0;
  Format format_{};
};

inline uint32_t ReadU32(const uint8_t* at) {
  uint32_t value;
  std::memcpy(&value, at, 4);
  return value;
}

struct SavedMod {
  uint32_t espID;
  uint8_t savedIndex;  // the mod's load-order index when the co-save was written
  std::string fileName;
};

struct SavedString {
  uint32_t id;
  uint32_t owner;  // EspID
  uint8_t isProtected;
  std::string_view text;  // in the file's bytes
};

// A strings block's record: ID, EspID (1 byte, 4 in old versions), Protected (none in the
// oldest), the text's length and the text.
struct SavedStringFormat {
  uint8_t espIDSize = 1, protectSize = 1;
  SavedString Read(const uint8_t* record) const {
    return {ReadU32(record), espIDSize == 1 ? record[4] : ReadU32(record + 4),
            uint8_t(protectSize ? record[4 + espIDSize] : 0),
            {reinterpret_cast<const char*>(record + Fixed()), ReadU32(record + Fixed() - 4)}};
  }
  size_t Size(const uint8_t* record) const { return Fixed() + ReadU32(record + Fixed() - 4); }
  size_t Fixed() const { return 4 + espIDSize + protectSize + 4; }
};
using SavedStrings = InPlaceRecords<SavedStringFormat>;

struct SavedElement {
  uint32_t index;
  uint8_t kind;  // 0 integer, 1 reference, 2 float
  uint32_t value;
};

// An array block's element record: index, kind, value.
struct SavedElementFormat {
  static constexpr size_t kSize = 9;
  SavedElement Read(const uint8_t* record) const { return {ReadU32(record), record[4], ReadU32(record + 5)}; }
  size_t Size(const uint8_t*) const { return kSize; }
  static void Write(uint8_t* record, uint32_t index, uint8_t kind, uint32_t value) {
    std::memcpy(record, &index, 4);
    record[4] = kind;
    std::memcpy(record + 5, &value, 4);
  }
};
using SavedElements = InPlaceRecords<SavedElementFormat>;

struct SavedArray {
  uint32_t id;
  uint32_t owner;
  uint8_t isProtected;
  uint32_t size;
  SavedElements elements;
};

struct SavedName {
  uint32_t formID;
  std::string name;
};

struct SavedScreen {
  uint32_t width;
  uint32_t height;
};

// Where and how a HUD element is shown: fields both kinds of element keep, in file order.
struct SavedPlacement {
  uint8_t show;
  float x, y;
  uint16_t layer;
  float scaleX, scaleY;
  uint32_t reserved;
  uint8_t opacity, alignment, autoScale;
};

// The persistent fields of an image HUD element, in file order.
struct SavedImage {
  uint32_t id;
  uint8_t espID, isProtected, rootID;
  std::string fileName;
  SavedPlacement placement;
};

// The persistent fields of a text HUD element, in file order.
struct SavedText {
  uint32_t id;
  uint8_t espID, isProtected;
  SavedPlacement placement;
  float width, height;
  uint8_t format;
  std::string fontName, text;
  int32_t fontHeight, fontWidth;
  uint16_t weight;
  uint8_t italic, r, g, b;
};

// Takes each block once it has been read whole.
class CoSaveSink {
 public:
  virtual ~CoSaveSink() = default;
  // Before the first block: the size of the file being read.
  virtual void Begin(uint64_t /*fileSize*/) {}
  // After each block: why the sink refuses the file, or empty. A refusal stops the read.
  virtual std::string Refusal() const { return {}; }
  virtual void Mods(std::vector<SavedMod>&& mods) = 0;
  virtual void Strings(const SavedStrings& strings) = 0;
  virtual void Array(SavedArray&& array) = 0;
  virtual void Names(std::vector<SavedName>&& names) = 0;
  virtual void Screen(const SavedScreen& screen) = 0;
  virtual void Images(std::vector<SavedImage>&& images) = 0;
  virtual void Texts(std::vector<SavedText>&& texts) = 0;
};

// ---- Reading -------------------------------------------------------------------------------------
enum class CoSaveCheck : uint8_t {
  Valid,
  Corrupt,         // short, wrong magic, or a failed trailer check
  UnknownVersion,  // newer than this plugin
};

struct CoSaveLayout {
  uint32_t version = 0;
  size_t blocksEnd = 0;      // the blocks run from kCoSaveHeaderSize to here
  bool hasKey = false;       // the trailer holds a save key
  bool keyCompared = false;  // ... and it must match the save's
  uint32_t savedKey = 0;
};

struct CoSaveHead {
  CoSaveCheck check = CoSaveCheck::Corrupt;
  CoSaveLayout layout;
  std::string reason;  // why the file is refused, for people
  // The whole file, when it was read from a CoSaveInput and found valid.
  std::unique_ptr<uint8_t[]> contents;
  size_t size = 0;
};

// Where a reader's bytes come from: a file or memory, read at any offset.
class CoSaveInput {
 public:
  virtual ~CoSaveInput() = default;
  virtual uint64_t Size() const = 0;
  // Reads exactly `size` bytes at `offset`; false when they cannot be read.
  virtual bool ReadAt(uint64_t offset, void* data, size_t size) = 0;
};

// An input from memory.
struct CoSaveMemory : CoSaveInput {
  std::span<const uint8_t> bytes;
  explicit CoSaveMemory(std::span<const uint8_t> bytes) : bytes(bytes) {}
  uint64_t Size() const override { return bytes.size(); }
  bool ReadAt(uint64_t offset, void* data, size_t size) override {
    if (offset > bytes.size() || size > bytes.size() - offset) return false;
    if (size) std::memcpy(data, bytes.data() + offset, size);
    return true;
  }
};

// The magic, the version, the trailer offset and the checksum. From a CoSaveInput the file is
// read whole, once, into the head's `contents` (checksummed piece by piece as it comes).
CoSaveHead CheckCoSave(CoSaveInput& file);
CoSaveHead CheckCoSave(std::span<const uint8_t> file);

// Reads the blocks in file order, handing each whole block to the sink. Stops at the first
// fault or refusal and answers why; empty when every block was read.
std::string ReadCoSaveBlocks(std::span<const uint8_t> file, const CoSaveLayout& layout, CoSaveSink& sink);
// The blocks of a file that CheckCoSave read whole.
std::string ReadCoSaveBlocks(const CoSaveHead& head, CoSaveSink& sink);

// ---- Writing -------------------------------------------------------------------------------------
// Where a writer's bytes go, in order.
class CoSaveOutput {
 public:
  virtual ~CoSaveOutput() = default;
  virtual bool Write(const void* data, size_t size) = 0;
};

// An output into memory.
struct CoSaveBytes : CoSaveOutput {
  std::vector<uint8_t> bytes;
  bool Write(const void* data, size_t size) override {
    auto p = static_cast<const uint8_t*>(data);
    bytes.insert(bytes.end(), p, p + size);
    return true;
  }
};

// Writes a co-save in pieces, keeping its checksum as it goes: no copy of the file is held.
class CoSaveWriter {
 public:
  explicit CoSaveWriter(CoSaveOutput& out);  // the magic and the version

  void U8(uint8_t value) { Raw(&value, 1); }
  void U16(uint16_t value) { Raw(&value, 2); }
  void U32(uint32_t value) { Raw(&value, 4); }
  void F32(float value) { Raw(&value, 4); }
  void Text(std::string_view text);
  void Raw(const void* data, size_t size) {
    if (size > buffer_.size() - used_) return RawInPieces(data, size);
    std::memcpy(buffer_.data() + used_, data, size);
    used_ += size;
  }
  // Room for `size` more bytes (at most the buffer's size) straight in the buffer, for the
  // caller to fill: many small records are written through a pointer of the caller's own,
  // which the compiler keeps in a register.
  uint8_t* Room(size_t size) {
    if (buffer_.size() - used_ < size) Flush();
    uint8_t* at = buffer_.data() + used_;
    used_ += size;
    return at;
  }
  // The bytes handed to the output at a time: a file call per 64 KB took twice as long.
  static constexpr size_t kBufferSize = size_t(1) << 20;

  // The records of the blocks with their type byte and count.
  void Screen(const SavedScreen& screen);
  void Placement(const SavedPlacement& placement);
  void Images(std::span<const SavedImage> images);
  void Texts(std::span<const SavedText> texts);

  // The trailer: the save key, the trailer's offset and the checksum. False when any write
  // to the output failed.
  bool Finish(uint32_t saveKey);

 private:
  void Flush();
  void RawInPieces(const void* data, size_t size);

  CoSaveOutput& out_;
  std::vector<uint8_t> buffer_;
  size_t used_ = 0;
  uint64_t flushed_ = 0;  // bytes handed to the output so far
  uint32_t crc_ = 0;      // of those bytes
  bool ok_ = true;
};

}  // namespace varnik
