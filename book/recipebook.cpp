#include "book/recipebook.h"

#include <sys/statvfs.h>

#include <algorithm>
#include <cctype>
#include <deque>
#include <stdexcept>
#include <unordered_map>
#include <unordered_set>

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

std::string_view nameField(std::string_view record) {
  return record.substr(0, RecipeRecord::kNameWidth);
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

// Clears what nothing depends on (rows that apply to no record); a failure of any kind leaves them,
// ignored.
template <typename F>
void tidy(F &&f) noexcept {
  try {
    f();
  } catch (...) {
  }
}

Reporter &reporter() {
  static Reporter r;
  return r;
}

void note(const std::string &file, const std::string &text) {
  if (reporter().note) reporter().note(file, text);
}

Listing listingOf(const exchange::Recipe &recipe) {
  return {exchange::wholeTitle(recipe), exchange::wholeCategory(recipe)};
}

// The book's records by name field, for those of the names asked for: one pass over the records.
using ByName = std::unordered_map<std::string_view, std::vector<std::uint32_t>>;
ByName recordsNamed(std::span<const RecipeRecord> records,
                    const std::unordered_set<std::string_view> &names) {
  ByName out;
  if (names.empty()) return out;
  for (std::size_t i = 0; i < records.size(); ++i) {
    const std::string_view name = nameField(bytes(records[i]));
    if (names.count(name)) out[name].push_back(static_cast<std::uint32_t>(i + 1));
  }
  return out;
}

// The first free name of the form "NAME (2)", "NAME (3)"... for a record's name as stored; `taken` is given
// each candidate's storedKey.
std::string freeName(std::string_view stored, const std::function<bool(const std::string &)> &taken) {
  const std::string name = storage::fromAnsi(storage::trimRight(stored));
  for (std::size_t n = 2;; ++n)
    if (std::string candidate = suffixedName(name, n); !taken(storedKey(storage::toAnsi(candidate))))
      return candidate;
}

// The entry under a distinct name: the recipe as it was, its name the first free "NAME (n)".
Entry renamedEntry(const Entry &entry, const std::function<bool(const std::string &)> &taken) {
  // From what is stored, not from entry.recipe: an import frees that while it writes.
  exchange::Recipe recipe = exchange::fromRecord(entry.record);
  if (entry.needsRow()) recipe = exchange::readJsonRecipe(entry.whole);
  recipe.name = freeName(entry.record.raw(RecipeRecord::Field::Name), taken);
  std::vector<std::string> notes;  // the name fits; the rest is as it was
  return prepare(std::move(recipe), notes);
}

// The entries to write at first, first + 1, ... into the book `records` (record `replacing` to be written
// over, 0 for none), each renamed where it would give a record the bytes of another while either has a
// row; the renames are added to `renamed`. The names of the book are read only when one is needed.
std::vector<const Entry *> distinct(std::span<const RecipeRecord> records, std::uint32_t replacing,
                                    const std::vector<const Entry *> &entries, Store *store,
                                    std::deque<Entry> &held, std::vector<Renamed> *renamed) {
  std::unordered_set<std::string_view> names;
  if (!records.empty())
    for (const Entry *e : entries) names.insert(nameField(bytes(e->record)));
  const ByName book = recordsNamed(records, names);
  std::unordered_multimap<std::int64_t, const Entry *> earlier;  // the batch's records so far, by digest
  std::unordered_set<std::string> taken;                         // every name's key, once needed
  const auto isTaken = [&](const std::string &key) {
    if (taken.empty()) {
      for (std::size_t i = 0; i < records.size(); ++i)
        if (i + 1 != replacing) taken.insert(storedKey(records[i].raw(RecipeRecord::Field::Name)));
      for (const Entry *e : entries) taken.insert(storedKey(e->record.raw(RecipeRecord::Field::Name)));
    }
    return taken.count(key) > 0;
  };
  std::vector<const Entry *> out;
  out.reserve(entries.size());
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const Entry *e = entries[i];
    const std::string_view b = bytes(e->record);
    bool clash = false;
    for (auto [at, end] = earlier.equal_range(e->digest); at != end && !clash; ++at)
      clash = bytes(at->second->record) == b && (e->needsRow() || at->second->needsRow());
    if (const auto it = book.find(nameField(b)); !clash && it != book.end()) {
      for (const std::uint32_t r : it->second) {
        if (r == replacing || bytes(records[r - 1]) != b) continue;
        clash = e->needsRow() || (store && store->whole(r, b));
        if (clash) break;
      }
    }
    if (clash) {
      held.push_back(renamedEntry(*e, isTaken));
      e = &held.back();
      const std::string to = storage::fromAnsi(storage::trimRight(e->record.raw(RecipeRecord::Field::Name)));
      taken.insert(storedKey(e->record.raw(RecipeRecord::Field::Name)));
      if (renamed)
        renamed->push_back(
            {i, storage::fromAnsi(storage::trimRight(entries[i]->record.raw(RecipeRecord::Field::Name))), to});
    }
    earlier.emplace(e->digest, e);
    out.push_back(e);
  }
  return out;
}

// Drops, in the store's open transaction, the rows of the name field `name` that apply to no record of
// `records` (except record `except`) nor to any of `also`: the rows of a recipe of that name that a program
// that does not keep whole recipes changed, or that a save cut off left.
void dropStale(Store &store, std::string_view name, std::span<const RecipeRecord> records,
               std::uint32_t except, const std::unordered_set<std::string_view> &also = {}) {
  std::vector<std::string> rows = store.named(name);
  if (rows.empty()) return;
  for (const std::string &row : rows) {
    if (also.count(row)) continue;
    bool applies = false;
    for (std::size_t i = 0; i < records.size() && !applies; ++i)
      applies = i + 1 != except && nameField(bytes(records[i])) == name && bytes(records[i]) == row;
    if (!applies) store.drop(row);
  }
}

// The conversion of a store of the earlier form, under the exclusive lock: records that are twins with
// rows are renamed first (each renamed record's row written in the old form before its record, as a save
// does), then every row that applies, and every other row of a record's name still at its number, is
// written into a new store beside the old one, which replaces it in one rename.
std::unique_ptr<Store> convert(const DataFile &recipeFile, const DataLock &lock, std::unique_ptr<Store> old);

std::vector<RecipeRecord> recordsOf(const DataFile &recipeFile);

// The store for a writer: leftovers of saves on this host that were killed removed first, and a store of
// the earlier form converted (`records`, the book's records, read again then).
std::unique_ptr<Store> openToWrite(const DataFile &recipeFile, const DataLock &lock, Store::Mode mode,
                                   std::vector<RecipeRecord> &records) {
  const DataFile db = storeFile(recipeFile);
  tidy([&] { storage::removeAbandoned(db.host); });
  tidy([&] { storage::removeAbandoned(recipeFile.host); });
  auto store = Store::open(db, lock, mode);
  if (store && store->oldForm()) {
    store = convert(recipeFile, lock, std::move(store));
    records = recordsOf(recipeFile);
  }
  return store;
}

// Writes `entries` rows for first, first + 1...: their own, or none where the record holds the recipe,
// and the stale rows of their names go.
void putRows(Store &store, std::span<const RecipeRecord> records, const std::vector<const Entry *> &entries) {
  std::unordered_set<std::string_view> written;  // made when a name has rows
  const auto writtenOnce = [&]() -> const std::unordered_set<std::string_view> & {
    if (written.empty())
      for (const Entry *e : entries) written.insert(bytes(e->record));
    return written;
  };
  // For many entries the names the store has rows of are read at once, not looked up one by one.
  constexpr std::size_t kOneByOne = 16;
  std::optional<std::unordered_set<std::string>> named;
  if (entries.size() > kOneByOne) named = store.names();
  std::unordered_set<std::string_view> seen;
  for (const Entry *e : entries) {
    const std::string_view b = bytes(e->record);
    // A row of these bytes has their name: none where the store has no row of the name.
    const bool mayHave = !named || named->count(std::string(nameField(b)));
    if (mayHave && seen.insert(nameField(b)).second) dropStale(store, nameField(b), records, 0, writtenOnce());
    if (e->needsRow())
      store.put(b, e->digest, e->whole, {e->title, e->category}, mayHave);
    else if (mayHave)
      store.drop(b);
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
  entry.digest = digestOf(bytes(entry.record));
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
  const Listing listing = listingOf(entry.recipe);
  entry.title = listing.title;
  entry.category = listing.category;
  return entry;
}

DataFile storeFile(const DataFile &recipeFile) {
  return {besideName(recipeFile.name), recipeFile.host.parent_path() / "recipe.db", recipeFile.readOnly};
}

namespace {

// The book's records, copied: for the writes that look at them before they write.
std::vector<RecipeRecord> recordsOf(const DataFile &recipeFile) {
  std::vector<RecipeRecord> out;
  storage::withAllRecipes(
      recipeFile, [&](std::span<const RecipeRecord> records) { out.assign(records.begin(), records.end()); });
  return out;
}

// The listing of a row: from its JSON, or from its record where the JSON cannot be read.
Listing listingOfRow(std::string_view record, std::string_view whole, std::string &title,
                     std::string &category) {
  exchange::Recipe recipe;
  try {
    recipe = exchange::readJsonRecipe(whole);
  } catch (const exchange::JsonError &) {
    RecipeRecord r;
    std::copy(record.begin(),
              record.begin() + static_cast<std::ptrdiff_t>(std::min(record.size(), r.bytes.size())),
              r.bytes.begin());
    recipe = exchange::fromRecord(r);
  }
  const Listing l = listingOf(recipe);
  title = l.title;
  category = l.category;
  return {title, category};
}

// Refused before anything is written when the folder lacks the room for a second store as large as this.
void checkSpace(const DataFile &db, const std::filesystem::path &host) {
  std::error_code ec;
  const std::uintmax_t size = std::filesystem::file_size(host, ec);
  if (ec) return;
  struct statvfs vfs {};
  if (::statvfs(host.parent_path().c_str(), &vfs) != 0) return;
  const std::uintmax_t room = std::uintmax_t{vfs.f_bavail} * vfs.f_frsize;
  constexpr std::uintmax_t kMargin = 1 << 20;
  if (room < size + kMargin)
    throw StorageError(db.name, "cannot be converted to the store's new form: the disk lacks the space (" +
                                    std::to_string((size + kMargin) >> 20) + " MB needed, " +
                                    std::to_string(room >> 20) + " MB free); nothing was changed");
}

std::unique_ptr<Store> convert(const DataFile &recipeFile, const DataLock &lock, std::unique_ptr<Store> old) {
  const DataFile db = storeFile(recipeFile);
  const std::filesystem::path dir = recipeFile.host.parent_path();
  const std::filesystem::path host = dir / storage::matchNoCase(dir, db.host.filename().native());
  checkSpace(db, host);
  std::vector<RecipeRecord> records = recordsOf(recipeFile);
  const auto count = static_cast<std::uint32_t>(records.size());
  // Which records have a row that applies, and how many rows there are.
  std::vector<char> applies(count, 0);
  std::uint64_t total = 0;
  old->keys([&](std::uint32_t number, std::string_view record) {
    ++total;
    if (number >= 1 && number <= count && record == bytes(records[number - 1])) applies[number - 1] = 1;
  });

  // Twins with rows: the first with a row keeps its bytes, the others are renamed.
  {
    std::unordered_map<std::string_view, std::vector<std::uint32_t>> byBytes;
    for (std::uint32_t r = 1; r <= count; ++r) byBytes[bytes(records[r - 1])].push_back(r);
    std::vector<std::pair<std::uint32_t, std::uint32_t>> twins;  // (record, the one keeping its bytes)
    for (const auto &[b, numbers] : byBytes) {
      if (numbers.size() < 2) continue;
      const auto keeper =
          std::find_if(numbers.begin(), numbers.end(), [&](std::uint32_t r) { return applies[r - 1]; });
      if (keeper == numbers.end()) continue;
      for (const std::uint32_t r : numbers)
        if (r != *keeper) twins.emplace_back(r, *keeper);
    }
    std::sort(twins.begin(), twins.end());
    std::unordered_set<std::string> taken;
    for (const RecipeRecord &r : records) taken.insert(storedKey(r.raw(RecipeRecord::Field::Name)));
    for (const auto &[r, keeper] : twins) {
      Entry was;
      was.record = records[r - 1];
      was.recipe = exchange::fromRecord(was.record);
      if (applies[r - 1]) {
        was.whole = old->whole(r, bytes(was.record)).value_or(std::string());
        tidy([&] { was.recipe = exchange::readJsonRecipe(was.whole); });
      }
      const Entry now = renamedEntry(was, [&](const std::string &key) { return taken.count(key) > 0; });
      taken.insert(storedKey(now.record.raw(RecipeRecord::Field::Name)));
      // As a save: the row first, ignored until the record holds its bytes.
      if (now.needsRow()) {
        Transaction t(*old);
        old->putOld(r, bytes(now.record), now.whole);
        t.commit();
      }
      {
        storage::RecordFile f(recipeFile, RecipeRecord::kSize);
        f.write(r, now.record.bytes.data());
        f.close();
      }
      records[r - 1] = now.record;
      applies[r - 1] = now.needsRow();
      if (now.needsRow()) ++total;
      note(recipeFile.name,
           "record " + std::to_string(r) + ": \"" +
               storage::fromAnsi(storage::trimRight(was.record.raw(RecipeRecord::Field::Name))) +
               "\" renamed \"" +
               storage::fromAnsi(storage::trimRight(now.record.raw(RecipeRecord::Field::Name))) +
               "\": record " + std::to_string(keeper) + " holds the very same bytes");
    }
  }

  std::unordered_set<std::string_view> held;  // the bytes of every record
  for (const RecipeRecord &r : records) held.insert(bytes(r));
  const std::filesystem::path fresh = storage::createBeside(db, host);
  try {
    {
      const auto made = Store::createAt(db.name, fresh);
      Transaction t(*made);
      std::string title, category;
      std::unordered_set<std::string> written;  // the bytes of the rows of the new store
      std::uint64_t done = 0;
      const auto progress = [&] {
        if (reporter().progress) reporter().progress(db.name, ++done, total);
      };
      old->currentRows([&](std::string_view record, std::string_view whole) {
        if (written.insert(std::string(record)).second)
          made->put(record, digestOf(record), whole, listingOfRow(record, whole, title, category), true);
      });
      old->oldRows([&](std::uint32_t number, std::string_view record, std::string_view whole) {
        progress();
        if (number < 1 || number > count) return;  // what an interrupted save left
        const std::string_view now = bytes(records[number - 1]);
        // The row that applies, or one of a record of its name that a program that does not keep whole
        // recipes changed (which check then names); rows that a cut-off delete copied apply to nothing.
        const bool keep = record == now ? applies[number - 1] != 0
                                        : nameField(record) == nameField(now) && !held.count(record);
        if (!keep || written.count(std::string(record))) return;
        written.insert(std::string(record));
        made->put(record, digestOf(record), whole, listingOfRow(record, whole, title, category), true);
      });
      t.commit();
      made->finish();
    }
    old.reset();
    storage::fileLayer().rename(fresh, host);
  } catch (const std::system_error &e) {
    tidy([&] { storage::fileLayer().remove(fresh); });
    if (reporter().progressEnd) reporter().progressEnd();
    throw StorageError(db.name, e.what());
  } catch (...) {
    tidy([&] { storage::fileLayer().remove(fresh); });
    if (reporter().progressEnd) reporter().progressEnd();
    throw;
  }
  if (reporter().progressEnd) reporter().progressEnd();
  try {
    storage::fileLayer().openDirectory(dir)->sync();
  } catch (const std::system_error &e) {
    throw storage::mayHoldChange(StorageError(db.name, e.what()));
  }
  return Store::open(db, lock, Store::Mode::Write);
}

}  // namespace

void setReporter(Reporter r) {
  reporter() = std::move(r);
}

namespace {

// Before a reader takes its shared lock: a journal that a cut-off save left beside the store is rolled
// back under the exclusive lock, by opening the store to write (the one write a reader makes). Where that
// cannot be done the reader goes on as it would, and says why the store cannot be read.
void rollBackCutOffSave(const DataFile &recipeFile) {
  const DataFile db = storeFile(recipeFile);
  if (!Store::hasJournal(db)) return;
  tidy([&] {
    DataFile writable = recipeFile;
    writable.readOnly = false;
    const DataLock lock(writable, LockMode::Exclusive);
    DataFile store = db;
    store.readOnly = false;
    Store::open(store, lock, Store::Mode::Write);
  });
}

}  // namespace

Loaded read(const DataFile &recipeFile, std::uint32_t n) {
  rollBackCutOffSave(recipeFile);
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
    if (auto whole = store ? store->whole(n, bytes(out.record)) : std::nullopt) {
      // Kept even when it cannot be read, so that a save can tell whether it changed meanwhile.
      out.whole = std::move(*whole);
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
  rollBackCutOffSave(recipeFile);
  const DataLock lock(recipeFile, LockMode::Shared);
  storage::withAllRecipes(recipeFile, [&](std::span<const RecipeRecord> records) {
    All all;
    all.records = records;
    all.wholes.resize(records.size());
    try {
      if (const auto store = Store::open(storeFile(recipeFile), lock, Store::Mode::Read))
        store->applying(records, 0, records.size(),
                        [&](std::size_t i, std::string_view whole) { all.wholes[i] = whole; });
    } catch (const StorageError &e) {
      all.wholes.assign(records.size(), std::string());
      all.storeProblem = e;
    }
    visit(all);
  });
}

std::vector<Titled> wholeTitles(const DataFile &recipeFile) {
  try {
    return titles(recipeFile);
  } catch (const StorageError &e) {
    // A store that cannot be read: the records are the recipes then. The record file's own failures pass on.
    if (e.path() != storeFile(recipeFile).name) throw;
    return {};
  }
}

std::unordered_map<std::string, std::string> sharedCategories(const DataFile &recipeFile) {
  std::unordered_map<std::string, std::string> out;
  const DataLock lock(recipeFile, LockMode::Shared);
  TitleWalk titled(wholeTitles(recipeFile));
  if (titled.empty()) return out;
  struct Category {
    std::string text;
    bool same = true, rowed = false;
  };
  std::unordered_map<std::string, Category> byType;
  storage::scanRecipes(recipeFile, [&](std::uint32_t r, const RecipeRecord &record) {
    const std::string type = record.text(RecipeRecord::Field::Type);
    const Titled *t = titled.of(r);
    const bool rowed = t != nullptr;
    const std::string &category = rowed ? t->category : type;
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
  const storage::TextKey name(text);
  // A record without a row has its name as its title.
  const std::string key = titleKey(text);
  TitleWalk titled(wholeTitles(recipeFile));
  std::optional<std::uint32_t> found;
  storage::scanRecipes(recipeFile, [&](std::uint32_t r, const RecipeRecord &record) {
    const std::string_view stored = record.raw(RecipeRecord::Field::Name);
    const Titled *t = titled.of(r);
    if (name.matches(stored) || (t ? titleKey(t->title) == key : storedNameHasTitleKey(stored, key))) found = r;
    return found.has_value();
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
      store->applying(records, from, to, [&](std::size_t i, std::string_view whole) {
        upTo(i);
        take(next++, whole);
      });
    }
  }
  upTo(to);
}

void withParts(const DataFile &recipeFile, const std::function<void(const Parts &)> &visit) {
  rollBackCutOffSave(recipeFile);
  const DataLock lock(recipeFile, LockMode::Shared);
  storage::withAllRecipes(recipeFile, [&](std::span<const RecipeRecord> records) {
    Parts parts(recipeFile, lock);
    parts.records = records;
    try {
      // Opened once here, so that what keeps it from being read is found before the parts are read.
      parts.hasStore_ = Store::open(storeFile(recipeFile), lock, Store::Mode::Read) != nullptr;
    } catch (const StorageError &e) {
      parts.storeProblem = e;
    }
    visit(parts);
  });
}

std::vector<Titled> titles(const DataFile &recipeFile) {
  rollBackCutOffSave(recipeFile);
  const DataLock lock(recipeFile, LockMode::Shared);
  std::vector<Titled> out;
  storage::withAllRecipes(recipeFile, [&](std::span<const RecipeRecord> records) {
    const auto store = Store::open(storeFile(recipeFile), lock, Store::Mode::Read);
    if (!store) return;
    if (store->oldForm()) {
      // Not yet converted: the rows' JSON is all there is.
      store->applying(records, 0, records.size(), [&](std::size_t i, std::string_view whole) {
        try {
          const exchange::Recipe recipe = exchange::readJsonRecipe(whole);
          const Listing l = listingOf(recipe);
          out.push_back({static_cast<std::uint32_t>(i + 1), std::string(l.title), std::string(l.category)});
        } catch (const exchange::JsonError &) {
        }
      });
      return;
    }
    // The listing is read from the index by digest alone, and a row is the record's whose bytes have its
    // digest: no two rows hold the same bytes, and the rows of bytes no record holds have digests no
    // record has (a 64-bit digest; records that differ share one by a chance of one in 2^64).
    std::unordered_map<std::int64_t, std::pair<std::string, std::string>> listed;
    store->listing([&](std::int64_t digest, std::string_view title, std::string_view category) {
      listed.emplace(digest, std::pair(std::string(title), std::string(category)));
    });
    if (listed.empty()) return;
    for (std::size_t i = 0; i < records.size(); ++i)
      if (const auto it = listed.find(digestOf(bytes(records[i]))); it != listed.end())
        out.push_back({static_cast<std::uint32_t>(i + 1), it->second.first, it->second.second});
  });
  return out;
}

namespace {

// Writes the records with the rows prepared beforehand: `write` does the file's part. A failure whose undo
// put the file back drops the rows written for it (`drop`), which then apply to no record; one whose undo
// failed too keeps them, so that a record that holds the change reads back whole.
template <typename W, typename D>
void writeRecords(W &&write, D &&drop) {
  try {
    write();
  } catch (const StorageError &e) {
    if (!e.reason().ends_with(storage::kMayHoldChange)) tidy(drop);
    throw;
  }
}

}  // namespace

std::uint32_t append(const DataFile &recipeFile, const Entry &entry, std::vector<Renamed> *renamed) {
  return appendAll(recipeFile, {&entry}, {}, {}, renamed);
}

std::uint32_t appendAll(const DataFile &recipeFile, const std::vector<const Entry *> &given,
                        const DataFile &ingredientFile,
                        const std::vector<storage::IngredientRecord> &ingredients,
                        std::vector<Renamed> *renamed) {
  const DataLock lock(recipeFile, LockMode::Exclusive);
  const bool anyRow = std::any_of(given.begin(), given.end(), [](const Entry *e) { return e->needsRow(); });
  // A recipe that needs a row is refused while the store cannot be read or made; records that hold their
  // recipes go on with the records alone.
  std::vector<RecipeRecord> unused;  // the records are read below, after a conversion
  std::unique_ptr<Store> store;
  if (anyRow)
    store = openToWrite(recipeFile, lock, Store::Mode::Create, unused);
  else
    tidy([&] { store = openToWrite(recipeFile, lock, Store::Mode::Write, unused); });
  std::uint32_t first = 0;
  std::deque<Entry> held;
  std::vector<const Entry *> entries;
  // The book's records in place while the rows are written: they are read, not copied. The rows are
  // committed once the records are done with, whatever closing them says.
  std::optional<Transaction> rows;
  if (store) rows.emplace(*store);
  storage::withAllRecipes(recipeFile, [&](std::span<const RecipeRecord> book) {
    first = static_cast<std::uint32_t>(book.size() + 1);
    entries = distinct(book, 0, given, store.get(), held, renamed);
    if (store) putRows(*store, book, entries);
  });
  if (rows) rows->commit();
  std::vector<const RecipeRecord *> records;
  records.reserve(entries.size());
  for (const Entry *e : entries) records.push_back(&e->record);
  writeRecords(
      [&] {
        if (ingredientFile.host.empty()) {
          storage::RecordFile f(recipeFile, RecipeRecord::kSize);
          f.write(f.count() + 1, records.front()->bytes.data());
          f.close();
        } else {
          storage::appendAll(recipeFile, records, ingredientFile, ingredients);
        }
      },
      [&] {
        if (!store) return;
        Transaction t(*store);
        for (const Entry *e : entries)
          if (e->needsRow()) store->drop(bytes(e->record));
        t.commit();
      });
  return first;
}

Rewritten rewrite(const DataFile &recipeFile, std::uint32_t n, const Entry &given, const Loaded *loaded,
                  std::vector<Renamed> *renamed) {
  const DataLock lock(recipeFile, LockMode::Exclusive);
  // Without a readable store it cannot be told whether the record has a whole recipe: refused.
  std::vector<RecipeRecord> unused;  // the records are read below, after a conversion
  auto store =
      openToWrite(recipeFile, lock, given.needsRow() ? Store::Mode::Create : Store::Mode::Write, unused);
  std::optional<Rewritten> outcome;  // set when nothing is left to write
  RecipeRecord now;
  std::deque<Entry> held;
  const Entry *entry = nullptr;
  std::vector<std::string> staleWas;  // rows of the old record's name that apply to no other record
  std::optional<Transaction> rows;    // committed once the records are done with
  if (store) rows.emplace(*store);
  storage::withAllRecipes(recipeFile, [&](std::span<const RecipeRecord> book) {
    if (n < 1 || n > book.size())
      throw std::out_of_range(recipeFile.name + ": no recipe " + std::to_string(n));
    now = book[n - 1];
    const std::optional<std::string> row = store ? store->whole(n, bytes(now)) : std::nullopt;
    if (loaded && (now.bytes != loaded->record.bytes || row.value_or(std::string()) != loaded->whole)) {
      outcome = Rewritten::Changed;
      return;
    }
    entry = distinct(book, n, {&given}, store.get(), held, renamed).front();
    // The new row first, ignored until the record holds its bytes; the row of record n as it is stays
    // meanwhile. Where only text beyond the record changed, this is the whole save.
    if (store) putRows(*store, book, {entry});
    if (now.bytes == entry->record.bytes) {
      outcome = Rewritten::Done;
      return;
    }
    const std::string_view was = bytes(now);
    if (store && nameField(was) != nameField(bytes(entry->record)))
      for (std::string &r : store->named(nameField(was))) {
        bool applies = r == bytes(entry->record);
        for (std::size_t i = 0; i < book.size() && !applies; ++i) applies = i + 1 != n && bytes(book[i]) == r;
        if (!applies && r != was) staleWas.push_back(std::move(r));
      }
  });
  if (outcome == Rewritten::Changed) return *outcome;
  if (rows) rows->commit();
  if (outcome) return *outcome;
  writeRecords(
      [&] {
        storage::RecordFile f(recipeFile, RecipeRecord::kSize);
        f.write(n, entry->record.bytes.data());
        f.close();
      },
      [&] {
        if (store && entry->needsRow()) store->drop(bytes(entry->record));
      });
  // The old record's row, and the rows of its name that apply to no record, go.
  if (store)
    tidy([&] {
      Transaction t(*store);
      store->drop(bytes(now));
      for (const std::string &r : staleWas) store->drop(r);
      t.commit();
    });
  return Rewritten::Done;
}

Rewritten remove(const DataFile &recipeFile, const std::vector<Taken> &taken) {
  const DataLock lock(recipeFile, LockMode::Exclusive);
  if (lock.onRecipeFile())
    throw StorageError(recipeFile.name,
                       "recipes cannot be deleted here: the folder cannot be locked, so the recipe file is "
                       "locked in its place, and a rebuilt recipe file would lose that lock");
  std::vector<RecipeRecord> book;  // read only where a conversion needs it
  auto store = openToWrite(recipeFile, lock, Store::Mode::Write, book);
  // The records are read in place, from a descriptor open for reading only: once the new file has
  // replaced the old one, nothing that happens to this one matters.
  DataFile reading = recipeFile;
  reading.readOnly = true;
  storage::RecordFile f(reading, RecipeRecord::kSize);
  const std::uint32_t count = f.count();
  std::vector<std::uint32_t> gone;  // ascending
  std::vector<RecipeRecord> goneRecords;
  for (const Taken &t : taken) {
    RecipeRecord now;
    if (t.number < 1 || t.number > count) return Rewritten::Changed;
    f.read(t.number, now.bytes.data());
    if (now.bytes != t.record.bytes) return Rewritten::Changed;
    gone.push_back(t.number);
  }
  std::sort(gone.begin(), gone.end());
  gone.erase(std::unique(gone.begin(), gone.end()), gone.end());
  if (gone.empty()) return Rewritten::Done;
  for (const std::uint32_t d : gone) f.read(d, goneRecords.emplace_back().bytes.data());
  // The file was only read: the records are in the new file, whatever closing this one says.
  tidy([&] { f.close(); });

  storage::rebuildWithout(recipeFile, RecipeRecord::kSize, gone, nullptr);

  // The rows of the recipes taken out go, and the rows of their names that apply to no record left; when
  // this fails they are ignored. No other row moves.
  if (store)
    tidy([&] {
      std::unordered_set<std::string_view> names;
      for (const RecipeRecord &r : goneRecords) names.insert(nameField(bytes(r)));
      Transaction t(*store);
      for (const RecipeRecord &r : goneRecords) store->drop(bytes(r));
      bool stale = false;
      for (const std::string_view name : names) stale = stale || !store->named(name).empty();
      if (stale) {
        const std::vector<RecipeRecord> left = recordsOf(recipeFile);
        for (const std::string_view name : names) dropStale(*store, name, left, 0);
      }
      t.commit();
      store->reclaim();
    });
  return Rewritten::Done;
}

std::vector<std::string> check(const DataFile &recipeFile) {
  rollBackCutOffSave(recipeFile);
  const DataLock lock(recipeFile, LockMode::Shared);
  std::vector<std::pair<std::uint32_t, std::string>> found;  // by record number; 0 for the rest
  const DataFile db = storeFile(recipeFile);
  // New files that a save cut off left beside the data files.
  const std::filesystem::path dir = recipeFile.host.parent_path();
  std::error_code ec;
  std::vector<std::string> leftovers;
  for (std::filesystem::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().native();
    for (const char *of : {"recipe.sfn", "ingreds.sfn", "recipe.db"})
      if (storage::isNewFileOf(dir / storage::matchNoCase(dir, of), name)) leftovers.push_back(name);
  }
  std::sort(leftovers.begin(), leftovers.end());
  const auto store = Store::open(db, lock, Store::Mode::Read);
  if (store) {
    storage::withAllRecipes(recipeFile, [&](std::span<const RecipeRecord> records) {
      std::unordered_map<std::string_view, std::uint32_t> byBytes;  // the first record of each bytes
      std::unordered_map<std::string_view, std::uint32_t> byName;   // the first record of each name field
      std::unordered_set<std::uint32_t> whole;                      // the records that have a row
      std::unordered_set<std::uint32_t> named;                      // named as changed
      for (std::size_t i = 0; i < records.size(); ++i) {
        const auto r = static_cast<std::uint32_t>(i + 1);
        const std::string_view b = bytes(records[i]);
        byName.emplace(nameField(b), r);
        const auto [at, isNew] = byBytes.emplace(b, r);
        if (!isNew)
          found.emplace_back(r, "record " + std::to_string(r) + ": the very same bytes as record " +
                                    std::to_string(at->second) +
                                    "; delete one of them, or save one under another name");
      }
      const bool old = store->oldForm();
      store->keys([&](std::uint32_t number, std::string_view record) {
        if (old) {
          // The earlier form: a row is its number's.
          if (number >= 1 && number <= records.size() && bytes(records[number - 1]) == record)
            whole.insert(number);
          return;
        }
        if (const auto it = byBytes.find(record); it != byBytes.end()) whole.insert(it->second);
      });
      store->keys([&](std::uint32_t number, std::string_view record) {
        // A row that applies to no record.
        // (In the earlier form, a row of bytes that a record at another number holds is a copy that a
        // delete cut off left.)
        if (byBytes.count(record) > 0) return;
        std::uint32_t r = 0;
        if (old && number >= 1 && number <= records.size())
          r = number;
        else if (const auto it = byName.find(nameField(record)); !old && it != byName.end())
          r = it->second;
        const std::string at = "record " + std::to_string(r);
        if (!r)
          found.emplace_back(
              0, "a whole recipe kept for \"" + storage::fromAnsi(storage::trimRight(nameField(record))) +
                     "\", which no record holds, is not used; a save of a recipe of that name drops it");
        else if (!whole.count(r) && named.insert(r).second)
          found.emplace_back(r, at + ": changed by a program that does not keep whole recipes; the record is "
                                     "used; saving the recipe again, or deleting it, drops the whole recipe "
                                     "kept for it");
        else if (whole.count(r) && !old)
          found.emplace_back(r, at + ": a whole recipe kept for another version of the record is not used; "
                                     "saving the recipe again, or deleting it, drops it");
      });
    });
  }
  std::stable_sort(found.begin(), found.end(), [](const auto &a, const auto &b) {
    return (a.first ? a.first : UINT32_MAX) < (b.first ? b.first : UINT32_MAX);
  });
  std::vector<std::string> out;
  for (auto &[r, text] : found) out.push_back(std::move(text));
  for (const std::string &name : leftovers)
    out.push_back(name + ": a new file that a save cut off left; the next save removes it");
  return out;
}

}  // namespace book
