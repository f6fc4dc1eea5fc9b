#include "book/recipebook.h"

#include <algorithm>
#include <stdexcept>
#include <unordered_map>

#include "book/recordname.h"
#include "book/store.h"
#include "exchange/json/json.h"
#include "storage/ansi.h"
#include "storage/appendall.h"
#include "storage/lock.h"
#include "storage/rebuild.h"
#include "storage/recipefile.h"

namespace book {

namespace {

using storage::DataFile;
using storage::DataLock;
using storage::LockMode;
using storage::RecipeRecord;
using storage::StorageError;

std::string_view bytes(const RecipeRecord &record) {
  return {record.bytes.data(), record.bytes.size()};
}

// The store's name beside the file's: "C:\SAFFREL\RECIPE.SFN" -> "C:\SAFFREL\recipe.db".
std::string besideName(const std::string &fileName) {
  const std::size_t cut = fileName.find_last_of("\\/");
  if (cut != std::string::npos) return fileName.substr(0, cut + 1) + "recipe.db";
  if (fileName.size() >= 2 && fileName[1] == ':') return fileName.substr(0, 2) + "recipe.db";
  return "recipe.db";
}

// The rows of record n and the one of them that applies, if any.
struct RowsOf {
  std::vector<Row> rows;
  const Row *applying = nullptr;
};
RowsOf rowsOf(Store *store, std::uint32_t n, const RecipeRecord &record) {
  RowsOf out;
  if (!store) return out;
  out.rows = store->rows(n);
  for (const Row &row : out.rows)
    if (row.record == bytes(record)) out.applying = &row;
  return out;
}

// One transaction of the store: rolled back unless committed.
class Transaction {
 public:
  explicit Transaction(Store &store) : store_(store) { store_.begin(); }
  ~Transaction() {
    if (!done_) store_.rollback();
  }
  void commit() {
    store_.commit();
    done_ = true;
  }

 private:
  Store &store_;
  bool done_ = false;
};

// Clears rows whose removal nothing depends on (leftovers that do not apply); a failure leaves them,
// ignored, for the next save.
template <typename F>
void tidy(F &&f) noexcept {
  try {
    f();
  } catch (const StorageError &) {
  }
}

// The most the buffer of prepare() keeps for the next recipe.
constexpr std::size_t kKeptJson = 1 << 16;

}  // namespace

Entry prepare(exchange::Recipe recipe, std::vector<std::string> &notes) {
  // The record's name and type are how a recipe is listed and found: made from the name (or the title) and
  // the type (or the category) by the record rule, which keeps text the record holds as it is. The whole
  // title and category stay with the recipe where they are not the record's.
  std::string title = exchange::wholeTitle(recipe), category = exchange::wholeCategory(recipe);
  std::string name = recordName(recipe.name.empty() ? title : recipe.name);
  std::string type = recordType(recipe.type.empty() ? category : recipe.type);
  if (name != storage::trimRight(recipe.name)) notes.push_back("named \"" + name + "\" in the record");
  if (type != storage::trimRight(recipe.type)) notes.push_back("typed \"" + type + "\" in the record");
  recipe.title = title == name ? std::string() : std::move(title);
  recipe.category = category == type ? std::string() : std::move(category);
  recipe.name = std::move(name);
  recipe.type = std::move(type);
  Entry entry;
  entry.record = exchange::toRecord(recipe, notes);
  entry.recipe = std::move(recipe);
  exchange::Recipe held = exchange::fromRecord(entry.record);
  if (held == entry.recipe) return entry;
  entry.recipe.name = std::move(held.name);
  entry.recipe.type = std::move(held.type);
  // Written into the thread's own buffer and copied at its size: the row's string grown as it is written
  // would be allocated and copied over again a dozen times.
  thread_local std::string json;
  json.clear();
  exchange::JsonWriter::appendRecipe(json, entry.recipe);
  entry.whole = json;
  if (json.capacity() > kKeptJson) std::string().swap(json);
  return entry;
}

DataFile storeFile(const DataFile &recipeFile) {
  return {besideName(recipeFile.name), recipeFile.host.parent_path() / "recipe.db", recipeFile.readOnly};
}

Loaded read(const DataFile &recipeFile, std::uint32_t n) {
  const DataLock lock(recipeFile, LockMode::Shared);
  Loaded out;
  out.number = n;
  {
    storage::RecordFile f(recipeFile, RecipeRecord::kSize);
    if (n < 1 || n > f.count()) throw std::out_of_range(recipeFile.name + ": no recipe " + std::to_string(n));
    f.read(n, out.record.bytes.data());
    f.close();
  }
  out.recipe = exchange::fromRecord(out.record);
  const DataFile db = storeFile(recipeFile);
  try {
    const auto store = Store::open(db, lock, Store::Mode::Read);
    const RowsOf rows = rowsOf(store.get(), n, out.record);
    if (rows.applying) {
      // Kept even when it cannot be read, so that a save can tell whether it changed meanwhile.
      out.whole = rows.applying->whole;
      out.recipe = exchange::readJsonRecipe(out.whole);
    }
  } catch (const StorageError &e) {
    out.storeProblem = e;
  } catch (const exchange::JsonError &e) {
    out.storeProblem = StorageError(
        db.name, "the whole recipe of record " + std::to_string(n) + " cannot be read: " + e.what());
  }
  return out;
}

exchange::Recipe All::recipe(std::size_t i) const {
  return wholes[i].empty() ? exchange::fromRecord(records[i]) : exchange::readJsonRecipe(wholes[i]);
}

void withAll(const DataFile &recipeFile, const std::function<void(All &)> &visit) {
  const DataLock lock(recipeFile, LockMode::Shared);
  storage::withAllRecipes(recipeFile, [&](std::span<const RecipeRecord> records) {
    All all;
    all.records = records;
    all.wholes.resize(records.size());
    try {
      if (const auto store = Store::open(storeFile(recipeFile), lock, Store::Mode::Read)) {
        store->all([&](Row &&row) {
          if (row.number >= 1 && row.number <= records.size() && row.record == bytes(records[row.number - 1]))
            all.wholes[row.number - 1] = std::move(row.whole);
        });
      }
    } catch (const StorageError &e) {
      all.wholes.assign(records.size(), std::string());
      all.storeProblem = e;
    }
    visit(all);
  });
}

std::vector<Titled> wholeTitles(const DataFile &recipeFile) {
  std::vector<Titled> out;
  const DataLock lock(recipeFile, LockMode::Shared);
  storage::withAllRecipes(recipeFile, [&](std::span<const RecipeRecord> records) {
    try {
      const auto store = Store::open(storeFile(recipeFile), lock, Store::Mode::Read);
      if (!store) return;
      // By number, at most one row of a number applying.
      store->all([&](Row &&row) {
        if (row.number < 1 || row.number > records.size() || row.record != bytes(records[row.number - 1]))
          return;
        try {
          const exchange::Recipe r = exchange::readJsonRecipe(row.whole);
          out.push_back({row.number, exchange::wholeTitle(r), exchange::wholeCategory(r)});
        } catch (const exchange::JsonError &) {
        }
      });
    } catch (const StorageError &) {
      out.clear();
    }
  });
  return out;
}

std::unordered_map<std::string, std::string> sharedCategories(const DataFile &recipeFile) {
  std::unordered_map<std::string, std::string> out;
  const DataLock lock(recipeFile, LockMode::Shared);
  const std::vector<Titled> titled = wholeTitles(recipeFile);
  if (titled.empty()) return out;
  struct Category {
    std::string text;
    bool same = true, rowed = false;
  };
  std::unordered_map<std::string, Category> byType;
  std::size_t next = 0;
  storage::scanRecipes(recipeFile, [&](std::uint32_t r, const RecipeRecord &record) {
    const std::string type = record.text(RecipeRecord::Field::Type);
    while (next < titled.size() && titled[next].number < r) ++next;
    const bool rowed = next < titled.size() && titled[next].number == r;
    const std::string &category = rowed ? titled[next].category : type;
    const auto [at, first] = byType.try_emplace(nameKey(type), Category{category});
    if (!first && at->second.text != category) at->second.same = false;
    at->second.rowed = at->second.rowed || rowed;
    return false;
  });
  for (auto &[key, category] : byType)
    if (category.same && category.rowed) out.emplace(key, std::move(category.text));
  return out;
}

std::optional<std::uint32_t> findKnown(const DataFile &recipeFile, std::string_view text) {
  const DataLock lock(recipeFile, LockMode::Shared);
  std::optional<std::uint32_t> found;
  if (const std::optional<storage::FoundRecipe> named = storage::findRecipe(recipeFile, text))
    found = named->number;
  // A record without a row has its name as its title.
  const std::string key = titleKey(text);
  const std::vector<Titled> titled = wholeTitles(recipeFile);
  std::size_t next = 0;
  storage::scanRecipes(recipeFile, [&](std::uint32_t r, const RecipeRecord &record) {
    if (found && r >= *found) return true;
    while (next < titled.size() && titled[next].number < r) ++next;
    const bool rowed = next < titled.size() && titled[next].number == r;
    if (rowed ? titleKey(titled[next].title) == key
              : storedNameHasTitleKey(record.raw(RecipeRecord::Field::Name), key))
      found = r;
    return found && *found == r;
  });
  return found;
}

void Parts::read(std::size_t from, std::size_t to,
                 const std::function<void(std::size_t, std::string_view)> &take) const {
  to = std::min(to, records.size());
  std::size_t next = from;  // the first record not yet handed on
  const auto upTo = [&](std::size_t end) {
    for (; next < end; ++next) take(next, {});
  };
  if (hasStore_ && from < to) {
    if (const auto store = Store::open(storeFile(file_), lock_, Store::Mode::Read)) {
      // At most one row of a number applies; the others are passed over.
      store->range(static_cast<std::uint32_t>(from + 1), static_cast<std::uint32_t>(to),
                   [&](std::uint32_t number, std::string_view record, std::string_view whole) {
                     const std::size_t i = number - 1;
                     if (i < next || record != bytes(records[i])) return;
                     upTo(i);
                     take(next++, whole);
                   });
    }
  }
  upTo(to);
}

void withParts(const DataFile &recipeFile, const std::function<void(const Parts &)> &visit) {
  const DataLock lock(recipeFile, LockMode::Shared);
  storage::withAllRecipes(recipeFile, [&](std::span<const RecipeRecord> records) {
    Parts parts(recipeFile, lock);
    parts.records = records;
    try {
      // Opened once here, so that what keeps it from being read is found before the parts are read, and a
      // save that was cut off is rolled back before they are.
      parts.hasStore_ = Store::open(storeFile(recipeFile), lock, Store::Mode::Read) != nullptr;
    } catch (const StorageError &e) {
      parts.storeProblem = e;
    }
    visit(parts);
  });
}

std::uint32_t append(const DataFile &recipeFile, const Entry &entry) {
  const DataLock lock(recipeFile, LockMode::Exclusive);
  storage::RecordFile f(recipeFile, RecipeRecord::kSize);
  const std::uint32_t n = f.count() + 1;
  const DataFile db = storeFile(recipeFile);
  std::unique_ptr<Store> store;
  if (entry.needsRow()) {
    store = Store::open(db, lock, Store::Mode::Create);
    Transaction t(*store);
    store->removeFrom(n);  // what an interrupted save left
    store->insert(n, bytes(entry.record), entry.whole);
    t.commit();
  } else {
    // A leftover row that happened to match the new record would apply to it.
    tidy([&] {
      if (auto s = Store::open(db, lock, Store::Mode::Write)) s->removeFrom(n);
    });
  }
  try {
    f.write(n, entry.record.bytes.data());
    f.close();
  } catch (const StorageError &) {
    if (store) tidy([&] { store->removeFrom(n); });
    throw;
  }
  return n;
}

std::uint32_t appendAll(const DataFile &recipeFile, const std::vector<const Entry *> &entries,
                        const DataFile &ingredientFile,
                        const std::vector<storage::IngredientRecord> &ingredients) {
  const DataLock lock(recipeFile, LockMode::Exclusive);
  const std::uint32_t first = storage::recipeCount(recipeFile) + 1;
  const DataFile db = storeFile(recipeFile);
  const bool anyRow =
      std::any_of(entries.begin(), entries.end(), [](const Entry *e) { return e->needsRow(); });
  std::unique_ptr<Store> store;
  if (anyRow) {
    store = Store::open(db, lock, Store::Mode::Create);
    Transaction t(*store);
    store->removeFrom(first);
    for (std::size_t i = 0; i < entries.size(); ++i)
      if (entries[i]->needsRow())
        store->insert(first + static_cast<std::uint32_t>(i), bytes(entries[i]->record), entries[i]->whole);
    t.commit();
  } else {
    tidy([&] {
      if (auto s = Store::open(db, lock, Store::Mode::Write)) s->removeFrom(first);
    });
  }
  std::vector<const RecipeRecord *> records;
  records.reserve(entries.size());
  for (const Entry *e : entries) records.push_back(&e->record);
  try {
    storage::appendAll(recipeFile, records, ingredientFile, ingredients);
  } catch (const StorageError &) {
    if (store) tidy([&] { store->removeFrom(first); });
    throw;
  }
  return first;
}

Rewritten rewrite(const DataFile &recipeFile, std::uint32_t n, const Entry &entry, const Loaded *loaded) {
  const DataLock lock(recipeFile, LockMode::Exclusive);
  storage::RecordFile f(recipeFile, RecipeRecord::kSize);
  if (n < 1 || n > f.count()) throw std::out_of_range(recipeFile.name + ": no recipe " + std::to_string(n));
  RecipeRecord now;
  f.read(n, now.bytes.data());
  // Without a readable store it cannot be told whether the record has a whole recipe: refused.
  const DataFile db = storeFile(recipeFile);
  auto store = Store::open(db, lock, entry.needsRow() ? Store::Mode::Create : Store::Mode::Write);
  const RowsOf rows = rowsOf(store.get(), n, now);
  if (loaded) {
    const std::string_view whole =
        rows.applying ? std::string_view(rows.applying->whole) : std::string_view();
    if (now.bytes != loaded->record.bytes || whole != loaded->whole) return Rewritten::Changed;
  }

  if (now.bytes == entry.record.bytes) {
    // Only text beyond the record changed: the row alone, in one step.
    f.close();
    if (store) {
      Transaction t(*store);
      store->remove(n);
      if (entry.needsRow()) store->insert(n, bytes(entry.record), entry.whole);
      t.commit();
    }
    return Rewritten::Done;
  }

  // The new row first, ignored until the record holds its bytes; a leftover with those bytes goes too.
  if (store) {
    if (entry.needsRow())
      store->insert(n, bytes(entry.record), entry.whole);
    else
      store->removeKey(n, bytes(entry.record));
  }
  try {
    f.write(n, entry.record.bytes.data());
    f.close();
  } catch (const StorageError &) {
    if (store && entry.needsRow()) tidy([&] { store->removeKey(n, bytes(entry.record)); });
    throw;
  }
  if (store) tidy([&] { store->removeOthers(n, bytes(entry.record)); });
  return Rewritten::Done;
}

Rewritten remove(const DataFile &recipeFile, const std::vector<Taken> &taken) {
  const DataLock lock(recipeFile, LockMode::Exclusive);
  if (lock.onRecipeFile())
    throw StorageError(recipeFile.name,
                       "recipes cannot be deleted here: the folder cannot be locked, so the recipe file is "
                       "locked in its place, and a rebuilt recipe file would lose that lock");
  // The records are read in place, from a descriptor open for reading only: once the new file has
  // replaced the old one, nothing that happens to this one matters.
  DataFile reading = recipeFile;
  reading.readOnly = true;
  storage::RecordFile f(reading, RecipeRecord::kSize);
  const std::uint32_t count = f.count();
  std::vector<RecipeRecord> copied;
  const char *mapped = count ? f.mapRecords(1, count) : nullptr;
  if (!mapped && count) {
    copied.resize(count);
    f.readRecords(1, count, reinterpret_cast<char *>(copied.data()));
    mapped = reinterpret_cast<const char *>(copied.data());
  }
  const std::span<const RecipeRecord> records(reinterpret_cast<const RecipeRecord *>(mapped), count);
  std::vector<std::uint32_t> gone;  // ascending
  for (const Taken &t : taken) {
    if (t.number < 1 || t.number > count || records[t.number - 1].bytes != t.record.bytes)
      return Rewritten::Changed;
    gone.push_back(t.number);
  }
  std::sort(gone.begin(), gone.end());
  gone.erase(std::unique(gone.begin(), gone.end()), gone.end());
  if (gone.empty()) return Rewritten::Done;
  const std::uint32_t first = gone.front();
  const auto newCount = static_cast<std::uint32_t>(count - gone.size());

  // The rows from the first record taken out on are copied, in one transaction, to where their records
  // go: a row of a recipe taken out to number 0, which no record has. The old rows stay until the new
  // file is in place, so that each book has its rows whatever happens meanwhile; afterwards they go. A row
  // that its copy duplicates is how check tells what a delete cut off left from a changed record.
  auto store = Store::open(storeFile(recipeFile), lock, Store::Mode::Write);
  bool moved = false;                    // rows from `first` on were read: the part of the table to tidy
  constexpr std::uint32_t kPart = 1024;  // the numbers whose rows are held in memory at once
  // The rows numbered from..to that apply to the record recordAt(k) for their number k, copied out, so
  // that they are read whole before any row is written.
  const auto applying = [&](std::uint32_t from, std::uint32_t to, const auto &recordAt) {
    std::vector<Row> rows;
    store->range(from, to, [&](std::uint32_t k, std::string_view record, std::string_view whole) {
      moved = true;
      if (record == bytes(recordAt(k))) rows.push_back({k, std::string(record), std::string(whole)});
    });
    return rows;
  };
  const auto copyRows = [&] {
    if (!store) return;
    Transaction t(*store);
    for (std::uint32_t from = first; from <= count; from += kPart) {
      // Each goes below where it was read.
      for (const Row &row :
           applying(from, std::min(count, from + kPart - 1),
                    [&](std::uint32_t k) -> const RecipeRecord & { return records[k - 1]; })) {
        const auto at = std::lower_bound(gone.begin(), gone.end(), row.number);
        const bool isGone = at != gone.end() && *at == row.number;
        const auto to = isGone ? 0 : row.number - static_cast<std::uint32_t>(at - gone.begin());
        store->insert(to, row.record, row.whole);
      }
    }
    t.commit();
  };
  storage::rebuildWithout(recipeFile, RecipeRecord::kSize, gone, nullptr, copyRows);

  if (store && moved) {
    // The rows that do not apply to the new book go; when this fails they are ignored.
    tidy([&] {
      Transaction t(*store);
      for (const std::uint32_t d : gone) store->removeKey(0, bytes(records[d - 1]));
      if (newCount < count) store->removeBetween(newCount + 1, count);
      // The part of the table from `first` on is written anew, from its end back, with the rows that
      // apply to the new book only, so that its pages are full again.
      std::vector<std::uint32_t> below(gone.size());
      for (std::size_t i = 0; i < gone.size(); ++i) below[i] = gone[i] - static_cast<std::uint32_t>(i);
      const auto oldNumber = [&](std::uint32_t k) {
        return k +
               static_cast<std::uint32_t>(std::upper_bound(below.begin(), below.end(), k) - below.begin());
      };
      for (std::uint32_t to = newCount; to >= first;) {
        const std::uint32_t from = to - first + 1 > kPart ? to - kPart + 1 : first;
        const std::vector<Row> part = applying(
            from, to, [&](std::uint32_t k) -> const RecipeRecord & { return records[oldNumber(k) - 1]; });
        store->removeBetween(from, to);
        for (const Row &row : part) store->insert(row.number, row.record, row.whole);
        if (from == first) break;
        to = from - 1;
      }
      t.commit();
    });
  }
  // The file was only read: the records are in the new file, whatever closing this one says.
  try {
    f.close();
  } catch (const StorageError &) {
  }
  return Rewritten::Done;
}

std::vector<std::string> check(const DataFile &recipeFile) {
  const DataLock lock(recipeFile, LockMode::Shared);
  std::vector<std::string> found;
  const auto store = Store::open(storeFile(recipeFile), lock, Store::Mode::Read);
  if (!store) return found;
  const std::vector<Row> keys = store->keys();
  if (keys.empty()) return found;
  // A row whose record bytes another row holds as well was copied by a delete that was cut off, for the
  // book it would have made or the one it left: not a change made behind the store's back.
  std::unordered_map<std::string_view, int> holders;
  for (const Row &key : keys) ++holders[key.record];
  const auto copied = [&](const Row &key) { return holders[key.record] > 1; };
  std::size_t next = 0;
  std::uint32_t count = 0;
  storage::scanRecipes(recipeFile, [&](std::uint32_t r, const RecipeRecord &record) {
    count = r;
    bool has = false, applies = false;
    for (; next < keys.size() && keys[next].number <= r; ++next) {
      if (keys[next].number < r) continue;
      has = has || !copied(keys[next]);
      applies = applies || keys[next].record == bytes(record);
    }
    if (has && !applies)
      found.push_back("record " + std::to_string(r) +
                      ": changed by a program that does not keep whole recipes; the record is used");
    return next == keys.size();
  });
  for (; next < keys.size(); ++next) {
    if (keys[next].number <= count || copied(keys[next])) continue;
    found.push_back("record " + std::to_string(keys[next].number) +
                    ": a whole recipe kept for a record past the end of the file; it is not used");
    while (next + 1 < keys.size() && keys[next + 1].number == keys[next].number) ++next;
  }
  return found;
}

}  // namespace book
