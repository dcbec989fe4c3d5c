/*
 * Loads a PE32 i386 DLL from a host file into anonymous host memory and makes it callable. Map
 * validates the headers, copies headers and sections into a page-rounded mapping that avoids the
 * game's range, and applies base relocations. BindImports then fills the import address tables
 * through a resolver and, only when every import resolved, sets page protections. Notify sets up
 * TLS and runs the TLS callbacks and entry point, while Export and Resource walk their
 * directories; every read of the image is bounds-checked through At and TextAt. The Loader at the
 * end owns the mapped images in a mutex-guarded map keyed by base, resolves imports against system
 * exports and earlier modules, and passes thread start and end on to every module.
 */
#include "sim/pe/image.h"

#include <sys/mman.h>
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>

#include "sim/pe/system_dlls.h"
#include "sim/pe/thread_block.h"
#include "sim/win32/sandbox.h"

namespace simpe {
namespace {

// The records of the PE32 format that the loader reads.
#pragma pack(push, 1)
struct FileHeader {
  uint16_t machine, numberOfSections;
  uint32_t timeDateStamp, pointerToSymbolTable, numberOfSymbols;
  uint16_t sizeOfOptionalHeader, characteristics;
};
struct OptionalHeader32 {
  uint16_t magic;
  uint8_t linkerVersion[2];
  uint32_t sizeOfCode, sizeOfInitializedData, sizeOfUninitializedData, addressOfEntryPoint, baseOfCode,
      baseOfData, imageBase, sectionAlignment, fileAlignment;
  uint16_t versions[6];
  uint32_t win32VersionValue, sizeOfImage, sizeOfHeaders, checkSum;
  uint16_t subsystem, dllCharacteristics;
  uint32_t stackReserve, stackCommit, heapReserve, heapCommit, loaderFlags, numberOfRvaAndSizes;
};
struct SectionHeader {
  char name[8];
  uint32_t virtualSize, virtualAddress, sizeOfRawData, pointerToRawData, pointerToRelocations,
      pointerToLinenumbers;
  uint16_t numberOfRelocations, numberOfLinenumbers;
  uint32_t characteristics;
};
struct ImportDescriptor {
  uint32_t lookupTable, timeDateStamp, forwarderChain, name, addressTable;
};
struct ExportDirectory {
  uint32_t characteristics, timeDateStamp;
  uint16_t majorVersion, minorVersion;
  uint32_t name, ordinalBase, numberOfFunctions, numberOfNames, addressOfFunctions, addressOfNames,
      addressOfNameOrdinals;
};
struct TlsDirectory {
  uint32_t startOfRawData, endOfRawData, addressOfIndex, addressOfCallbacks, sizeOfZeroFill, characteristics;
};
struct ResourceDirectory {
  uint32_t characteristics, timeDateStamp;
  uint16_t majorVersion, minorVersion, numberOfNamedEntries, numberOfIdEntries;
};
struct ResourceEntry {
  uint32_t name, offset;  // high bits: a name string / a subdirectory
};
struct ResourceData {
  uint32_t rva, size, codePage, reserved;
};
#pragma pack(pop)
static_assert(sizeof(OptionalHeader32) == 96 && sizeof(SectionHeader) == 40 && sizeof(ExportDirectory) == 40);

// Indexes into the data directory array that follows the optional header; only these five entries
// are ever read.
enum Directory : unsigned { kExports = 0, kImports = 1, kResources = 2, kRelocations = 5, kTls = 9 };
constexpr uint16_t kMachineI386 = 0x014C, kMagicPe32 = 0x010B;
constexpr uint16_t kFileDll = 0x2000, kFileRelocsStripped = 0x0001;
constexpr uint32_t kSectionExecute = 0x20000000, kSectionRead = 0x40000000, kSectionWrite = 0x80000000;
// Images declaring more than 256 MiB are rejected before any mapping is attempted.
constexpr uint32_t kMaxImageSize = 256u << 20;
// No module may be mapped anywhere in the half-open range [0x00400000, 0x00C00000).
constexpr uint32_t kGameImageStart = 0x00400000, kGameImageEnd = 0x00C00000;  // the game's executable
constexpr uint32_t kPageSize = 4096;

using EntryPoint = BOOL(WINAPI*)(void* module, DWORD reason, void* reserved);

// Copies a T from a file offset and returns false instead of reading past the end; the bound is
// written as a subtraction so a huge offset cannot wrap. Example: a 100-byte file and a 4-byte T
// accept offset 96 but reject 97.
template <typename T>
bool ReadAt(const std::vector<uint8_t>& file, size_t offset, T& out) {
  if (offset > file.size() || file.size() - offset < sizeof(T)) return false;
  std::memcpy(&out, file.data() + offset, sizeof(T));
  return true;
}

// Half-open interval test: a module starting exactly at 0x00C00000, or one ending exactly at
// 0x00400000, does not overlap.
bool OverlapsGame(uintptr_t start, uint32_t size) { return start < kGameImageEnd && start + size > kGameImageStart; }

// A pointer value below 0x10000 carries a number instead of text; Export and the resource lookup
// both rely on this.
bool IsOrdinal(const char* nameOrNumber) { return reinterpret_cast<uintptr_t>(nameOrNumber) < 0x10000; }

// Formats eight upper-case hex digits for error messages, e.g. 0x14C becomes 0x0000014C.
std::string Hex(uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08X", value);
  return text;
}

}  // namespace

// Returns a typed pointer only when count elements of T fit between rva and size_; dividing the
// remaining bytes instead of multiplying count avoids overflow. Example: size_ 0x2000 and rva
// 0x1FF8 allow two uint32_t values but not three.
template <typename T>
T* Image::At(uint32_t rva, uint32_t count) const {
  if (rva > size_ || count > (size_ - rva) / sizeof(T)) return nullptr;
  return reinterpret_cast<T*>(base_ + rva);
}

// A string is accepted only when its terminating zero lies inside the image, so callers can strcmp
// it without running off the mapping.
const char* Image::TextAt(uint32_t rva) const {
  if (rva >= size_ || !std::memchr(base_ + rva, 0, size_ - rva)) return nullptr;
  return reinterpret_cast<const char*>(base_ + rva);
}

// A zero RVA means the directory is absent; a present directory that does not fit inside the image
// also yields false.
bool Image::Directory(unsigned index, uint32_t& rva, uint32_t& size) const {
  if (index >= directoryCount_ || directories_[index][0] == 0) return false;
  rva = directories_[index][0];
  size = directories_[index][1];
  return At<uint8_t>(rva, size) != nullptr;
}

// The whole file is read into memory first, so every header read below is a bounded copy from that
// buffer.
std::unique_ptr<Image> Image::Map(const std::string& hostPath, std::string& error) {
  std::ifstream in(hostPath, std::ios::binary);
  if (!in) {
    error = "cannot read the file";
    return nullptr;
  }
  const std::vector<uint8_t> file{std::istreambuf_iterator<char>(in), {}};
  uint32_t peOffset = 0, signature = 0;
  FileHeader header;
  OptionalHeader32 optional;
  // The 32-bit value at 0x3C gives the PE header offset; the file header follows the four-byte
  // signature, and the optional header follows the 20-byte file header, hence +4 and +24.
  if (file.size() < 0x40 || file[0] != 'M' || file[1] != 'Z' || !ReadAt(file, 0x3C, peOffset) ||
      !ReadAt(file, peOffset, signature) || signature != 0x00004550 || !ReadAt(file, peOffset + 4, header) ||
      header.sizeOfOptionalHeader < sizeof optional || !ReadAt(file, peOffset + 24, optional)) {
    error = "not a PE file";
    return nullptr;
  }
  if (header.machine != kMachineI386 || optional.magic != kMagicPe32) {
    error = "not a PE32 image of the i386 (machine " + Hex(header.machine) + ")";
    return nullptr;
  }
  if (!(header.characteristics & kFileDll)) {
    error = "not a DLL";
    return nullptr;
  }
  // sizeOfHeaders must fit both the image and the file, because exactly that many bytes are later
  // copied from the file into the mapping.
  if (optional.sizeOfImage == 0 || optional.sizeOfImage > kMaxImageSize ||
      optional.sizeOfHeaders > optional.sizeOfImage || optional.sizeOfHeaders > file.size()) {
    error = "its image size or header size is out of range";
    return nullptr;
  }

  std::unique_ptr<Image> image(new Image);
  // Rounds up to whole pages, e.g. 0x12345 becomes 0x13000; this is also the length later passed
  // to mmap and munmap.
  image->size_ = (optional.sizeOfImage + kPageSize - 1) & ~(kPageSize - 1);
  image->preferredBase_ = optional.imageBase;
  image->entryPoint_ = optional.addressOfEntryPoint;
  // At most 16 entries are kept, matching directories_; entry i lies 8*i bytes past the end of the
  // fixed optional header.
  image->directoryCount_ = std::min<uint32_t>(optional.numberOfRvaAndSizes, 16);
  for (unsigned i = 0; i < image->directoryCount_; ++i)
    if (!ReadAt(file, peOffset + 24 + sizeof optional + 8 * i, image->directories_[i])) {
      error = "its data directories lie outside the file";
      return nullptr;
    }

  // At the preferred base when that range is free and not the game's, else where there is room.
  void* hint = OverlapsGame(optional.imageBase, image->size_) ? nullptr : reinterpret_cast<void*>(optional.imageBase);
  // Without MAP_FIXED the address is only a hint, so the kernel may place the mapping elsewhere;
  // the check below rejects any placement that still lands on the game's range.
  void* mapped = mmap(hint, image->size_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapped != MAP_FAILED && OverlapsGame(reinterpret_cast<uintptr_t>(mapped), image->size_)) {
    munmap(mapped, image->size_);
    mapped = MAP_FAILED;
  }
  if (mapped == MAP_FAILED) {
    error = "no room for its " + std::to_string(image->size_) + " bytes";
    return nullptr;
  }
  image->base_ = static_cast<uint8_t*>(mapped);
  // Only the headers are copied here; the sections follow below, and every other byte stays zero
  // from the anonymous mapping.
  std::memcpy(image->base_, file.data(), optional.sizeOfHeaders);

  // The section table starts where sizeOfOptionalHeader says, which may be more than the 96 bytes
  // read above.
  const size_t sectionTable = peOffset + 24 + header.sizeOfOptionalHeader;
  for (unsigned i = 0; i < header.numberOfSections; ++i) {
    SectionHeader section;
    if (!ReadAt(file, sectionTable + sizeof section * i, section)) {
      error = "its section table lies outside the file";
      return nullptr;
    }
    const std::string name(section.name, strnlen(section.name, sizeof section.name));
    // A section reserves the larger of its virtual and raw sizes but copies only the smaller when
    // virtualSize is set; e.g. virtualSize 0x3000 with raw size 0x1000 copies 0x1000 bytes and
    // leaves 0x2000 zeroed.
    const uint32_t size = std::max(section.virtualSize, section.sizeOfRawData);
    const uint32_t copied = section.virtualSize ? std::min(section.virtualSize, section.sizeOfRawData)
                                                : section.sizeOfRawData;
    if (!image->At<uint8_t>(section.virtualAddress, size) || section.pointerToRawData > file.size() ||
        copied > file.size() - section.pointerToRawData) {
      error = "section " + name + " lies outside the image or the file";
      return nullptr;
    }
    std::memcpy(image->base_ + section.virtualAddress, file.data() + section.pointerToRawData, copied);
    // Kept for Protect, which applies page protections section by section.
    image->sections_.push_back({section.virtualAddress, size, section.characteristics});
  }

  // Wraps modulo 2^32, so a mapping below the preferred base still adds correctly to 32-bit
  // addresses: preferred 0x10000000 mapped at 0x0F000000 gives delta 0xFF000000.
  const uint32_t delta = uint32_t(reinterpret_cast<uintptr_t>(image->base_)) - optional.imageBase;
  if (delta != 0) {
    if (header.characteristics & kFileRelocsStripped) {
      error = "its preferred base " + Hex(optional.imageBase) + " is taken and it has no relocations";
      return nullptr;
    }
    // Relocate returns an empty string on success, so its result doubles as the error text.
    error = image->Relocate(delta);
    if (!error.empty()) return nullptr;
  }
  return image;
}

// An image that failed before its mapping succeeded has a null base_ and releases nothing here.
Image::~Image() {
  if (!base_) return;
  DWORD previous;  // VirtualQuery finds the pages gone
  VirtualProtect(base_, size_, PAGE_NOACCESS, &previous);
  munmap(base_, size_);
}

// Walks base relocation blocks: an 8-byte header of page RVA and block size, then 16-bit entries
// whose top four bits give the type and low twelve bits the offset in that page. An absent
// relocation directory counts as success.
std::string Image::Relocate(uint32_t delta) {
  uint32_t rva, size;
  if (!Directory(kRelocations, rva, size)) return {};
  for (uint32_t offset = 0; offset + 8 <= size;) {
    // Both header words lie inside the directory, which Directory already checked against the
    // image, because offset + 8 <= size.
    const uint32_t page = *At<uint32_t>(rva + offset), blockSize = *At<uint32_t>(rva + offset + 4);
    // A block smaller than its own header would never advance the loop, and one larger than the
    // remainder would read past the directory; either ends relocation with an error.
    if (blockSize < 8 || blockSize > size - offset) return "its relocation block at " + Hex(rva + offset) + " is broken";
    const uint16_t* entries = At<uint16_t>(rva + offset + 8, (blockSize - 8) / 2);
    for (uint32_t i = 0; i < (blockSize - 8) / 2; ++i) {
      const unsigned type = entries[i] >> 12;
      if (type == 0) continue;  // padding
      // Example: page 0x1000 and entry 0x3A24 give type 3 and target RVA 0x1A24, whose 32-bit
      // value gets delta added.
      uint32_t* target = At<uint32_t>(page + (entries[i] & 0xFFF));
      if (type != 3 || !target)  // 3: the full 32 bits
        return "its relocation of type " + std::to_string(type) + " at " + Hex(page + (entries[i] & 0xFFF)) +
               " cannot be applied";
      *target += delta;
    }
    offset += blockSize;
  }
  return {};
}

// Walks the import descriptors until one with a zero name, and for each one its parallel lookup
// and address tables until a zero lookup entry.
std::vector<std::string> Image::BindImports(const ImportResolver& resolve) {
  std::vector<std::string> missing;
  uint32_t rva, size;
  if (Directory(kImports, rva, size)) {
    for (const ImportDescriptor* descriptor = At<ImportDescriptor>(rva); descriptor && descriptor->name;
         descriptor = At<ImportDescriptor>(rva += sizeof(ImportDescriptor))) {
      const char* dllName = TextAt(descriptor->name);
      const std::string dll = dllName ? dllName : "?";
      // Without a lookup table the names are read from the address table itself; each entry is
      // read before its slot is overwritten.
      const uint32_t lookup = descriptor->lookupTable ? descriptor->lookupTable : descriptor->addressTable;
      for (uint32_t i = 0;; ++i) {
        const uint32_t* entry = At<uint32_t>(lookup + 4 * i);
        uint32_t* slot = At<uint32_t>(descriptor->addressTable + 4 * i);
        if (!entry || !slot) {
          missing.push_back(dll + "!(its import table lies outside the image)");
          break;
        }
        if (*entry == 0) break;
        // The top bit marks an import by ordinal, whose low 16 bits are the number; otherwise the
        // value is the RVA of a two-byte hint followed by the name.
        const bool byOrdinal = *entry & 0x80000000u;
        const char* name = byOrdinal ? "" : TextAt((*entry & 0x7FFFFFFF) + 2);  // after the hint
        const uint16_t ordinal = byOrdinal ? uint16_t(*entry) : 0;
        // An ordinal import passes an empty name, which ImportResolver reads as by ordinal; an
        // unreadable name skips the resolver and counts as missing.
        const void* address = name ? resolve(dll, name, ordinal) : nullptr;
        // Unresolved slots are still written, as zero.
        if (!address) missing.push_back(dll + "!" + (byOrdinal ? "#" + std::to_string(ordinal) : name ? name : "?"));
        *slot = uint32_t(reinterpret_cast<uintptr_t>(address));
      }
    }
  }
  // Protections are applied only after every slot is written, since the address tables may lie in
  // sections that become read-only; with imports missing the image stays writable.
  if (missing.empty()) Protect();
  return missing;
}

// The headers read-only and each section as its characteristics say, through VirtualProtect so
// that VirtualQuery reports them (the runtime's start-up asks before it writes).
void Image::Protect() {
  DWORD previous;
  // Only the first page of the headers becomes read-only; the rest of the mapping keeps the
  // read-write access it was created with unless a section covers it.
  VirtualProtect(base_, kPageSize, PAGE_READONLY, &previous);
  for (const Section& section : sections_) {
    // Sections not starting on a page boundary, or of zero size, keep read-write access.
    if (section.rva % kPageSize || section.size == 0) continue;
    const bool execute = section.characteristics & kSectionExecute, write = section.characteristics & kSectionWrite;
    const bool read = section.characteristics & kSectionRead;
    // Example: execute and read without write give PAGE_EXECUTE_READ; a section with none of the
    // three flags becomes PAGE_NOACCESS.
    const DWORD protect = execute ? (write ? PAGE_EXECUTE_READWRITE : read ? PAGE_EXECUTE_READ : PAGE_EXECUTE)
                          : write ? PAGE_READWRITE
                          : read  ? PAGE_READONLY
                                  : PAGE_NOACCESS;
    VirtualProtect(base_ + section.rva, section.size, protect, &previous);
  }
}

// The TLS directory fields are absolute addresses in the mapped image, so the mapped base is
// subtracted to turn them into RVAs for At.
bool Image::Notify(uint32_t reason) {
  uint32_t rva, size;
  const TlsDirectory* tls = Directory(kTls, rva, size) ? At<TlsDirectory>(rva) : nullptr;
  const uint32_t base = uint32_t(reinterpret_cast<uintptr_t>(base_));
  // The TLS template is registered only on a process attach while no index is held, and the index
  // is stored in the module's index variable; if none was obtained, the stored value is the -1
  // still held.
  if (tls && reason == DLL_PROCESS_ATTACH && tlsIndex_ < 0) {
    // If endOfRawData is below startOfRawData the count wraps to a huge value, At returns null and
    // no template is added.
    const uint8_t* data = At<uint8_t>(tls->startOfRawData - base, tls->endOfRawData - tls->startOfRawData);
    uint32_t* index = At<uint32_t>(tls->addressOfIndex - base);
    if (data && tls->endOfRawData >= tls->startOfRawData) {
      tlsIndex_ = AddTlsTemplate(data, tls->endOfRawData - tls->startOfRawData, tls->sizeOfZeroFill);
      if (tlsIndex_ < 0) std::fprintf(stderr, "hostsim: no TLS index left for a PE module\n");
    }
    if (index) *index = uint32_t(tlsIndex_);
  }
  // The callbacks form a zero-terminated array of absolute addresses; each is called with the
  // module base and the same reason, before the entry point.
  if (tls && tls->addressOfCallbacks)
    for (const uint32_t* callback = At<uint32_t>(tls->addressOfCallbacks - base); callback && *callback; ++callback)
      reinterpret_cast<EntryPoint>(uintptr_t(*callback))(base_, reason, nullptr);
  bool accepted = true;
  // A module without an entry point counts as accepting; Loader::Attach returns this answer.
  if (entryPoint_) accepted = reinterpret_cast<EntryPoint>(base_ + entryPoint_)(base_, reason, nullptr);
  // The template is removed only after the callbacks and entry point have seen the detach.
  if (reason == DLL_PROCESS_DETACH && tlsIndex_ >= 0) {
    RemoveTlsTemplate(uint32_t(tlsIndex_));
    tlsIndex_ = -1;
  }
  return accepted;
}

// By ordinal, the index is ordinal minus ordinalBase; by name, the names array and its parallel
// ordinals array give the index into the function table.
void* Image::Export(const char* nameOrOrdinal) const {
  uint32_t rva, size;
  const ExportDirectory* directory = Directory(kExports, rva, size) ? At<ExportDirectory>(rva) : nullptr;
  if (!directory || !nameOrOrdinal) return nullptr;
  const uint32_t* functions = At<uint32_t>(directory->addressOfFunctions, directory->numberOfFunctions);
  if (!functions) return nullptr;
  uint32_t index = UINT32_MAX;
  if (IsOrdinal(nameOrOrdinal)) {
    // Example: ordinalBase 1 and ordinal 5 select functions[4]; an ordinal below the base wraps to
    // a huge index, which is rejected below.
    index = uint32_t(reinterpret_cast<uintptr_t>(nameOrOrdinal)) - directory->ordinalBase;
  } else {
    const uint32_t* names = At<uint32_t>(directory->addressOfNames, directory->numberOfNames);
    const uint16_t* ordinals = At<uint16_t>(directory->addressOfNameOrdinals, directory->numberOfNames);
    for (uint32_t i = 0; names && ordinals && i < directory->numberOfNames; ++i) {
      const char* name = TextAt(names[i]);
      // The scan does not stop at a match, so with duplicate names the last one wins.
      if (name && std::strcmp(name, nameOrOrdinal) == 0) index = ordinals[i];
    }
  }
  if (index >= directory->numberOfFunctions || functions[index] == 0) return nullptr;
  // An address inside the export directory forwards to another DLL: not followed here.
  if (functions[index] >= rva && functions[index] < rva + size) return nullptr;
  return base_ + functions[index];
}

// Descends the resource tree by type, then by name, then takes the first entry of the language
// level.
bool Image::Resource(const char* type, const char* name, const uint8_t*& data, uint32_t& size) const {
  uint32_t root, rootSize;
  if (!Directory(kResources, root, rootSize)) return false;
  // The entry of a directory level that matches a number, or a name without regard to case.
  auto find = [&](uint32_t directoryOffset, const char* wanted) -> const ResourceEntry* {
    const auto* directory = At<ResourceDirectory>(root + directoryOffset);
    if (!directory) return nullptr;
    const uint32_t count = uint32_t(directory->numberOfNamedEntries) + directory->numberOfIdEntries;
    const auto* entries = At<ResourceEntry>(root + directoryOffset + sizeof(ResourceDirectory), count);
    std::string text = IsOrdinal(wanted) ? "" : wanted;
    uint32_t number = IsOrdinal(wanted) ? uint32_t(reinterpret_cast<uintptr_t>(wanted)) : UINT32_MAX;
    // Text of the form #number is searched as that number, e.g. "#101" matches ID entry 101.
    if (!text.empty() && text[0] == '#') number = uint32_t(std::strtoul(text.c_str() + 1, nullptr, 10)), text.clear();
    for (uint32_t i = 0; entries && i < count; ++i) {
      const ResourceEntry& entry = entries[i];
      // Entries with the top bit clear are numeric IDs and only match numeric searches; named
      // entries point at a length-prefixed UTF-16 string.
      if (!(entry.name & 0x80000000u)) {
        if (text.empty() && entry.name == number) return &entry;
        continue;
      }
      const uint16_t* length = At<uint16_t>(root + (entry.name & 0x7FFFFFFF));
      const uint16_t* chars = length ? At<uint16_t>(root + (entry.name & 0x7FFFFFFF) + 2, *length) : nullptr;
      if (!chars || text.empty() || *length != text.size()) continue;
      bool same = true;
      for (uint16_t c = 0; c < *length && same; ++c)
        same = chars[c] < 0x80 && std::toupper(chars[c]) == std::toupper(static_cast<unsigned char>(text[c]));
      if (same) return &entry;
    }
    return nullptr;
  };
  const ResourceEntry* byType = find(0, type);
  // At the type and name levels the offset must have its top bit set, pointing at a subdirectory;
  // a data leaf there means no match.
  const ResourceEntry* byName = byType && (byType->offset & 0x80000000u) ? find(byType->offset & 0x7FFFFFFF, name) : nullptr;
  if (!byName || !(byName->offset & 0x80000000u)) return false;
  const auto* languages = At<ResourceDirectory>(root + (byName->offset & 0x7FFFFFFF));
  const auto* first = languages && languages->numberOfNamedEntries + languages->numberOfIdEntries
                          ? At<ResourceEntry>(root + (byName->offset & 0x7FFFFFFF) + sizeof(ResourceDirectory))
                          : nullptr;
  // The language entry must instead be a leaf pointing at a data entry, whose rva is an image RVA
  // and not an offset within the resource directory.
  const auto* entry = first && !(first->offset & 0x80000000u) ? At<ResourceData>(root + first->offset) : nullptr;
  if (!entry || !At<uint8_t>(entry->rva, entry->size)) return false;
  data = base_ + entry->rva;
  size = entry->size;
  return true;
}

// ---- The loader that the Windows stand-ins call ---------------------------------------------

namespace {

// Owns each mapped Image in images_, keyed by its base address, which is also the module handle
// returned to callers.
class Loader : public simwin::ImageLoader {
 public:
  void* Map(const std::string& hostPath, std::string& error) override {
    std::unique_ptr<Image> image = Image::Map(hostPath, error);
    if (!image) return nullptr;
    // Name imports first try the simulated system DLLs; failing that, and for every ordinal
    // import, an already loaded module whose file name matches case-insensitively is asked.
    std::vector<std::string> missing = image->BindImports(
        [this](const std::string& dll, const std::string& name, uint16_t ordinal) -> const void* {
          if (!name.empty())
            if (const void* address = SystemExport(dll, name)) return address;
          // The lock is taken only inside the resolver and for insertion, so reading, mapping and
          // relocating the file run unlocked.
          std::lock_guard lock(mutex_);
          for (const auto& [base, loaded] : images_)
            if (EqualsNoCase(loaded.fileName, dll))
              return loaded.image->Export(name.empty() ? reinterpret_cast<const char*>(uintptr_t(ordinal)) : name.c_str());
          return nullptr;
        });
    // On failure the Image is destroyed on return, which unmaps it; it never enters images_.
    if (!missing.empty()) {
      error = "its imports are not simulated:";
      for (const std::string& import : missing) error += " " + import;
      return nullptr;
    }
    std::lock_guard lock(mutex_);
    void* base = image->base();
    const size_t slash = hostPath.find_last_of('/');
    // Only the last path component is kept as fileName, so imports naming the DLL without a
    // directory can match it.
    images_[base] = {std::move(image), slash == std::string::npos ? hostPath : hostPath.substr(slash + 1)};
    return base;
  }

  // Find uses map::at, which throws std::out_of_range for a handle that is not loaded.
  bool Attach(void* module) override { return Find(module)->Notify(DLL_PROCESS_ATTACH); }

  // The detach runs while the image is still mapped and outside the lock, since module code
  // calling back into the loader would otherwise block on the non-recursive mutex.
  void Unload(void* module) override {
    Find(module)->Notify(DLL_PROCESS_DETACH);
    std::lock_guard lock(mutex_);
    images_.erase(module);
  }

  void* Export(void* module, const char* nameOrOrdinal) override { return Find(module)->Export(nameOrOrdinal); }

  // The size passes through a uint32_t because Image::Resource takes that type, not unsigned long.
  bool Resource(void* module, const char* type, const char* name, const unsigned char*& data,
                unsigned long& size) override {
    uint32_t found = 0;
    if (!Find(module)->Resource(type, name, data, found)) return false;
    size = found;
    return true;
  }

  // Linear search for the image whose range contains the address; answers that image's base as its
  // handle.
  void* ImageAt(const void* address) override {
    std::lock_guard lock(mutex_);
    for (const auto& [base, loaded] : images_) {
      const uint8_t* start = loaded.image->base();
      if (address >= start && address < start + loaded.image->size()) return base;
    }
    return nullptr;
  }

  // The thread block exists before any module code runs on the new thread, so TLS callbacks and
  // entry points can use it.
  void ThreadStarted() override {
    CurrentThreadBlock();
    for (Image* image : Images()) image->Notify(DLL_THREAD_ATTACH);
  }

  // Modules see the detach before the thread block is released.
  void ThreadEnding() override {
    for (Image* image : Images()) image->Notify(DLL_THREAD_DETACH);
    ReleaseThreadBlock();
  }

 private:
  struct Loaded {
    std::unique_ptr<Image> image;
    std::string fileName;
  };
  std::mutex mutex_;
  std::map<void*, Loaded> images_;

  static bool EqualsNoCase(const std::string& a, const std::string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
             return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
  }

  Image* Find(void* module) {
    std::lock_guard lock(mutex_);
    return images_.at(module).image.get();
  }

  // A snapshot taken under the lock, so that the notifications can run unlocked.
  std::vector<Image*> Images() {
    std::lock_guard lock(mutex_);
    std::vector<Image*> all;
    for (auto& [base, loaded] : images_) all.push_back(loaded.image.get());
    return all;
  }
};

}  // namespace

// The same static loader is reused by every call.
void InstallImageLoader() {
  static Loader loader;
  CurrentThreadBlock();
  simwin::SetImageLoader(&loader);
}

}  // namespace simpe
