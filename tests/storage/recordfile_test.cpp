/*
 * Tests numbered access to fixed-length records through RecordFile, and resolveNoCase, which finds
 * an existing path whatever its letter case. Reads fill a read-ahead block and writes collect in a
 * buffer, yet a read must return what was written before it through the same object. Changes last
 * only once close() has run; without it they are rolled back, so the tests close a file before
 * they inspect its bytes on disk. A counting layer shows how many system calls this takes.
 */
#include "storage/recordfile.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "storage/error.h"
#include "tests/support/failinglayer.h"
#include "tests/support/tempdir.h"

namespace storage {
namespace {

namespace fs = std::filesystem;
using testsupport::readBytes;
using testsupport::TempDir;
using testsupport::writeBytes;

constexpr std::size_t kLen = 1155;

// Record r of a test file: every byte tells which record it belongs to and where in it it lies.
std::string pattern(std::uint32_t r) {
  std::string s(kLen, ' ');
  // Values run from '!' to 'z' and never include a space, so they stand out from a blank buffer.
  // Each record is shifted by 7 from the one before: record 1 starts at '!' + 7, record 2 at '!' +
  // 14. Neighbours therefore differ in every byte, and a read that is off by one record or one
  // byte shows up.
  for (std::size_t i = 0; i < kLen; ++i) s[i] = static_cast<char>('!' + (r * 7 + i) % 90);
  return s;
}

std::string patterns(std::uint32_t n) {
  std::string s;
  for (std::uint32_t r = 1; r <= n; ++r) s += pattern(r);
  return s;
}

TEST(RecordFile, MissingFileIsCreatedEmpty) {
  TempDir dir;
  RecordFile f(dir.file("NEW.SFN"), kLen);
  EXPECT_EQ(f.count(), 0u);
  f.close();
  // Ends the test if the file is missing, since file_size would throw.
  ASSERT_TRUE(fs::exists(dir / "NEW.SFN"));
  EXPECT_EQ(fs::file_size(dir / "NEW.SFN"), 0u);
}

TEST(RecordFile, PartialTrailingRecordIsIgnoredAndOverwrittenByAppend) {
  TempDir dir;
  const std::string whole = patterns(3);
  writeBytes(dir / "R.SFN", whole + std::string(100, '#'));
  RecordFile f(dir.file("R.SFN"), kLen);
  ASSERT_EQ(f.count(), 3u);
  const std::string fourth = pattern(4);
  // One past the last whole record is a valid number for a write and extends the file; here it
  // lands on the 100 leftover bytes at 3465.
  f.write(4, fourth.data());
  // The count includes the new record at once, before close().
  EXPECT_EQ(f.count(), 4u);
  f.close();
  const std::string bytes = readBytes(dir / "R.SFN");
  ASSERT_EQ(bytes.size(), 4620u);
  EXPECT_EQ(bytes.substr(0, 3465), whole);
  EXPECT_EQ(bytes.substr(3465), fourth);
}

TEST(RecordFile, RecordNumbersOutsideTheFileAreRejected) {
  TempDir dir;
  writeBytes(dir / "R.SFN", patterns(2));
  RecordFile f(dir.file("R.SFN"), kLen);
  std::string buf(kLen, ' ');
  // Reads accept 1 to count(), here 1 and 2.
  for (std::uint32_t r : {0u, 3u, 100u}) EXPECT_THROW(f.read(r, buf.data()), std::out_of_range) << r;
  // Writes accept one number more than reads, because 3 would append; 4 would leave a gap.
  for (std::uint32_t r : {0u, 4u}) EXPECT_THROW(f.write(r, buf.data()), std::out_of_range) << r;
  // The block calls have the same upper limit: starting at 3 is allowed, even for a read, which
  // then returns 0 records. So 4 is the first start refused.
  EXPECT_THROW(f.readRecords(4, 1, buf.data()), std::out_of_range);
  EXPECT_THROW(f.writeRecords(4, 1, buf.data()), std::out_of_range);
  f.close();
  EXPECT_EQ(readBytes(dir / "R.SFN"), patterns(2));
}

// Enough records for several read-ahead blocks, with records straddling where 256 KiB would end.
TEST(RecordFile, ManyRecordsRoundTripThroughTheBuffers) {
  TempDir dir;
  const std::uint32_t n = 1000;
  {
    RecordFile f(dir.file("R.SFN"), kLen);
    // The temporary string is gone at the end of the statement, so write() has to copy the bytes
    // before it returns.
    for (std::uint32_t r = 1; r <= n; ++r) f.write(r, pattern(r).data());
    f.close();
  }
  ASSERT_EQ(readBytes(dir / "R.SFN"), patterns(n));

  RecordFile f(dir.file("R.SFN"), kLen);
  ASSERT_EQ(f.count(), n);
  std::string buf(kLen, ' ');
  for (std::uint32_t r = 1; r <= n; ++r) {
    f.read(r, buf.data());
    ASSERT_EQ(buf, pattern(r)) << r;
  }
  // Jumps to the end, back to the start and then backward, so the block held in memory is often
  // the wrong one. Record 227 covers bytes 261030 to 262184 and so straddles 262144, which is 256
  // KiB; record 226 ends just before it.
  for (std::uint32_t r : {n, 1u, 500u, 227u, 226u}) {
    f.read(r, buf.data());
    EXPECT_EQ(buf, pattern(r)) << r;
  }
  std::string chunk(7 * kLen, ' ');
  std::string all;
  for (std::uint32_t first = 1; first <= n;) {
    // A call may return fewer records than asked for, so the loop advances by what it got. As 1000
    // = 142 * 7 + 6, at least one call must come up short.
    const std::uint32_t got = f.readRecords(first, 7, chunk.data());
    // A result of 0 would leave first unchanged and the loop would never end.
    ASSERT_GT(got, 0u);
    all.append(chunk.data(), got * kLen);
    first += got;
  }
  EXPECT_EQ(all, patterns(n));
  EXPECT_EQ(f.readRecords(n + 1, 7, chunk.data()), 0u);
}

TEST(RecordFile, ReadsSeeEarlierWritesOfTheSameFile) {
  TempDir dir;
  writeBytes(dir / "R.SFN", patterns(3));
  RecordFile f(dir.file("R.SFN"), kLen);
  std::string buf(kLen, ' ');
  f.read(1, buf.data());  // fills the read-ahead with records 1-3
  const std::string fresh(kLen, 'z');
  // Record 2 is already in the read-ahead, so the next read would return old bytes if the write
  // did not update or drop them.
  f.write(2, fresh.data());
  f.read(2, buf.data());
  EXPECT_EQ(buf, fresh);
  // Record 4 did not exist when the read-ahead was filled, so its end must not be taken for the
  // end of the file.
  f.write(4, fresh.data());
  f.read(4, buf.data());
  EXPECT_EQ(buf, fresh);
  f.writeRecords(1, 1, fresh.data());
  f.read(1, buf.data());
  EXPECT_EQ(buf, fresh);
  // The neighbour that was never written has to keep its own bytes.
  f.read(3, buf.data());
  EXPECT_EQ(buf, pattern(3));
  f.close();
}

// Records move in large blocks: one system call per record would make scans and appends slow.
TEST(RecordFile, SequentialAccessUsesFewSystemCalls) {
  TempDir dir;
  // Nothing is told to fail here; the layer only counts. Its counts run on through both halves of
  // the test.
  testsupport::FailingLayer counting;
  testsupport::LayerScope scope(counting);
  const std::uint32_t n = 1000;  // about 1.1 MB
  {
    RecordFile f(dir.file("R.SFN"), kLen);
    for (std::uint32_t r = 1; r <= n; ++r) f.write(r, pattern(r).data());
    f.close();
  }
  // 1000 * 1155 = 1155000 bytes fill five blocks of 256 KiB, the last one partly, so 6 leaves room
  // for one extra call.
  EXPECT_LE(counting.calls(testsupport::Op::Write), 6);
  // The whole batch is flushed once, not block by block.
  EXPECT_EQ(counting.calls(testsupport::Op::Sync), 1);
  RecordFile f(dir.file("R.SFN"), kLen);
  std::string buf(kLen, ' ');
  for (std::uint32_t r = 1; r <= n; ++r) f.read(r, buf.data());
  f.close();
  EXPECT_LE(counting.calls(testsupport::Op::Read), 6);
  EXPECT_EQ(counting.calls(testsupport::Op::Sync), 1);  // a reader does not flush
}

// For commands that only read: nothing is created, not even an empty file.
TEST(RecordFile, ReadOnlyFileMissingReadsAsEmpty) {
  TempDir dir;
  // The second path lacks its folder too; for a read-only file that also counts as empty and is no
  // error.
  for (const fs::path &p : {dir / "RECIPE.SFN", dir / "nowhere" / "RECIPE.SFN"}) {
    SCOPED_TRACE(p);
    RecordFile f(DataFile{"RECIPE.SFN", p, true}, kLen);
    EXPECT_EQ(f.count(), 0u);
    f.close();
  }
  EXPECT_TRUE(fs::is_empty(dir.path()));
}

TEST(RecordFile, ReadOnlyFileReadsAndRefusesWrites) {
  TempDir dir;
  writeBytes(dir / "recipe.sfn", patterns(2));
  // The path is spelled unlike the file on disk, so opening read-only has to look past letter case
  // as well.
  RecordFile f(DataFile{"RECIPE.SFN", dir / "RECIPE.SFN", true}, kLen);
  ASSERT_EQ(f.count(), 2u);
  std::string buf(kLen, ' ');
  f.read(2, buf.data());
  EXPECT_EQ(buf, pattern(2));
  // A writable file would accept both of these numbers, 3 being the next to append, so it is the
  // read-only flag that causes the refusal.
  EXPECT_THROW(f.write(3, pattern(3).data()), std::logic_error);
  EXPECT_THROW(f.writeRecords(1, 1, pattern(1).data()), std::logic_error);
  f.close();
  EXPECT_EQ(readBytes(dir / "recipe.sfn"), patterns(2));
}

// A write never closed (an exception on the way) is undone, so a later failure of the same operation
// cannot leave half of it in the file.
TEST(RecordFile, WritesNeverClosedAreUndone) {
  TempDir dir;
  // The four extra bytes are a partial record, which the undo must bring back too.
  const std::string before = patterns(2) + "tail";
  for (const std::uint32_t n : {1u, 300u}) {  // in the buffer only; several blocks on the disk
    SCOPED_TRACE(n);
    writeBytes(dir / "R.SFN", before);
    {
      // The object is destroyed at the end of this block without close(), and that is what
      // triggers the undo.
      RecordFile f(dir.file("R.SFN"), kLen);
      // Overwrites an existing record, so cutting the file back to its old length would not be
      // enough to undo it.
      f.write(1, pattern(9).data());
      for (std::uint32_t r = 3; r < 3 + n; ++r) f.write(r, pattern(r).data());
    }
    // Compared as a bool, so a failure does not print the contents of both files.
    EXPECT_TRUE(readBytes(dir / "R.SFN") == before);
  }
}

TEST(RecordFile, OpenInMissingFolderNamesTheFile) {
  TempDir dir;
  try {
    // The first member is the name shown to the user and the second the real path. The error has
    // to carry the first.
    RecordFile f(DataFile{"C:\\NOWHERE\\RECIPE.SFN", dir / "nowhere" / "RECIPE.SFN"}, kLen);
    ADD_FAILURE() << "no exception";
  } catch (const StorageError &e) {
    EXPECT_EQ(e.path(), "C:\\NOWHERE\\RECIPE.SFN");
    EXPECT_EQ(e.reason(), std::string("cannot open: ") + std::strerror(ENOENT));
    EXPECT_THAT(e.what(), testing::StartsWith("C:\\NOWHERE\\RECIPE.SFN: "));
  }
}

TEST(ResolveNoCase, FindsTheOneExistingSpelling) {
  TempDir dir;
  fs::create_directories(dir / "SAFFREL" / "Data");
  writeBytes(dir / "SAFFREL" / "RECIPE.SFN", "");
  struct Case {
    const char *given;
    const char *found;
  };
  // Each part of the path is matched in turn, folders as well as the file name. From the first
  // part that does not exist, the rest stays as given.
  const Case cases[] = {
      {"saffrel/recipe.sfn", "SAFFREL/RECIPE.SFN"},
      {"SAFFREL/RECIPE.SFN", "SAFFREL/RECIPE.SFN"},
      {"Saffrel/DATA", "SAFFREL/Data"},
      {"saffrel/new.sfn", "SAFFREL/new.sfn"},        // missing: the given spelling
      {"Missing/recipe.sfn", "Missing/recipe.sfn"},  // nothing below a missing folder is looked up
      {"saffrel/recipe.sfn/x", "SAFFREL/RECIPE.SFN/x"},
  };
  for (const Case &c : cases) EXPECT_EQ(resolveNoCase(dir.path() / c.given), dir.path() / c.found) << c.given;
}

// Picking one of several would let two commands use two different files under one name.
TEST(ResolveNoCase, RefusesNamesThatDifferOnlyInCase) {
  TempDir dir;
  fs::create_directories(dir / "SAFFREL");
  fs::create_directories(dir / "saffrel");
  fs::create_directories(dir / "Other");
  writeBytes(dir / "Other" / "Both.sfn", "");
  writeBytes(dir / "Other" / "both.sfn", "");
  // Created in a different order from the one in the message, which sorts capitals first, so the
  // text cannot depend on the order in which the directory lists its entries.
  for (const char *variant : {"mULTI.sfn", "Multi.SFN", "MULTI.sfn"}) writeBytes(dir / "Other" / variant, "");
  struct Case {
    const char *given;
    const char *message;
  };
  // In the last case the conflict lies in the folder, and it is reported although neither folder
  // holds a RECIPE.SFN.
  const Case cases[] = {
      {"Other/both.sfn", "Both.sfn and both.sfn differ only in letter case; keep one of them"},  // exact too
      {"other/BOTH.SFN", "Both.sfn and both.sfn differ only in letter case; keep one of them"},
      {"Other/multi.sfn", "MULTI.sfn, Multi.SFN and mULTI.sfn differ only in letter case; keep one of them"},
      {"Saffrel/RECIPE.SFN", "SAFFREL and saffrel differ only in letter case; keep one of them"},
  };
  for (const Case &c : cases) {
    try {
      resolveNoCase(dir.path() / c.given);
      ADD_FAILURE() << c.given << ": no CaseConflict";
    } catch (const CaseConflict &e) {
      EXPECT_STREQ(e.what(), c.message) << c.given;
    }
  }
}

TEST(RecordFile, OpensAFileWhoseNameDiffersInCase) {
  TempDir dir;
  writeBytes(dir / "RECIPE.SFN", patterns(2));
  {
    RecordFile f(dir.file("recipe.sfn"), kLen);
    EXPECT_EQ(f.count(), 2u);
    f.write(3, pattern(3).data());
    f.close();
  }
  EXPECT_FALSE(fs::exists(dir / "recipe.sfn"));
  EXPECT_EQ(readBytes(dir / "RECIPE.SFN"), patterns(3));
  RecordFile created(dir.file("Fresh.Sfn"), kLen);
  created.close();
  // With no existing spelling to follow, a new file takes the one it was given.
  EXPECT_TRUE(fs::exists(dir / "Fresh.Sfn"));
}

}  // namespace
}  // namespace storage
