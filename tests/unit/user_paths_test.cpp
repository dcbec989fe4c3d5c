/*
 * Tests how script-given file names become paths below one of three root folders. CleanUserPath
 * turns slashes into backslashes and drops ".." segments that a separator follows. RootFolder
 * picks a root from the low byte of a number. UserPath and UserWritePath refuse names that could
 * leave their root, name a Windows device or carry a colon, and UserFolderPart gives a name's
 * folder prefix.
 */
#include <gtest/gtest.h>

#include "scripting/files/user_paths.h"

namespace varnik {
namespace {

// The roots in order: game folder, data folder and user-file root. Each ends in a backslash so a
// cleaned name can be appended directly.
const UserFolders kFolders{"C:\\Game\\", "C:\\Game\\Data\\", "C:\\Docs\\My Games\\Oblivion\\Varnik\\User Files\\"};

TEST(UserPaths, CleanUserPathRewritesSlashesAndParentSegments) {
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"a/b.txt", "a\\b.txt"},
      {"..\\x.txt", "x.txt"},
      {"a\\..\\b.txt", "a\\b.txt"},
      {"..\\..\\x", "x"},
      {"..\\..\\..\\x", "x"},
      {"../../x", "x"},
      {"a\\..\\..\\b", "a\\b"},
      {"\\..\\..\\x", "\\x"},
      // Left as written (then refused or harmless below).
      {"a\\..", "a\\.."},
      {"..", ".."},
      {".\\a", ".\\a"},
      {"C:\\x", "C:\\x"},
      {"", ""},
  };
  // A ".." followed by a separator is dropped, not resolved against the segment before it, so
  // "a\..\b.txt" keeps "a". A final ".." with no separator is left in place for UserPath to
  // refuse.
  for (const auto& c : cases) EXPECT_EQ(CleanUserPath(c.in), c.out) << c.in;
}

TEST(UserPaths, RootFolderCountsTheLowByteOnly) {
  EXPECT_EQ(RootFolder(kFolders, 1), kFolders.data);
  EXPECT_EQ(RootFolder(kFolders, 257), kFolders.data);
  EXPECT_EQ(RootFolder(kFolders, 2), kFolders.game);
  EXPECT_EQ(RootFolder(kFolders, 0), kFolders.userFileRoot);
  EXPECT_EQ(RootFolder(kFolders, -1), kFolders.userFileRoot);
  // Only the low byte counts: 257 acts as 1, and -1 has low byte 0xFF. Every value other than 1
  // and 2 selects the user-file root.
  EXPECT_EQ(RootFolder(kFolders, 3), kFolders.userFileRoot);
}

TEST(UserPaths, NamesThatCouldLeaveTheirRootAreRefusedOnEveryRoot) {
  const char* refused[] = {
      "..",    "a\\..",  "a/..",           "...",            "a\\.. \\b",          ". .",
      "C:\\x", "c:x",    "x:y",            "file.txt:stream", "..\\..\\C:\\x",
      "\\\\server\\share\\x", "//server/share", "\\\\?\\C:\\x", "\\\\.\\pipe\\x",
  };
  // Refused are any segment of only dots and spaces, any colon (drive letters and stream names
  // alike) and names with two leading slashes. Each is refused on all three roots.
  for (const char* name : refused)
    for (int32_t root : {0, 1, 2}) EXPECT_FALSE(UserPath(kFolders, name, root)) << name << " root " << root;
  // The write path is always below the user-file root, and it applies the same refusals.
  for (const char* name : refused) EXPECT_FALSE(UserWritePath(kFolders, name)) << name;
}

// A name is taken up to its first zero byte, as the Windows calls take it: what follows can
// neither hide a ".." from the check nor reach the file system.
TEST(UserPaths, NamesEndAtTheirFirstZeroByte) {
  using namespace std::string_literals;
  for (int32_t root : {0, 1, 2}) {
    EXPECT_FALSE(UserPath(kFolders, "..\0.txt"s, root)) << root;
    EXPECT_FALSE(UserPath(kFolders, "a\\..\0\\b"s, root)) << root;
    EXPECT_FALSE(UserPath(kFolders, "CON\0x"s, root)) << root;
  }
  // The zero byte ends the name, so the ".." after it neither triggers the refusal nor reaches the
  // path.
  EXPECT_EQ(UserPath(kFolders, "a.txt\0..\\..\\x"s, 0), kFolders.userFileRoot + "a.txt");
  EXPECT_EQ(CleanUserPath("a/b\0/c"s), "a\\b");
}

TEST(UserPaths, WindowsDeviceNamesAreRefusedOnEveryRoot) {
  const char* devices[] = {
      "CON",      "con",      "Prn.txt",  "aux.log",    "NUL",      "nul.tar.gz", "COM1",
      "com9.txt", "LPT1",     "lpt9.ini", "COM0",       "LPT0.x",   "CON .txt",   "con  ",
      "COM\xB9",  "lpt\xB2.txt", "COM\xB3",
  };
  for (const char* name : devices) {
    // Device names are matched without regard to case, with any extension and with spaces before
    // the dot. COM and LPT take the digits 0 to 9, and the three high bytes listed here also count
    // as digits.
    EXPECT_TRUE(IsDeviceName(name)) << name;
    for (int32_t root : {0, 1, 2}) EXPECT_FALSE(UserPath(kFolders, name, root)) << name << " root " << root;
  }
  // A device name is refused in any segment of the path, not only the last.
  for (const char* name : {"sub\\CON", "CON\\x.txt", "a\\lpt3\\b", "a/aux.txt/b"}) {
    for (int32_t root : {0, 1, 2}) EXPECT_FALSE(UserPath(kFolders, name, root)) << name << " root " << root;
  }
  for (const char* name : {"CONSOLE", "con1", "COM10", "LPT", "xCON", "NULL.txt", "com1x", "auxiliary.ini",
                           "COM.txt", "a.CON", "COM\xB4"}) {
    EXPECT_FALSE(IsDeviceName(name)) << name;
    // Near misses (longer names, prefixes, COM10, the device word as an extension or the fourth
    // high byte) are not devices and resolve normally.
    EXPECT_TRUE(UserPath(kFolders, name, 0)) << name;
  }
}

TEST(UserPaths, NamesBelowTheRootResolve) {
  const struct {
    const char* name;
    int32_t root;
    std::string path;
  } cases[] = {
      {"a/b.txt", 0, kFolders.userFileRoot + "a\\b.txt"},
      {"..\\..\\ini\\x.ini", 1, kFolders.data + "ini\\x.ini"},
      {"Oblivion.ini", 2, kFolders.game + "Oblivion.ini"},
      {"\\lead.txt", 0, kFolders.userFileRoot + "\\lead.txt"},
      {".\\x..y\\..z", 0, kFolders.userFileRoot + ".\\x..y\\..z"},
      {"*", 0, kFolders.userFileRoot + "*"},
      {"a\\..\\", 0, kFolders.userFileRoot + "a\\"},
      {"..\\", 0, kFolders.userFileRoot},
      {"", 0, kFolders.userFileRoot},
  };
  // A leading backslash, a "*" and ".." inside a segment name are kept as written. "..\" and an
  // empty name both resolve to the root itself.
  for (const auto& c : cases) EXPECT_EQ(UserPath(kFolders, c.name, c.root), c.path) << c.name;
  EXPECT_EQ(UserWritePath(kFolders, "logs/day1.txt"), kFolders.userFileRoot + "logs\\day1.txt");
}

TEST(UserPaths, FolderPart) {
  // The folder part runs up to and including the last backslash, and is empty when there is none.
  EXPECT_EQ(UserFolderPart("logs\\day1.txt"), "logs\\");
  EXPECT_EQ(UserFolderPart("a\\b\\c"), "a\\b\\");
  EXPECT_EQ(UserFolderPart("day1.txt"), "");
}

}  // namespace
}  // namespace varnik
