/*
 * Checks appending, finding, scanning and deleting ingredient records against the exact bytes
 * expected on disk. Records are numbered from 1 and stored back to back, so bytesOf turns a list
 * of records into the whole file's content. The delete tests share a fixture that writes four
 * records, and its without(d) gives the list a deletion must leave. The later ones put the
 * ingredient file behind a symbolic link, where the rebuild makes its new file beside the link's
 * target.
 */
#include "storage/ingredientfile.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/tempdir.h"

namespace storage {
namespace {

namespace fs = std::filesystem;
using testsupport::ingredient;
using testsupport::readBytes;
using testsupport::TempDir;
using testsupport::writeBytes;
using testsupport::writeIngredients;

std::string bytesOf(const std::vector<IngredientRecord> &records) {
  std::string s;
  for (const auto &r : records) s.append(r.bytes.data(), r.bytes.size());
  return s;
}

TEST(IngredientFile, AppendWritesTheExactBytes) {
  TempDir dir;
  // The file does not exist yet, so the first append creates it and returns record number 1. A
  // record is 22 bytes: "Salt" and 16 spaces fill the 20 of the name, "N " the other two.
  EXPECT_EQ(appendIngredient(dir.file("INGRED.SFN"), ingredient("Salt", "N")), 1u);
  EXPECT_EQ(readBytes(dir / "INGRED.SFN"), "Salt" + std::string(16, ' ') + "N ");
  EXPECT_EQ(appendIngredient(dir.file("INGRED.SFN"), ingredient("Crème fraîche", "Y")), 2u);
  // Offset 22 skips the first record. Each accented letter is one byte in the file, so 13 letters
  // and 7 spaces make 20. The literal is split because \xEE would otherwise take the following c
  // as another hex digit.
  EXPECT_EQ(readBytes(dir / "INGRED.SFN").substr(22),
            "Cr\xE8me fra\xEE"
            "che" +
                std::string(7, ' ') + "Y ");
}

TEST(IngredientFile, FindMatchesByTheRuleIgnoringTheFlag) {
  TempDir dir;
  writeIngredients(dir / "INGRED.SFN",
                   {ingredient("Salt", "N"), ingredient("Pepper", "Y"), ingredient(" Oil")});
  struct Case {
    const char *name;
    bool found;
  };
  // Letter case and trailing spaces do not matter, but a leading space does: "oil" misses " Oil"
  // while " OIL" finds it. A prefix is no match, nor is a name with the flag added.
  const Case cases[] = {{"salt", true},    {"PEPPER  ", true}, {"oil", false}, {" OIL", true},
                        {"Salt N", false}, {"Sal", false},     {"Ā", false}};
  for (const Case &c : cases) EXPECT_EQ(findIngredient(dir.file("INGRED.SFN"), c.name), c.found) << c.name;
  // No such file was written, and a missing file counts as one without records.
  EXPECT_FALSE(findIngredient(dir.file("empty.sfn"), "salt"));
}

TEST(IngredientFile, ScanStopsEarly) {
  TempDir dir;
  writeIngredients(dir / "INGRED.SFN", {ingredient("A"), ingredient("B"), ingredient("C")});
  std::string names;
  scanIngredients(dir.file("INGRED.SFN"), [&](std::uint32_t r, const IngredientRecord &rec) {
    names += rec.name().substr(0, 1) + std::to_string(r);
    // Returning true ends the scan, so record 3 is not visited.
    return r == 2;
  });
  EXPECT_EQ(names, "A1B2");
}

class DeleteIngredient : public testing::Test {
 protected:
  void SetUp() override {
    for (const char *name : {"Salt", "Pepper", "Oil", "Flour"}) records.push_back(ingredient(name));
    writeIngredients(dir / "INGRED.SFN", records);
  }
  // Record r is records[r - 1]. Without(2) gives Salt, Oil, Flour; a d that matches no record,
  // such as 0 or 5, gives the full list.
  std::vector<IngredientRecord> without(std::uint32_t d) const {
    std::vector<IngredientRecord> kept;
    for (std::uint32_t r = 1; r <= records.size(); ++r)
      if (r != d) kept.push_back(records[r - 1]);
    return kept;
  }
  TempDir dir;
  std::vector<IngredientRecord> records;
};

TEST_F(DeleteIngredient, KeepsTheOthersInOrder) {
  for (std::uint32_t d : {1u, 2u, 4u, 0u, 5u}) {  // first, middle, last; outside 1..4 keeps all
    SCOPED_TRACE(d);
    writeIngredients(dir / "INGRED.SFN", records);
    deleteIngredient(dir.file("INGRED.SFN"), dir.file("TEMP.SFN"), d);
    EXPECT_EQ(readBytes(dir / "INGRED.SFN"), bytesOf(without(d)));
    EXPECT_FALSE(fs::exists(dir / "TEMP.SFN"));
  }
}

TEST_F(DeleteIngredient, TheOnlyRecordLeavesAnEmptyFile) {
  writeIngredients(dir / "INGRED.SFN", {ingredient("Salt")});
  deleteIngredient(dir.file("INGRED.SFN"), dir.file("TEMP.SFN"), 1);
  // Deleting the last record must leave a file of no bytes, not remove it. The assertion stops the
  // test first because file_size throws on a missing file.
  ASSERT_TRUE(fs::exists(dir / "INGRED.SFN"));
  EXPECT_EQ(fs::file_size(dir / "INGRED.SFN"), 0u);
  EXPECT_FALSE(fs::exists(dir / "TEMP.SFN"));
}

TEST_F(DeleteIngredient, DiscardsAnOlderScratchFile) {
  writeBytes(dir / "temp.sfn", std::string(22 * 50, 'x'));  // differs in case from the name given
  deleteIngredient(dir.file("INGRED.SFN"), dir.file("TEMP.SFN"), 3);
  EXPECT_EQ(readBytes(dir / "INGRED.SFN"), bytesOf(without(3)));
  EXPECT_TRUE(fs::is_empty(dir.path()) || std::distance(fs::directory_iterator(dir.path()), {}) == 1);
  EXPECT_FALSE(fs::exists(dir / "temp.sfn"));
  EXPECT_FALSE(fs::exists(dir / "TEMP.SFN"));
}

// Scratch files of any letter case are left only by a rebuild cut short: none is anyone's data.
TEST_F(DeleteIngredient, DiscardsScratchFilesOfEveryLetterCase) {
  // Where file names are case-sensitive these are three separate files, and the single entry left
  // at the end is the ingredient file.
  for (const char *name : {"temp.sfn", "TEMP.SFN", "Temp.Sfn"}) writeBytes(dir / name, "old");
  deleteIngredient(dir.file("INGRED.SFN"), dir.file("temp.sfn"), 2);
  EXPECT_EQ(readBytes(dir / "INGRED.SFN"), bytesOf(without(2)));
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), {}), 1);
}

TEST_F(DeleteIngredient, KeepsTheFilesMode) {
  // The rebuild puts a new file in the old one's place, so the mode has to be carried over to it.
  fs::permissions(dir / "INGRED.SFN", fs::perms(0640));
  deleteIngredient(dir.file("INGRED.SFN"), dir.file("TEMP.SFN"), 1);
  EXPECT_EQ(readBytes(dir / "INGRED.SFN"), bytesOf(without(1)));
  EXPECT_EQ(fs::status(dir / "INGRED.SFN").permissions(), fs::perms(0640));
}

// A user who keeps the ingredient file elsewhere and links to it keeps the link: the new file replaces
// the link's target, and nothing else is left in either folder.
TEST_F(DeleteIngredient, ALinkedFileStaysALink) {
  fs::create_directory(dir / "data");
  fs::create_directory(dir / "kept");
  fs::rename(dir / "INGRED.SFN", dir / "kept" / "ingred.sfn");
  fs::permissions(dir / "kept" / "ingred.sfn", fs::perms(0600));
  // A relative target is resolved from the link's own folder, data, hence the "..".
  fs::create_symlink("../kept/ingred.sfn", dir / "data" / "INGRED.SFN");
  deleteIngredient(DataFile{"INGRED.SFN", dir / "data" / "INGRED.SFN"},
                   DataFile{"TEMP.SFN", dir / "data" / "TEMP.SFN"}, 3);
  ASSERT_TRUE(fs::is_symlink(dir / "data" / "INGRED.SFN"));
  EXPECT_EQ(fs::read_symlink(dir / "data" / "INGRED.SFN"), "../kept/ingred.sfn");
  EXPECT_EQ(readBytes(dir / "kept" / "ingred.sfn"), bytesOf(without(3)));
  EXPECT_EQ(fs::status(dir / "kept" / "ingred.sfn").permissions(), fs::perms(0600));
  EXPECT_EQ(std::distance(fs::directory_iterator(dir / "data"), {}), 1);
  EXPECT_EQ(std::distance(fs::directory_iterator(dir / "kept"), {}), 1);
}

std::string hostName() {
  // One byte is held back and the buffer is zeroed, so the name ends in a null even if gethostname
  // cuts it short.
  char name[256] = {};
  EXPECT_EQ(::gethostname(name, sizeof name - 1), 0);
  return name;
}

// The pid of a process that has ended.
pid_t endedProcess() {
  const pid_t pid = ::fork();
  // _exit ends the child without running the test program's exit handlers or flushing its copied
  // buffers. The parent must then wait, since an ended child keeps its pid until it is reaped.
  if (pid == 0) ::_exit(0);
  int status = 0;
  EXPECT_EQ(::waitpid(pid, &status, 0), pid);
  return pid;
}

// The new file's name is never one that exists there: a file that happens to be named so is kept.
TEST_F(DeleteIngredient, TheNewFileBesideALinkTargetTakesAFreshName) {
  fs::create_directory(dir / "kept");
  fs::rename(dir / "INGRED.SFN", dir / "kept" / "ingred.sfn");
  fs::create_symlink(dir / "kept" / "ingred.sfn", dir / "INGRED.SFN");
  // A new file is named after the target, the host, the pid and a number, as in
  // ingred.sfn.box-4711-0.new. Numbers 0 and 1 of this very process are taken beforehand, so the
  // rebuild has to pass over them.
  const std::string mine = "ingred.sfn." + hostName() + "-" + std::to_string(::getpid()) + "-";
  for (const std::string n : {"0", "1"}) writeBytes(dir / "kept" / (mine + n + ".new"), "mine");
  deleteIngredient(dir.file("INGRED.SFN"), dir.file("TEMP.SFN"), 1);
  EXPECT_EQ(readBytes(dir / "kept" / "ingred.sfn"), bytesOf(without(1)));
  for (const std::string n : {"0", "1"}) EXPECT_EQ(readBytes(dir / "kept" / (mine + n + ".new")), "mine");
  EXPECT_EQ(std::distance(fs::directory_iterator(dir / "kept"), {}), 3);
}

// Beside a link's target, a rebuild removes the new files that a killed rebuild on this host left, and
// only those: another host's may still be written, as may those of a process that runs.
TEST_F(DeleteIngredient, RemovesTheNewFilesOfEndedRebuildsOnThisHost) {
  fs::create_directory(dir / "kept");
  fs::rename(dir / "INGRED.SFN", dir / "kept" / "ingred.sfn");
  fs::create_symlink(dir / "kept" / "ingred.sfn", dir / "INGRED.SFN");
  const std::string host = hostName(), ended = std::to_string(endedProcess());
  // The parent process stands for a rebuild that is still running.
  const std::string running = std::to_string(::getppid());
  // A name must match in full to be removed: target, host, pid, number and ending. Pids 0 and -1
  // name no single process, so files with them stay.
  const struct {
    std::string name;
    bool removed;
  } cases[] = {
      {"ingred.sfn." + host + "-" + ended + "-0.new", true},
      {"ingred.sfn." + host + "-" + ended + "-17.new", true},
      {"ingred.sfn." + host + "-" + running + "-0.new", false},
      {"ingred.sfn.other-" + host + "-" + ended + "-0.new", false},  // another host, whose name ends so
      {"ingred.sfn." + host + "x-" + ended + "-0.new", false},
      {"ingred.sfn." + ended + "-0.new", false},  // names no host
      {"ingred.sfn." + host + "-" + ended + "-0.new.keep", false},
      {"ingred.sfn." + host + "-" + ended + ".new", false},
      {"ingred.sfn." + host + "-0-0.new", false},
      {"ingred.sfn." + host + "--1-0.new", false},
      {"other.sfn." + host + "-" + ended + "-0.new", false},
  };
  for (const auto &c : cases) writeBytes(dir / "kept" / c.name, "left");
  deleteIngredient(dir.file("INGRED.SFN"), dir.file("TEMP.SFN"), 2);
  EXPECT_EQ(readBytes(dir / "kept" / "ingred.sfn"), bytesOf(without(2)));
  for (const auto &c : cases) EXPECT_EQ(fs::exists(dir / "kept" / c.name), !c.removed) << c.name;
  // Two of the eleven planted files go, so nine remain beside the target; one more would be a new
  // file this rebuild left.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir / "kept"), {}), 1 + 9);
}

TEST_F(DeleteIngredient, CopiesLargeFilesAcrossBlocks) {
  std::vector<IngredientRecord> many;
  for (int i = 0; i < 30000; ++i) many.push_back(ingredient("Item " + std::to_string(i), i % 2 ? "Y" : "N"));
  records = many;
  writeIngredients(dir / "INGRED.SFN", records);
  // A block of 11915 records is 262130 bytes, the most whole records that fit in 256 KiB, so
  // record 11916 opens the second block.
  for (std::uint32_t d : {11916u, 11917u, 30000u}) {  // 11915 records make one block: its edges
    SCOPED_TRACE(d);
    deleteIngredient(dir.file("ingred.sfn"), dir.file("temp.sfn"), d);
    // The rounds build on each other: records shrinks along with the file, so the next without(d)
    // starts from what is on disk.
    records = without(d);
    EXPECT_EQ(readBytes(dir / "INGRED.SFN"), bytesOf(records));
  }
}

}  // namespace
}  // namespace storage
