/*
 * Checks how a folder path and single values are read from a WIN.INI-style file. Two table-driven
 * suites share one pattern: each case writes its bytes to win.ini in a temporary directory, makes
 * one call and compares the returned string. The first suite covers readDataPath, with its fixed
 * section, key, default folder and length limit. The second covers getProfileString, where the
 * caller gives section, key, default and size. Together they show that trailing blanks are dropped
 * from the folder but kept in a plain value.
 */
#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>

#include "host/profile.h"
#include "testenv.h"

namespace {

using host_test::writeFile;
using testsupport::TempDir;

struct DataPathCase {
  const char *name;
  std::optional<std::string> file;  // WIN.INI bytes; nullopt: no file at all
  // Always UTF-8, whatever the file's encoding: the single byte E9 and the pair C3 A9 both have to
  // come back as C3 A9.
  std::string expected;
};

// GoogleTest finds this overload through the argument's namespace, so it has to stay beside the
// type. A failure then prints the case name instead of a dump of the struct.
void PrintTo(const DataPathCase &c, std::ostream *os) {
  *os << c.name;
}

class ReadDataPath : public ::testing::TestWithParam<DataPathCase> {};

TEST_P(ReadDataPath, GivesTheStoredOrDefaultFolder) {
  const DataPathCase &c = GetParam();
  TempDir dir;
  const auto ini = dir.path() / "win.ini";
  // An empty string still creates a file of zero bytes; only nullopt leaves the path absent. Both
  // have to give the default folder.
  if (c.file) writeFile(ini, *c.file);
  EXPECT_EQ(host::readDataPath(ini), c.expected);
}

const std::string k45 = "D:\\" + std::string(42, 'x');  // 45 characters
// Also 45 characters, but 87 bytes. The 39 kept characters take 3 + 2 * 36 = 75 bytes; a limit
// counted in bytes would stop after 18 of the accented letters.
const std::string kE45 = std::string("D:\\") + [] {
  std::string s;
  for (int i = 0; i < 42; ++i) s += "\xC3\xA9";  // é, two bytes in UTF-8
  return s;
}();

// The default stands in only when the key is not found in the first matching section. A key with
// an empty or blank value counts as found and gives an empty string. The lambda turns each case
// name into a test name, so names must be unique and made of letters and digits.
INSTANTIATE_TEST_SUITE_P(
    platform_paths, ReadDataPath,
    ::testing::Values(
        DataPathCase{"NoFile", std::nullopt, "C:\\SAFFREL\\"}, DataPathCase{"EmptyFile", "", "C:\\SAFFREL\\"},
        DataPathCase{"NoSaffrelSection", "[windows]\nload=\n[Other]\nPath=D:\\X\\\n", "C:\\SAFFREL\\"},
        DataPathCase{"SectionWithoutKey", "[SAFFREL]\nName=D:\\X\\\n", "C:\\SAFFREL\\"},
        DataPathCase{"Stored", "[SAFFREL]\nPath=D:\\RECIPES\\\n", "D:\\RECIPES\\"},
        DataPathCase{"WithoutFinalBackslash", "[SAFFREL]\nPath=D:\\RECIPES\n", "D:\\RECIPES"},
        DataPathCase{"TrailingBlanksRemoved", "[SAFFREL]\nPath=D:\\RECIPES\\   \n", "D:\\RECIPES\\"},
        DataPathCase{"NoFinalLineEnd", "[SAFFREL]\nPath=D:\\RECIPES\\", "D:\\RECIPES\\"},
        DataPathCase{"CutTo39Characters", "[SAFFREL]\nPath=" + k45 + "\n", k45.substr(0, 39)},
        DataPathCase{"CutCountsCharactersNotBytes", "[SAFFREL]\nPath=" + kE45 + "\n",
                     kE45.substr(0, 3 + 2 * 36)},
        DataPathCase{"EmptyValue", "[SAFFREL]\nPath=\n", ""},
        DataPathCase{"BlankValue", "[SAFFREL]\nPath=   \n", ""},
        DataPathCase{"OtherLetterCase", "[saffrel]\nPATH=D:\\R\\\n", "D:\\R\\"},
        DataPathCase{"FirstSectionWins", "[SAFFREL]\nPath=D:\\ONE\\\n[Saffrel]\nPath=D:\\TWO\\\n",
                     "D:\\ONE\\"},
        DataPathCase{"LaterSectionOfSameNameNotSearched", "[SAFFREL]\nName=x\n[SAFFREL]\nPath=D:\\TWO\\\n",
                     "C:\\SAFFREL\\"},
        DataPathCase{"FirstKeyWins", "[SAFFREL]\nPath=D:\\ONE\\\npath=D:\\TWO\\\n", "D:\\ONE\\"},
        DataPathCase{"BlanksAroundNamesAndBeforeValue", "  [ SAFFREL ]  \n  Path \t=   D:\\R\\\n", "D:\\R\\"},
        DataPathCase{"KeyOfAnotherSectionNotTaken", "[Other]\nPath=D:\\X\\\n[SAFFREL]\nName=y\n[Third]\n",
                     "C:\\SAFFREL\\"},
        DataPathCase{"KeyBeforeAnySectionNotTaken", "Path=D:\\X\\\n[SAFFREL]\n", "C:\\SAFFREL\\"},
        DataPathCase{"CommentLines", ";[SAFFREL]\n[SAFFREL]\n;Path=D:\\X\\\n  ; Path=D:\\Y\\\nPath=D:\\R\\\n",
                     "D:\\R\\"},
        DataPathCase{"OtherLinesIgnored", "[SAFFREL]\njunk line\n[unclosed\nPath=D:\\R\\\n", "D:\\R\\"},
        DataPathCase{"CrLfLineEnds", "[SAFFREL]\r\nPath=D:\\R\\\r\nName=x\r\n", "D:\\R\\"},
        DataPathCase{"Windows1252", "[SAFFREL]\r\nPath=C:\\CAF\xE9\\\r\n", "C:\\CAF\xC3\xA9\\"},
        DataPathCase{"Utf8", "[SAFFREL]\nPath=C:\\CAF\xC3\xA9\\\n", "C:\\CAF\xC3\xA9\\"},
        DataPathCase{"Utf8ByteOrderMark", "\xEF\xBB\xBF[SAFFREL]\nPath=D:\\R\\\n", "D:\\R\\"}),
    [](const auto &info) { return std::string(info.param.name); });

struct LookupCase {
  const char *name;
  std::string file;
  // Counts one place for a terminator, so at most size - 1 characters come back: 4 turns abcdef
  // into abc, and 1 and 0 both give an empty string.
  std::size_t size;
  std::string expected;
};

void PrintTo(const LookupCase &c, std::ostream *os) {
  *os << c.name;
}

class GetProfileString : public ::testing::TestWithParam<LookupCase> {};

// The value as stored: no trimming at the end, no quotes, escapes or inline comments.
TEST_P(GetProfileString, TakesTheValueAsStored) {
  const LookupCase &c = GetParam();
  TempDir dir;
  const auto ini = dir.path() / "win.ini";
  writeFile(ini, c.file);
  EXPECT_EQ(host::getProfileString(ini, "App", "Key", "default", c.size), c.expected);
}

// Size 40 leaves room for 39 characters, more than these values need, so only the cases with 4, 1
// and 0 test the cut. The default is cut by the same rule.
INSTANTIATE_TEST_SUITE_P(
    platform_paths, GetProfileString,
    ::testing::Values(LookupCase{"TrailingBlanksKept", "[App]\nKey= a b  \n", 40, "a b  "},
                      LookupCase{"NoInlineComment", "[App]\nKey=C:\\X ; note\n", 40, "C:\\X ; note"},
                      LookupCase{"NoQuoteHandling", "[App]\nKey=\"C:\\X\\\"\n", 40, "\"C:\\X\\\""},
                      LookupCase{"EverythingAfterFirstEquals", "[App]\nKey=a=b\n", 40, "a=b"},
                      LookupCase{"CrInsideLineKept", "[App]\nKey=a\rb\r\n", 40, "a\rb"},
                      LookupCase{"CutToSizeMinusOne", "[App]\nKey=abcdef\n", 4, "abc"},
                      LookupCase{"DefaultCut", "[App]\n", 4, "def"},
                      LookupCase{"SizeOneGivesNothing", "[App]\nKey=abc\n", 1, ""},
                      LookupCase{"SizeZeroGivesNothing", "[App]\nKey=abc\n", 0, ""}),
    [](const auto &info) { return std::string(info.param.name); });

}  // namespace
