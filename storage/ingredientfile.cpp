#include "storage/ingredientfile.h"

#include <cstring>
#include <system_error>

#include "storage/ansi.h"
#include "storage/error.h"
#include "storage/recordblock.h"

namespace storage {

namespace {

template <typename Fn>
void checked(const DataFile &file, Fn &&fn) {
  try {
    fn();
  } catch (const std::system_error &e) {
    throw StorageError(file.name, e.what());
  }
}

}  // namespace

void scanIngredients(const DataFile &file,
                     const std::function<bool(std::uint32_t, const IngredientRecord &)> &visit) {
  RecordFile f(file, IngredientRecord::kSize);
  eachRecord<IngredientRecord>(f, visit);
  f.close();
}

bool findIngredient(const DataFile &file, std::string_view name) {
  RecordFile f(file, IngredientRecord::kSize);
  IngredientRecord record;
  const bool found = findByName(f, TextKey(name), &record) != 0;
  f.close();
  return found;
}

std::uint32_t appendIngredient(const DataFile &file, const IngredientRecord &record) {
  return appendRecord(file, record);
}

void deleteIngredient(const DataFile &ingredients, const DataFile &scratch, std::uint32_t d) {
  const auto scratchHost = resolveNoCase(scratch.host);
  checked(scratch, [&] { fileLayer().remove(scratchHost); });
  try {
    {
      RecordFile from(ingredients, IngredientRecord::kSize);
      RecordFile to(DataFile{scratch.name, scratchHost}, IngredientRecord::kSize, true);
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
      to.close();
      from.close();
    }
    // One step: the ingredient file is replaced, never missing.
    const auto target = resolveNoCase(ingredients.host);
    checked(ingredients, [&] { fileLayer().rename(scratchHost, target); });
  } catch (...) {
    try {
      fileLayer().remove(scratchHost);
    } catch (...) {
    }
    throw;
  }
}

}  // namespace storage
