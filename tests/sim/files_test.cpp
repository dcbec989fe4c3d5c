// The file stand-ins on Windows' terms: path length, the read-only attribute, flushes and
// closes that report their system call, and the file-call faults that tests arm.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <windows.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "sim/win32/sandbox.h"

namespace {

class Files : public ::testing::Test {
 protected:
  void SetUp() override {
    char dir[] = "/tmp/files_testXXXXXX";
    root_ = mkdtemp(dir);
    // Documents live under the docs subfolder of the same temporary root, so the single removal in
    // TearDown clears both.
    simwin::SetSandbox(root_, root_ + "/docs");
  }
  void TearDown() override {
    // An empty fault set disarms whatever the test armed, so the next test starts with plain file
    // calls.
    simwin::ArmFileFaults({});
    std::system(("rm -rf " + root_).c_str());
  }

  static std::string Path(const std::string& name) { return std::string(simwin::kGameFolder) + name; }
  void Put(const std::string& name, const std::string& content) {
    std::ofstream(root_ + "/" + name, std::ios::binary) << content;
  }
  std::string Content(const std::string& name) {
    std::ifstream in(root_ + "/" + name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }
  void ReadOnly(const std::string& name) { chmod((root_ + "/" + name).c_str(), 0444); }
  HANDLE Create(const std::string& name) {
    return CreateFileA(Path(name).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  }
  // Writes the text in one call: whether it succeeded, with the count written and the error.
  bool Write(HANDLE file, const std::string& text, DWORD& written) {
    // The error is cleared first because a successful write is not relied on to reset it; a case
    // that expects ERROR_SUCCESS would otherwise see an error left by an earlier call.
    SetLastError(ERROR_SUCCESS);
    return WriteFile(file, text.data(), DWORD(text.size()), &written, nullptr);
  }

  std::string root_;
};

TEST_F(Files, PathsOfMaxPathCharactersOrMoreFail) {
  // The name brings the whole path to MAX_PATH - 1 characters (259 when MAX_PATH is 260);
  // appending "b" makes it exactly MAX_PATH, which must fail.
  const std::string longest = std::string(MAX_PATH - 1 - std::strlen(simwin::kGameFolder), 'a');
  HANDLE file = Create(longest);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  EXPECT_TRUE(CloseHandle(file));
  EXPECT_EQ(Create(longest + "b"), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_PATH_NOT_FOUND));
  // A move to the overlong name fails too and must leave nothing under that name.
  EXPECT_FALSE(MoveFileA(Path(longest).c_str(), Path(longest + "b").c_str()));
  EXPECT_EQ(GetFileAttributesA(Path(longest + "b").c_str()), INVALID_FILE_ATTRIBUTES);
}

TEST_F(Files, ReadOnlyFilesAreNeitherReplacedNorDeleted) {
  Put("kept", "old");
  Put("new", "new");
  ReadOnly("kept");
  EXPECT_FALSE(MoveFileExA(Path("new").c_str(), Path("kept").c_str(), MOVEFILE_REPLACE_EXISTING));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_ACCESS_DENIED));
  EXPECT_FALSE(DeleteFileA(Path("kept").c_str()));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_ACCESS_DENIED));
  EXPECT_EQ(Content("kept"), "old");
  // A read-only file itself may move (to a free name).
  EXPECT_TRUE(MoveFileA(Path("kept").c_str(), Path("moved").c_str()));
}

TEST_F(Files, FlushAndCloseReportTheirSystemCalls) {
  Put("f", "text");
  HANDLE reader = CreateFileA(Path("f").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  // A handle opened only for reading may not be flushed, yet closing it still succeeds.
  EXPECT_FALSE(FlushFileBuffers(reader));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_ACCESS_DENIED));
  EXPECT_TRUE(CloseHandle(reader));
  HANDLE writer = Create("f");
  EXPECT_TRUE(FlushFileBuffers(writer));
  EXPECT_TRUE(CloseHandle(writer));
}

TEST_F(Files, HardLinksKeepTheirContentWhenTheOtherNameIsReplaced) {
  Put("save.varnik", "old");
  Put("save.tmp", "new");
  EXPECT_TRUE(CreateHardLinkA(Path("save.bak").c_str(), Path("save.varnik").c_str(), nullptr));
  // The link name is already taken by the first link, so a second link under it is refused rather
  // than repointed.
  EXPECT_FALSE(CreateHardLinkA(Path("save.bak").c_str(), Path("save.tmp").c_str(), nullptr));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_ALREADY_EXISTS));
  EXPECT_TRUE(MoveFileExA(Path("save.tmp").c_str(), Path("save.varnik").c_str(), MOVEFILE_REPLACE_EXISTING));
  // The backup keeps the old content because the replace gives save.varnik a new file instead of
  // writing into the one both names share.
  EXPECT_EQ(Content("save.bak"), "old");
  EXPECT_EQ(Content("save.varnik"), "new");
}

// Each armed write fault: what the write reports, what reached the file.
TEST_F(Files, WriteFaults) {
  // fault is a text for ParseFileFault; succeeds, written and error describe the second write of
  // the case, and content is what the file holds after the close.
  struct Case {
    const char* fault;
    bool succeeds;
    DWORD written, error;
    const char* content;
  } cases[] = {
      {"write:2:error", false, 0, ERROR_WRITE_FAULT, "abcd"},
      {"write:2:short", true, 2, ERROR_SUCCESS, "abcdef"},
      {"full:6", false, 2, ERROR_DISK_FULL, "abcdef"},
      {"full:4", false, 0, ERROR_DISK_FULL, "abcd"},
      {"off", true, 4, ERROR_SUCCESS, "abcdefgh"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fault);
    simwin::FileFaults faults;
    ASSERT_TRUE(simwin::ParseFileFault(c.fault, faults));
    simwin::ArmFileFaults(faults);
    HANDLE file = Create("f");
    DWORD written = 0;
    // The first four bytes pass under every fault in the table and the fault hits the second
    // write; with "full:6" only two bytes of "efgh" still fit, so that write reports 2 written and
    // ERROR_DISK_FULL and the file ends as "abcdef", while with "full:4" nothing fits.
    ASSERT_TRUE(Write(file, "abcd", written));
    EXPECT_EQ(Write(file, "efgh", written), c.succeeds);
    EXPECT_EQ(written, c.written);
    EXPECT_EQ(GetLastError(), c.error);
    CloseHandle(file);
    EXPECT_EQ(Content("f"), c.content);
  }
}

TEST_F(Files, ReplaceFaultsAndTheCallLog) {
  Put("a", "a");
  simwin::FileFaults faults;
  ASSERT_TRUE(simwin::ParseFileFault("replace:2", faults));
  // With recordCalls set, each file call is logged in order, so the test can see which call the
  // fault hit.
  faults.recordCalls = true;
  simwin::ArmFileFaults(faults);
  EXPECT_TRUE(MoveFileA(Path("a").c_str(), Path("b").c_str()));
  // The move was the first call and succeeded; the delete, which the log records as a Replace
  // call, is the one that "replace:2" refuses.
  EXPECT_FALSE(DeleteFileA(Path("b").c_str()));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_ACCESS_DENIED));
  HANDLE file = Create("c");
  DWORD written = 0;
  Write(file, "xyz", written);
  CloseHandle(file);
  const auto calls = simwin::RecordedFileCalls();
  ASSERT_EQ(calls.size(), 5u);  // move, delete, open, write, close
  EXPECT_EQ(calls[1].kind, simwin::FileCall::Replace);
  EXPECT_EQ(calls[3].kind, simwin::FileCall::Write);
  EXPECT_EQ(calls[3].size, 3u);
  // The close is logged as Other, being neither a replace nor a write.
  EXPECT_EQ(calls[4].kind, simwin::FileCall::Other);
}

TEST_F(Files, FaultTexts) {
  simwin::FileFaults faults;
  // Refused: an empty text, a write fault without its kind, a call number of 0 or one that is not
  // a number, cut with no count or with an extra part, a negative full size, and an unknown fault
  // name.
  for (const char* bad : {"", "write:1", "write:0:error", "write:x:short", "cut", "cut:1:2", "full:-1", "burn:3"})
    EXPECT_FALSE(simwin::ParseFileFault(bad, faults)) << bad;
  // "off" also parses, as the WriteFaults table relies on.
  for (const char* good : {"write:1:error", "full:0", "replace:4", "cut:9", "off"})
    EXPECT_TRUE(simwin::ParseFileFault(good, faults)) << good;
}

}  // namespace
