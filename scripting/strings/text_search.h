// Substring search in time linear in the text and the needle, whatever they hold.
//
// The library's searches (std::string_view::find, rfind, the Boyer-Moore searchers) take
// text length x needle length on texts such as a run of "a" searched for "a...ab": a
// script could hold the game thread for minutes with one StringPos. This is the
// Knuth-Morris-Pratt search: the needle's table of borders (built once, needle-length
// integers) tells, after a mismatch, how much of the needle still matches, so no text
// character is read twice; outside a partial match the next candidate is found with memchr.
#pragma once
#include <cstddef>
#include <string_view>
#include <vector>

namespace varnik {

class TextSearch {
 public:
  // `needle` must outlive the search and not be empty.
  explicit TextSearch(std::string_view needle);

  // The first occurrence in `text` that starts at `from` or later; npos when there is none.
  size_t FindFirst(std::string_view text, size_t from = 0) const;
  // The last occurrence in `text` that starts at `from` or later (occurrences may
  // overlap); npos when there is none.
  size_t FindLast(std::string_view text, size_t from = 0) const;

 private:
  // The first occurrence from `from` on, or with `last` the last one.
  size_t Find(std::string_view text, size_t from, bool last) const;

  std::string_view needle_;
  std::vector<size_t> border_;  // border_[i]: longest proper border of needle_[0..i]
};

}  // namespace varnik
