// The generated book plugin of `CreateEspBook`: a 787-byte template plugin (one book, a
// quest and its script that hand the book to the player once) into which a random tag and
// the book's four texts are written in one forward pass.
//
// The template is a resource of the plugin library (RT_RCDATA "VarnikCreatedBook"), kept in
// scripting/files/varnik_created_book.bin.
#pragma once
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace varnik {

inline constexpr const char* kBookResourceName = "VarnikCreatedBook";
inline constexpr size_t kBookTemplateSize = 787;
// A subrecord's size is 16 bits and counts the text's closing NUL.
inline constexpr size_t kMaxBookText = 65534;

// `BookTag`: the second number's 8 upper-case hexadecimal digits, then the first's.
std::string BookTag(uint32_t first, uint32_t second);

// The plugin's file name without folder and extension ("sub\Book.txt" gives "Book"), taken
// up to the first zero byte. "/" separates folders as "\" and ":" do, so that the name cannot
// lead out of the Data folder; a Windows device name gives "" (no file is written).
std::string BookPluginBaseName(std::string_view plugin);

struct BookTexts {
  std::string_view name, text, model, icon;
};

// The plugin file's bytes; empty when the template is not the expected one or a text is
// longer than kMaxBookText.
std::optional<std::string> WriteBookPlugin(std::span<const uint8_t> bookTemplate, std::string_view tag,
                                           const BookTexts& texts);

}  // namespace varnik
