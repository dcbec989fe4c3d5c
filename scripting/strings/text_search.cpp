#include "scripting/strings/text_search.h"

#include <cstring>

namespace varnik {

TextSearch::TextSearch(std::string_view needle) : needle_(needle), border_(needle.size(), 0) {
  for (size_t i = 1, k = 0; i < needle.size(); ++i) {
    while (k > 0 && needle[i] != needle[k]) k = border_[k - 1];
    if (needle[i] == needle[k]) ++k;
    border_[i] = k;
  }
}

template <typename Found>
void TextSearch::Scan(std::string_view text, size_t from, Found found) const {
  const size_t m = needle_.size();
  size_t matched = 0;  // characters of the needle matched before text[i]
  for (size_t i = from; i < text.size(); ++i) {
    if (matched == 0) {
      const void* next = std::memchr(text.data() + i, needle_[0], text.size() - i);
      if (next == nullptr) return;
      i = static_cast<size_t>(static_cast<const char*>(next) - text.data());
    }
    while (matched > 0 && text[i] != needle_[matched]) matched = border_[matched - 1];
    if (text[i] == needle_[matched]) ++matched;
    if (matched == m) {
      if (!found(i + 1 - m)) return;
      matched = border_[m - 1];
    }
  }
}

size_t TextSearch::FindFirst(std::string_view text, size_t from) const {
  size_t first = std::string_view::npos;
  Scan(text, from, [&first](size_t position) {
    first = position;
    return false;
  });
  return first;
}

size_t TextSearch::FindLast(std::string_view text, size_t from) const {
  size_t last = std::string_view::npos;
  Scan(text, from, [&last](size_t position) {
    last = position;
    return true;
  });
  return last;
}

}  // namespace varnik
