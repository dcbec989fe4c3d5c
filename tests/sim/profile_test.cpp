// The private-profile stand-ins against INI files as users write them.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "sim/win32/sandbox.h"

namespace {

// Each test gets a fresh temporary directory that SetSandbox maps for the calls under test. The
// tests rely on kFile ending up at root_/t.ini, the file that Put writes and Content reads.
class Profile : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp fills in the XXXXXX in place, so the template must be a writable array rather than a
    // string literal; root_ keeps a copy of the resulting path.
    char dir[] = "/tmp/profile_testXXXXXX";
    root_ = mkdtemp(dir);
    simwin::SetSandbox(root_, root_);
  }
  // Removes the whole directory, so no file written by one test is still there for the next.
  void TearDown() override { std::system(("rm -rf " + root_).c_str()); }

  // Binary mode keeps the CRLF, bare LF and missing last line break exactly as given, which the
  // read and write expectations depend on.
  void Put(const std::string& content) { std::ofstream(root_ + "/t.ini", std::ios::binary) << content; }
  std::string Content() {
    std::ifstream in(root_ + "/t.ini", std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  // The buffer is pre-filled with '#' and cut at the returned count, so only what the call reports
  // as copied is compared. The "dflt" default tells a missing key apart from an empty value.
  std::string Read(const char* section, const char* key, const char* def = "dflt", DWORD size = 2048) {
    std::string buffer(size, '#');
    DWORD n = GetPrivateProfileStringA(section, key, def, buffer.data(), size, kFile);
    return buffer.substr(0, n);
  }
  // A NUL-separated list as "a|b|c"; also checks the two ending NULs.
  std::string List(const char* section, DWORD size = 16384) {
    std::string buffer(size, '#');
    // With a null key the call lists names instead of a value; with a null section as well,
    // List(nullptr) gets the section names.
    DWORD n = GetPrivateProfileStringA(section, nullptr, "", buffer.data(), size, kFile);
    // The byte just past the count must be a NUL, so the list is terminated after the last name.
    EXPECT_EQ(buffer[n], '\0');
    std::string out = buffer.substr(0, n);
    // The count includes the last name's NUL, so dropping it turns "a\0b\0" into "a|b" rather than
    // "a|b|".
    if (!out.empty() && out.back() == '\0') out.pop_back();
    for (char& c : out)
      if (c == '\0') c = '|';
    return out;
  }

  static constexpr const char* kFile = "C:\\Oblivion\\t.ini";
  std::string root_;
};

TEST_F(Profile, ReadsValuesAsWindowsDoes) {
  // The file mixes CRLF and LF lines, has a key before any section, and ends without a line break;
  // it also repeats the section Main as "main" and repeats the key Name as NAME.
  Put("; comment=no\r\nbefore=x\r\n[Main]\r\n  Name  =  Value with spaces  \r\nquoted=\"  in quotes  \"\r\n"
      "half=\"open\r\nempty=\r\nNAME=second\r\n;key=commented\r\nsingle=' in single '\r\nmixed='both\"\r\n"
      "no equals sign\r\n[ Other ]\r\nk=1\r\n[main]\r\nlate=dup\r\n"
      "[Last]\nunix=lf\nfinal=no break");
  const struct {
    const char* section;
    const char* key;
    const char* value;
  } cases[] = {
      {"Main", "Name", "Value with spaces"},
      {"MAIN", "name", "Value with spaces"},  // letter case ignored, first key wins
      {"Main", "quoted", "  in quotes  "},
      {"Main", "half", "\"open"},
      {"Main", "single", " in single "},  // single quotes go as double ones do
      {"Main", "mixed", "'both\""},
      {"Main", "no equals sign", "dflt"},  // a line without "=" is no key
      {"Main", "empty", ""},
      {"Main", "key", "dflt"},  // commented out
      {"Main", "late", "dflt"},  // the first section of a name wins
      {"Other", "k", "1"},
      {" Other ", " k ", "1"},
      {"Last", "unix", "lf"},
      {"Last", "final", "no break"},
      {"Missing", "k", "dflt"},
      {"", "before", "dflt"},
  };
  for (const auto& c : cases) EXPECT_EQ(Read(c.section, c.key), c.value) << c.section << "/" << c.key;
  // Names come back as written: both spellings of Main are listed, and " Other " is trimmed. The
  // key "before" belongs to no section.
  EXPECT_EQ(List(nullptr), "Main|Other|main|Last");
  // "main" lists the keys of the first [Main] only. NAME is listed even though reads return the
  // first key. The commented line and the line without "=" are absent, while the empty key is
  // listed.
  EXPECT_EQ(List("main"), "Name|quoted|half|empty|NAME|single|mixed");
  EXPECT_EQ(List("Nothing"), "");
}

TEST_F(Profile, MissingFileGivesTheDefaultWithoutTrailingBlanks) {
  // With no file the default is still copied, but with its trailing blanks dropped; a null default
  // gives an empty answer.
  EXPECT_EQ(Read("S", "k", "abc  "), "abc");
  EXPECT_EQ(Read("S", "k", nullptr), "");
  EXPECT_EQ(List(nullptr), "");
}

TEST_F(Profile, BuffersCutValuesAndLists) {
  Put("[S]\r\nlong=" + std::string(3000, 'v') + "\r\n[" + std::string(10, 'a') + "]\r\n[" + std::string(10, 'b') +
      "]\r\n");
  // A 2048-byte buffer holds at most 2047 characters plus the NUL; a size of 5 gives 4.
  EXPECT_EQ(Read("S", "long"), std::string(2047, 'v'));
  EXPECT_EQ(Read("S", "long", "", 5), "vvvv");
  // 21 bytes of names cut to 16 - 2, ending with two NULs.
  std::string buffer(16, '#');
  // The count is 16 - 2 = 14. The third name keeps only its first letter, so the NULs sit at
  // indexes 14 and 15.
  EXPECT_EQ(GetPrivateProfileSectionNamesA(buffer.data(), 16, kFile), 14u);
  EXPECT_EQ(buffer, std::string("S\0aaaaaaaaaa\0b\0\0", 16));
}

// Writes keep every untouched line byte for byte, including LF line ends and blank lines. Sections
// and keys are matched regardless of letter case, the first match wins, and changed or added lines
// get CRLF.
TEST_F(Profile, WritesKeepEveryOtherLine) {
  Put("; settings\r\n[A]\r\nx = 1\r\n\r\n[B]\nkeep=me\n[a]\r\nx=dup\r\n[C]\r\nlast=line");
  const struct {
    const char* section;
    const char* key;
    const char* value;
    const char* content;
  } steps[] = {
      {"a", "X", "2", "; settings\r\n[A]\r\nX=2\r\n\r\n[B]\nkeep=me\n[a]\r\nx=dup\r\n[C]\r\nlast=line"},
      {"A", "y", "new", "; settings\r\n[A]\r\nX=2\r\ny=new\r\n\r\n[B]\nkeep=me\n[a]\r\nx=dup\r\n[C]\r\nlast=line"},
      {"C", "z", "3", "; settings\r\n[A]\r\nX=2\r\ny=new\r\n\r\n[B]\nkeep=me\n[a]\r\nx=dup\r\n[C]\r\nlast=line\r\nz=3\r\n"},
      {"D", "k", "v", "; settings\r\n[A]\r\nX=2\r\ny=new\r\n\r\n[B]\nkeep=me\n[a]\r\nx=dup\r\n[C]\r\nlast=line\r\nz=3\r\n"
                      "[D]\r\nk=v\r\n"},
      {"B", "keep", nullptr, "; settings\r\n[A]\r\nX=2\r\ny=new\r\n\r\n[B]\n[a]\r\nx=dup\r\n[C]\r\nlast=line\r\nz=3\r\n"
                            "[D]\r\nk=v\r\n"},
      {"A", nullptr, nullptr, "; settings\r\n[B]\n[C]\r\nlast=line\r\nz=3\r\n[D]\r\nk=v\r\n"},
      {"Nope", "k", nullptr, "; settings\r\n[B]\n[C]\r\nlast=line\r\nz=3\r\n[D]\r\nk=v\r\n"},
  };
  for (const auto& s : steps) {
    // Every step reports success, even deleting a key from a section that does not exist.
    EXPECT_TRUE(WritePrivateProfileStringA(s.section, s.key, s.value, kFile));
    EXPECT_EQ(Content(), s.content) << s.section << "/" << (s.key ? s.key : "(section)");
  }
}

TEST_F(Profile, WritesCreateTheFileButNoFolder) {
  EXPECT_TRUE(WritePrivateProfileStringA("S", "k", "v", kFile));
  EXPECT_EQ(Content(), "[S]\r\nk=v\r\n");
  // A write into a folder that does not exist fails; the folder is not created.
  EXPECT_FALSE(WritePrivateProfileStringA("S", "k", "v", "C:\\Oblivion\\missing\\t.ini"));
  // Deleting a key from a missing file succeeds and does not create the file, as the next line
  // checks.
  EXPECT_TRUE(WritePrivateProfileStringA("S", "k", nullptr, "C:\\Oblivion\\gone.ini"));  // nothing to delete
  EXPECT_EQ(GetFileAttributesA("C:\\Oblivion\\gone.ini"), INVALID_FILE_ATTRIBUTES);
}

}  // namespace
