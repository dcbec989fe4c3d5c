/*
 * Knuth-Morris-Pratt search. The constructor builds the needle's border table once, and Find walks
 * the text a single time. After a mismatch it falls back along that table, and while no partial
 * match is pending it jumps ahead with memchr.
 */
#include "scripting/strings/text_search.h"

#include <cstring>

namespace varnik {

TextSearch::TextSearch(std::string_view needle) : needle_(needle), border_(needle.size(), 0) {
  // For needle "abab" the table comes out 0, 0, 1, 2.
  for (size_t i = 1, k = 0; i < needle.size(); ++i) {
    while (k > 0 && needle[i] != needle[k]) k = border_[k - 1];
    if (needle[i] == needle[k]) ++k;
    border_[i] = k;
  }
}

size_t TextSearch::Find(std::string_view text, size_t from, bool last) const {
  const size_t m = needle_.size();
  size_t found = std::string_view::npos;
  size_t matched = 0;  // characters of the needle matched before text[i]
  for (size_t i = from; i < text.size(); ++i) {
    if (matched == 0) {
      const void* next = std::memchr(text.data() + i, needle_[0], text.size() - i);
      if (next == nullptr) break;
      i = static_cast<size_t>(static_cast<const char*>(next) - text.data());
    }
    while (matched > 0 && text[i] != needle_[matched]) matched = border_[matched - 1];
    if (text[i] == needle_[matched]) ++matched;
    if (matched == m) {
      found = i + 1 - m;
      if (!last) break;
      // Keeping the border allows overlapping hits: in "aaa", needle "aa" matches at 0 and then at
      // 1, so FindLast gives 1.
      matched = border_[m - 1];
    }
  }
  return found;
}

size_t TextSearch::FindFirst(std::string_view text, size_t from) const { return Find(text, from, false); }

size_t TextSearch::FindLast(std::string_view text, size_t from) const { return Find(text, from, true); }

}  // namespace varnik
