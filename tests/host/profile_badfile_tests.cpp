// Profiles the program did not write: binary garbage, huge lines, odd endings, a folder in the file's
// place. The lookup gives the stored value or the default, never crashes and never writes.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <ostream>
#include <random>
#include <string>

#include "host/profile.h"
#include "testenv.h"

namespace {

namespace fs = std::filesystem;
using host_test::writeFile;
using testsupport::TempDir;

std::string garbage(std::size_t n, unsigned seed) {
  std::mt19937 random(seed);
  std::uniform_int_distribution<int> byte(0, 255);
  std::string s(n, '\0');
  for (char &c : s) c = static_cast<char>(byte(random));
  return s;
}

std::map<std::string, std::string> snapshot(const fs::path &root) {
  std::map<std::string, std::string> out;
  for (const auto &e : fs::recursive_directory_iterator(root))
    out[e.path().string()] = e.is_directory() ? "(folder)" : testsupport::readBytes(e.path());
  return out;
}

const std::string kMiB(1 << 20, 'x');

struct BadProfile {
  const char *name;
  std::string file;
  std::string expected;
};

void PrintTo(const BadProfile &c, std::ostream *os) {
  *os << c.name;
}

class BadWinIni : public ::testing::TestWithParam<BadProfile> {};

// The lookup in the bytes finds the value in any of them; a file larger than WIN.INI can be is not read at
// all, and gives the default.
TEST_P(BadWinIni, GivesTheValueOrTheDefaultAndWritesNothing) {
  TempDir dir;
  const auto ini = dir.path() / "WIN.INI";
  writeFile(ini, GetParam().file);
  const auto before = snapshot(dir.path());
  const bool tooLarge = GetParam().file.size() > host::kMaxProfileBytes;
  EXPECT_EQ(host::readDataPath(ini), tooLarge ? "C:\\SAFFREL\\" : GetParam().expected);
  EXPECT_EQ(host::dataPathIn(GetParam().file), GetParam().expected);
  EXPECT_TRUE(snapshot(dir.path()) == before);
}

INSTANTIATE_TEST_SUITE_P(
    Profile, BadWinIni,
    ::testing::Values(
        BadProfile{"BinaryGarbage", garbage(64 * 1024, 1), "C:\\SAFFREL\\"},
        BadProfile{"GarbageWithNulBytesAroundTheSection",
                   garbage(4096, 2) + "\r\n[SAFFREL]\r\nPath=D:\\R\\\r\n" + garbage(4096, 3), "D:\\R\\"},
        BadProfile{"GarbageInsideTheSectionBeforeTheKey",
                   "[SAFFREL]\n" + garbage(4096, 4) + "\nPath=D:\\R\\\n", "D:\\R\\"},
        // The value ends at the first NUL character, as it would in the caller's buffer.
        BadProfile{"NulInsideTheValue", std::string("[SAFFREL]\nPath=D:\\A\0B\\\n", 23), "D:\\A"},
        BadProfile{"NulAtTheStartOfTheValue", std::string("[SAFFREL]\nPath=\0D:\\\n", 20), ""},
        BadProfile{"BlanksBeforeANul", std::string("[SAFFREL]\nPath=D:\\A  \0B\n", 24), "D:\\A"},
        BadProfile{"UndefinedWindows1252Bytes", "[SAFFREL]\nPath=C:\\\x81\x8D\x8F\x90\x9D\\\n",
                   "C:\\\xC2\x81\xC2\x8D\xC2\x8F\xC2\x90\xC2\x9D\\"},
        BadProfile{"MegabyteLineBeforeTheSection", kMiB + "\n[SAFFREL]\nPath=D:\\R\\\n", "D:\\R\\"},
        BadProfile{"MegabyteLineInTheSection", "[SAFFREL]\n" + kMiB + "\nPath=D:\\R\\\n", "D:\\R\\"},
        BadProfile{"MegabyteValue", "[SAFFREL]\nPath=D:\\" + kMiB + "\n", "D:\\" + kMiB.substr(0, 36)},
        BadProfile{"MegabyteSectionName", "[" + kMiB + "]\nPath=D:\\X\\\n[SAFFREL]\nPath=D:\\R\\\n",
                   "D:\\R\\"},
        BadProfile{"MegabyteKeyName", "[SAFFREL]\n" + kMiB + "=D:\\X\\\nPath=D:\\R\\\n", "D:\\R\\"},
        BadProfile{"OnlyTheSectionWithoutLineBreak", "[SAFFREL]", "C:\\SAFFREL\\"},
        BadProfile{"KeyWithoutEqualsAtTheEnd", "[SAFFREL]\nPath", "C:\\SAFFREL\\"},
        BadProfile{"EqualsAtTheEnd", "[SAFFREL]\nPath=", ""},
        BadProfile{"LoneCarriageReturns", "[SAFFREL]\rPath=D:\\X\\\r", "C:\\SAFFREL\\"},
        BadProfile{"FirstKeyCountsWhenEmpty", "[SAFFREL]\nPath=\nPath=D:\\TWO\\\n", ""},
        BadProfile{"FirstSectionCountsWhenTheKeyIsLater",
                   "[SAFFREL]\nName=x\n[Other]\nPath=D:\\X\\\n[SAFFREL]\nPath=D:\\TWO\\\n", "C:\\SAFFREL\\"},
        BadProfile{"OnlyAByteOrderMark", "\xEF\xBB\xBF", "C:\\SAFFREL\\"},
        BadProfile{"TruncatedUtf8", "[SAFFREL]\nPath=D:\\\xC3", "D:\\\xC3\x83"}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(BadWinIniFile, FolderWhereTheFileBelongsGivesTheDefault) {
  TempDir dir;
  const auto ini = dir.path() / "WIN.INI";
  fs::create_directories(ini / "sub");
  const auto before = snapshot(dir.path());
  EXPECT_EQ(host::readDataPath(ini), "C:\\SAFFREL\\");
  EXPECT_EQ(host::getProfileString(ini, "SAFFREL", "Path", "fallback", 40), "fallback");
  EXPECT_TRUE(snapshot(dir.path()) == before);
}

// Whatever stands in the file's place is not waited on and not read without end: a FIFO nobody writes to,
// a device that never ends, a file past the bound. Up to the bound the file is read.
TEST(BadWinIniFile, OnlyARegularFileUpToTheBoundIsRead) {
  const std::string setting = "[SAFFREL]\nPath=D:\\R\\\n";
  const std::string filler = std::string(host::kMaxProfileBytes - setting.size() - 1, ';') + "\n";
  const struct {
    const char *name;
    std::function<void(const fs::path &)> make;
    bool read;
  } cases[] = {
      {"FIFO", [](const fs::path &p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0) << std::strerror(errno); },
       false},
      {"endless device", [](const fs::path &p) { fs::create_symlink("/dev/zero", p); }, false},
      {"terminal", [](const fs::path &p) { fs::create_symlink("/dev/tty", p); }, false},
      {"at the bound", [&](const fs::path &p) { writeFile(p, filler + setting); }, true},
      {"one byte past it", [&](const fs::path &p) { writeFile(p, ";" + filler + setting); }, false},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const auto ini = dir.path() / "WIN.INI";
    c.make(ini);
    EXPECT_EQ(host::readDataPath(ini), c.read ? "D:\\R\\" : "C:\\SAFFREL\\");
    EXPECT_EQ(host::getProfileString(ini, "SAFFREL", "Path", "fallback", 40),
              c.read ? "D:\\R\\" : "fallback");
  }
}

TEST(BadWinIniFile, MissingWindowsFolderGivesTheDefaultAndCreatesNothing) {
  TempDir dir;
  const auto before = snapshot(dir.path());
  EXPECT_EQ(host::readDataPath(dir.path() / "WINDOWS" / "WIN.INI"), "C:\\SAFFREL\\");
  EXPECT_TRUE(snapshot(dir.path()) == before);
}

}  // namespace
