// The line log of the shader and sound plugins over the Windows stand-ins: lines, echo,
// and the fallback names when another opener holds the log.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "common/log/log_writer.h"
#include "sim/win32/sandbox.h"

namespace {

namespace fs = std::filesystem;
using common::LogWriter;

// Each test gets a fresh temporary game folder through SetSandbox, so "Test.log" and its fallback
// names never carry over from one test to the next; Read inspects them from the host side.
class LogWriterTest : public testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/log_writer_test.XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    simwin::SetSandbox(dir_.string(), (dir_ / "docs").string());
  }
  void TearDown() override { fs::remove_all(dir_); }

  // The content of a file in the game folder, or "(none)".
  std::string Read(const std::string& name) const {
    std::ifstream in(dir_ / name, std::ios::binary);
    if (!in) return "(none)";
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }

  fs::path dir_;
};

TEST_F(LogWriterTest, RecreatesTheLogAndWritesEachMessageAsAFlushedLineAndEchoesIt) {
  // A log left by an earlier run has to be replaced, not appended to.
  std::ofstream(dir_ / "Test.log") << "from the last run\r\n";
  testing::internal::CaptureStdout();
  {
    LogWriter log("Test.log");
    log.Log(LogWriter::kMessage, "loading %s", "Wendrel");
    log.Log(LogWriter::kError, "got %08X", 12u);
    // On disk, lines end in CR LF, while the echo on stdout ends each line with LF alone; %08X
    // pads 12 to 0000000C.
    EXPECT_EQ(Read("Test.log"), "loading Wendrel\r\ngot 0000000C\r\n");  // on disk while the log is open
  }
  // The log is destroyed before the capture is read, and stdout is flushed so that the whole echo
  // is captured.
  std::fflush(stdout);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "loading Wendrel\ngot 0000000C\n");
}

TEST_F(LogWriterTest, ASecondOpenerFindsTheLogLockedAndWritesTheFirstFreeFallbackName) {
  LogWriter first("Test.log");
  // The second and third openers find the name held and fall back in turn to Test.log0 and
  // Test.log1, the first names that are still free.
  LogWriter second("Test.log");
  LogWriter third("Test.log");
  testing::internal::CaptureStdout();
  first.Log(LogWriter::kMessage, "first");
  second.Log(LogWriter::kMessage, "second");
  third.Log(LogWriter::kMessage, "third");
  std::fflush(stdout);
  // The echo is not checked here; reading it only ends the capture.
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(Read("Test.log"), "first\r\n");
  EXPECT_EQ(Read("Test.log0"), "second\r\n");
  EXPECT_EQ(Read("Test.log1"), "third\r\n");

  // Other writers are denied, readers are not.
  HANDLE reader = CreateFileA("Test.log", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  // A reader that shares write access can still open the log while the three writers hold their
  // files.
  EXPECT_NE(reader, INVALID_HANDLE_VALUE);
  CloseHandle(reader);
}

TEST_F(LogWriterTest, WhenEveryNameIsTakenMessagesAreOnlyEchoed) {
  std::vector<std::unique_ptr<LogWriter>> holders;
  // Six writers take Test.log and Test.log0 through Test.log4, every name that the fallback tries.
  for (int i = 0; i < 6; ++i) holders.push_back(std::make_unique<LogWriter>("Test.log"));
  testing::internal::CaptureStdout();
  LogWriter seventh("Test.log");
  seventh.Log(LogWriter::kError, "nowhere to write");
  std::fflush(stdout);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "nowhere to write\n");
  // The held files stay empty because no holder wrote to them; Test.log5 is never created, so Read
  // answers "(none)".
  for (const char* name : {"Test.log", "Test.log0", "Test.log4"}) EXPECT_EQ(Read(name), "") << name;
  EXPECT_EQ(Read("Test.log5"), "(none)");
}

TEST_F(LogWriterTest, AMessageLongerThanTheBufferIsCut) {
  testing::internal::CaptureStdout();
  {
    LogWriter log("Test.log");
    log.Log(LogWriter::kMessage, "%s", std::string(10000, 'x').c_str());
  }
  std::fflush(stdout);
  testing::internal::GetCapturedStdout();
  // Of the 10000 characters only the first 8191 reach the file, followed by the line end.
  EXPECT_EQ(Read("Test.log"), std::string(8191, 'x') + "\r\n");
}

TEST_F(LogWriterTest, ControlCharactersOtherThanTabsAndLineEndsAreWrittenAsQuestionMarks) {
  testing::internal::CaptureStdout();
  {
    LogWriter log("Test.log");
    // ESC (0x1B), BEL (0x07) and DEL (0x7F) become question marks, while the tab, the line feed
    // inside the text and the byte 0xE9 above ASCII pass through unchanged, in both the echo and
    // the file.
    log.Log(LogWriter::kMessage, "Loading shader (%s)", "a\x1B[2Jb\x07" "c\td\x7F\xE9\ne");
  }
  std::fflush(stdout);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Loading shader (a?[2Jb?c\td?\xE9\ne)\n");
  EXPECT_EQ(Read("Test.log"), "Loading shader (a?[2Jb?c\td?\xE9\ne)\r\n");
}

}  // namespace
