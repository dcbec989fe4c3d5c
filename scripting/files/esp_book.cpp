#include "scripting/files/esp_book.h"

#include <cstdio>

#include "scripting/files/user_paths.h"

namespace varnik {
namespace {

constexpr size_t kTagLength = 16;
constexpr size_t kBookDataSizeAt = 512;   // the BOOK record's data size
constexpr size_t kBookGroupSizeAt = 492;  // the BOOK group's size
constexpr size_t kBookDataStart = 528;    // where the BOOK record's data begins
constexpr size_t kRecordAndGroupHeaders = 40;
constexpr size_t kQuestGroupSize = 103;  // the template's last group, copied unchanged

// Writes the output with one read position in the template.
class BookWriter {
 public:
  explicit BookWriter(std::span<const uint8_t> source) : source_(source) {}

  void Copy(size_t count) {
    out_.append(reinterpret_cast<const char*>(source_.data() + at_), count);
    at_ += count;
  }
  void Skip(size_t count) { at_ += count; }
  void Write(std::string_view bytes) { out_.append(bytes); }
  // A subrecord's 16-bit size (the text and its NUL) and the text; the NUL comes from the template.
  void WriteSized(std::string_view text) {
    const uint16_t size = uint16_t(text.size() + 1);
    out_ += char(size & 0xFF);
    out_ += char(size >> 8);
    out_.append(text);
  }
  void Patch32(size_t offset, uint32_t value) {
    for (int i = 0; i < 4; ++i) out_[offset + i] = char((value >> (8 * i)) & 0xFF);
  }
  size_t Size() const { return out_.size(); }
  std::string Take() { return std::move(out_); }

 private:
  std::span<const uint8_t> source_;
  size_t at_ = 0;
  std::string out_;
};

}  // namespace

std::string BookTag(uint32_t first, uint32_t second) {
  char text[17];
  std::snprintf(text, sizeof text, "%08X%08X", unsigned(second), unsigned(first));
  return text;
}

std::string BookPluginBaseName(std::string_view plugin) {
  plugin = plugin.substr(0, plugin.find('\0'));  // the Windows calls see no further
  size_t separator = plugin.find_last_of("\\/:");
  std::string_view name = separator == std::string_view::npos ? plugin : plugin.substr(separator + 1);
  size_t dot = name.rfind('.');
  const std::string_view base = dot == std::string_view::npos ? name : name.substr(0, dot);
  return IsDeviceName(base) ? std::string() : std::string(base);
}

std::optional<std::string> WriteBookPlugin(std::span<const uint8_t> bookTemplate, std::string_view tag,
                                           const BookTexts& texts) {
  if (bookTemplate.size() != kBookTemplateSize || tag.size() != kTagLength) return std::nullopt;
  for (std::string_view text : {texts.name, texts.text, texts.model, texts.icon})
    if (text.size() > kMaxBookText) return std::nullopt;

  BookWriter w(bookTemplate);
  // The tag goes into the script's EDID, three places of its source and the book's EDID.
  for (size_t copy : {188, 111, 53, 37, 98}) {
    w.Copy(copy);
    w.Write(tag);
    w.Skip(kTagLength);
  }
  w.Copy(5);  // NUL, "FULL"
  w.WriteSized(texts.name);
  w.Skip(2 + 8);
  w.Copy(5);  // NUL, "MODL"
  w.WriteSized(texts.model);
  w.Skip(2 + 25);
  w.Copy(15);  // NUL, MODB, "ICON"
  w.WriteSized(texts.icon);
  w.Skip(2 + 21);
  w.Copy(5);  // NUL, "DESC"
  w.WriteSized(texts.text);
  w.Skip(2 + 8);
  w.Copy(17);  // NUL, DATA
  const uint32_t bookDataSize = uint32_t(w.Size() - kBookDataStart);
  w.Patch32(kBookDataSizeAt, bookDataSize);
  w.Patch32(kBookGroupSizeAt, bookDataSize + kRecordAndGroupHeaders);
  w.Copy(kQuestGroupSize);  // the quest, its tag placeholder unchanged
  return w.Take();
}

}  // namespace varnik
