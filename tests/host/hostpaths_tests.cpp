/*
 * Lays out a home folder in a scratch directory and checks how HostMap turns DOS paths into host
 * paths: a drive letter becomes a drive_x folder below home, and names already on disk are matched
 * in any letter case. Other tests run createDefaultFolders, which makes the folders and installs
 * or replaces the help file, also with file operations made to fail through FailingLayer. The rest
 * join a data path to a file name and pick home from environment variables. Failures are expected
 * as StorageError carrying the DOS path, not the host path.
 */
#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "host/hostpaths.h"
#include "host/profile.h"
#include "host/shippedhelp.h"
#include "storage/error.h"
#include "testenv.h"
#include "tests/support/failinglayer.h"

namespace fs = std::filesystem;

namespace {

using host_test::CurrentDir;
using host_test::EnvVar;
using host_test::writeFile;
using testsupport::TempDir;

// Creates folders (names ending in '/') and empty files below root.
void makeEntries(const fs::path &root, const std::vector<std::string> &entries) {
  // An entry such as "drive_c/saffrel/recipe.sfn" comes without its folders, so this relies on
  // writeFile to make them.
  for (const std::string &e : entries) {
    if (e.ends_with('/'))
      fs::create_directories(root / e);
    else
      writeFile(root / e, "");
  }
}

// Returns a set because directory_iterator gives names in no fixed order; tests can then compare
// the whole content of a folder at once.
std::set<std::string> entriesOf(const fs::path &dir) {
  std::set<std::string> names;
  for (const auto &e : fs::directory_iterator(dir)) names.insert(e.path().filename().string());
  return names;
}

// Gives each test its own scratch folder and a HostMap on "home" inside it. Tests lay out what
// they need below home before they call map, because the result depends on what is on disk.
class HostMapTest : public ::testing::Test {
 protected:
  // Members are initialized in the order declared: home needs dir, and map needs home.
  TempDir dir;
  fs::path home = dir.path() / "home";
  host::HostMap map{home};
};

// Named after the test program, so that its tests can be picked out by name.
using platform_paths = HostMapTest;

// One path to map, with the entries that must exist first. Both existing and expected are relative
// to home, so a case does not depend on the scratch folder's name.
struct ToHostCase {
  const char *name;
  std::vector<std::string> existing;  // below home
  std::string dosPath;
  std::string expected;  // below home
};

// GoogleTest finds this overload through the argument's type and prints the case name in its
// messages instead of the raw bytes of the struct.
void PrintTo(const ToHostCase &c, std::ostream *os) {
  *os << c.name;
}

class ToHost : public HostMapTest, public ::testing::WithParamInterface<ToHostCase> {};

TEST_P(ToHost, MapsDrivesAndMatchesExistingNamesInAnyCase) {
  const ToHostCase &c = GetParam();
  // Must come before toHost, which takes the spelling of a component from disk when a matching
  // name exists and from the given path when none does.
  makeEntries(home, c.existing);
  EXPECT_EQ(map.toHost(c.dosPath), home / c.expected);
}

// Dots are resolved on the names alone, since no A exists: in "C:\\A\\..\\B\\.\\x" the ".." takes
// A away and "." adds nothing, leaving drive_c/B/x. At the drive root ".." has nothing to take
// away, so a path can't climb out of its drive folder. The last argument names each test after its
// case, so those names must be unique and hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    platform_paths, ToHost,
    ::testing::Values(
        ToHostCase{"ExistingComponentsInAnyCase",
                   {"drive_c/saffrel/recipe.sfn"},
                   "C:\\SAFFREL\\RECIPE.SFN",
                   "drive_c/saffrel/recipe.sfn"},
        ToHostCase{"NewFileKeepsGivenSpelling",
                   {"drive_c/saffrel/"},
                   "C:\\SAFFREL\\New.SFN",
                   "drive_c/saffrel/New.SFN"},
        ToHostCase{
            "MissingFolderKeepsGivenSpelling", {}, "C:\\SAFFREL\\RECIPE.SFN", "drive_c/SAFFREL/RECIPE.SFN"},
        ToHostCase{"LowerCaseDriveLetter", {}, "d:\\Recipes\\x.sfn", "drive_d/Recipes/x.sfn"},
        ToHostCase{"OtherDrive", {"drive_e/menus/"}, "E:\\MENUS\\x", "drive_e/menus/x"},
        ToHostCase{"DriveRelativeFromRoot", {"drive_c/recipe.sfn"}, "C:RECIPE.SFN", "drive_c/recipe.sfn"},
        ToHostCase{"DriveRoot", {}, "C:\\", "drive_c"},
        ToHostCase{"SlashesAndDoubledSeparators", {}, "C:\\A\\\\b/c", "drive_c/A/b/c"},
        ToHostCase{"DotAndDotDot", {}, "C:\\A\\..\\B\\.\\x", "drive_c/B/x"},
        ToHostCase{"DotDotStopsAtDriveRoot", {}, "C:\\..\\..\\x", "drive_c/x"},
        ToHostCase{"NoDriveLetterMeansDriveC", {"drive_c/saffrel/"}, "\\SAFFREL\\x", "drive_c/saffrel/x"}),
    [](const auto &info) { return std::string(info.param.name); });

// Picking one of the folders would let two spellings of one path reach two different folders.
TEST_F(platform_paths, FoldersWhoseNamesDifferOnlyInCaseAreRefused) {
  // Needs a file system that tells letter case apart; elsewhere the two entries would be one
  // folder.
  makeEntries(home, {"drive_c/Data/", "drive_c/DATA/"});
  // The first path spells one folder exactly and the second matches neither exactly. Both are
  // refused, so an exact match does not settle the choice.
  for (const char *given : {"C:\\Data\\x", "C:\\data\\x"}) {
    try {
      map.toHost(given);
      ADD_FAILURE() << given << ": no StorageError";
    } catch (const storage::StorageError &e) {
      EXPECT_EQ(e.path(), given);
      // The names stand in byte order, DATA before Data, so the message does not depend on the
      // order in which the folder is read.
      EXPECT_EQ(e.reason(), "DATA and Data differ only in letter case; keep one of them");
    }
  }
}

TEST_F(platform_paths, DriveMayBeASymbolicLink) {
  const fs::path elsewhere = dir.path() / "elsewhere";
  makeEntries(elsewhere, {"Recipes/"});
  // The link is made directly in home, which has to exist by then.
  fs::create_directories(home);
  fs::create_directory_symlink(elsewhere, home / "drive_d");
  const fs::path host = map.toHost("D:\\RECIPES\\x.sfn");
  // The path goes through drive_d and is not resolved to the link's target, yet RECIPES was
  // matched to the Recipes folder behind the link.
  EXPECT_EQ(host, home / "drive_d" / "Recipes" / "x.sfn");
  writeFile(host, "");
  EXPECT_TRUE(fs::exists(elsewhere / "Recipes" / "x.sfn"));
}

TEST_F(platform_paths, HostPathIsUsedAsItStands) {
  makeEntries(dir.path(), {"abc/"});
  // A path that starts with '/' is a host path: the backslash stays an ordinary character in the
  // name, and ABC is not matched to the existing abc.
  const std::string given = (dir.path() / "ABC").string() + "\\x";
  EXPECT_EQ(map.toHost(given), fs::path(given));
}

TEST_F(platform_paths, PathWithoutDriveIsInTheCurrentFolder) {
  makeEntries(dir.path(), {"work/recipes/recipe.sfn"});
  CurrentDir cd(dir.path() / "work");
  // Read back after the change, because the system may report the folder by another path than the
  // one given, for example when the scratch folder lies behind a symbolic link.
  const fs::path cwd = fs::current_path();
  // The ".." case leaves the work folder and enters it again as WORK, which is matched to work;
  // the expected path holds no ".." any more.
  const struct {
    std::string dosPath;
    fs::path expected;
  } cases[] = {
      {"RECIPES\\RECIPE.SFN", cwd / "recipes" / "recipe.sfn"},
      {"Recipes\\New.sfn", cwd / "recipes" / "New.sfn"},
      {"recipe.sfn", cwd / "recipe.sfn"},
      {"..\\WORK\\RECIPES", cwd / "recipes"},
  };
  for (const auto &c : cases) EXPECT_EQ(map.toHost(c.dosPath), c.expected) << c.dosPath;
}

// A folder deleted while the program works in it (or before it started there): a path that needs it is a
// failure naming the path as the user gave it; paths on a drive do not need it.
TEST_F(platform_paths, PathWithoutDriveWhenTheCurrentFolderIsGoneFailsWithItsDosName) {
  makeEntries(home, {"drive_c/saffrel/"});
  const fs::path gone = dir.path() / "gone";
  fs::create_directories(gone);
  CurrentDir cd(gone);
  // The folder has to be entered first and removed afterwards. POSIX systems allow this for an
  // empty folder, and asking for the current folder then fails with ENOENT.
  fs::remove(gone);
  const struct {
    std::string dataPath, name;
  } cases[] = {{"RECIPES\\", "RECIPES\\recipe.sfn"}, {"..\\UP\\", "..\\UP\\recipe.sfn"}, {"", "recipe.sfn"}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    try {
      map.dataFile(c.dataPath, "recipe.sfn");
      ADD_FAILURE() << "no StorageError";
    } catch (const storage::StorageError &e) {
      // The name is the data path and file name joined as given, with backslashes and ".." kept,
      // although no host path could be made from it.
      EXPECT_EQ(e.path(), c.name);
      EXPECT_EQ(e.reason(), std::strerror(ENOENT));
    }
  }
  // The current folder is still gone here, which shows that a path with a drive letter never asks
  // for it.
  EXPECT_EQ(map.dataFile("C:\\SAFFREL\\", "recipe.sfn").host, home / "drive_c" / "saffrel" / "recipe.sfn");
}

TEST_F(platform_paths, WinIniIsInTheWindowsFolderInAnyCase) {
  EXPECT_EQ(map.toHost(host::HostMap::windowsDirectory()), home / "drive_c" / "WINDOWS");
  EXPECT_EQ(map.winIni(), home / "drive_c" / "WINDOWS" / "WIN.INI");
  makeEntries(home, {"drive_c/windows/win.ini"});
  // The same map gave the upper-case path a moment ago; now that the files exist it must give
  // their spelling, so an earlier answer may not be remembered.
  EXPECT_EQ(map.winIni(), home / "drive_c" / "windows" / "win.ini");
}

TEST_F(platform_paths, FirstStartCreatesTheFoldersButNoProfile) {
  map.createDefaultFolders();
  EXPECT_TRUE(fs::is_directory(home / "drive_c" / "WINDOWS"));
  EXPECT_TRUE(fs::is_directory(home / "drive_c" / "SAFFREL"));
  // An empty folder means that no WIN.INI was written.
  EXPECT_TRUE(fs::is_empty(home / "drive_c" / "WINDOWS"));
  // Every start makes this call, so folders that already exist must not count as an error.
  EXPECT_NO_THROW(map.createDefaultFolders());
}

TEST_F(platform_paths, FoldersInOtherLetterCaseAreNotDuplicated) {
  makeEntries(home, {"drive_c/saffrel/recipe.sfn", "drive_c/Windows/"});
  map.createDefaultFolders();
  // Comparing the full set shows up a second folder: a new WINDOWS beside Windows would be an
  // extra entry.
  EXPECT_EQ(entriesOf(home / "drive_c"), (std::set<std::string>{"Windows", "saffrel"}));
  EXPECT_TRUE(fs::exists(home / "drive_c" / "saffrel" / "recipe.sfn"));
}

TEST_F(platform_paths, FolderThatCannotBeMadeThrowsWithItsDosName) {
  // With a file at drive_c neither folder can be made, and the error names C:\WINDOWS, the first
  // one tried. With a file at drive_c/saffrel the error still names C:\SAFFREL, the program's
  // spelling and not the one on disk.
  const struct {
    const char *file;  // a file where a folder must go
    const char *path;
    int error;
  } cases[] = {
      {"drive_c", "C:\\WINDOWS", ENOTDIR},
      {"drive_c/saffrel", "C:\\SAFFREL", EEXIST},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.file);
    // Each case needs a fresh folder, since drive_c is a file in one and a folder in the other.
    TempDir scratch;
    const fs::path h = scratch.path() / "home";
    makeEntries(h, {c.file});
    try {
      host::HostMap(h).createDefaultFolders();
      ADD_FAILURE() << "no StorageError";
    } catch (const storage::StorageError &e) {
      EXPECT_EQ(e.path(), c.path);
      EXPECT_EQ(e.reason(), std::strerror(c.error));
    }
  }
}

// The help file the program ships, as the sources hold it.
std::string shippedHelp() {
  // Reads the source file instead of calling host::shippedHelpFile(), so that bytes altered on
  // their way into the program would show as a difference.
  return testsupport::readBytes(HELP_SOURCE);
}

TEST_F(platform_paths, FirstStartInstallsTheHelpFileAsShipped) {
  map.createDefaultFolders();
  const fs::path data = home / "drive_c" / "SAFFREL";
  EXPECT_EQ(entriesOf(data), (std::set<std::string>{"RECIPE.HLP"}));
  EXPECT_EQ(testsupport::readBytes(data / "RECIPE.HLP"), shippedHelp());
}

// Two versions of a help file as two releases ship them: the second is current.
const std::string_view kHelpVersions[] = {"# Help 1\n", "# Help 2\n"};
// In the order of kHelpVersions. A changed help string needs its hash computed anew, or its copy
// would count as the user's own file.
const std::string_view kHelpHashes[] = {
    "4cfd01cc2da0a2c4124852c1f8dad5c7928bb7bb46571f2fbff7768868eb8e4a",  // SHA-256 of "# Help 1\n"
    "0b8d0c927823fe1a6b007f275a13dfbd270253a58729dc983266919319335292",  // SHA-256 of "# Help 2\n"
};
// Installs the second text and knows the hashes of both, as a later release would that still
// recognizes copies from the earlier one.
const host::ShippedHelp kSecondRelease{kHelpVersions[1], kHelpHashes};

// A start replaces the help file that an earlier release installed, unchanged; every other file is the
// user's (changed, their own, the old program's Windows help file, a link) and is kept as it is.
TEST_F(platform_paths, AStartReplacesOnlyAnUnchangedHelpFileOfAnEarlierRelease) {
  // The length is given because the bytes contain NULs, at which a plain literal would end.
  const std::string windowsHelp("?_\x03\0\x10\x02\0\0", 8);
  // Where found and expected are equal, the file must be left alone. "# Help 1\nMy note.\n" begins
  // with a shipped version, but the hash covers the whole file, so the added line makes it the
  // user's.
  const struct {
    const char *name;
    const char *file;  // below home
    std::string found;
    bool link;  // a symbolic link to a file holding `found`, beside it
    std::string expected;
  } cases[] = {
      {"earlier release", "drive_c/SAFFREL/RECIPE.HLP", "# Help 1\n", false, "# Help 2\n"},
      {"earlier release, lower case", "drive_c/saffrel/recipe.hlp", "# Help 1\n", false, "# Help 2\n"},
      {"current release", "drive_c/SAFFREL/RECIPE.HLP", "# Help 2\n", false, "# Help 2\n"},
      {"changed by the user", "drive_c/SAFFREL/RECIPE.HLP", "# Help 1\nMy note.\n", false,
       "# Help 1\nMy note.\n"},
      {"the user's own", "drive_c/saffrel/recipe.hlp", "# My own help\n", false, "# My own help\n"},
      {"old Windows help file", "drive_c/SAFFREL/RECIPE.HLP", windowsHelp, false, windowsHelp},
      {"link to an earlier release", "drive_c/SAFFREL/RECIPE.HLP", "# Help 1\n", true, "# Help 1\n"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    TempDir scratch;
    const fs::path file = scratch.path() / c.file;
    if (c.link) {
      // Written before the link, so that the folder exists and the link has a target.
      writeFile(file.parent_path() / "elsewhere.hlp", c.found);
      // The target is relative, so it is looked up in the link's own folder.
      fs::create_symlink("elsewhere.hlp", file);
    } else {
      writeFile(file, c.found);
    }
    // For a link this is the time of the file it points to, so a write through the link would be
    // noticed too.
    const auto before = fs::last_write_time(file);
    host::HostMap(scratch.path()).createDefaultFolders(kSecondRelease);
    EXPECT_EQ(testsupport::readBytes(file), c.expected);
    EXPECT_EQ(fs::is_symlink(file), c.link);
    // Equal bytes alone would not reveal a file rewritten with the same content; the unchanged
    // time does.
    if (c.found == c.expected) {
      EXPECT_EQ(fs::last_write_time(file), before) << "rewritten";
    }
    // Replaced in place, under the name it has, with no scratch file left.
    EXPECT_EQ(entriesOf(file.parent_path()).size(), c.link ? 2u : 1u);
  }
}

// A replacement that fails keeps the earlier copy whole, and the next start replaces it.
TEST_F(platform_paths, AFailedReplacementKeepsTheEarlierHelpFile) {
  using testsupport::Op;
  // Each of the four operations fails in turn. None of them may touch the installed copy before
  // the new one is complete.
  for (const Op op : {Op::Open, Op::Write, Op::Sync, Op::Rename}) {
    SCOPED_TRACE(static_cast<int>(op));
    TempDir scratch;
    const fs::path file = scratch.path() / "drive_c" / "SAFFREL" / "RECIPE.HLP";
    writeFile(file, kHelpVersions[0]);
    const host::HostMap m(scratch.path());
    {
      // The failing layer is in force only inside this block; the second createDefaultFolders call
      // below has to run without it.
      testsupport::FailingLayer failing;
      testsupport::LayerScope scope(failing);
      failing.failAt(op, 1, ENOSPC);
      EXPECT_THROW(m.createDefaultFolders(kSecondRelease), storage::StorageError);
    }
    EXPECT_EQ(testsupport::readBytes(file), kHelpVersions[0]);
    // The help file is the single entry left, so the failed attempt also cleared away its scratch
    // file.
    EXPECT_EQ(entriesOf(file.parent_path()).size(), 1u);
    m.createDefaultFolders(kSecondRelease);
    EXPECT_EQ(testsupport::readBytes(file), kHelpVersions[1]);
  }
}

// scripts/help-versions adds the current help file to help/RECIPE.HLP.sha256; run it after changing
// help/RECIPE.HLP, or an installed copy of this version is never replaced by a later one.
TEST(shipped_help, TheCurrentHelpFileIsAmongTheShippedVersions) {
  const std::string_view bytes = host::shippedHelpFile();
  // toHex gives lower-case digits and the search below compares text, so the listed hashes must be
  // lower case as well.
  const QByteArray digest =
      QCryptographicHash::hash(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())),
                               QCryptographicHash::Sha256)
          .toHex();
  const std::span<const std::string_view> hashes = host::shippedHelpHashes();
  EXPECT_NE(std::find(hashes.begin(), hashes.end(), digest.toStdString()), hashes.end())
      << "help/RECIPE.HLP.sha256 lacks " << digest.toStdString() << ": run scripts/help-versions";
}

TEST_F(platform_paths, HelpFileThatCannotBeWrittenThrowsAndLeavesNoPartOfIt) {
  using testsupport::Op;
  // Pairs each operation with a different error, so the reason checked below shows that the error
  // of that very operation was passed on.
  const struct {
    Op op;
    int error;
  } cases[] = {{Op::Open, EACCES}, {Op::Write, ENOSPC}, {Op::Sync, EIO}, {Op::Rename, EACCES}};
  for (const auto &c : cases) {
    SCOPED_TRACE(std::strerror(c.error));
    TempDir scratch;
    const host::HostMap m(scratch.path());
    {
      testsupport::FailingLayer failing;
      testsupport::LayerScope scope(failing);
      failing.failAt(c.op, 1, c.error);
      try {
        m.createDefaultFolders();
        ADD_FAILURE() << "no StorageError";
      } catch (const storage::StorageError &e) {
        // The user is told the name of the help file, even when the operation that failed was on a
        // scratch file.
        EXPECT_EQ(e.path(), "C:\\SAFFREL\\RECIPE.HLP");
        // Searches for the system's text instead of comparing the whole reason, which may say more
        // than that.
        EXPECT_NE(e.reason().find(std::strerror(c.error)), std::string::npos) << e.reason();
      }
    }
    // The SAFFREL folder itself stays, but nothing is in it: no half-written help file and no
    // scratch file.
    EXPECT_TRUE(fs::is_empty(scratch.path() / "drive_c" / "SAFFREL"));
    // The next start installs it.
    m.createDefaultFolders();
    EXPECT_EQ(testsupport::readBytes(scratch.path() / "drive_c" / "SAFFREL" / "RECIPE.HLP"), shippedHelp());
  }
}

// A data path and the two results of joining it with "recipe.sfn": the DOS name to show and the
// host file to open.
struct DataFileCase {
  const char *name;
  std::string dataPath;
  std::string expectedName;
  std::optional<std::string> belowHome;  // nullopt: the expected name is in the current folder
};

void PrintTo(const DataFileCase &c, std::ostream *os) {
  *os << c.name;
}

class DataFile : public HostMapTest, public ::testing::WithParamInterface<DataFileCase> {};

TEST_P(DataFile, JoinsDataPathAndFileNameWithoutSeparator) {
  const DataFileCase &c = GetParam();
  // Both the lower-case saffrel folder and the work folder, which becomes the current one, must
  // exist before the mapping.
  makeEntries(home, {"drive_c/saffrel/", "work/"});
  CurrentDir cd(home / "work");
  const storage::DataFile f = map.dataFile(c.dataPath, "recipe.sfn");
  EXPECT_EQ(f.name, c.expectedName);
  // Without a drive the file is expected in the current folder, under the bare name.
  EXPECT_EQ(f.host, c.belowHome ? home / *c.belowHome : fs::current_path() / c.expectedName);
}

// The join adds no separator: "D:\\RECIPES" and "recipe.sfn" give "D:\\RECIPESrecipe.sfn", a file
// in the root of drive D. Trailing blanks are cut before the join, so a path of blanks alone acts
// like an empty one. The name keeps SAFFREL as given while the host path uses the saffrel found on
// disk.
INSTANTIATE_TEST_SUITE_P(
    platform_paths, DataFile,
    ::testing::Values(DataFileCase{"WithBackslash", "D:\\RECIPES\\", "D:\\RECIPES\\recipe.sfn",
                                   "drive_d/RECIPES/recipe.sfn"},
                      DataFileCase{"WithoutBackslash", "D:\\RECIPES", "D:\\RECIPESrecipe.sfn",
                                   "drive_d/RECIPESrecipe.sfn"},
                      DataFileCase{"TrailingBlanks", "D:\\RECIPES\\   ", "D:\\RECIPES\\recipe.sfn",
                                   "drive_d/RECIPES/recipe.sfn"},
                      DataFileCase{"NameKeepsProgramSpelling", "C:\\SAFFREL\\", "C:\\SAFFREL\\recipe.sfn",
                                   "drive_c/saffrel/recipe.sfn"},
                      DataFileCase{"Empty", "", "recipe.sfn", std::nullopt},
                      DataFileCase{"OnlyBlanks", "   ", "recipe.sfn", std::nullopt}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(platform_paths, DataPathFromWinIniWithoutBackslash) {
  makeEntries(home, {"drive_c/windows/"});
  writeFile(home / "drive_c" / "windows" / "win.ini", "[Saffrel]\r\nPath=D:\\RECIPES\r\n");
  // Runs the whole chain: winIni finds the lower-case file, readDataPath takes its Path value, and
  // dataFile joins it. No step may add the backslash that the setting lacks.
  const storage::DataFile f = map.dataFile(host::readDataPath(map.winIni()), "recipe.sfn");
  EXPECT_EQ(f.name, "D:\\RECIPESrecipe.sfn");
  EXPECT_EQ(f.host, home / "drive_d" / "RECIPESrecipe.sfn");
}

// Values for the three variables that decide home. An empty string means set but empty, which
// differs from nullopt, not set at all.
struct EnvCase {
  const char *name;
  // Relative to a scratch folder when not empty; nullopt: unset.
  std::optional<std::string> saffronelHome, xdgDataHome, home;
  std::string expected;
};

void PrintTo(const EnvCase &c, std::ostream *os) {
  *os << c.name;
}

class FromEnvironment : public ::testing::TestWithParam<EnvCase> {};

TEST_P(FromEnvironment, FindsHome) {
  const EnvCase &c = GetParam();
  TempDir dir;
  // Passes an empty value through as it is; joined to the scratch folder it would become a real
  // path and the empty cases would test nothing.
  const auto value = [&](const std::optional<std::string> &v) -> std::optional<std::string> {
    if (!v || v->empty()) return v;
    return (dir.path() / *v).string();
  };
  // All three are set or unset in every case, so the environment in which the tests run can't
  // change the result.
  EnvVar s("SAFFRONEL_HOME", value(c.saffronelHome));
  EnvVar x("XDG_DATA_HOME", value(c.xdgDataHome));
  EnvVar h("HOME", value(c.home));
  EXPECT_EQ(host::HostMap::fromEnvironment().home(), dir.path() / c.expected);
}

// SAFFRONEL_HOME wins and is used as it stands. XDG_DATA_HOME comes next with "saffronel" added,
// then HOME with ".local/share/saffronel". An empty value for either of the first two falls
// through to the next, just as an unset one does.
INSTANTIATE_TEST_SUITE_P(
    platform_paths, FromEnvironment,
    ::testing::Values(EnvCase{"SaffronelHome", "s", "x", "h", "s"},
                      EnvCase{"XdgDataHome", std::nullopt, "x", "h", "x/saffronel"},
                      EnvCase{"EmptySaffronelHome", "", "x", "h", "x/saffronel"},
                      EnvCase{"Home", std::nullopt, std::nullopt, "h", "h/.local/share/saffronel"},
                      EnvCase{"EmptyXdgDataHome", std::nullopt, "", "h", "h/.local/share/saffronel"}),
    [](const auto &info) { return std::string(info.param.name); });

}  // namespace
