// Stage 2 of `LongCalc`: the grouping, in O(n log n) whatever the expression.
//
// The rules (see `LongCalcGroup`) are written as insertions into a text that is re-scanned
// for matching parentheses at every operator; run literally they are quadratic, and a long
// expression would hold the game thread for minutes. Here the same insertions are made on a
// representation where they are cheap:
// - every inserted parenthesis lands in the gap before one of the cleaned characters (or
//   after the last one), and a gap only ever receives one kind: "(" before an operand, ")"
//   after one. So the text is the cleaned characters plus a signed count per gap;
// - the questions the rules ask of the text (where is the "(" that matches this ")", does
//   this "(" have its ")", where is it) are answered by a tree of depth summaries;
// - the forward scans for the right operand jump to the next character that can end it.
#include <algorithm>
#include <cstdlib>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "scripting/strings/long_calc.h"

namespace varnik {
namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool InNumber(char c) { return IsDigit(c) || c == '.' || c == '$'; }
bool EndsOperand(char c) { return IsDigit(c) || c == '.' || c == ')'; }
bool IsTightOperator(char c) { return c == '%' || c == '*' || c == '/' || c == 'p'; }
bool IsSign(char c) { return c == '+' || c == '-'; }

constexpr int kUnreached = 1 << 30;  // beyond any depth

// What a run of positions of the text does to the parenthesis depth, relative to the depth
// before it.
struct DepthSummary {
  int change = 0;
  int lowest = kUnreached;     // the lowest depth after one of its positions
  int highestOpen = -kUnreached;  // the highest depth after one of its "("
  bool closedInside = false;   // one of its "(" has its ")" inside the run as well

  static DepthSummary Join(const DepthSummary& a, const DepthSummary& b) {
    return {a.change + b.change, std::min(a.lowest, a.change + b.lowest),
            std::max(a.highestOpen, a.change + b.highestOpen),
            a.closedInside || b.closedInside || a.highestOpen > a.change + b.lowest};
  }
};

// The text being grouped. Its positions are numbered as elements: element 2i is the gap
// before cleaned character i (its inserted parentheses), element 2i+1 the character itself;
// gap n follows the last character, and element 2n+1 is an empty end.
class GroupedText {
 public:
  explicit GroupedText(std::string cleaned)
      : chars_(std::move(cleaned)), gaps_(chars_.size() + 1, 0),
        nextNumberOrTight_(chars_.size() + 1), nextOperator_(chars_.size() + 1) {
    const size_t n = chars_.size();
    nextNumberOrTight_[n] = nextOperator_[n] = n;
    for (size_t i = n; i-- > 0;) {
      const char c = chars_[i];
      nextNumberOrTight_[i] = IsDigit(c) || c == '.' || IsTightOperator(c) ? i : nextNumberOrTight_[i + 1];
      nextOperator_[i] = IsTightOperator(c) || IsSign(c) ? i : nextOperator_[i + 1];
    }
    const size_t blocks = (Elements() + kBlock - 1) / kBlock;
    while (leaves_ < blocks) leaves_ *= 2;
    tree_.resize(2 * leaves_);
    for (size_t b = 0; b < blocks; ++b) tree_[leaves_ + b] = SummaryOfBlock(b);
    for (size_t node = leaves_; node-- > 1;) {
      tree_[node] = DepthSummary::Join(tree_[2 * node], tree_[2 * node + 1]);
    }
  }

  size_t size() const { return chars_.size(); }
  char at(size_t i) const { return chars_[i]; }
  int gap(size_t i) const { return gaps_[i]; }

  // The character just before character i in the text, '\0' at the very start.
  char Before(size_t i) const {
    if (gaps_[i] != 0) return gaps_[i] > 0 ? '(' : ')';
    return i > 0 ? chars_[i - 1] : '\0';
  }
  // Character i is the first or the last position of the text.
  bool IsFirst(size_t i) const { return i == 0 && gaps_[0] == 0; }
  bool IsLast(size_t i) const { return i + 1 == chars_.size() && gaps_.back() == 0; }

  void Insert(size_t gapIndex, char paren) {
    gaps_[gapIndex] += paren == '(' ? 1 : -1;
    size_t node = leaves_ + 2 * gapIndex / kBlock;
    tree_[node] = SummaryOfBlock(node - leaves_);
    for (node /= 2; node >= 1; node /= 2) {
      tree_[node] = DepthSummary::Join(tree_[2 * node], tree_[2 * node + 1]);
    }
  }

  // The gap that takes the "(" of a group whose left operand ends with the ")" just before
  // character i: the gap of the "(" that matches that ")".
  size_t GapOfMatchingOpen(size_t i) const {
    const bool inGap = gaps_[i] < 0;
    const size_t close = inGap ? 2 * i : 2 * i - 1;
    const int depth = DepthBefore(2 * i) + (inGap ? gaps_[i] : 0);
    // The "(" follows the last position before the ")" that is no deeper than it.
    const std::optional<size_t> last = LastAtMost(1, 0, leaves_, 0, close, depth);
    return last ? (*last + 1) / 2 : 0;
  }

  // The gap that takes the ")" of a group whose right operand starts at gap i: before the
  // first operator that ends it, or after the ")" of a "(" that opens it, or at the end.
  size_t GapClosingRightOperand(size_t i) const {
    const size_t n = chars_.size();
    // Before a digit or "." of the operand, signs, "$", ")" and "(" left open go by.
    const size_t first = nextNumberOrTight_[i];
    if (const auto open = FirstClosedOpen(2 * i); open && open->element < 2 * first + 1) {
      return GapAfterMatchingClose(*open);
    }
    if (first == n) return n;
    if (IsTightOperator(chars_[first])) return first;
    // After it, a sign also ends the operand.
    const size_t next = nextOperator_[first + 1];
    if (const auto open = FirstClosedOpen(2 * (first + 1)); open && open->element < 2 * next + 1) {
      return GapAfterMatchingClose(*open);
    }
    return next;  // n: at the end
  }

  std::string Text() const {
    std::string text;
    for (size_t i = 0; i <= chars_.size(); ++i) {
      text.append(static_cast<size_t>(std::abs(gaps_[i])), gaps_[i] > 0 ? '(' : ')');
      if (i < chars_.size()) text += chars_[i];
    }
    return text;
  }

 private:
  static constexpr size_t kBlock = 32;  // elements summarised by one leaf of the tree

  struct Open {
    size_t element;
    int depth;  // the depth after it
  };

  size_t Elements() const { return 2 * chars_.size() + 2; }

  DepthSummary SummaryOf(size_t element) const {
    if (element % 2 == 0) {
      const int count = gaps_[element / 2];
      if (count > 0) return {count, 1, count, false};
      if (count < 0) return {count, count, -kUnreached, false};
      return {};
    }
    const size_t i = element / 2;
    const char c = i < chars_.size() ? chars_[i] : '\0';
    if (c == '(') return {1, 1, 1, false};
    if (c == ')') return {-1, -1, -kUnreached, false};
    if (c == '\0') return {};
    return {0, 0, -kUnreached, false};
  }

  DepthSummary SummaryOfBlock(size_t block) const {
    DepthSummary summary;
    for (size_t e = block * kBlock; e < std::min(Elements(), (block + 1) * kBlock); ++e) {
      summary = DepthSummary::Join(summary, SummaryOf(e));
    }
    return summary;
  }

  int DepthBefore(size_t element) const {
    const size_t block = element / kBlock;
    int depth = 0;
    for (size_t node = leaves_ + block; node > 1; node /= 2) {
      if (node % 2 == 1) depth += tree_[node - 1].change;
    }
    for (size_t e = block * kBlock; e < element; ++e) depth += SummaryOf(e).change;
    return depth;
  }

  // The ")" after `open` goes right after the ")" that matches it: into the same gap when
  // that is an inserted one, into the gap after it when it is a character.
  size_t GapAfterMatchingClose(const Open& open) const {
    return (*FirstBelow(1, 0, leaves_, 0, open.element + 1, open.depth) + 1) / 2;
  }

  // The first "(" at or after element `from` that has its ")", with the depth after it.
  // `node` covers the blocks [lo, hi), `base` is the depth before it and `after` the lowest
  // depth of the positions after it.
  std::optional<Open> FirstClosedOpen(size_t from) const {
    return FirstClosedOpen(1, 0, leaves_, 0, kUnreached, from);
  }
  std::optional<Open> FirstClosedOpen(size_t node, size_t lo, size_t hi, int base, int after,
                                      size_t from) const {
    if (hi * kBlock <= from) return std::nullopt;
    // (The test holds for a node that starts before `from` too: what it lacks, its part lacks.)
    const DepthSummary& s = tree_[node];
    if (!s.closedInside && base + s.highestOpen <= after) return std::nullopt;
    if (hi - lo > 1) {
      const size_t mid = (lo + hi) / 2;
      const DepthSummary& left = tree_[2 * node];
      const DepthSummary& right = tree_[2 * node + 1];
      if (auto found = FirstClosedOpen(2 * node, lo, mid, base,
                                       std::min(after, base + left.change + right.lowest), from)) {
        return found;
      }
      return FirstClosedOpen(2 * node + 1, mid, hi, base + left.change, after, from);
    }
    // One block: the lowest depth after each of its elements, then the first "(" above it.
    const size_t begin = lo * kBlock, end = std::min(Elements(), hi * kBlock);
    int depthBefore[kBlock];
    int lowestAfter[kBlock + 1];
    int depth = base;
    for (size_t e = begin; e < end; ++e) {
      depthBefore[e - begin] = depth;
      depth += SummaryOf(e).change;
    }
    lowestAfter[end - begin] = after;
    for (size_t e = end; e-- > begin;) {
      lowestAfter[e - begin] = std::min(lowestAfter[e - begin + 1], depthBefore[e - begin] + SummaryOf(e).lowest);
    }
    for (size_t e = std::max(begin, from); e < end; ++e) {
      const DepthSummary one = SummaryOf(e);
      if (one.highestOpen < 1) continue;  // no "(" here
      // Its "(" rise from d+1 to d+highestOpen; the first one that the text later leaves.
      const int d = depthBefore[e - begin];
      const int closed = std::max(d + 1, lowestAfter[e - begin + 1] + 1);
      if (closed <= d + one.highestOpen) return Open{e, closed};
    }
    return std::nullopt;
  }

  // The first element at or after `from` holding a position shallower than `depth` (a ")").
  std::optional<size_t> FirstBelow(size_t node, size_t lo, size_t hi, int base, size_t from,
                                   int depth) const {
    if (hi * kBlock <= from) return std::nullopt;
    if (base + tree_[node].lowest >= depth) return std::nullopt;
    if (hi - lo > 1) {
      const size_t mid = (lo + hi) / 2;
      if (auto found = FirstBelow(2 * node, lo, mid, base, from, depth)) return found;
      return FirstBelow(2 * node + 1, mid, hi, base + tree_[2 * node].change, from, depth);
    }
    int d = base;
    for (size_t e = lo * kBlock; e < std::min(Elements(), hi * kBlock); ++e) {
      const DepthSummary one = SummaryOf(e);
      if (e >= from && d + one.lowest < depth) return e;
      d += one.change;
    }
    return std::nullopt;
  }

  // The last element before `before` holding a position no deeper than `depth`.
  std::optional<size_t> LastAtMost(size_t node, size_t lo, size_t hi, int base, size_t before,
                                   int depth) const {
    if (lo * kBlock >= before) return std::nullopt;
    if (base + tree_[node].lowest > depth) return std::nullopt;
    if (hi - lo > 1) {
      const size_t mid = (lo + hi) / 2;
      if (auto found = LastAtMost(2 * node + 1, mid, hi, base + tree_[2 * node].change, before, depth)) {
        return found;
      }
      return LastAtMost(2 * node, lo, mid, base, before, depth);
    }
    std::optional<size_t> last;
    int d = base;
    for (size_t e = lo * kBlock; e < std::min({Elements(), hi * kBlock, before}); ++e) {
      const DepthSummary one = SummaryOf(e);
      if (d + one.lowest <= depth) last = e;
      d += one.change;
    }
    return last;
  }

  std::string chars_;
  std::vector<int> gaps_;  // > 0: that many "(", < 0: that many ")"
  // For each character index, the next one (n when none) that is a digit, "." or one of
  // % * / p; and the next one that is one of % * / p + -.
  std::vector<uint32_t> nextNumberOrTight_, nextOperator_;
  size_t leaves_ = 1;
  std::vector<DepthSummary> tree_;  // heap order: node k has children 2k and 2k+1
};

// Wraps the operator character i and its operands (infix) or its operand (prefix).
void Group(GroupedText& text, size_t i, bool infix) {
  if (infix && text.Before(i) == ')') {
    text.Insert(text.GapOfMatchingOpen(i), '(');
  } else if (infix) {
    size_t start = i;  // the number or variable before the operator
    while (start > 0 && text.gap(start) == 0 && InNumber(text.at(start - 1))) --start;
    text.Insert(start, '(');
  } else {
    text.Insert(i, '(');
  }
  text.Insert(text.GapClosingRightOperand(i + 1), ')');
}

// One pass over the operators that `isOperator` picks, left to right, never at the last
// position (nor at the first unless `fromStart`). After a group the character right after
// the operator is passed over.
template <typename IsOperator, typename IsInfix>
void GroupPass(GroupedText& text, bool fromStart, IsOperator isOperator, IsInfix infix) {
  for (size_t i = 0; i < text.size() && !text.IsLast(i);) {
    if (isOperator(text.at(i)) && (fromStart || !text.IsFirst(i))) {
      Group(text, i, infix(i));
      i += text.gap(i + 1) == 0 ? 2 : 1;
    } else {
      ++i;
    }
  }
}

}  // namespace

std::string LongCalcGroup(std::string cleaned) {
  GroupedText text(std::move(cleaned));
  const auto always = [](size_t) { return true; };
  GroupPass(text, false, [](char c) { return c == 'p'; }, always);
  GroupPass(text, false, [](char c) { return c == '*' || c == '/'; }, always);
  GroupPass(text, false, [](char c) { return c == '%'; }, always);
  GroupPass(text, true, IsSign, [&text](size_t i) { return !text.IsFirst(i) && EndsOperand(text.Before(i)); });
  return text.Text();
}

}  // namespace varnik
