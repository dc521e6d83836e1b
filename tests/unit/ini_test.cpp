// INI files in the Windows profile format: real files in a temporary directory.
#include <gtest/gtest.h>

#include <chrono>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>
#include <string>

#include "platform/platform.h"

using namespace std::string_literals;
namespace fs = std::filesystem;

namespace {

// Short, stable names for the cases in test listings.
std::string shown(const std::string& bytes) {
  const std::string printed = testing::PrintToString(bytes.substr(0, 24));
  return bytes.size() > 24 ? printed + "...(" + std::to_string(bytes.size()) + " bytes)" : printed;
}

class Ini : public testing::Test {
 protected:
  // Each test gets its own directory but no file, so every test starts with gmtool.ini missing.
  // pattern.data() is writable, as mkdtemp needs.
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "ini_test.XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    path_ = dir_ + "/gmtool.ini";
  }
  // remove_all also deletes the FIFOs, symbolic links and nested directories that some tests leave
  // behind.
  void TearDown() override { fs::remove_all(dir_); }

  void put(const std::string& bytes) const { put(path_, bytes); }
  // Static so the capture-free lambdas of the report test can call it; binary mode writes \r\n and
  // zero bytes unchanged.
  static void put(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
  }
  // Reads the whole file byte for byte, so tests compare exact bytes, line endings included.
  std::string get() const {
    std::ifstream file(path_, std::ios::binary);
    std::ostringstream bytes;
    bytes << file.rdbuf();
    return bytes.str();
  }
  std::string read(std::string_view section, std::string_view key) const {
    return platform::ini_read(path_, section, key);
  }
  bool write(std::string_view section, std::string_view key, std::string_view value) const {
    return platform::ini_write(path_, section, key, value);
  }

  std::string dir_;
  std::string path_;
};

// Each step removes one condition: no file, only another section, only another key, the key before
// any header, and finally a directory in the file's place. All read as empty.
TEST_F(Ini, MissingFileSectionOrKeyReadsEmpty) {
  EXPECT_EQ(read("gmtool", "username"), "");
  put("[other]\r\nusername=x\r\n");
  EXPECT_EQ(read("gmtool", "username"), "");
  put("[gmtool]\r\nuserpassword=x\r\n");
  EXPECT_EQ(read("gmtool", "username"), "");
  put("username=before-any-section\r\n[gmtool]\r\n");
  EXPECT_EQ(read("gmtool", "username"), "");
  EXPECT_EQ(platform::ini_read(dir_, "gmtool", "username"), "");  // a directory
}

struct ReadCase {
  std::string file;
  std::string section;
  std::string key;
  std::string expected;
};
void PrintTo(const ReadCase& c, std::ostream* os) {
  *os << shown(c.file) << " [" << c.section << "] " << c.key;
}

class IniRead : public Ini, public testing::WithParamInterface<ReadCase> {};

TEST_P(IniRead, FollowsTheProfileRules) {
  put(GetParam().file);
  EXPECT_EQ(read(GetParam().section, GetParam().key), GetParam().expected)
      << "file: " << testing::PrintToString(GetParam().file);
}

// Quote removal needs at least two bytes that begin and end with the same quote character. So "x'
// and a lone " stay as written, "" gives empty, and ""x"" loses only its outer pair. A second [s]
// is ignored, so k in it reads empty.
INSTANTIATE_TEST_SUITE_P(
    Table, IniRead,
    testing::Values(
        ReadCase{"[gmtool]\r\nusername=admin\r\n", "gmtool", "username", "admin"},
        ReadCase{"[gmtool]\nusername=admin", "gmtool", "username", "admin"},  // no final break
        // names: blanks around them and ASCII case do not count
        ReadCase{"  [ GMTool ]  \r\n  UserName \t=  admin \t\r\n", "gmtool", "USERNAME", "admin"},
        ReadCase{"[gmtool] ; remark\r\nusername=a\r\n", "gmtool", "username", "a"},
        ReadCase{"[a]b]\r\nk=v\r\n", "a]b", "k", "v"},
        // the two bytes of a GBK name match exactly: 0x81 0x61 is not 0x81 0x41
        ReadCase{"[\x81\x61]\r\nk=v\r\n", "\x81\x41", "k", ""},
        ReadCase{"[\xD5\xCB]\r\nK=v\r\n", "\xD5\xCB", "k", "v"},
        // the value: after the first "=", blanks trimmed, one pair of like quotes removed
        ReadCase{"[s]\r\nk=a=b\r\n", "s", "k", "a=b"},
        ReadCase{"[s]\r\nk = = x\r\n", "s", "k", "= x"},
        ReadCase{"[s]\r\nk=\"  a b  \"\r\n", "s", "k", "  a b  "},
        ReadCase{"[s]\r\nk='x'\r\n", "s", "k", "x"},
        ReadCase{"[s]\r\nk=\"\"x\"\"\r\n", "s", "k", "\"x\""},
        ReadCase{"[s]\r\nk=\"x'\r\n", "s", "k", "\"x'"},
        ReadCase{"[s]\r\nk=\"\r\n", "s", "k", "\""}, ReadCase{"[s]\r\nk=\"\"\r\n", "s", "k", ""},
        ReadCase{"[s]\r\nk=\r\n", "s", "k", ""},
        // comments, lines without "=", the first section and the first key win
        ReadCase{"[s]\r\n;k=comment\r\n  ; k=indented\r\nk=real\r\n", "s", "k", "real"},
        ReadCase{"[s]\r\nk\r\nk=second\r\n", "s", "k", "second"},
        ReadCase{"[s]\r\nk=first\r\nk=second\r\n", "s", "k", "first"},
        ReadCase{"[s]\r\nk=1\r\n[S]\r\nk=2\r\n", "s", "k", "1"},
        ReadCase{"[s]\r\nj=1\r\n[s]\r\nk=2\r\n", "s", "k", ""},
        ReadCase{"[t]\r\nk=1\r\n[s]\r\nj=2\r\n", "s", "k", ""},
        // a UTF-8 byte-order mark in front of the first section
        ReadCase{"\xEF\xBB\xBF[s]\r\nk=v\r\n", "s", "k", "v"},
        // a zero byte ends the value
        ReadCase{"[s]\r\nk=ab\0cd\r\nj=next\r\n"s, "s", "k", "ab"},
        ReadCase{"[s]\r\nk=ab\0cd\r\nj=next\r\n"s, "s", "j", "next"}));

// "S" finds [s] without regard to ASCII case. a gives 1 because the first key wins over
// a=shadowed. c is empty both ways, because c=4 sits in the second [s], which does not count.
TEST_F(Ini, ASectionReadOnceGivesEveryKeyAsSingleReadsDo) {
  put("[other]\r\na=x\r\n[s]\r\nA=1\r\nb = \"two\"\r\na=shadowed\r\n;c=3\r\n[s]\r\nc=4\r\n");
  const platform::IniSection section = platform::ini_read_section(path_, "S");
  for (const char* key : {"a", "b", "c", "missing", ""})
    EXPECT_EQ(section.get(key), read("s", key)) << key;
  EXPECT_EQ(section.get("a"), "1");
  EXPECT_EQ(section.get("b"), "two");
}

// A reader that reports on the file learns each line it could not use, and its section's keys
// with their lines, while the values stay what a plain read gives.
TEST_F(Ini, AReportNamesEveryLineThatCannotBeUsed) {
  // Counting lines from 1: "[s" (2) and the trimmed "[broken again" (13) are broken headers. "lone
  // words" (6) has no "=", and "= nameless" (7) has no name. k=1 (3) follows only a broken header
  // and is in no section, so the keys start at A (5).
  put("; remark\r\n[s\r\nk=1\r\n[s]\r\nA=1\r\nlone words\r\n= nameless\r\n[x=y\r\nb=2\r\n"
      "a=3\r\n[t]\r\nc=4\r\n  [broken again \r\n[s]\r\nd=5\r\n");
  // 0640 gives no read bit to others, yet others_may_read is expected true. A group read bit
  // counts as well, as the 0660 case below also shows.
  ASSERT_EQ(chmod(path_.c_str(), 0640), 0);
  platform::IniReport report;
  const platform::IniSection section = platform::ini_read_section(path_, "s", &report);
  EXPECT_EQ(report.file, platform::IniReport::File::read);
  EXPECT_EQ(report.mode, 0640u);
  EXPECT_TRUE(report.others_may_read);
  EXPECT_TRUE(report.section_found);
  using Lines = std::vector<std::pair<std::size_t, std::string>>;
  EXPECT_EQ(report.broken_headers, (Lines{{2, "[s"}, {13, "[broken again"}}));
  EXPECT_EQ(report.stray_lines, (std::vector<std::size_t>{6, 7}));
  // Only the first [s] counts; "[x=y" is a key named "[x", as the profile format reads it.
  using Keys = std::vector<std::pair<std::string, std::size_t>>;
  EXPECT_EQ(report.keys, (Keys{{"A", 5}, {"[x", 8}, {"b", 9}, {"a", 10}}));
  for (const char* key : {"a", "b", "[x", "k", "c", "d"})
    EXPECT_EQ(section.get(key), read("s", key)) << key;
  EXPECT_EQ(section.get("a"), "1");
}

TEST_F(Ini, AReportSaysWhetherTheFileWasReadAndWhoMayReadIt) {
  using File = platform::IniReport::File;
  struct Case {
    const char* label;
    std::function<void(const std::string&)> make;
    File file;
    int error;
    bool others_may_read;
    bool section_found;
  };
  // The byte-order-mark case shows that "[s" after a mark is still a broken header, so the section
  // is not found. The mode 0660 makes others_may_read true through the group bit.
  const Case cases[] = {
      {"missing", [](const std::string&) {}, File::missing, 0, false, false},
      {"mode 0600", [](const std::string& p) { put(p, "[s]\nk=v\n"), chmod(p.c_str(), 0600); },
       File::read, 0, false, true},
      {"mode 0604", [](const std::string& p) { put(p, "[s]\nk=v\n"), chmod(p.c_str(), 0604); },
       File::read, 0, true, true},
      {"no such section", [](const std::string& p) { put(p, "[t]\nk=v\n"), chmod(p.c_str(), 0600); },
       File::read, 0, false, false},
      {"a byte-order mark before a header without its ]",
       [](const std::string& p) { put(p, "\xEF\xBB\xBF[s\nk=v\n"), chmod(p.c_str(), 0660); },
       File::read, 0, true, false},
      {"a directory", [](const std::string& p) { fs::create_directory(p); }, File::not_a_file, 0,
       false, false},
      {"a FIFO", [](const std::string& p) { mkfifo(p.c_str(), 0600); }, File::not_a_file, 0, false,
       false},
      {"a symbolic link to itself", [](const std::string& p) { fs::create_symlink(p, p); },
       File::unreadable, ELOOP, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const std::string path = dir_ + "/case.ini";
    fs::remove_all(path);
    c.make(path);
    platform::IniReport report;
    report.section_found = !c.section_found;  // a read starts the report afresh
    platform::ini_read_section(path, "s", &report);
    EXPECT_EQ(report.file, c.file);
    EXPECT_EQ(report.error, c.error);
    EXPECT_EQ(report.others_may_read, c.others_may_read);
    EXPECT_EQ(report.section_found, c.section_found);
  }
  platform::IniReport report;
  put("[s]\nk=v\n");
  platform::ini_read_section(path_, "s", &report);
  ASSERT_EQ(report.file, platform::IniReport::File::read);
  // The same report object, which last said read, is overwritten: a 65 MiB file is reported as
  // unreadable with EFBIG.
  fs::resize_file(path_, 65u * 1024 * 1024);
  platform::ini_read_section(path_, "s", &report);
  EXPECT_EQ(report.file, platform::IniReport::File::unreadable);
  EXPECT_EQ(report.error, EFBIG);
}

// Opening a FIFO the usual way waits for its other end. The two-second bound shows that neither
// the read nor the write waited, and the FIFO still in place shows that the write replaced
// nothing.
TEST_F(Ini, AFifoInTheFilesPlaceIsNeitherWaitedForNorWritten) {
  ASSERT_EQ(mkfifo(path_.c_str(), 0600), 0);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(read("gmtool", "username"), "");
  EXPECT_FALSE(write("gmtool", "username", "x"));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
  EXPECT_TRUE(fs::is_fifo(path_));
}

// long's 20000 bytes are cut to kIniValueMax. exact's 10239 bytes stay whole. gbk's 10238 bytes
// plus a two-byte pair would make 10240, so the whole pair is dropped, leaving 10238. quoted is
// 10241 bytes with its quotes, and it still gives all 10239 bytes inside them.
TEST_F(Ini, ValueIsCutAt10239BytesWithoutSplittingACharacter) {
  put("[s]\r\nlong=" + std::string(20000, 'a') + "\r\nexact=" + std::string(10239, 'b') +
      "\r\ngbk=" + std::string(10238, 'c') + "\xCC\xE1" + "\r\nquoted=\"" +
      std::string(10239, 'd') + "\"\r\n");
  EXPECT_EQ(read("s", "long"), std::string(platform::kIniValueMax, 'a'));
  EXPECT_EQ(read("s", "exact"), std::string(10239, 'b'));
  EXPECT_EQ(read("s", "gbk"), std::string(10238, 'c'));  // the pair would not fit whole
  EXPECT_EQ(read("s", "quoted"), std::string(10239, 'd'));
}

TEST_F(Ini, GarbageBinaryAndHugeFilesNeitherCrashNorHang) {
  // A fixed seed of 7 makes the noise the same on every run. The write must append its section
  // after these bytes and leave them as an unchanged prefix.
  std::mt19937 generator(7);
  std::string noise(1 << 20, '\0');
  for (char& byte : noise) byte = static_cast<char>(generator());
  put(noise);
  EXPECT_NO_FATAL_FAILURE(read("gmtool", "username"));
  ASSERT_TRUE(write("gmtool", "username", "admin"));
  EXPECT_EQ(read("gmtool", "username"), "admin");
  EXPECT_EQ(get().substr(0, noise.size()), noise);  // the bytes that were there stay

  // A line of many megabytes, unterminated lines, zero bytes everywhere.
  const std::string huge = std::string(8 << 20, 'x') + "\n[s]\n" + std::string(1000, '\0') +
                           "\nk=v\n[" + std::string(3 << 20, '[') + "\n=\n==\n[\n]\n";
  put(huge);
  EXPECT_EQ(read("s", "k"), "v");
  ASSERT_TRUE(write("s", "k", "w"));
  std::string expected = huge;
  // find returns the one key line, since nothing earlier in huge contains "k=v"; offset 2 is its
  // v. The write must change only that byte of the 11 MiB file.
  expected[expected.find("k=v") + 2] = 'w';
  EXPECT_EQ(get(), expected);
}

TEST_F(Ini, AFileFarTooLargeIsNeitherReadNorReplaced) {
  { std::ofstream(path_, std::ios::binary) << "[s]\r\nk=v\r\n"; }
  fs::resize_file(path_, 65u * 1024 * 1024);
  EXPECT_EQ(read("s", "k"), "");
  EXPECT_FALSE(write("s", "k", "w"));
  // The unchanged size shows that the refused write neither truncated nor replaced the oversized
  // file.
  EXPECT_EQ(fs::file_size(path_), 65u * 1024 * 1024);
}

// Every missing parent directory is created with mode 0700 and the file with 0600, and the new
// file uses \r\n line endings.
TEST_F(Ini, FirstWriteCreatesPrivateDirectoryAndFile) {
  const std::string nested = dir_ + "/config/gmtool/gmtool.ini";
  ASSERT_TRUE(platform::ini_write(nested, "gmtool", "username", "admin"));
  std::ifstream file(nested, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(file), {}),
            "[gmtool]\r\nusername=admin\r\n");
  struct stat info {};
  ASSERT_EQ(stat(nested.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  ASSERT_EQ(stat((dir_ + "/config/gmtool").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);
  ASSERT_EQ(stat((dir_ + "/config").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);
}

struct WriteCase {
  std::string before;
  std::string section, key, value;
  std::string after;
};
void PrintTo(const WriteCase& c, std::ostream* os) {
  *os << shown(c.before) << " [" << c.section << "] " << c.key << "=" << shown(c.value);
}

class IniWrite : public Ini, public testing::WithParamInterface<WriteCase> {};

TEST_P(IniWrite, ChangesOnlyTheOneLine) {
  put(GetParam().before);
  ASSERT_TRUE(write(GetParam().section, GetParam().key, GetParam().value));
  EXPECT_EQ(get(), GetParam().after);
  EXPECT_EQ(read(GetParam().section, GetParam().key), GetParam().value);
}

// In these rows, a replaced line keeps the text before "=" but drops the blanks after it:
// "UserName = old" becomes "UserName =new". Appends always use \r\n, even in a \n file, and first
// end an unterminated last line.
INSTANTIATE_TEST_SUITE_P(
    Table, IniWrite,
    testing::Values(
        // replaced in place, keeping the key's spelling, its spacing and the line ending
        WriteCase{
            "; remembered\r\n[gmtool]\r\nUserName = old\r\nuserpassword=p\r\n\r\n[x]\r\na=1\r\n",
            "GMTOOL", "username", "new",
            "; remembered\r\n[gmtool]\r\nUserName =new\r\nuserpassword=p\r\n\r\n[x]\r\na=1\r\n"},
        WriteCase{"[gmtool]\nusername=old\n[x]\na=1\n", "gmtool", "username", "new",
                  "[gmtool]\nusername=new\n[x]\na=1\n"},
        WriteCase{"[gmtool]\nusername=old", "gmtool", "username", "new", "[gmtool]\nusername=new"},
        // appended at the end of its section, before the blank lines that part it from the next
        WriteCase{"[gmtool]\r\nusername=a\r\n\r\n[x]\r\na=1\r\n", "gmtool", "userpassword", "p",
                  "[gmtool]\r\nusername=a\r\nuserpassword=p\r\n\r\n[x]\r\na=1\r\n"},
        WriteCase{"[gmtool]\nusername=a", "gmtool", "userpassword", "p",
                  "[gmtool]\nusername=a\r\nuserpassword=p\r\n"},
        WriteCase{"[gmtool]\r\n", "gmtool", "k", "v", "[gmtool]\r\nk=v\r\n"},
        // a new section goes at the end of the file
        WriteCase{"[x]\r\na=1\r\n", "gmtool", "k", "v", "[x]\r\na=1\r\n\r\n[gmtool]\r\nk=v\r\n"},
        WriteCase{"[x]\na=1", "gmtool", "k", "v", "[x]\na=1\r\n\r\n[gmtool]\r\nk=v\r\n"},
        WriteCase{"[x]\r\na=1\r\n\r\n", "gmtool", "k", "v",
                  "[x]\r\na=1\r\n\r\n[gmtool]\r\nk=v\r\n"},
        WriteCase{"", "gmtool", "k", "v", "[gmtool]\r\nk=v\r\n"},
        // a value that needs quotes to come back as written
        WriteCase{"[s]\r\nk=1\r\n", "s", "k", " padded ", "[s]\r\nk=\" padded \"\r\n"},
        WriteCase{"[s]\r\nk=1\r\n", "s", "k", "'x'", "[s]\r\nk=\"'x'\"\r\n"}));

// Values of equal length share one new_key_ name, so that key is also replaced repeatedly. Every
// value must read back unchanged through both an appended line and a replaced one.
TEST_F(Ini, EveryValueWithoutLineBreaksOrZeroBytesRoundTrips) {
  const std::string values[] = {"",
                                "a",
                                " a",
                                "a ",
                                " ",
                                "\t",
                                "\tx\t",
                                "\"x\"",
                                "'x'",
                                "\"",
                                "'",
                                "\"x",
                                "x\"",
                                "\"\"",
                                "''",
                                "\"'",
                                " \"x\" ",
                                "\"  \"",
                                "a=b",
                                ";x",
                                "[x]",
                                "x\"y\"",
                                "\xCC\xE1\xCA\xBE\xA3\xBA",
                                "\xFF\x80\x01\x7F",
                                "Zm9v+/==",
                                std::string(10239, 'q')};
  for (const std::string& value : values) {
    ASSERT_TRUE(write("gmtool", "new_key_" + std::to_string(value.size()), value));
    ASSERT_TRUE(write("gmtool", "userpassword", value));  // replaces the same line every time
    EXPECT_EQ(read("gmtool", "userpassword"), value) << testing::PrintToString(value);
    EXPECT_EQ(read("gmtool", "new_key_" + std::to_string(value.size())), value)
        << testing::PrintToString(value);
  }
}

// The first refusal happens before any file exists, and none is created. Every later refusal must
// leave the file byte for byte as before.
TEST_F(Ini, RefusesWhatCouldNotBeReadBackAndLeavesTheFileAlone) {
  EXPECT_FALSE(write("gmtool", "k", "a\nb"));
  EXPECT_FALSE(fs::exists(path_));
  const std::string before = "[gmtool]\r\nk=v\r\n";
  put(before);
  for (const std::string& value : {"a\r"s, "\n"s, "a\0b"s})
    EXPECT_FALSE(write("gmtool", "k", value));
  EXPECT_FALSE(write("", "k", "v"));
  EXPECT_FALSE(write(" ", "k", "v"));
  EXPECT_FALSE(write("gmtool", "", "v"));
  EXPECT_FALSE(write("gmtool", "a=b", "v"));
  EXPECT_FALSE(write("gmtool", ";k", "v"));
  EXPECT_FALSE(write("gmtool", "[k]", "v"));
  EXPECT_FALSE(write("gm\ntool", "k", "v"));
  EXPECT_FALSE(write("gmtool", "k\0"s, "v"));
  EXPECT_EQ(get(), before);
}

// The old mode 0644 becomes 0600, a new inode replaces the old one, and the directory holds one
// entry. So the new text was written elsewhere and renamed over the file, leaving no temporary
// behind.
TEST_F(Ini, ReplacesTheFileAtomicallyWithMode0600) {
  put("[gmtool]\r\nk=old\r\n");
  ASSERT_EQ(chmod(path_.c_str(), 0644), 0);
  struct stat before {};
  ASSERT_EQ(stat(path_.c_str(), &before), 0);
  // A reader holding the old file keeps seeing the old bytes: the new file is a new inode.
  std::ifstream old_reader(path_, std::ios::binary);
  ASSERT_TRUE(write("gmtool", "k", "new"));
  struct stat after {};
  ASSERT_EQ(stat(path_.c_str(), &after), 0);
  EXPECT_EQ(after.st_mode & 0777, 0600u);
  EXPECT_NE(after.st_ino, before.st_ino);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(old_reader), {}), "[gmtool]\r\nk=old\r\n");
  // No temporary file is left beside it.
  std::size_t entries = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator(dir_)) ++entries;
  EXPECT_EQ(entries, 1u);
}

// A path under a plain file, a directory, and an empty path are all refused, and the test
// directory is left intact.
TEST_F(Ini, ReportsWhatCannotBeWritten) {
  put(dir_ + "/plain-file", "x");
  EXPECT_FALSE(platform::ini_write(dir_ + "/plain-file/gmtool.ini", "s", "k", "v"));
  EXPECT_FALSE(platform::ini_write(dir_, "s", "k", "v"));  // a directory
  EXPECT_FALSE(platform::ini_write("", "s", "k", "v"));
  EXPECT_TRUE(fs::is_directory(dir_));
}

}  // namespace
