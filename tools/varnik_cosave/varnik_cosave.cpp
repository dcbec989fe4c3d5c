// varnik-cosave: looks into a co-save (".varnik") beside a save game.
//
//   varnik-cosave dump [--json] FILE   prints the co-save as readable text, or as JSON
//   varnik-cosave verify FILE...       checks magic, version, trailer, checksum and blocks
//   varnik-cosave diff A B             what changed from A to B, per block and ID: lines
//                                      "- ..." (only in A), "+ ..." (only in B), "~ ... -> ..."
//
// Exit codes: 0 every file is sound (diff: and A and B hold the same), 1 a file is not (the
// reason is printed; diff: they differ), 2 usage or a file that cannot be read.
#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "scripting/cosave/cosave_format.h"

namespace {

using namespace varnik;

// The codes rise with severity, so verify can keep the worst result with std::max.
constexpr int kSound = 0, kUnsound = 1, kUsage = 2;

// Reads the whole file as raw bytes. It fails only when the file cannot be opened or a read error
// occurs, so an empty file yields an empty vector for CheckCoSave to judge.
bool ReadFile(const char* path, std::vector<uint8_t>& bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

std::string Hex(uint32_t value) {
  char text[16];
  // "0x" and eight uppercase digits fill 10 of the 16 bytes, with room for the terminator.
  std::snprintf(text, sizeof text, "0x%08X", value);
  return text;
}

std::string Number(float value) {
  char text[32];
  // Nine significant digits are enough to tell any two floats apart.
  std::snprintf(text, sizeof text, "%.9g", double(value));
  return text;
}

// A text as a quoted literal: bytes outside printable ASCII as \xHH (readable) or \u00HH
// (JSON: each byte as the character of that code).
std::string Quoted(std::string_view text, bool json) {
  std::string out = "\"";
  for (unsigned char c : text) {
    char escaped[8];
    if (c == '"' || c == '\\') {
      out += '\\';
      out += char(c);
    } else if (c >= 0x20 && c < 0x7F) {
      out += char(c);
    } else {
      std::snprintf(escaped, sizeof escaped, json ? "\\u%04X" : "\\x%02X", c);
      out += escaped;
    }
  }
  return out + "\"";
}

// Formats one array element as "[index] kind value", or as a JSON object.
std::string ElementText(const SavedElement& e, bool json) {
  static const char* const kKinds[] = {"integer", "reference", "float"};
  const char* kind = e.kind < 3 ? kKinds[e.kind] : "unknown";
  // Kind 0 is printed signed, so 0xFFFFFFFF shows as -1, and kind 2 reinterprets the bits as a
  // float. Any other kind shows in hex, quoted in JSON because JSON has no hex numbers.
  std::string value = e.kind == 0   ? std::to_string(int32_t(e.value))
                      : e.kind == 2 ? Number(std::bit_cast<float>(e.value))
                                    : (json ? "\"" + Hex(e.value) + "\"" : Hex(e.value));
  if (json)
    return "{\"index\": " + std::to_string(e.index) + ", \"kind\": \"" + kind + "\", \"value\": " + value + "}";
  return "[" + std::to_string(e.index) + "] " + kind + " " + value;
}

// Prints each block as it is read; as text, or as the items of a JSON array of blocks.
class Printer : public CoSaveSink {
 public:
  explicit Printer(bool json) : json_(json) {}

  void Mods(std::vector<SavedMod>&& mods) override {
    std::vector<std::string> items;
    for (const SavedMod& m : mods)
      items.push_back(json_ ? "{\"espID\": " + std::to_string(m.espID) + ", \"savedIndex\": " +
                                  std::to_string(m.savedIndex) + ", \"file\": " + Quoted(m.fileName, true) + "}"
                            : "EspID " + std::to_string(m.espID) + ", load-order index " +
                                  std::to_string(m.savedIndex) + ": " + Quoted(m.fileName, false));
    // The numbers passed to Block are the block type codes printed with each block.
    Block(0, "mods", "", items);
  }
  void Strings(const SavedStrings& strings) override {
    std::vector<std::string> items;
    for (const SavedString s : strings)
      items.push_back(json_ ? "{\"id\": " + std::to_string(s.id) + ", \"owner\": " + std::to_string(s.owner) +
                                  ", \"protected\": " + std::to_string(s.isProtected) +
                                  ", \"text\": " + Quoted(s.text, true) + "}"
                            : "string " + std::to_string(s.id) + " owner " + std::to_string(s.owner) +
                                  (s.isProtected ? " protected: " : ": ") + Quoted(s.text, false));
    Block(1, "strings", "", items);
  }
  void Array(SavedArray&& a) override {
    std::vector<std::string> items;
    for (const SavedElement e : a.elements) items.push_back(ElementText(e, json_));
    // The text head ends in ", " because Block appends the item count right after it.
    const std::string head =
        json_ ? "\"id\": " + std::to_string(a.id) + ", \"owner\": " + std::to_string(a.owner) +
                    ", \"protected\": " + std::to_string(a.isProtected) + ", \"size\": " + std::to_string(a.size)
              : "array " + std::to_string(a.id) + " owner " + std::to_string(a.owner) +
                    (a.isProtected ? " protected" : "") + " size " + std::to_string(a.size) + ", ";
    Block(2, "array", head, items);
  }
  void Names(std::vector<SavedName>&& names) override {
    std::vector<std::string> items;
    for (const SavedName& n : names)
      items.push_back(json_ ? "{\"form\": \"" + Hex(n.formID) + "\", \"name\": " + Quoted(n.name, true) + "}"
                            : Hex(n.formID) + " " + Quoted(n.name, false));
    Block(3, "names", "", items);
  }
  void Screen(const SavedScreen& s) override {
    const std::string head = json_ ? "\"width\": " + std::to_string(s.width) + ", \"height\": " +
                                         std::to_string(s.height)
                                   : "screen " + std::to_string(s.width) + " x " + std::to_string(s.height);
    // The screen block has only a head, so no count or item list is printed.
    Block(4, "screen", head, {}, false);
  }
  void Images(std::vector<SavedImage>&& images) override {
    std::vector<std::string> items;
    for (const SavedImage& e : images) {
      const SavedPlacement& p = e.placement;
      const std::string fields = "id " + std::to_string(e.id) + " owner " + std::to_string(e.espID) + " layer " +
                                 std::to_string(p.layer) + " at " + Number(p.x) + "," + Number(p.y) + " file ";
      items.push_back(json_ ? "{\"id\": " + std::to_string(e.id) + ", \"owner\": " + std::to_string(e.espID) +
                                  ", \"layer\": " + std::to_string(p.layer) + ", \"x\": " + Number(p.x) +
                                  ", \"y\": " + Number(p.y) + ", \"file\": " + Quoted(e.fileName, true) + "}"
                            : fields + Quoted(e.fileName, false));
    }
    Block(5, "images", "", items);
  }
  void Texts(std::vector<SavedText>&& texts) override {
    std::vector<std::string> items;
    for (const SavedText& e : texts)
      items.push_back(json_ ? "{\"id\": " + std::to_string(e.id) + ", \"owner\": " + std::to_string(e.espID) +
                                  ", \"layer\": " + std::to_string(e.placement.layer) + ", \"font\": " +
                                  Quoted(e.fontName, true) + ", \"text\": " + Quoted(e.text, true) + "}"
                            : "id " + std::to_string(e.id) + " owner " + std::to_string(e.espID) + " layer " +
                                  std::to_string(e.placement.layer) + " font " + Quoted(e.fontName, false) + ": " +
                                  Quoted(e.text, false));
    Block(6, "texts", "", items);
  }

  // Counts blocks printed so far. In JSON every block after the first is preceded by a comma, and
  // Dump uses the count for nothing else.
  int blocks = 0;

 private:
  void Block(int type, const char* name, const std::string& head, const std::vector<std::string>& items,
             bool withItems = true) {
    ++blocks;
    if (json_) {  // written piece by piece: a block of a million items is never one text
      // Dump has already printed the enclosing object and the opening "[" of the block list, and
      // it closes both after the last block.
      std::printf("%s\n    {\"type\": %d, \"block\": \"%s\"", blocks > 1 ? "," : "", type, name);
      if (!head.empty()) std::printf(", %s", head.c_str());
      if (withItems) {
        std::fputs(", \"items\": [", stdout);
        for (size_t i = 0; i < items.size(); ++i) {
          std::fputs(i ? ",\n      " : "\n      ", stdout);
          std::fputs(items[i].c_str(), stdout);
        }
        std::fputs(items.empty() ? "]" : "\n    ]", stdout);
      }
      std::fputs("}", stdout);
      return;
    }
    // Text form looks like "block 2 array: array 5 owner 0 size 3, 3 items", followed by one
    // indented line per item.
    std::printf("block %d %s: %s%s\n", type, name, head.c_str(),
                withItems ? (std::to_string(items.size()) + (items.size() == 1 ? " item" : " items")).c_str() : "");
    for (const std::string& item : items) std::printf("  %s\n", item.c_str());
  }

  bool json_;
};

// Validates the head, prints the file summary, then streams each block through a Printer as the
// reader delivers it.
int Dump(const char* path, bool json) {
  std::vector<uint8_t> bytes;
  if (!ReadFile(path, bytes)) {
    std::fprintf(stderr, "varnik-cosave: cannot read %s\n", path);
    return kUsage;
  }
  const CoSaveHead head = CheckCoSave(bytes);
  // A bad head or checksum stops before any block is read. The reason goes to stderr, and the exit
  // code is 1, not 2.
  if (head.check != CoSaveCheck::Valid) {
    std::fprintf(stderr, "varnik-cosave: %s: %s\n", path, head.reason.c_str());
    return kUnsound;
  }
  const CoSaveLayout& layout = head.layout;
  const std::string key = layout.hasKey ? Hex(layout.savedKey) : "";
  // The opening of the JSON object is written before the blocks so the Printer can stream into its
  // "blocks" array.
  if (json)
    std::printf("{\n  \"file\": %s,\n  \"size\": %zu,\n  \"version\": \"%s\",\n  \"saveKey\": %s,\n  \"blocks\": [",
                Quoted(path, true).c_str(), bytes.size(), Hex(layout.version).c_str(),
                layout.hasKey ? ("\"" + key + "\"").c_str() : "null");
  else
    std::printf("%s: %zu bytes, version %s, %s, checksum valid\n", path, bytes.size(), Hex(layout.version).c_str(),
                layout.hasKey ? ("save key " + key).c_str() : "no save key");
  Printer printer(json);
  // The reader returns an empty text on success, or the fault that stopped it. Blocks read before
  // a fault have already been printed.
  const std::string fault = ReadCoSaveBlocks(bytes, layout, printer);
  // In JSON the fault is added inside the object, so the output remains one well-formed document
  // even for a broken file.
  if (json) std::printf("\n  ]%s\n}\n", fault.empty() ? "" : (",\n  \"fault\": " + Quoted(fault, true)).c_str());
  if (fault.empty()) return kSound;
  std::fprintf(stderr, "varnik-cosave: %s: %s\n", path, fault.c_str());
  return kUnsound;
}

// Takes blocks and keeps nothing.
struct Counter : CoSaveSink {
  int blocks = 0;
  void Mods(std::vector<SavedMod>&&) override { ++blocks; }
  void Strings(const SavedStrings&) override { ++blocks; }
  void Array(SavedArray&&) override { ++blocks; }
  void Names(std::vector<SavedName>&&) override { ++blocks; }
  void Screen(const SavedScreen&) override { ++blocks; }
  void Images(std::vector<SavedImage>&&) override { ++blocks; }
  void Texts(std::vector<SavedText>&&) override { ++blocks; }
};

// Checks one file by reading every block into a Counter. Unlike Dump, the fault goes to stdout as
// "path: reason".
int Verify(const char* path) {
  std::vector<uint8_t> bytes;
  if (!ReadFile(path, bytes)) {
    std::fprintf(stderr, "varnik-cosave: cannot read %s\n", path);
    return kUsage;
  }
  const CoSaveHead head = CheckCoSave(bytes);
  Counter counter;
  // A head fault and a block fault are reported the same way.
  const std::string fault =
      head.check == CoSaveCheck::Valid ? ReadCoSaveBlocks(bytes, head.layout, counter) : head.reason;
  if (!fault.empty()) {
    std::printf("%s: %s\n", path, fault.c_str());
    return kUnsound;
  }
  std::printf("%s: ok (version %s, %d blocks)\n", path, Hex(head.layout.version).c_str(), counter.blocks);
  return kSound;
}

// ---- diff ---------------------------------------------------------------------------------------
// A co-save's contents as described items, keyed by block and ID (sorted), for comparing;
// arrays kept whole, compared element by element only where they differ.
struct Snapshot : CoSaveSink {
  using Items = std::vector<std::pair<std::string, std::string>>;  // key, description
  // One (key, description) pair per mod, string, name, screen, image and text. Keys are sorted and
  // deduplicated later by ReadSnapshot.
  Items items;
  // An array's head and its elements, sorted by index (the reader's records live only while
  // it runs).
  struct Kept {
    SavedArray head;
    std::vector<SavedElement> elements;
  };
  std::map<uint32_t, Kept> arrays;  // a later block of the same ID replaces it, as a load would

  void Mods(std::vector<SavedMod>&& mods) override {
    for (const SavedMod& m : mods)
      Add("mod " + Quoted(m.fileName, false), "EspID " + std::to_string(m.espID) + ", load-order index " +
                                                   std::to_string(m.savedIndex));
  }
  void Strings(const SavedStrings& strings) override {
    for (const SavedString s : strings)
      Add("string " + Id(s.id), "owner " + std::to_string(s.owner) + (s.isProtected ? " protected: " : ": ") +
                                    Quoted(s.text, false));
  }
  void Array(SavedArray&& a) override {
    // Copied here because the reader's element records do not outlive the call. The stable sort
    // keeps elements of equal index in file order.
    Kept kept{a, {a.elements.begin(), a.elements.end()}};
    std::stable_sort(kept.elements.begin(), kept.elements.end(),
                     [](const SavedElement& x, const SavedElement& y) { return x.index < y.index; });
    arrays[a.id] = std::move(kept);
  }
  void Names(std::vector<SavedName>&& names) override {
    for (const SavedName& n : names) Add("name " + Hex(n.formID), Quoted(n.name, false));
  }
  void Screen(const SavedScreen& s) override {
    Add("screen", std::to_string(s.width) + " x " + std::to_string(s.height));
  }
  void Images(std::vector<SavedImage>&& images) override {
    for (const SavedImage& e : images) {
      const SavedPlacement& p = e.placement;
      Add("image " + Id(e.id), "owner " + std::to_string(e.espID) + " layer " + std::to_string(p.layer) + " at " +
                                   Number(p.x) + "," + Number(p.y) + " file " + Quoted(e.fileName, false));
    }
  }
  void Texts(std::vector<SavedText>&& texts) override {
    for (const SavedText& e : texts)
      Add("text " + Id(e.id), "owner " + std::to_string(e.espID) + " layer " + std::to_string(e.placement.layer) +
                                  " font " + Quoted(e.fontName, false) + ": " + Quoted(e.text, false));
  }

 private:
  // IDs padded so that keys sort by number, and shown without the padding.
  static std::string Id(uint32_t id) {
    // Padding to ten digits covers every 32-bit value, so keys compare as text in numeric order.
    // For example Id(42) is "0000000042\t42": the padded form sorts and the part after the tab is
    // shown.
    char padded[16];
    std::snprintf(padded, sizeof padded, "%010u", id);
    return std::string(padded) + "\t" + std::to_string(id);
  }
  void Add(std::string key, std::string description) { items.emplace_back(std::move(key), std::move(description)); }
};

// A key as shown: the padded IDs dropped.
std::string Shown(const std::string& key) {
  // Removes each padded number and the tab after it. For "string 0000000042\t42" the last
  // non-digit before the tab is the space at 6, so "string " is kept and the scan resumes after
  // the tab, adding "42".
  std::string out;
  for (size_t at = 0; at < key.size();) {
    const size_t tab = key.find('\t', at);
    if (tab == std::string::npos) return out + key.substr(at);
    const size_t digits = key.find_last_not_of("0123456789", tab - 1);
    out += key.substr(at, digits + 1 - at);
    at = tab + 1;
  }
  return out;
}

// Reads a file into a snapshot. Both unreadable and unsound files set status 2, which leaves exit
// code 1 of diff to mean only that the files differ.
bool ReadSnapshot(const char* path, Snapshot& snapshot, int& status) {
  std::vector<uint8_t> bytes;
  if (!ReadFile(path, bytes)) {
    std::fprintf(stderr, "varnik-cosave: cannot read %s\n", path);
    status = kUsage;
    return false;
  }
  const CoSaveHead head = CheckCoSave(bytes);
  const std::string fault = head.check == CoSaveCheck::Valid ? ReadCoSaveBlocks(bytes, head.layout, snapshot) : head.reason;
  if (!fault.empty()) {
    std::fprintf(stderr, "varnik-cosave: %s: %s\n", path, fault.c_str());
    status = kUsage;
    return false;
  }
  // Later blocks of the same key replace earlier ones, as a load would.
  std::stable_sort(snapshot.items.begin(), snapshot.items.end(),
                   [](const auto& x, const auto& y) { return x.first < y.first; });
  // The stable sort keeps equal keys in file order, so overwriting the back with each later
  // duplicate leaves the last one.
  Snapshot::Items unique;
  for (auto& item : snapshot.items) {
    if (!unique.empty() && unique.back().first == item.first)
      unique.back() = std::move(item);
    else
      unique.push_back(std::move(item));
  }
  snapshot.items = std::move(unique);
  return true;
}

// Walks two sorted ranges together: only(x, '-'), only(y, '+') or both(x, y) for each key.
template <typename Range, typename Less, typename Only, typename Both>
void Merge(const Range& a, const Range& b, Less less, Only only, Both both) {
  // Both ranges must already be sorted by less. On equal keys both sides advance together. For
  // example, keys 1,3 against 3,4 give only(1,'-'), both(3,3), only(4,'+').
  auto x = a.begin(), y = b.begin();
  while (x != a.end() || y != b.end()) {
    if (y == b.end() || (x != a.end() && less(*x, *y)))
      only(*x++, '-');
    else if (x == a.end() || less(*y, *x))
      only(*y++, '+');
    else
      both(*x++, *y++);
  }
}

std::string ArrayHead(const SavedArray& a) {
  return "owner " + std::to_string(a.owner) + (a.isProtected ? " protected" : "") + " size " + std::to_string(a.size);
}

int Diff(const char* pathA, const char* pathB) {
  Snapshot a, b;
  int status = kSound;
  // B is not read when A fails, and status then holds A's code.
  if (!ReadSnapshot(pathA, a, status) || !ReadSnapshot(pathB, b, status)) return status;
  size_t differences = 0;
  // Every printed difference line is counted, and the count decides both the summary and the exit
  // code.
  const auto line = [&](char sign, const std::string& what, const std::string& text) {
    std::printf("%c %s: %s\n", sign, what.c_str(), text.c_str());
    ++differences;
  };
  using Item = std::pair<std::string, std::string>;
  Merge(
      a.items, b.items, [](const Item& x, const Item& y) { return x.first < y.first; },
      [&](const Item& item, char sign) { line(sign, Shown(item.first), item.second); },
      [&](const Item& x, const Item& y) {
        if (x.second != y.second) line('~', Shown(x.first), x.second + " -> " + y.second);
      });
  using Entry = std::pair<const uint32_t, Snapshot::Kept>;
  // std::map iterates in ID order, which meets Merge's sorted-range requirement.
  Merge(
      a.arrays, b.arrays, [](const Entry& x, const Entry& y) { return x.first < y.first; },
      [&](const Entry& entry, char sign) {
        line(sign, "array " + std::to_string(entry.first),
             ArrayHead(entry.second.head) + ", " + std::to_string(entry.second.elements.size()) + " elements");
      },
      [&](const Entry& x, const Entry& y) {
        const std::string what = "array " + std::to_string(x.first);
        // A change of owner, protection or size is reported once, before the element-level
        // differences.
        if (ArrayHead(x.second.head) != ArrayHead(y.second.head))
          line('~', what, ArrayHead(x.second.head) + " -> " + ArrayHead(y.second.head));
        const auto text = [](const SavedElement& e) {
          const std::string full = ElementText(e, false);  // "[index] kind value"
          // The index is printed separately on each line, so "[index] " is skipped by jumping two
          // characters past the ']'.
          return full.substr(full.find(']') + 2);
        };
        // Elements were sorted by index in Snapshot::Array, so they can be merged by index like
        // the other ranges.
        Merge(
            x.second.elements, y.second.elements,
            [](const SavedElement& p, const SavedElement& q) { return p.index < q.index; },
            [&](const SavedElement& e, char sign) { line(sign, what + " [" + std::to_string(e.index) + "]", text(e)); },
            [&](const SavedElement& p, const SavedElement& q) {
              // Only kind and value are compared, because the index already matched.
              if (p.kind != q.kind || p.value != q.value)
                line('~', what + " [" + std::to_string(p.index) + "]", text(p) + " -> " + text(q));
            });
      });
  std::printf("%zu difference%s\n", differences, differences == 1 ? "" : "s");
  return differences ? kUnsound : kSound;
}

int Usage() {
  std::fprintf(stderr,
               "usage: varnik-cosave dump [--json] FILE\n"
               "       varnik-cosave verify FILE...\n"
               "       varnik-cosave diff A B\n");
  return kUsage;
}

}  // namespace

int main(int argc, char** argv) {
  // Every command needs at least one argument after its name.
  if (argc < 3) return Usage();
  const std::string command = argv[1];
  if (command == "dump") {
    // "--json" is recognised only as the first argument, and the file is always the last one.
    const bool json = std::strcmp(argv[2], "--json") == 0;
    if (argc != (json ? 4 : 3)) return Usage();
    return Dump(argv[argc - 1], json);
  }
  if (command == "diff") {
    if (argc != 4) return Usage();
    return Diff(argv[2], argv[3]);
  }
  if (command == "verify") {
    int status = kSound;
    // Every file is checked even after a failure, and the exit code is the worst of their results.
    for (int i = 2; i < argc; ++i) status = std::max(status, Verify(argv[i]));
    return status;
  }
  return Usage();
}
