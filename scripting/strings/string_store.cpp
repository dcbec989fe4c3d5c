/*
 * Maps integer string IDs to texts. Negative IDs resolve first to the hundred temporary strings,
 * then to computed single characters and clock readings, then to a fixed table; other IDs fall to
 * the `Strings` ID list. Reads go through PeekBuiltIn and PeekText, which return views into kept
 * strings or into a `computed` buffer the caller owns, so a view lasts only as long as that buffer
 * and the unchanged store. Writes go through TargetText, which alone applies the access check, and
 * AppendTexts resolves every source before it touches its target.
 */
#include "scripting/strings/string_store.h"

#include <algorithm>
#include <chrono>
#include <ctime>
#include <utility>
#include <vector>

namespace varnik {

TStringIDList Strings;

void TStringIDList::ResetList() {
  // Swapping with an empty string releases each buffer's capacity, which clear() would keep.
  for (std::string& text : TempStrings) std::string().swap(text);
  TIDList::ResetList();
}

namespace {

using namespace std::string_view_literals;

// The built-in texts that never change.
struct FixedText {
  int32_t id;
  std::string_view text;
};
// Looked up by a linear scan in PeekBuiltIn. The sv literals keep their zero byte: "\0"sv has
// length 1, where a plain "\0" turned into a view would be empty.
constexpr FixedText kFixedTexts[] = {
    {-1, ""},
    {-256, "\0"sv},
    {-257, "\x01"sv},
    {-1310, "\r\n"},
    {-10000, "abcdefghijklmnopqrstuvwxyz"},
    {-10001, "ABCDEFGHIJKLMNOPQRSTUVWXYZ"},
    {-10002, "0123456789"},
    {-10003, "().!?,; ':\""},
    {-100000, "Clutter\\Books\\folio03.nif"},
    {-100001, "Clutter\\iconbook2.dds"},
    {-100002, " [Done]"},
    {-100003, "Select a map marker:"},
    {-100004, "Cancel"},
    {-100005, " [x]"},
    {-100006, "Dov Ezuvoro Zo Rizo.ini"},
    {-100007, "Tags"},
    {-100008, "Choice0"},
    {-100009, "Choice1"},
    {-100010, "Choice2"},
    {-100011, "Choice3"},
    {-100012, "Choice4"},
    {-100013, "Choice5"},
    {-100014, "Choice6"},
    {-100015, "Choice7"},
    {-100016, "Choice8"},
    {-100017, "Choice9"},
    {-100018, "Choose a tag:"},
    {-100019, "Settings"},
    {-100020, "DetectRange"},
    {-100021, "RevealHidden"},
    {-2000000000, "(\\__/)\r\n(='.'=)\r\n(\")_(\")"},
};

// Single characters: ID -2 to -255 give the character of code minus the ID.
constexpr int32_t kFirstCharID = -255, kLastCharID = -2;

// Date and time.
constexpr int32_t kDateID = -9000, kTimeID = -9001;
constexpr int32_t kMillisecondsID = -9010, kAmPmID = -9018;

// tm_year counts from 1900 and tm_mon from 0, hence the corrections; the milliseconds are the
// epoch count modulo 1000.
ClockReading ProcessClock() {
  const auto now = std::chrono::system_clock::now();
  const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
  const std::tm local = *std::localtime(&seconds);
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
  return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec, int(ms),
          "/", ":"};
}

// The clock that the date and time built-ins read; SetStringClock replaces it, and null puts this
// one back.
StringClock Clock = ProcessClock;

// Zero-padded decimal of `width` digits.
std::string Digits(int value, int width) {
  std::string text = std::to_string(value);
  // Only pads and never cuts: Digits(7, 3) gives "007", while Digits(12345, 4) gives "12345".
  if (int(text.size()) < width) text.insert(0, size_t(width) - text.size(), '0');
  return text;
}

// Covers -9000, -9001 and the run from -9010 down to -9018.
bool IsClockID(int32_t id) { return id == kDateID || id == kTimeID || (id <= kMillisecondsID && id >= kAmPmID); }

std::string ClockText(int32_t id) {
  // One reading per call, so every part of a combined date or time text comes from the same
  // instant.
  const ClockReading now = Clock();
  switch (id) {
    case kDateID:
      return Digits(now.day, 2) + now.dateSeparator + Digits(now.month, 2) + now.dateSeparator + Digits(now.year, 4);
    case kTimeID:
      return Digits(now.hour, 2) + now.timeSeparator + Digits(now.minute, 2) + now.timeSeparator +
             Digits(now.second, 2);
    case -9010: return Digits(now.milliseconds, 3);
    case -9011: return Digits(now.second, 2);
    case -9012: return Digits(now.minute, 2);
    case -9013: return Digits(now.hour, 2);
    case -9014: return Digits(now.day, 2);
    case -9015: return Digits(now.month, 2);
    case -9016: return Digits(now.year, 4);
    // Twelve-hour form: hour 0 gives 12 and hour 13 gives 1, written "12" and "01".
    case -9017: return Digits(now.hour % 12 == 0 ? 12 : now.hour % 12, 2);
    // Callers reach ClockText only after IsClockID, so the one ID left here is -9018.
    default: return now.hour < 12 ? "AM" : "PM";  // kAmPmID
  }
}

// A built-in or temporary text, without a copy where one is kept.
std::optional<std::string_view> PeekBuiltIn(int32_t id, std::string& computed) {
  // ID 0 passes this test but matches no case below, so it also gives nothing.
  if (id > 0) return std::nullopt;
  if (IsTempStringID(id)) return Strings.TempString(id);
  if (id >= kFirstCharID && id <= kLastCharID) {
    // For ID -65 the text is the single byte of code 65.
    computed.assign(1, char(-id));
    return computed;
  }
  if (IsClockID(id)) {
    computed = ClockText(id);
    return computed;
  }
  for (const FixedText& fixed : kFixedTexts)
    if (fixed.id == id) return fixed.text;
  return std::nullopt;
}

}  // namespace

void SetStringClock(StringClock clock) { Clock = clock ? clock : ProcessClock; }

TStringToken GetBuiltInString(int32_t id) {
  std::string computed;
  const std::optional<std::string_view> text = PeekBuiltIn(id, computed);
  if (!text) return {};
  return {true, std::string(*text)};
}

// Built-ins win over the store; a store string gives a view into its own text, valid until that
// text or the list changes.
std::optional<std::string_view> PeekText(int32_t id, std::string& computed) {
  if (auto text = PeekBuiltIn(id, computed)) return text;
  if (!Strings.IsFreeID(id)) return Strings.At(id).payload.Text;
  return std::nullopt;
}

std::optional<std::string> ReadText(int32_t id) {
  std::string computed;
  const std::optional<std::string_view> text = PeekText(id, computed);
  if (!text) return std::nullopt;
  return std::string(*text);
}

std::string* TargetText(uint32_t scriptFormID, int32_t id, int32_t global) {
  // A temporary string is writable by any script, without the access check.
  if (IsTempStringID(id)) return &Strings.TempString(id);
  if (Strings.IsFreeID(id) || !Strings.CanAccess(scriptFormID, id, global)) return nullptr;
  return &Strings.At(id).payload.Text;
}

bool WriteText(int32_t id, uint32_t scriptFormID, int32_t global, std::string text) {
  std::string* target = TargetText(scriptFormID, id, global);
  if (!target) return false;
  *target = std::move(text);
  return true;
}

int32_t AddString(int espID, std::string text, bool isProtected, bool refuseZero) {
  return Strings.Create(espID, StringR{std::move(text)}, isProtected, refuseZero);
}

bool AppendTexts(uint32_t scriptFormID, int32_t target, std::span<const int32_t> sources, int32_t global) {
  // Sized before any view is taken: each source gets its own slot for a computed text, and the
  // vector never grows, so views into those strings stay valid.
  std::vector<std::string> computed(sources.size());
  std::vector<std::string_view> texts;
  texts.reserve(sources.size());
  bool targetIsSource = false;
  for (size_t i = 0; i < sources.size(); ++i) {
    const std::optional<std::string_view> text = PeekText(sources[i], computed[i]);
    // Every source is resolved before the target is fetched, so one missing source leaves the
    // target unchanged.
    if (!text) return false;
    texts.push_back(*text);
    targetIsSource |= sources[i] == target;
  }
  std::string* text = TargetText(scriptFormID, target, global);
  if (!text) return false;

  size_t total = text->size();
  for (std::string_view part : texts) total += part.size();
  // Appending to the target itself could reallocate it and leave its own views dangling. Target
  // "ab" with sources {target, target}: total is 2 + 2 + 2 = 6 and the result is "ababab".
  if (targetIsSource) {
    // The views into the target must outlive the append: build the result beside it.
    std::string joined;
    joined.reserve(total);
    joined += *text;
    for (std::string_view part : texts) joined += part;
    *text = std::move(joined);
    return true;
  }
  // Grow geometrically, so that a script appending in a loop stays linear.
  if (total > text->capacity()) text->reserve(std::max(total, 2 * text->capacity()));
  for (std::string_view part : texts) *text += part;
  return true;
}

}  // namespace varnik
