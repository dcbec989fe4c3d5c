// The co-save reader on arbitrary bytes: the file checks as the plugin runs them, and the
// block reader also on files whose checksum does not hold, so that mutations reach every
// block. Nothing may crash, hang, read out of bounds or allocate beyond what the input holds.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

#include "scripting/cosave/cosave_format.h"

namespace {

using namespace varnik;

struct Discard : CoSaveSink {
  void Mods(std::vector<SavedMod>&&) override {}
  // The records read in place are walked: each must lie inside the input.
  void Strings(const SavedStrings& strings) override {
    for (const SavedString s : strings) touched += s.text.size() + s.owner;
  }
  void Array(SavedArray&& a) override {
    for (const SavedElement e : a.elements) touched += e.value;
  }
  void Names(std::vector<SavedName>&&) override {}
  void Screen(const SavedScreen&) override {}
  void Images(std::vector<SavedImage>&&) override {}
  void Texts(std::vector<SavedText>&&) override {}
  size_t touched = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::span<const uint8_t> file(data, size);
  Discard sink;
  const CoSaveHead head = CheckCoSave(file);
  if (head.check == CoSaveCheck::Valid) ReadCoSaveBlocks(file, head.layout, sink);
  // The blocks of any file with a header, its checksum unchecked.
  if (size >= kCoSaveHeaderSize + 8) {
    CoSaveLayout layout;
    std::memcpy(&layout.version, data + kCoSaveMagicSize, 4);
    layout.blocksEnd = size - (layout.version > kCoSaveVersionNoKey ? 12 : 8);
    if (layout.blocksEnd >= kCoSaveHeaderSize) ReadCoSaveBlocks(file, layout, sink);
  }
  return 0;
}
