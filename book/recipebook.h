#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "exchange/recipe.h"
#include "storage/error.h"
#include "storage/lock.h"
#include "storage/recordfile.h"
#include "storage/records.h"

// Whole recipes. A recipe is stored as its record in the recipe file, exactly as the record rules give it,
// and, when the record cannot hold all of it, as a row of recipe.db beside the file: the record's bytes as
// written and the whole recipe as JSON, found by those bytes. A row applies to the record that holds
// exactly those bytes; a record without an applying row is the recipe. No two records that have rows hold
// the same bytes: a save that would make such a pair gives the second recipe a distinct name ("NAME (2)").
// A row that applies to no record (left by a save that was cut off, or by a program that does not keep
// whole recipes) is ignored. Every function here takes the data directory's lock itself (joining one the
// caller holds) and opens recipe.db only while it runs; one that writes first converts a store of the
// earlier form (rows keyed by their record's number). Failures throw storage::StorageError naming the file
// as the user named it.
namespace book {

// A recipe ready to store: its record and, when the record does not hold all of it, the whole recipe.
struct Entry {
  storage::RecipeRecord record;
  std::string whole;  // the row's JSON; empty when the record holds the recipe
  // The recipe as it reads back: the name and type the record's own, a name the record cuts kept as the
  // title (when the recipe has none).
  exchange::Recipe recipe;
  // What the row lists the recipe by (its whole title, else its name; its first category), set with it.
  std::string title, category;
  std::int64_t digest = 0;  // of the record's bytes, by which the row is found
  bool needsRow() const { return !whole.empty(); }
};

// The one place where a recipe becomes what is stored. `notes` gets what the record cuts or stores as "?"
// (exchange::toRecord's notes); the row then keeps it whole.
// The recipe is taken by value: a caller done with it moves it in.
Entry prepare(exchange::Recipe recipe, std::vector<std::string> &notes);

// recipe.db beside the recipe file, named as the user named that file's folder; read-only with it.
storage::DataFile storeFile(const storage::DataFile &recipeFile);

struct Loaded {
  std::uint32_t number = 0;
  storage::RecipeRecord record;
  std::string whole;  // the applying row's JSON; empty when none applies
  exchange::Recipe recipe;
  // recipe.db is there but cannot be read: the record alone is used. The front end says so once.
  std::optional<storage::StorageError> storeProblem;
};

// Record n (1 <= n <= count, else std::out_of_range), then its row if one applies.
Loaded read(const storage::DataFile &recipeFile, std::uint32_t n);

// Every recipe of the book at once, for the scans and exports that read them all: the records as
// storage::withAllRecipes gives them (record r at index r - 1) and, at the same index, the JSON of the row
// that applies to each (empty when none does). Read under one shared lock, recipe.db opened once.
struct All {
  std::span<const storage::RecipeRecord> records;
  std::vector<std::string> wholes;
  // recipe.db is there but cannot be read: every whole is empty. The front end says so once.
  std::optional<storage::StorageError> storeProblem;
  // Recipe i (from 0) as it reads back: its row's recipe, else its record's. Throws exchange::JsonError for
  // a row that cannot be read.
  exchange::Recipe recipe(std::size_t i) const;
};
// Calls visit once, under the lock; the records are valid during the call only, the wholes the visitor's to
// take.
void withAll(const storage::DataFile &recipeFile, const std::function<void(All &)> &visit);

// A record of the book whose row applies, as the recipe finder lists it: its number, the recipe's whole
// title (the record's name when it has none) and its first category, whole.
struct Titled {
  std::uint32_t number = 0;
  std::string title, category;
  friend bool operator==(const Titled &, const Titled &) = default;
};
// The whole title and category of every recipe that has an applying row, by number; every other recipe's
// are its record's name and type. A row that cannot be read, and every row while recipe.db cannot be
// read, counts as none.
std::vector<Titled> wholeTitles(const storage::DataFile &recipeFile);
// Those titles walked in the records' order: record r's, r rising from call to call; none when it has no
// applying row.
class TitleWalk {
 public:
  explicit TitleWalk(std::vector<Titled> titled) : titled_(std::move(titled)) {}
  bool empty() const { return titled_.empty(); }
  const std::vector<Titled> &all() const { return titled_; }
  const Titled *of(std::uint32_t r) {
    while (next_ < titled_.size() && titled_[next_].number < r) ++next_;
    return next_ < titled_.size() && titled_[next_].number == r ? &titled_[next_] : nullptr;
  }

 private:
  std::vector<Titled> titled_;
  std::size_t next_ = 0;
};
// The whole category that every recipe of a type has, by the type's nameKey, for the types of which some
// recipe has a row and whose recipes all have the same one (a record without a row has its type as its
// category); empty when no recipe has a row.
std::unordered_map<std::string, std::string> sharedCategories(const storage::DataFile &recipeFile);
// The first recipe known by the text: whose whole title it is (book::titleKey compares them) or whose
// record's name it is (as the finder compares names). Nothing when none is.
std::optional<std::uint32_t> findKnown(const storage::DataFile &recipeFile, std::string_view text);

// Every recipe of the book for an export, its rows read in parts on threads of their own: the records as
// storage::withAllRecipes gives them and a reader of the rows that apply to them.
class Parts {
 public:
  std::span<const storage::RecipeRecord> records;
  // recipe.db is there but cannot be read: read() finds no rows. The front end says so once.
  std::optional<storage::StorageError> storeProblem;
  // Hands take(i, json) for each record i of [from, to) (from 0) in order, json the applying row's JSON or
  // empty, valid during the call. Each call reads on a connection of its own, so parts may be read at once
  // on several threads. Throws StorageError when the store cannot be read meanwhile.
  void read(std::size_t from, std::size_t to,
            const std::function<void(std::size_t, std::string_view)> &take) const;

 private:
  friend void withParts(const storage::DataFile &, const std::function<void(const Parts &)> &);
  Parts(const storage::DataFile &file, const storage::DataLock &lock) : file_(file), lock_(lock) {}
  const storage::DataFile &file_;
  const storage::DataLock &lock_;
  bool hasStore_ = false;
};
// Calls visit once, under the lock; the records and the rows are to be read during the call only.
void withParts(const storage::DataFile &recipeFile, const std::function<void(const Parts &)> &visit);

// A recipe that a save gave a distinct name: the entry's index (from 0) among those saved, its name as
// given and as stored.
struct Renamed {
  std::size_t index;
  std::string from, to;
};

// What the book says while a long step runs (the conversion of a store of the earlier form: `progress`
// after each row, with the store's name, `progressEnd` when it ends), and what it did there on its own
// (`note`: the file, as the user named it, and what was done to it). Set by the front end; unset, nothing
// is said.
struct Reporter {
  std::function<void(const std::string &file, std::uint64_t done, std::uint64_t total)> progress;
  std::function<void()> progressEnd;
  std::function<void(const std::string &file, const std::string &text)> note;
};
void setReporter(Reporter reporter);

// Every record whose row applies, by number, from the records and the store's index of titles, in one
// query that reads no JSON. Empty without a store; throws StorageError when it cannot be read.
std::vector<Titled> titles(const storage::DataFile &recipeFile);

// Appends the recipe; returns its number. A recipe that needs a row is refused (StorageError) while
// recipe.db cannot be read or made; one that fits its record goes on with the record alone.
// `renamed`, when given, gets the distinct name the recipe was stored under, if any.
std::uint32_t append(const storage::DataFile &recipeFile, const Entry &entry,
                     std::vector<Renamed> *renamed = nullptr);

// An import: every row in one transaction, then every record and ingredient as one change with
// storage::appendAll. Returns the number of the first recipe.
std::uint32_t appendAll(const storage::DataFile &recipeFile, const std::vector<const Entry *> &entries,
                        const storage::DataFile &ingredientFile,
                        const std::vector<storage::IngredientRecord> &ingredients,
                        std::vector<Renamed> *renamed = nullptr);

enum class Rewritten { Done, Changed };
// Writes over recipe n (Save as edited). With `loaded`, first checks that the record and its applying row
// are still what was read there, and returns Changed, writing nothing, when they are not. Refused
// (StorageError) while recipe.db is there and cannot be read.
Rewritten rewrite(const storage::DataFile &recipeFile, std::uint32_t n, const Entry &entry,
                  const Loaded *loaded = nullptr, std::vector<Renamed> *renamed = nullptr);

// A recipe to take out: its number and its record as the caller found it there.
struct Taken {
  std::uint32_t number;
  storage::RecipeRecord record;
};
// Takes the recipes out of the book: recipe.sfn is rebuilt without their records (storage::rebuildWithout,
// the new file beside it), then their rows go, with the rows of their names that apply to no record; no
// other row moves, and the pages freed go back to the file system. Returns
// Changed, writing nothing, when a record is no longer what the caller found. Refused (StorageError) while
// recipe.db is there and cannot be read, and where the folder cannot be locked and its recipe file is
// locked in its place (replacing the file would drop the lock).
Rewritten remove(const storage::DataFile &recipeFile, const std::vector<Taken> &recipes);

// What a check of the book finds, each line saying how to act: records whose rows do not apply (changed by
// a program that does not keep whole recipes), rows that apply to no record, records of the very same
// bytes, new files that a save cut off left beside the data files. Throws StorageError when recipe.db
// cannot be read.
std::vector<std::string> check(const storage::DataFile &recipeFile);

}  // namespace book
