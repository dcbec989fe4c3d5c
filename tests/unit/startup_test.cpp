/*
 * Tests the startup path helpers and the command log format: adding a trailing backslash,
 * splitting a full path into folder and file name, and the fixed 100-column header, rule and
 * padded lines that list each command with its help text and opcode.
 */
#include <gtest/gtest.h>

#include "scripting/core/startup.h"

namespace varnik {
namespace {

TEST(Startup, EnsureTrailingBackslash) {
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"C:\\Users\\Player\\Documents", "C:\\Users\\Player\\Documents\\"},
      {"C:\\Users\\Player\\Documents\\", "C:\\Users\\Player\\Documents\\"},
      {"", ""},
  };
  // A missing backslash is added, an existing one is not doubled, and an empty path stays empty
  // instead of becoming a lone backslash.
  for (const auto& c : cases) EXPECT_EQ(EnsureTrailingBackslash(c.in), c.out) << c.in;
}

TEST(Startup, FolderAndFileName) {
  EXPECT_EQ(FolderOf("C:\\Oblivion\\Oblivion.exe"), "C:\\Oblivion\\");
  EXPECT_EQ(FileNameOf("C:\\Oblivion\\Data\\OBSE\\Plugins\\OBSE_Orvo_Varnik.dll"), "OBSE_Orvo_Varnik.dll");
  // With no backslash in the path, the folder part is empty and the whole text is the file name.
  EXPECT_EQ(FolderOf("plain.dll"), "");
  EXPECT_EQ(FileNameOf("plain.dll"), "plain.dll");
}

TEST(CommandLog, HeaderAndRuleAreHundredColumns) {
  const std::string header = CommandLogHeader();
  ASSERT_EQ(header.size(), 100u);
  EXPECT_EQ(header.find("Name"), 0u);
  EXPECT_EQ(header.find("HelpText"), 19u);
  // The name field covers columns 0 to 18 and the help field 19 to 83, so the opcode columns start
  // at 84 and the header ends at column 100.
  EXPECT_EQ(header.find("Opcode(h) Opcode"), 84u);
  EXPECT_EQ(CommandLogRule(), std::string(100, '-'));
}

TEST(CommandLog, LinePadsNameAndHelpAndKeepsLongOnesWhole) {
  // The opcode is printed in hex with an "h" suffix and then in decimal: 0x233E is 9022.
  EXPECT_EQ(CommandLogLine("CopyArray", "Duplicate an array.", 0x233E),
            "CopyArray          Duplicate an array.                                                   233Eh  9022");
  const std::string longName(25, 'N');
  const std::string longHelp(75, 'h');
  // A name wider than 19 columns and help wider than 65 are kept whole and unpadded, so the fields
  // run together and the opcode columns move right.
  EXPECT_EQ(CommandLogLine(longName, longHelp, 0x23FF), longName + longHelp + "23FFh  9215");
}

}  // namespace
}  // namespace varnik
