// The PE loader against the win32 build's DLLs: mapped at their preferred base or relocated
// (never over the game's image), every import bound to the simulated system libraries, broken
// files refused with what is wrong.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <windows.h>

#include "sim/pe/image.h"
#include "sim/pe/runtime.h"
#include "sim/pe/system_dlls.h"
#include "sim/win32/sandbox.h"

namespace {

namespace fs = std::filesystem;
// Folder of the win32 build's DLLs; PeImage's SetUp skips its tests when Wendrel.dll is not there.
const fs::path kDlls = VARNIK_PE_PLUGIN_DIR;
const char* const kShipped[] = {"Wendrel.dll", "Lyrexv2.dll", "OBSE_Orvo_Varnik.dll"};

std::vector<uint8_t> ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

fs::path WriteTemp(const std::vector<uint8_t>& bytes, const std::string& name) {
  const fs::path path = fs::temp_directory_path() / name;
  // Truncates any earlier file of the same name, so the broken cases can reuse a single path.
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), long(bytes.size()));
  return path;
}

// Reads four bytes at any offset in host order, which on x86 matches the little-endian words of a
// PE file; memcpy avoids an unaligned load.
uint32_t Word(const std::vector<uint8_t>& bytes, size_t offset) {
  uint32_t value;
  std::memcpy(&value, bytes.data() + offset, 4);
  return value;
}

void PutWord(std::vector<uint8_t>& bytes, size_t offset, uint32_t value) { std::memcpy(bytes.data() + offset, &value, 4); }

// Resolver for BindImports that ignores the ordinal hint and answers from the simulated system
// DLLs; a null answer leaves the import on the missing list.
const void* System(const std::string& dll, const std::string& name, uint16_t) { return simpe::SystemExport(dll, name); }

class PeImage : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!fs::exists(kDlls / "Wendrel.dll")) GTEST_SKIP() << "the win32 preset is not built";
  }
};

TEST_F(PeImage, EveryImportOfTheShippedDllsIsSimulated) {
  for (const char* dll : kShipped) {
    std::string error;
    auto image = simpe::Image::Map((kDlls / dll).string(), error);
    ASSERT_TRUE(image) << dll << ": " << error;
    // BindImports answers the imports it could not resolve as "dll!name"; an empty list means that
    // every import was bound.
    EXPECT_EQ(image->BindImports(System), std::vector<std::string>{}) << dll;
    EXPECT_TRUE(image->Export("OBSEPlugin_Query")) << dll;
    EXPECT_TRUE(image->Export("OBSEPlugin_Load")) << dll;
  }
}

TEST_F(PeImage, ListsTheImportsThatNothingResolves) {
  std::string error;
  auto image = simpe::Image::Map((kDlls / "Wendrel.dll").string(), error);
  ASSERT_TRUE(image) << error;
  // A resolver that finds nothing leaves every import missing; the loop checks that a few known
  // ones are among them.
  const auto missing = image->BindImports([](const std::string&, const std::string&, uint16_t) { return nullptr; });
  for (const char* wanted : {"KERNEL32.dll!CreateThread", "msvcrt.dll!_iob", "KERNEL32.dll!TlsGetValue"})
    EXPECT_NE(std::find(missing.begin(), missing.end(), wanted), missing.end()) << wanted;
}

// A second copy finds its preferred base taken: every word that a relocation touches moves by
// the distance between the two bases, and no other byte differs.
TEST_F(PeImage, RelocatedCopyDiffersOnlyByTheDistance) {
  std::string error;
  auto first = simpe::Image::Map((kDlls / "Wendrel.dll").string(), error);
  auto second = simpe::Image::Map((kDlls / "Wendrel.dll").string(), error);
  ASSERT_TRUE(first && second) << error;
  // The first copy gets its preferred base; the second finds it taken and has to be mapped
  // elsewhere.
  EXPECT_EQ(uintptr_t(first->base()), first->preferredBase());
  ASSERT_NE(second->base(), first->base());
  // The difference is taken in 32 bits, so it wraps when the second base lies below the first, and
  // the relocated words, adjusted in the same 32 bits, still differ by exactly this value.
  const uint32_t delta = uint32_t(uintptr_t(second->base()) - uintptr_t(first->base()));
  const std::vector<uint8_t> a(first->base(), first->base() + first->size());
  const std::vector<uint8_t> b(second->base(), second->base() + second->size());
  size_t relocated = 0, coveredEnd = 0;
  // For each differing byte not inside an already matched word, the inner loop looks for a word
  // starting up to three bytes earlier whose value in b minus its value in a is delta; e.g. with
  // delta 0x10000, a word going from 0x6A401234 to 0x6A411234 differs only in its third byte, the
  // start three bytes back gives 0x01000000 and is skipped, and the next start matches.
  for (size_t i = 0; i < a.size(); ++i) {
    if (a[i] == b[i] || i < coveredEnd) continue;
    size_t start = i >= 3 ? i - 3 : 0;
    // Starts that overlap the previously matched word, or whose word would run past the end, are
    // skipped.
    while (start <= i && (start < coveredEnd || start + 4 > a.size() || Word(b, start) - Word(a, start) != delta))
      ++start;
    ASSERT_LE(start, i) << "byte " << i << " differs outside any relocated word";
    // Later differing bytes inside this word are skipped by the check at the top of the loop.
    coveredEnd = start + 4;
    ++relocated;
  }
  // Many matched words show that relocation was applied across the image, not just to a handful of
  // places.
  EXPECT_GT(relocated, 1000u);
}

// The image base sits inside the game's image: mapped elsewhere and relocated.
TEST_F(PeImage, NeverOverTheGame) {
  std::vector<uint8_t> bytes = ReadFile(kDlls / "Wendrel.dll");
  // The word at 0x3C gives the offset of the PE signature; 24 bytes further, past the signature
  // and the file header, the optional header begins, and its ImageBase field sits 28 bytes into a
  // PE32 optional header.
  const uint32_t pe = Word(bytes, 0x3C);
  PutWord(bytes, pe + 24 + 28, 0x00500000);
  std::string error;
  auto image = simpe::Image::Map(WriteTemp(bytes, "pe_image_game_base.dll").string(), error);
  ASSERT_TRUE(image) << error;
  const uintptr_t base = uintptr_t(image->base());
  // The copy must lie wholly below 0x00400000 or start at 0x00C00000 or above, and its imports
  // must still bind after the move.
  EXPECT_TRUE(base + image->size() <= 0x00400000 || base >= 0x00C00000) << std::hex << base;
  EXPECT_EQ(image->BindImports(System), std::vector<std::string>{});
}

TEST_F(PeImage, BrokenFilesAreRefusedWithWhatIsWrong) {
  const std::vector<uint8_t> good = ReadFile(kDlls / "Wendrel.dll");
  const uint32_t pe = Word(good, 0x3C);
  // SizeOfOptionalHeader, the little-endian 16-bit field at pe + 20, places the first section
  // header directly after the optional header.
  const uint16_t optionalSize = uint16_t(good[pe + 20] | good[pe + 21] << 8);
  const size_t firstSection = pe + 24 + optionalSize;
  // Each spoil damages one thing: the MZ signature, the length (cut to end inside the file
  // header), Machine at pe + 4 (set to 0x8664), the DLL bit 0x2000 of Characteristics (its high
  // byte is pe + 23), the first section's PointerToRawData at +20 (set near 2 GiB), or SizeOfImage
  // at pe + 24 + 56.
  struct Case {
    const char* what;
    void (*spoil)(std::vector<uint8_t>& bytes, uint32_t pe, size_t firstSection);
    const char* error;
  } cases[] = {
      {"no MZ", [](auto& b, uint32_t, size_t) { b[0] = 'X'; }, "not a PE file"},
      {"cut short", [](auto& b, uint32_t pe, size_t) { b.resize(pe + 10); }, "not a PE file"},
      {"x86-64", [](auto& b, uint32_t pe, size_t) { b[pe + 4] = 0x64, b[pe + 5] = 0x86; },
       "not a PE32 image of the i386 (machine 0x00008664)"},
      {"an executable", [](auto& b, uint32_t pe, size_t) { b[pe + 23] &= ~0x20; }, "not a DLL"},
      {"section beyond the file", [](auto& b, uint32_t, size_t s) { PutWord(b, s + 20, 0x7FFFFFF0); },
       "section .text lies outside the image or the file"},
      {"huge image", [](auto& b, uint32_t pe, size_t) { PutWord(b, pe + 24 + 56, 0x40000000); },
       "its image size or header size is out of range"},
  };
  for (const Case& test : cases) {
    // Every case spoils a fresh copy of the good bytes, so damage never accumulates from one case
    // to the next.
    std::vector<uint8_t> bytes = good;
    test.spoil(bytes, pe, firstSection);
    std::string error;
    EXPECT_FALSE(simpe::Image::Map(WriteTemp(bytes, "pe_image_broken.dll").string(), error)) << test.what;
    EXPECT_EQ(error, test.error) << test.what;
  }
}

TEST_F(PeImage, ResourcesByNameWithoutRegardToCase) {
  std::string error;
  auto image = simpe::Image::Map((kDlls / "OBSE_Orvo_Varnik.dll").string(), error);
  ASSERT_TRUE(image) << error;
  const uint8_t* data = nullptr;
  uint32_t size = 0;
  // RT_RCDATA is the integer resource type 10, so the same resource must also be found through the
  // text form "#10".
  for (const char* type : {static_cast<const char*>(RT_RCDATA), "#10"}) {
    EXPECT_TRUE(image->Resource(type, "varnikCreatedBook", data, size)) << type;
    EXPECT_TRUE(data > image->base() && data + size <= image->base() + image->size() && size > 0);
  }
  // The name above matches although its case differs from these, so the two refusals come from the
  // missing last letter and from asking under type 3 instead of RCDATA.
  EXPECT_FALSE(image->Resource(RT_RCDATA, "VARNIKCREATEDBOO", data, size));
  EXPECT_FALSE(image->Resource(MAKEINTRESOURCEA(3), "VARNIKCREATEDBOOK", data, size));
}

// Through the Windows calls: a PE module's handle is its base, and it answers GetModuleHandleA,
// GetProcAddress (by name and ordinal) and GetModuleFileNameA as an ELF module does. An import
// that the simulation lacks fails the load, naming it.
TEST_F(PeImage, LoadLibraryOfAPeModule) {
  char dir[] = "/tmp/pe_image_testXXXXXX";
  const std::string game = mkdtemp(dir);
  // Game and documents share the temporary folder, and "C:\Oblivion\Wendrel.dll" below names the
  // copy written into it.
  simwin::SetSandbox(game, game);
  simpe::InstallImageLoader();
  std::vector<uint8_t> bytes = ReadFile(kDlls / "Wendrel.dll");
  std::ofstream(game + "/Wendrel.dll", std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), long(bytes.size()));

  HMODULE module = LoadLibraryA("C:\\Oblivion\\Wendrel.dll");
  ASSERT_TRUE(module);
  // Module names are looked up without regard to case.
  EXPECT_EQ(GetModuleHandleA("wendrel.DLL"), module);
  const FARPROC query = GetProcAddress(module, "OBSEPlugin_Query");
  EXPECT_TRUE(query);
  // The query export must be reachable by one of the first two ordinals, whichever of them the DLL
  // gives it.
  EXPECT_TRUE(GetProcAddress(module, MAKEINTRESOURCEA(1)) == query || GetProcAddress(module, MAKEINTRESOURCEA(2)) == query);
  EXPECT_FALSE(GetProcAddress(module, "DllMain"));
  char path[MAX_PATH];
  EXPECT_EQ(std::string(path, GetModuleFileNameA(module, path, MAX_PATH)), "C:\\Oblivion\\Wendrel.dll");
  EXPECT_TRUE(FreeLibrary(module));
  // Once the module is freed, the name lookup no longer finds it.
  EXPECT_FALSE(GetModuleHandleA("Wendrel.dll"));

  // "localeconv" is imported once: its name becomes one the simulation does not know.
  const std::string known = std::string("localeconv") + '\0';
  auto at = std::search(bytes.begin(), bytes.end(), known.begin(), known.end());
  ASSERT_NE(at, bytes.end());
  // at points to the 'l' of "localeconv", so index 9 is its final 'v'; the import becomes
  // "localeconX", which no simulated DLL exports.
  at[9] = 'X';
  std::ofstream(game + "/Broken.dll", std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), long(bytes.size()));
  testing::internal::CaptureStderr();
  EXPECT_FALSE(LoadLibraryA("C:\\Oblivion\\Broken.dll"));
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "LoadLibraryA(C:\\Oblivion\\Broken.dll): its imports are not simulated: msvcrt.dll!localeconX\n");
  fs::remove_all(game);
}

// What Windows code reads through FS, in the main thread and in a thread of CreateThread.
struct FsView {
  // Filled by ReadFs from FS offsets 0x00, 0x04, 0x18 and 0x2C, plus the value of the chosen TLS
  // slot.
  uint32_t exceptionList, stackBase, self, tlsArray, tlsSlot;
  uint32_t local;  // where the reading thread's stack is
};

DWORD tlsSlot = 0;  // the TLS slot that ReadFs reads

FsView ReadFs() {
  FsView view;
  // Slot values sit at 0xE10 plus four bytes per index, e.g. slot 2 at 0xE18.
  const uint32_t slotOffset = 0xE10 + 4 * tlsSlot;
  // The early-clobber outputs stop the compiler from giving an output the register that holds
  // slotOffset, which the last load still needs.
  asm volatile("movl %%fs:0x00, %0\n\tmovl %%fs:0x04, %1\n\tmovl %%fs:0x18, %2\n\tmovl %%fs:0x2C, %3\n\t"
               "movl %%fs:(%5), %4"
               : "=&r"(view.exceptionList), "=&r"(view.stackBase), "=&r"(view.self), "=&r"(view.tlsArray),
                 "=&r"(view.tlsSlot)
               : "r"(slotOffset));
  view.local = uint32_t(uintptr_t(&view));
  return view;
}

DWORD WINAPI ReadFsInThread(LPVOID out) {
  *static_cast<FsView*>(out) = ReadFs();
  return 0;
}

TEST(ThreadBlock, EveryThreadHasItsOwnAtFs) {
  simpe::InstallImageLoader();
  tlsSlot = simpe::kernel32::TlsAlloc();
  // ReadFs reads slots from the fixed array at 0xE10, which covers only indexes 0 to 63.
  ASSERT_LT(tlsSlot, 64u);
  simpe::kernel32::TlsSetValue(tlsSlot, reinterpret_cast<void*>(0x1234));
  FsView main = ReadFs(), other{};
  HANDLE thread = CreateThread(nullptr, 0, ReadFsInThread, &other, 0, nullptr);
  ASSERT_EQ(WaitForSingleObject(thread, INFINITE), WAIT_OBJECT_0);
  CloseHandle(thread);
  for (const FsView& view : {main, other}) {
    // 0xFFFFFFFF marks an empty chain of exception handlers.
    EXPECT_EQ(view.exceptionList, 0xFFFFFFFFu);
    EXPECT_NE(view.self, 0u);
    EXPECT_NE(view.tlsArray, 0u);
    // Each stack grows down from its base, so a local lies below the base and, here, within 16 MiB
    // of it.
    EXPECT_GT(view.stackBase, view.local);
    EXPECT_LT(view.stackBase - view.local, 16u << 20);
  }
  EXPECT_NE(main.self, other.self);
  EXPECT_NE(main.stackBase, other.stackBase);
  EXPECT_EQ(main.tlsSlot, 0x1234u);
  // The value was set only in the main thread; the new thread's slot reads zero.
  EXPECT_EQ(other.tlsSlot, 0u);
  EXPECT_EQ(ReadFs().self, main.self);  // the main thread's block outlives the other thread's
  simpe::kernel32::TlsFree(tlsSlot);
}

}  // namespace

namespace {

using simpe::WideChar;

// The system code page (Windows-1252) to UTF-16 and back, as the MinGW runtime converts texts.
TEST(PeRuntime, AnsiTextsToUtf16AndBack) {
  const char ansi[] = "a\x80\x9F\xFF\x81";
  // 0x80 and 0x9F map to U+20AC and U+0178, while 0x81, which Windows-1252 leaves undefined,
  // passes through as U+0081.
  const std::vector<WideChar> wide = {'a', 0x20AC, 0x0178, 0x00FF, 0x0081, 0};
  WideChar converted[8] = {};
  // Code page 0 converts as 1252; without an output buffer the call answers the size needed, 6
  // units counting the terminating zero.
  EXPECT_EQ(simpe::kernel32::MultiByteToWideChar(0, 0, ansi, -1, nullptr, 0), 6);
  ASSERT_EQ(simpe::kernel32::MultiByteToWideChar(1252, 0, ansi, -1, converted, 8), 6);
  EXPECT_EQ(std::vector<WideChar>(converted, converted + 6), wide);
  EXPECT_EQ(simpe::kernel32::MultiByteToWideChar(0, 0, ansi, -1, converted, 5), 0);  // too small
  // 122 is ERROR_INSUFFICIENT_BUFFER.
  EXPECT_EQ(GetLastError(), 122u);
  EXPECT_EQ(simpe::kernel32::MultiByteToWideChar(65001, 0, ansi, -1, converted, 8), 0);  // not simulated
  EXPECT_EQ(simpe::msvcrt::wcslen(wide.data()), 5u);

  char back[8] = {};
  BOOL usedDefault = TRUE;
  // Every character maps back to its byte, so no default character was used.
  ASSERT_EQ(simpe::kernel32::WideCharToMultiByte(0, 0, wide.data(), -1, back, 8, nullptr, &usedDefault), 6);
  EXPECT_STREQ(back, ansi);
  EXPECT_FALSE(usedDefault);
  const WideChar unmappable[] = {0x4E00, 'b', 0};
  // U+4E00 has no Windows-1252 byte and becomes '?', which usedDefault reports.
  ASSERT_EQ(simpe::kernel32::WideCharToMultiByte(0, 0, unmappable, -1, back, 8, nullptr, &usedDefault), 3);
  EXPECT_STREQ(back, "?b");
  EXPECT_TRUE(usedDefault);
}

// msvcrt numbers the locale categories otherwise than the C library.
TEST(PeRuntime, LocaleCategoriesByMsvcrtsNumbers) {
  // msvcrt's categories 0 through 5 all start in the "C" locale.
  for (int category = 0; category <= 5; ++category)
    EXPECT_STREQ(simpe::msvcrt::setlocale(category, nullptr), "C") << category;
  EXPECT_EQ(simpe::msvcrt::setlocale(6, nullptr), nullptr);  // LC_MESSAGES is the C library's alone
}

}  // namespace
