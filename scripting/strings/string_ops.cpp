/*
 * Implements the string commands' text rules on byte strings with 1-based positions. Script
 * positions are widened to 64 bits and clamped into the text before indexing, so out-of-range
 * arguments shrink a range instead of indexing past it. Searches go through a TextSearch built on
 * the needle. When case is ignored, case is folded first on copies that keep the original byte
 * positions.
 */
#include "scripting/strings/string_ops.h"

#include <algorithm>
#include <new>
#include <stdexcept>
#include <utility>

#include "scripting/strings/text_search.h"

namespace varnik {
namespace {

// Only ASCII letters change, and bytes above 127 pass through, so accented letters compare
// case-sensitively in StringCmp and StringPos.
char RaiseAscii(char c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c; }
char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

std::string Lowered(std::string_view text) {
  std::string lowered(text);
  for (char& c : lowered) c = LowerAscii(c);
  return lowered;
}

// Positions arrive as 32-bit script values; sums of two of them need 64 bits.
size_t ClampIndex(int64_t index, size_t size) { return index <= 0 ? 0 : std::min(size_t(index), size); }

}  // namespace

int32_t CompareTexts(std::string_view a, std::string_view b, bool caseSensitive) {
  const size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    const bool same = caseSensitive ? a[i] == b[i] : RaiseAscii(a[i]) == RaiseAscii(b[i]);
    // Example: "abc" against "abd" differs at index 2, which gives position 3.
    if (!same) return int32_t(i + 1);
  }
  // Example: "ab" against "abc" shares 2 characters, so 3 is returned; equal texts give 0.
  return a.size() == b.size() ? 0 : int32_t(n + 1);
}

int32_t FindPosition(std::string_view sub, std::string_view text, int32_t start, int32_t end, bool ignoreCase,
                     bool findLast) {
  if (start < 1 || sub.empty()) return 0;
  // Example: end 3 on "abcdef" searches "abc", and end 0 leaves an empty text in which nothing is
  // found.
  std::string_view searched = text.substr(0, end < 0 ? text.size() : ClampIndex(end, text.size()));
  std::string loweredText, loweredSub;
  if (ignoreCase) {
    loweredText = Lowered(searched);
    loweredSub = Lowered(sub);
    searched = loweredText;
    sub = loweredSub;
  }
  const size_t from = size_t(start - 1);
  // Checks that a match starting at `from` can fit, and keeps searched.size() - sub.size() from
  // wrapping below zero.
  if (sub.size() > searched.size() || from > searched.size() - sub.size()) return 0;
  const TextSearch search(sub);
  const size_t found = findLast ? search.FindLast(searched, from) : search.FindFirst(searched, from);
  if (found == std::string_view::npos) return 0;
  return int32_t(found + 1);
}

std::string CopyPart(std::string_view source, int32_t position, int32_t number) {
  const int64_t first = std::max<int64_t>(position, 1);
  // Example: "hello" with position 2 and a negative number gives a count of 5 + 1 - 2 = 4, which
  // is "ello"; substr cuts any larger count at the end.
  const int64_t count = number < 0 ? int64_t(source.size()) + 1 - first : number;
  if (count <= 0 || first > int64_t(source.size())) return {};
  return std::string(source.substr(size_t(first - 1), size_t(count)));
}

std::string InsertText(std::string_view target, std::string_view insert, int32_t start, int32_t length) {
  // Example: target "abcd" with start 2 and length 1 gives before 1 and after 2, so the result is
  // "a" + insert + "cd".
  const size_t before = ClampIndex(int64_t(start) - 1, target.size());
  const size_t after = ClampIndex(int64_t(start) - 1 + length, target.size());
  std::string result;
  result.reserve(before + insert.size() + (target.size() - after));
  result.append(target.substr(0, before)).append(insert).append(target.substr(after));
  return result;
}

void ResizeText(std::string& text, int32_t length) {
  try {
    text.resize(size_t(length), '\0');
  } catch (const std::bad_alloc&) {  // the text is left as it was
  } catch (const std::length_error&) {
  }
}

void ReplaceSubstring(std::string& target, std::string_view old, std::string_view replacement, int32_t start,
                 int32_t end, bool replaceAll, UpperCaseFn upperCase) {
  if (start < 1 || old.empty()) return;
  const int64_t last = end < 0 ? int64_t(target.size()) : end;
  // Example: start 5 and end 3 give 3 - 5 + 1 = -1, an empty range, so nothing changes.
  if (last - start + 1 < 1) return;
  const size_t rangeBegin = ClampIndex(int64_t(start) - 1, target.size());
  const size_t rangeEnd = ClampIndex(last, target.size());

  // Matching runs on upper-cased copies when case is ignored; the byte positions are the
  // same, so the target's own characters are copied.
  std::string_view range = std::string_view(target).substr(rangeBegin, rangeEnd - rangeBegin);
  std::string upperRange, upperOld;
  std::string_view haystack = range, needle = old;
  if (upperCase) {
    upperRange.assign(range);
    upperOld.assign(old);
    upperCase(upperRange.data(), upperRange.size());
    upperCase(upperOld.data(), upperOld.size());
    haystack = upperRange;
    needle = upperOld;
  }

  const TextSearch search(needle);
  size_t found = search.FindFirst(haystack);
  // Without a match the target is left untouched and no new string is built.
  if (found == std::string_view::npos) return;
  std::string result;
  result.reserve(target.size() + replacement.size());
  result.append(std::string_view(target).substr(0, rangeBegin));
  size_t copied = 0;
  do {
    result.append(range.substr(copied, found - copied)).append(replacement);
    // The search resumes after each match, so matches never overlap and inserted replacement text
    // is never searched.
    copied = found + needle.size();
    found = replaceAll ? search.FindFirst(haystack, copied) : std::string_view::npos;
  } while (found != std::string_view::npos);
  // The unsearched tail of the range and the text after the range are copied unchanged.
  result.append(range.substr(copied));
  result.append(std::string_view(target).substr(rangeEnd));
  target = std::move(result);
}

}  // namespace varnik
