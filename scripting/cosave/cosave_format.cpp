/*
 * Validates, parses and writes co-save files. CheckCoSave checks the frame (magic, version,
 * trailer offset) in CheckFrame, then the CRC-32; from a CoSaveInput it reads the whole file into
 * the head in 1 MB pieces. ReadCoSaveBlocks then walks the block bytes with a FieldReader, whose
 * every read is bounds-checked and throws Fault, and hands each parsed block to a CoSaveSink,
 * stopping at the first fault, unknown type or refusal. Layouts carries the EspID and Protected
 * widths that depend on the version. CoSaveWriter buffers its output, folds each flushed buffer
 * into a running CRC and appends the trailer in Finish, which must be its last call.
 */
#include "scripting/cosave/cosave_format.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <unordered_set>
#include <utility>

#include "scripting/core/startup.h"
#include "scripting/cosave/crc32.h"

namespace varnik {
namespace {

// Eight upper-case hex digits after "0x", used for versions and checksums in refusal reasons.
std::string Hex(uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08X", value);
  return text;
}

// Files are read, and checksummed, in pieces of this size: large enough that the cost of a
// file call is small beside its copy (a call per 64 KB took twice as long), small enough to
// stay in the cache for the checksum.
constexpr size_t kPiece = size_t(1) << 20;

// A fault found while reading the blocks.
struct Fault {
  std::string reason;
};

// Reads fields from the blocks' part of a file held in memory; every read is checked against
// the end of the blocks.
class FieldReader {
 public:
  // end is the offset where the blocks stop and the trailer begins; reading starts just past the
  // header, so a file with no blocks has Left() of zero.
  FieldReader(std::span<const uint8_t> file, size_t end) : file_(file.data()), end_(end) {}

  size_t Position() const { return pos_; }
  // The caller keeps end at or past kCoSaveHeaderSize, and every advance is checked before it
  // happens, so pos never passes end and this never wraps.
  size_t Left() const { return end_ - pos_; }

  uint8_t U8() { return Read<uint8_t>(); }
  uint16_t U16() { return Read<uint16_t>(); }
  uint32_t U32() { return Read<uint32_t>(); }
  int32_t I32() { return Read<int32_t>(); }
  float F32() { return Read<float>(); }
  std::string Text() { return std::string(TextInPlace()); }
  // The view points into the file's bytes with no copy. Example: with 10 bytes left, U32 takes 4,
  // and a length of 12 exceeds the 6 remaining, so it throws.
  std::string_view TextInPlace() {
    const uint32_t length = U32();
    if (length > Left()) EndsInside("a text of " + std::to_string(length) + " bytes");
    const char* text = reinterpret_cast<const char*>(file_ + pos_);
    pos_ += length;
    return {text, length};
  }
  const uint8_t* Here() const { return file_ + pos_; }
  // The next `size` bytes, for records read whole.
  const uint8_t* Take(size_t size) {
    if (size > Left()) EndsInside("a field");
    const uint8_t* bytes = file_ + pos_;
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
    // memcpy allows unaligned fields and takes bytes in the machine's order, the same order the
    // writer's Raw copies them out in.
    std::memcpy(&value, Take(sizeof value), sizeof value);
    return value;
  }
  // The message is built only on a fault: reading a field stays a comparison.
  [[noreturn]] void EndsInside(const std::string& what) const {
    throw Fault{"the file ends inside " + what + " at offset " + std::to_string(pos_)};
  }

  const uint8_t* file_;
  size_t end_;
  // Starts past the magic and version, which CheckFrame has already read.
  size_t pos_ = kCoSaveHeaderSize;
};

// Field sizes that differ between versions, and the smallest record of each block.
struct Layouts {
  bool byteEspID;
  bool hasProtect;
  // An EspID is one byte from kCoSaveVersionByteEspID on and four before; files up to
  // kCoSaveVersionNoProtect have no Protected byte, read as 0.
  uint32_t EspID(FieldReader& in) const { return byteEspID ? in.U8() : in.U32(); }
  uint8_t Protect(FieldReader& in) const { return hasProtect ? in.U8() : 0; }
  size_t EspIDSize() const { return byteEspID ? 1 : 4; }
  size_t ProtectSize() const { return hasProtect ? 1 : 0; }
};

// Each block's smallest record, with every text empty (only its 4-byte length): a name is at least
// 8 bytes, an image 37, a text element 63. Count uses these as the lower bound per item.
constexpr size_t kTextMin = 4;
constexpr size_t kNameMin = 4 + kTextMin;
constexpr size_t kImageMin = 4 + 3 + kTextMin + 1 + 8 + 2 + 8 + 4 + 3;
constexpr size_t kTextElementMin = 4 + 3 + 8 + 2 + 8 + 4 + 3 + 8 + 1 + 2 * kTextMin + 8 + 2 + 4;

void ReadMods(FieldReader& in, const Layouts& v, CoSaveSink& sink) {
  // Smallest mod record: the EspID, the saved index byte and an empty file name.
  std::vector<SavedMod> mods(in.Count(v.EspIDSize() + 1 + kTextMin, "mod"));
  // Each EspID and each mod (letter case ignored) once: a table naming one twice would let
  // two mods answer for one EspID.
  std::unordered_set<uint32_t> espIDs;
  std::unordered_set<std::string> fileNames;
  for (SavedMod& mod : mods) {
    const uint64_t at = in.Position();
    mod.espID = v.EspID(in);
    mod.savedIndex = in.U8();
    mod.fileName = in.Text();
    if (!espIDs.insert(mod.espID).second)
      throw Fault{"the mod table names EspID " + std::to_string(mod.espID) + " twice (offset " + std::to_string(at) + ")"};
    if (!fileNames.insert(LowerAscii(mod.fileName)).second)
      throw Fault{"the mod table names " + mod.fileName + " twice (offset " + std::to_string(at) + ")"};
  }
  sink.Mods(std::move(mods));
}

void ReadStrings(FieldReader& in, const Layouts& v, CoSaveSink& sink) {
  // The records are only walked here, so that each one is checked to fit; their values are dropped
  // and the sink gets a view of the checked range, which SavedStringFormat decodes again with the
  // same widths.
  const uint32_t count = in.Count(4 + v.EspIDSize() + v.ProtectSize() + kTextMin, "string");
  const uint8_t* first = in.Here();
  for (uint32_t i = 0; i < count; ++i) {
    in.U32();
    v.EspID(in);
    v.Protect(in);
    in.TextInPlace();
  }
  // The view points into file, so it lives only as long as those bytes; for the head overload that
  // is the head's contents.
  sink.Strings(SavedStrings(first, in.Here(), count, {uint8_t(v.EspIDSize()), uint8_t(v.ProtectSize())}));
}

void ReadArray(FieldReader& in, const Layouts& v, CoSaveSink& sink) {
  SavedArray array;
  array.id = in.U32();
  array.owner = v.EspID(in);
  array.isProtected = v.Protect(in);
  array.size = in.U32();
  const uint32_t count = in.Count(SavedElementFormat::kSize, "element");
  // Elements are 9 bytes each, so the whole run is checked and skipped by one Take; the product
  // cannot overflow because Count limited count to the bytes left divided by 9.
  const uint8_t* first = in.Take(size_t(count) * SavedElementFormat::kSize);
  array.elements = SavedElements(first, in.Here(), count);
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

// The order must match CoSaveWriter::Placement exactly: both sides use the same ten fields in the
// same sequence.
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
    // Image and text elements always store their EspID as one byte, whatever the version, unlike
    // mods, strings and arrays.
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
    // Read as signed; the writer stores the same bits through a uint32_t cast.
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

namespace {

// The magic, the version and the trailer offset; the checksum is the caller's, against
// `checksum`.
CoSaveHead CheckFrame(CoSaveInput& file, uint32_t& checksum) {
  // check starts as Corrupt, so each early return needs only a reason.
  CoSaveHead head;
  const uint64_t size = file.Size();
  uint8_t header[kCoSaveHeaderSize];
  if (size < kCoSaveHeaderSize || !file.ReadAt(0, header, sizeof header)) {
    head.reason = "the file is too short";
    return head;
  }
  if (std::memcmp(header, kCoSaveMagic, kCoSaveMagicSize) != 0) {
    head.reason = "the magic is not \"VarnikSave\"";
    return head;
  }
  CoSaveLayout& layout = head.layout;
  // The version is the four bytes right after the magic, in the machine's byte order.
  std::memcpy(&layout.version, header + kCoSaveMagicSize, 4);
  if (layout.version > kCoSaveVersion) {
    head.check = CoSaveCheck::UnknownVersion;
    head.reason = "version " + Hex(layout.version) + " is newer than " + Hex(kCoSaveVersion);
    return head;
  }
  // Trailers up to kCoSaveVersionNoKey are 8 bytes (offset, checksum); later ones put a 4-byte key
  // in front, making 12.
  layout.hasKey = layout.version > kCoSaveVersionNoKey;
  const size_t trailerSize = layout.hasKey ? 12 : 8;
  uint32_t trailer[3] = {};  // [key,] offset, checksum
  // The offset and checksum always land in trailer[1] and trailer[2]: for an 8-byte trailer the
  // read starts at trailer[1] and trailer[0] stays 0.
  uint32_t* const tail = trailer + (layout.hasKey ? 0 : 1);
  if (size < kCoSaveHeaderSize + trailerSize || !file.ReadAt(size - trailerSize, tail, trailerSize)) {
    head.reason = "the file is too short for its trailer";
    return head;
  }
  // The offset field is always the 8 bytes before the end: a 100-byte file must store 92 there. A
  // file of 4 GiB or more is refused because the field has 32 bits.
  const uint64_t offsetField = size - 8;
  if (offsetField > UINT32_MAX || trailer[1] != offsetField) {
    head.reason = "the trailer offset " + std::to_string(trailer[1]) + " is not the field's own offset " +
                  std::to_string(offsetField);
    return head;
  }
  checksum = trailer[2];
  // The blocks end where the trailer begins, so the key, when present, is not read as a block.
  layout.blocksEnd = size - trailerSize;
  if (layout.hasKey) layout.savedKey = trailer[0];
  // The key and whether it counts are only recorded here; nothing in this file compares it.
  layout.keyCompared = layout.version > kCoSaveVersionKeyIgnored;
  head.check = CoSaveCheck::Valid;
  return head;
}

void CompareChecksum(CoSaveHead& head, uint32_t stored, uint32_t computed) {
  if (stored == computed) return;
  head.check = CoSaveCheck::Corrupt;
  head.reason = "the checksum " + Hex(stored) + " does not match the contents (" + Hex(computed) + ")";
}

}  // namespace

CoSaveHead CheckCoSave(CoSaveInput& file) {
  uint32_t stored = 0;
  CoSaveHead head = CheckFrame(file, stored);
  // Corrupt and UnknownVersion heads are returned without reading the rest of the file.
  if (head.check != CoSaveCheck::Valid) return head;
  // The file is read once: each piece is checksummed while it is fresh in the cache, and the
  // blocks are read from memory afterwards.
  const size_t size = size_t(file.Size());
  try {
    // The bytes are left uninitialised because the reads below overwrite every one.
    head.contents = std::make_unique_for_overwrite<uint8_t[]>(size);
  } catch (const std::bad_alloc&) {
    // The reset puts check back to Corrupt and drops the layout, so a failed read never looks
    // valid.
    head = {};
    head.reason = "out of memory for a file of " + std::to_string(size) + " bytes";
    return head;
  }
  head.size = size;
  uint32_t computed = 0;
  for (size_t at = 0; at < size; at += kPiece) {
    const size_t part = std::min(kPiece, size - at);
    if (!file.ReadAt(at, head.contents.get() + at, part)) {
      head = {};
      head.reason = "the file could not be read at offset " + std::to_string(at);
      return head;
    }
    // Crc32 continues from the previous piece's value. Example: size 1,048,578 checks the first
    // piece up to 1,048,574, and the second piece of 2 bytes lies inside the checksum and is
    // skipped by the test below.
    const size_t checked = std::min(at + part, size - 4);  // the checksum leaves itself out
    if (checked > at) computed = Crc32(computed, head.contents.get() + at, checked - at);
  }
  CompareChecksum(head, stored, computed);
  return head;
}

CoSaveHead CheckCoSave(std::span<const uint8_t> file) {
  CoSaveMemory input(file);
  uint32_t stored = 0;
  CoSaveHead head = CheckFrame(input, stored);
  // Nothing is copied into contents here, so this head must be read through the span form of
  // ReadCoSaveBlocks. size - 4 cannot wrap: a valid frame is longer than the header plus the
  // trailer.
  if (head.check == CoSaveCheck::Valid) CompareChecksum(head, stored, Crc32(0, file.data(), file.size() - 4));
  return head;
}

std::string ReadCoSaveBlocks(std::span<const uint8_t> file, const CoSaveLayout& layout, CoSaveSink& sink) {
  const Layouts v{layout.version >= kCoSaveVersionByteEspID, layout.version > kCoSaveVersionNoProtect};
  // With a default layout (blocksEnd 0) end equals the header size, and no block is read.
  FieldReader in(file, std::max(kCoSaveHeaderSize, std::min(layout.blocksEnd, file.size())));
  try {
    sink.Begin(file.size());
    while (in.Left() > 0) {
      const size_t at = in.Position();
      switch (const uint8_t type = in.U8()) {
        case kBlockMods: ReadMods(in, v, sink); break;
        case kBlockStrings: ReadStrings(in, v, sink); break;
        case kBlockArray: ReadArray(in, v, sink); break;
        case kBlockNames: ReadNames(in, sink); break;
        // Width is read first and height second, the order CoSaveWriter::Screen writes them.
        case kBlockScreen: {
          const uint32_t width = in.U32();
          sink.Screen({width, in.U32()});
          break;
        }
        case kBlockImages: ReadImages(in, sink); break;
        case kBlockTexts: ReadTexts(in, sink); break;
        // Blocks carry no length, so after an unknown type the rest of the file cannot be skipped
        // and reading stops.
        default: return "unknown block type " + std::to_string(type) + " at offset " + std::to_string(at);
      }
      // Checked after each block, so a sink can stop the read partway; the blocks it already took
      // stay with it.
      if (std::string refusal = sink.Refusal(); !refusal.empty()) return refusal;
    }
  } catch (const Fault& fault) {
    // Fault comes from any bounds or duplicate check; bad_alloc from the vectors and strings the
    // blocks build.
    return fault.reason;
  } catch (const std::bad_alloc&) {
    return "out of memory at offset " + std::to_string(in.Position());
  }
  // Empty means every block up to the trailer was read and accepted.
  return {};
}

std::string ReadCoSaveBlocks(const CoSaveHead& head, CoSaveSink& sink) {
  // With a head from the span overload, contents is empty: the sink gets Begin(0) and no block.
  return ReadCoSaveBlocks(std::span<const uint8_t>(head.contents.get(), head.size), head.layout, sink);
}

// The header only fills the buffer; nothing reaches the output before the first Flush.
CoSaveWriter::CoSaveWriter(CoSaveOutput& out) : out_(out), buffer_(kBufferSize) {
  Raw(kCoSaveMagic, kCoSaveMagicSize);
  U32(kCoSaveVersion);
}

void CoSaveWriter::Flush() {
  // The CRC covers exactly the bytes handed to the output. Once a write fails, ok_ stays false and
  // the short-circuit skips every later Write.
  crc_ = Crc32(crc_, buffer_.data(), used_);
  ok_ = ok_ && out_.Write(buffer_.data(), used_);
  flushed_ += used_;
  used_ = 0;
}

void CoSaveWriter::RawInPieces(const void* data, size_t size) {
  auto p = static_cast<const uint8_t*>(data);
  // The buffer is filled to the brim and flushed each time, so the output gets whole kBufferSize
  // pieces, apart from the last.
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
  // The same layout TextInPlace reads: a 4-byte length, then the bytes with no terminator.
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
    // The cast keeps the bits of negative sizes, which the reader's I32 restores.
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
  // The key and the offset go through the buffer, so the CRC covers them; only the checksum itself
  // is left out, as the reader expects.
  U32(saveKey);
  // This is the offset of the field about to be written, which CheckFrame requires to equal the
  // file size minus 8.
  const uint64_t offset = flushed_ + used_;
  // A file of 4 GiB or more cannot be finished: false comes back and no offset or checksum is
  // written.
  if (offset > UINT32_MAX) return false;
  U32(uint32_t(offset));
  // The flush folds the last bytes into crc_ before it is read; the checksum is then written
  // directly, outside the buffer and the CRC.
  Flush();
  const uint32_t crc = crc_;
  ok_ = ok_ && out_.Write(&crc, 4);
  return ok_;
}

}  // namespace varnik
