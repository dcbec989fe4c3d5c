#include <gtest/gtest.h>

#include "scripting/files/user_paths.h"

namespace varnik {
namespace {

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
  for (const auto& c : cases) EXPECT_EQ(CleanUserPath(c.in), c.out) << c.in;
}

TEST(UserPaths, RootFolderCountsTheLowByteOnly) {
  EXPECT_EQ(RootFolder(kFolders, 1), kFolders.data);
  EXPECT_EQ(RootFolder(kFolders, 257), kFolders.data);
  EXPECT_EQ(RootFolder(kFolders, 2), kFolders.game);
  EXPECT_EQ(RootFolder(kFolders, 0), kFolders.userFileRoot);
  EXPECT_EQ(RootFolder(kFolders, -1), kFolders.userFileRoot);
  EXPECT_EQ(RootFolder(kFolders, 3), kFolders.userFileRoot);
}

TEST(UserPaths, NamesThatCouldLeaveTheirRootAreRefusedOnEveryRoot) {
  const char* refused[] = {
      "..",    "a\\..",  "a/..",           "...",            "a\\.. \\b",          ". .",
      "C:\\x", "c:x",    "x:y",            "file.txt:stream", "..\\..\\C:\\x",
      "\\\\server\\share\\x", "//server/share", "\\\\?\\C:\\x", "\\\\.\\pipe\\x",
  };
  for (const char* name : refused)
    for (int32_t root : {0, 1, 2}) EXPECT_FALSE(UserPath(kFolders, name, root)) << name << " root " << root;
  for (const char* name : refused) EXPECT_FALSE(UserWritePath(kFolders, name)) << name;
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
  for (const auto& c : cases) EXPECT_EQ(UserPath(kFolders, c.name, c.root), c.path) << c.name;
  EXPECT_EQ(UserWritePath(kFolders, "logs/day1.txt"), kFolders.userFileRoot + "logs\\day1.txt");
}

TEST(UserPaths, FolderPart) {
  EXPECT_EQ(UserFolderPart("logs\\day1.txt"), "logs\\");
  EXPECT_EQ(UserFolderPart("a\\b\\c"), "a\\b\\");
  EXPECT_EQ(UserFolderPart("day1.txt"), "");
}

}  // namespace
}  // namespace varnik
