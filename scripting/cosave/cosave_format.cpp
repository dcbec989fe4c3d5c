#include "scripting/cosave/cosave_format.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "scripting/cosave/crc32.h"

namespace varnik {
namespace {

std::string Hex(uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08X", value);
  return text;
}

uint32_t U32At(std::span<const uint8_t> file, size_t at) {
  uint32_t value;
  std::memcpy(&value, file.data() + at, 4);
  return value;
}

// A fault found while reading the blocks.
struct Fault {
  std::string reason;
};

// Reads fields from the blocks' part of a file; every read is checked against the end.
class FieldReader {
 public:
  FieldReader(std::span<const uint8_t> file, size_t end) : file_(file), end_(end) {}

  size_t Position() const { return pos_; }
  void Seek(size_t at) { pos_ = at; }
  size_t Left() const { return end_ - pos_; }

  uint8_t U8() { return Read<uint8_t>(); }
  uint16_t U16() { return Read<uint16_t>(); }
  uint32_t U32() { return Read<uint32_t>(); }
  int32_t I32() { return Read<int32_t>(); }
  float F32() { return Read<float>(); }
  void Skip(size_t size) { Take(size); }
  std::string Text() {
    const uint32_t length = U32();
    if (length > Left()) EndsInside("a text of " + std::to_string(length) + " bytes");
    std::string text(reinterpret_cast<const char*>(file_.data() + pos_), length);
    pos_ += length;
    return text;
  }
  // The next `size` bytes, for records read in bulk.
  const uint8_t* Take(size_t size) {
    if (size > Left()) EndsInside("a field");
    const uint8_t* bytes = file_.data() + pos_;
    pos_ += size;
    return bytes;
  }
  // A count of items of at least `itemSize` bytes each: never more than the bytes left hold.
  uint32_t Count(size_t itemSize, const char* what) {
    const uint32_t count = U32();
    if (count > Left() / itemSize)
      throw Fault{std::string(what) + " count " + std::to_string(count) + " at offset " + std::to_string(pos_ - 4) +
                  " exceeds the bytes left"};
    return count;
  }

 private:
  template <typename T>
  T Read() {
    T value;
    std::memcpy(&value, Take(sizeof value), sizeof value);
    return value;
  }
  // The message is built only on a fault: reading a field stays a comparison.
  [[noreturn]] void EndsInside(const std::string& what) const {
    throw Fault{"the file ends inside " + what + " at offset " + std::to_string(pos_)};
  }

  std::span<const uint8_t> file_;
  size_t end_;
  size_t pos_ = kCoSaveHeaderSize;
};

// Field sizes that differ between versions, and the smallest record of each block.
struct Layouts {
  bool byteEspID;
  bool hasProtect;
  uint32_t EspID(FieldReader& in) const { return byteEspID ? in.U8() : in.U32(); }
  uint8_t Protect(FieldReader& in) const { return hasProtect ? in.U8() : 0; }
  size_t EspIDSize() const { return byteEspID ? 1 : 4; }
  size_t ProtectSize() const { return hasProtect ? 1 : 0; }
};

constexpr size_t kTextMin = 4;
constexpr size_t kElementSize = 9;
constexpr size_t kNameMin = 4 + kTextMin;
constexpr size_t kImageMin = 4 + 3 + kTextMin + 1 + 8 + 2 + 8 + 4 + 3;
constexpr size_t kTextElementMin = 4 + 3 + 8 + 2 + 8 + 4 + 3 + 8 + 1 + 2 * kTextMin + 8 + 2 + 4;

void ReadMods(FieldReader& in, const Layouts& v, CoSaveSink& sink) {
  std::vector<SavedMod> mods(in.Count(v.EspIDSize() + 1 + kTextMin, "mod"));
  for (SavedMod& mod : mods) {
    mod.espID = v.EspID(in);
    mod.savedIndex = in.U8();
    mod.fileName = in.Text();
  }
  sink.Mods(std::move(mods));
}

void ReadStrings(FieldReader& in, const Layouts& v, CoSaveSink& sink) {
  std::vector<SavedString> strings(in.Count(4 + v.EspIDSize() + v.ProtectSize() + kTextMin, "string"));
  for (SavedString& string : strings) {
    string.id = in.U32();
    string.owner = v.EspID(in);
    string.isProtected = v.Protect(in);
    string.text = in.Text();
  }
  sink.Strings(std::move(strings));
}

void ReadArray(FieldReader& in, const Layouts& v, CoSaveSink& sink) {
  SavedArray array;
  array.id = in.U32();
  array.owner = v.EspID(in);
  array.isProtected = v.Protect(in);
  array.size = in.U32();
  array.elements.resize(in.Count(kElementSize, "element"));
  // The count is checked against the bytes left: the records are there, read them in one go.
  const uint8_t* record = in.Take(array.elements.size() * kElementSize);
  for (SavedElement& element : array.elements) {
    std::memcpy(&element.index, record, 4);
    element.kind = record[4];
    std::memcpy(&element.value, record + 5, 4);
    record += kElementSize;
  }
  sink.Array(std::move(array));
}

void ReadNames(FieldReader& in, CoSaveSink& sink) {
  std::vector<SavedName> names(in.Count(kNameMin, "name"));
  for (SavedName& name : names) {
    name.formID = in.U32();
    name.name = in.Text();
  }
  sink.Names(std::move(names));
}

void ReadPlacement(FieldReader& in, SavedPlacement& p) {
  p.show = in.U8();
  p.x = in.F32();
  p.y = in.F32();
  p.layer = in.U16();
  p.scaleX = in.F32();
  p.scaleY = in.F32();
  p.reserved = in.U32();
  p.opacity = in.U8();
  p.alignment = in.U8();
  p.autoScale = in.U8();
}

void ReadImages(FieldReader& in, CoSaveSink& sink) {
  std::vector<SavedImage> images(in.Count(kImageMin, "image element"));
  for (SavedImage& e : images) {
    e.id = in.U32();
    e.espID = in.U8();
    e.isProtected = in.U8();
    e.rootID = in.U8();
    e.fileName = in.Text();
    ReadPlacement(in, e.placement);
  }
  sink.Images(std::move(images));
}

void ReadTexts(FieldReader& in, CoSaveSink& sink) {
  std::vector<SavedText> texts(in.Count(kTextElementMin, "text element"));
  for (SavedText& e : texts) {
    e.id = in.U32();
    e.espID = in.U8();
    e.isProtected = in.U8();
    ReadPlacement(in, e.placement);
    e.width = in.F32();
    e.height = in.F32();
    e.format = in.U8();
    e.fontName = in.Text();
    e.text = in.Text();
    e.fontHeight = in.I32();
    e.fontWidth = in.I32();
    e.weight = in.U16();
    e.italic = in.U8();
    e.r = in.U8();
    e.g = in.U8();
    e.b = in.U8();
  }
  sink.Texts(std::move(texts));
}

}  // namespace

CoSaveHead CheckCoSave(std::span<const uint8_t> file) {
  CoSaveHead head;
  if (file.size() < kCoSaveHeaderSize) {
    head.reason = "the file is too short";
    return head;
  }
  if (std::memcmp(file.data(), kCoSaveMagic, kCoSaveMagicSize) != 0) {
    head.reason = "the magic is not \"VarnikSave\"";
    return head;
  }
  CoSaveLayout& layout = head.layout;
  layout.version = U32At(file, kCoSaveMagicSize);
  if (layout.version > kCoSaveVersion) {
    head.check = CoSaveCheck::UnknownVersion;
    head.reason = "version " + Hex(layout.version) + " is newer than " + Hex(kCoSaveVersion);
    return head;
  }
  layout.hasKey = layout.version > kCoSaveVersionNoKey;
  const size_t trailer = layout.hasKey ? 12 : 8;
  if (file.size() < kCoSaveHeaderSize + trailer) {
    head.reason = "the file is too short for its trailer";
    return head;
  }
  const size_t offsetField = file.size() - 8;
  if (offsetField > UINT32_MAX || U32At(file, offsetField) != offsetField) {
    head.reason = "the trailer offset " + std::to_string(U32At(file, offsetField)) + " is not the field's own offset " +
                  std::to_string(offsetField);
    return head;
  }
  const uint32_t stored = U32At(file, file.size() - 4), computed = Crc32(0, file.data(), file.size() - 4);
  if (stored != computed) {
    head.reason = "the checksum " + Hex(stored) + " does not match the contents (" + Hex(computed) + ")";
    return head;
  }
  layout.blocksEnd = file.size() - trailer;
  if (layout.hasKey) layout.savedKey = U32At(file, layout.blocksEnd);
  layout.keyCompared = layout.version > kCoSaveVersionKeyIgnored;
  head.check = CoSaveCheck::Valid;
  return head;
}

std::string ReadCoSaveBlocks(std::span<const uint8_t> file, const CoSaveLayout& layout, CoSaveSink& sink) {
  const Layouts v{layout.version >= kCoSaveVersionByteEspID, layout.version > kCoSaveVersionNoProtect};
  FieldReader in(file, layout.blocksEnd);
  try {
    while (in.Left() > 0) {
      const size_t at = in.Position();
      switch (const uint8_t type = in.U8()) {
        case kBlockMods: ReadMods(in, v, sink); break;
        case kBlockStrings: ReadStrings(in, v, sink); break;
        case kBlockArray: ReadArray(in, v, sink); break;
        case kBlockNames: ReadNames(in, sink); break;
        case kBlockScreen: {
          const uint32_t width = in.U32();
          sink.Screen({width, in.U32()});
          break;
        }
        case kBlockImages: ReadImages(in, sink); break;
        case kBlockTexts: ReadTexts(in, sink); break;
        default: return "unknown block type " + std::to_string(type) + " at offset " + std::to_string(at);
      }
    }
  } catch (const Fault& fault) {
    return fault.reason;
  }
  return {};
}

CoSaveWriter::CoSaveWriter(CoSaveOutput& out) : out_(out), buffer_(size_t(1) << 16) {
  Raw(kCoSaveMagic, kCoSaveMagicSize);
  U32(kCoSaveVersion);
}

void CoSaveWriter::Flush() {
  crc_ = Crc32(crc_, buffer_.data(), used_);
  ok_ = ok_ && out_.Write(buffer_.data(), used_);
  flushed_ += used_;
  used_ = 0;
}

void CoSaveWriter::RawInPieces(const void* data, size_t size) {
  auto p = static_cast<const uint8_t*>(data);
  while (size > buffer_.size() - used_) {
    const size_t part = buffer_.size() - used_;
    std::memcpy(buffer_.data() + used_, p, part);
    used_ += part;
    p += part;
    size -= part;
    Flush();
  }
  std::memcpy(buffer_.data() + used_, p, size);
  used_ += size;
}

void CoSaveWriter::Text(std::string_view text) {
  U32(uint32_t(text.size()));
  Raw(text.data(), text.size());
}

void CoSaveWriter::Screen(const SavedScreen& screen) {
  U8(kBlockScreen);
  U32(screen.width);
  U32(screen.height);
}

void CoSaveWriter::Placement(const SavedPlacement& p) {
  U8(p.show);
  F32(p.x);
  F32(p.y);
  U16(p.layer);
  F32(p.scaleX);
  F32(p.scaleY);
  U32(p.reserved);
  U8(p.opacity);
  U8(p.alignment);
  U8(p.autoScale);
}

void CoSaveWriter::Images(std::span<const SavedImage> images) {
  U8(kBlockImages);
  U32(uint32_t(images.size()));
  for (const SavedImage& e : images) {
    U32(e.id);
    U8(e.espID);
    U8(e.isProtected);
    U8(e.rootID);
    Text(e.fileName);
    Placement(e.placement);
  }
}

void CoSaveWriter::Texts(std::span<const SavedText> texts) {
  U8(kBlockTexts);
  U32(uint32_t(texts.size()));
  for (const SavedText& e : texts) {
    U32(e.id);
    U8(e.espID);
    U8(e.isProtected);
    Placement(e.placement);
    F32(e.width);
    F32(e.height);
    U8(e.format);
    Text(e.fontName);
    Text(e.text);
    U32(uint32_t(e.fontHeight));
    U32(uint32_t(e.fontWidth));
    U16(e.weight);
    U8(e.italic);
    U8(e.r);
    U8(e.g);
    U8(e.b);
  }
}

bool CoSaveWriter::Finish(uint32_t saveKey) {
  U32(saveKey);
  const uint64_t offset = flushed_ + used_;
  if (offset > UINT32_MAX) return false;
  U32(uint32_t(offset));
  Flush();
  const uint32_t crc = crc_;
  ok_ = ok_ && out_.Write(&crc, 4);
  return ok_;
}

}  // namespace varnik
