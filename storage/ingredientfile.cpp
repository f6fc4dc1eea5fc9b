#include "storage/ingredientfile.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>
#include <system_error>

#include "storage/ansi.h"
#include "storage/error.h"
#include "storage/lock.h"
#include "storage/recordblock.h"

namespace fs = std::filesystem;

namespace storage {

namespace {

fs::path spelledOnDisk(const DataFile &file) {
  try {
    return file.host.parent_path() / matchNoCase(file.host.parent_path(), file.host.filename().native());
  } catch (const CaseConflict &e) {
    throw StorageError(file.name, e.what());
  }
}

// A new, empty file beside `target`, under a name that nothing had there.
fs::path createBeside(const DataFile &ingredients, const fs::path &target) {
  for (int n = 0;; ++n) {
    fs::path fresh = target;
    fresh += "." + std::to_string(::getpid()) + "-" + std::to_string(n) + ".new";
    std::unique_ptr<FileLayer::File> f;
    try {
      f = fileLayer().open(fresh, FileLayer::Mode::CreateNew);
    } catch (const std::system_error &e) {
      if (e.code() == std::errc::file_exists && n < 99) continue;
      throw StorageError(ingredients.name, e.what());
    }
    try {
      f->close();
    } catch (const std::system_error &e) {
      try {
        fileLayer().remove(fresh);
      } catch (...) {
      }
      throw StorageError(ingredients.name, e.what());
    }
    return fresh;
  }
}

}  // namespace

void scanIngredients(const DataFile &file,
                     const std::function<bool(std::uint32_t, const IngredientRecord &)> &visit) {
  const DataLock lock(file, LockMode::Shared);
  RecordFile f(file, IngredientRecord::kSize);
  eachRecord<IngredientRecord>(f, visit);
  f.close();
}

bool findIngredient(const DataFile &file, std::string_view name) {
  const DataLock lock(file, LockMode::Shared);
  RecordFile f(file, IngredientRecord::kSize);
  IngredientRecord record;
  const bool found = findByName(f, TextKey(name), &record) != 0;
  f.close();
  return found;
}

std::uint32_t appendIngredient(const DataFile &file, const IngredientRecord &record) {
  return appendRecord(file, record);
}

// The new file is written beside the file it replaces: the scratch file in the data folder, or, for an
// ingredient file that is a link to a file elsewhere, a fresh file beside the link's target, so that the
// rename keeps the link. It gets the old file's mode, and the folder is flushed after the rename.
void deleteIngredient(const DataFile &ingredients, const DataFile &scratch, std::uint32_t d) {
  if (ingredients.readOnly || scratch.readOnly)
    throw std::logic_error(ingredients.name + ": opened for reading only");
  const DataLock lock(ingredients, LockMode::Exclusive);
  const DataLock scratchLock(scratch, LockMode::Exclusive);  // the same folder: joins the lock
  const fs::path target = spelledOnDisk(ingredients);
  const fs::path scratchDir = scratch.host.parent_path();
  // Left over by an earlier rebuild that was cut short, in whatever letter case.
  for (const std::string &old : spellingsNoCase(scratchDir, scratch.host.filename().native()))
    checked(scratch.name, [&] { fileLayer().remove(scratchDir / old); });

  std::error_code ec;
  fs::path replaced = target;  // the file the rename replaces
  DataFile written{scratch.name, scratch.host};
  if (fs::is_symlink(target, ec)) {
    replaced = fs::canonical(target, ec);
    if (ec) throw StorageError(ingredients.name, "cannot open: " + ec.message());
    written = DataFile{ingredients.name, createBeside(ingredients, replaced)};
  }
  try {
    {
      RecordFile from(ingredients, IngredientRecord::kSize);
      RecordFile to(written, IngredientRecord::kSize, true);
      const std::size_t len = IngredientRecord::kSize;
      RecordBlock<IngredientRecord> block(from.blockRecords());
      char *bytes = block.bytes();
      std::uint32_t kept = 0;
      for (std::uint32_t first = 1; first <= from.count();) {
        std::uint32_t got = from.readRecords(first, from.blockRecords(), bytes);
        const std::uint32_t n = got;
        if (d >= first && d - first < got) {
          const std::size_t at = std::size_t{d - first} * len;
          std::memmove(bytes + at, bytes + at + len, (got - 1 - (d - first)) * len);
          --got;
        }
        to.writeRecords(kept + 1, got, bytes);
        kept += got;
        first += n;
      }
      to.setPermissions(from.permissions());
      to.close();
      from.close();
    }
    // One step: the ingredient file is replaced, never missing.
    checked(ingredients.name, [&] { fileLayer().rename(written.host, replaced); });
  } catch (...) {
    try {
      fileLayer().remove(written.host);
    } catch (...) {
    }
    throw;
  }
  // Until the folder is on the disk, a power cut can bring the old file back.
  try {
    fileLayer().openDirectory(replaced.parent_path())->sync();
  } catch (const std::system_error &e) {
    throw mayHoldChange(StorageError(ingredients.name, e.what()));
  }
}

}  // namespace storage
