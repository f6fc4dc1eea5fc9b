// The import: every input is read and parsed first, with no lock held; then one exclusive lock covers the
// duplicate check and the append of all recipes (and ingredients) together.
#include "book/import.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bitset>
#include <cerrno>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <iterator>
#include <memory>
#include <optional>
#include <sstream>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "book/importfiles.h"
#include "book/recipebook.h"
#include "book/recordname.h"
#include "book/search.h"
#include "book/text.h"
#include "exchange/json/json.h"
#include "exchange/mealmaster/mealmaster.h"
#include "exchange/recipe.h"
#include "storage/ansi.h"
#include "storage/appendall.h"
#include "storage/error.h"
#include "storage/ingredientfile.h"
#include "storage/lock.h"
#include "storage/workers.h"

namespace book {

namespace {

using storage::onDisk;
using storage::PartialRecord;
using storage::partialRecord;
constexpr int kOk = kImportOk, kProblems = kImportProblems, kFailure = kImportFailure;

namespace mm = exchange::mealmaster;
using storage::RecipeRecord;
using Field = RecipeRecord::Field;

// A recipe read from an input, waiting for the duplicate check.
struct Parsed {
  std::size_t line;
  book::Entry entry;                  // its record and, when the record does not hold all of it, its row
  std::vector<std::string> notes;     // what reading changed, and what the record holds cut or as "?"
  std::vector<std::size_t> headings;  // the lines of entry.recipe that are section headings
  std::size_t event = 0;              // its line in Input::log
  std::string title;                  // its whole title, as the log quotes it
  std::string titleKey;               // of the whole title, made with the record
  // Set by the duplicate check: why it is skipped, or how and why it was given a new title; and how the
  // record lists it where that is not its whole title and category.
  std::string skipped, renamed, listed;
};

struct Input {
  std::string name;
  bool restore = false;  // a JSON backup: a title or name twice in it comes back twice
  bool web = false;      // a page or schema.org JSON: a recipe's "line" is its number in the file
  std::string encoding;  // MealMaster: the encoding taken, and what decided it
  // The recipes that may be written, in file order, each made on the thread that made its record: the
  // reading's thread only takes them over, and the duplicate check keeps pointers to them.
  std::vector<std::unique_ptr<Parsed>> recipes;
  // The log in file order: a line of its own, or (parsed >= 0) the outcome of recipes[parsed].
  struct Event {
    std::string text;
    std::ptrdiff_t parsed = -1;
  };
  std::vector<Event> log;
  std::size_t found = 0;    // recipes found in the file
  std::size_t skipped = 0;  // of them, skipped while the file was read
  bool refused = false;
};

std::string joined(const std::vector<std::string> &notes) {
  std::string s;
  for (const std::string &n : notes) s += (s.empty() ? "" : "; ") + n;
  return s;
}

std::string where(const Input &in, std::size_t line) {
  return in.name + (in.web ? ": recipe " : ":") + std::to_string(line) + ": ";
}

std::string skippedLine(const Input &in, std::size_t line, std::string_view name, std::string_view why) {
  return where(in, line) + (name.empty() ? "skipped: " : "skipped \"" + std::string(name) + "\": ") +
         std::string(why);
}

// A recipe as it is known, whatever the record lists it as: its whole title and category in place of the
// name and the type.
exchange::Recipe known(exchange::Recipe r) {
  if (!r.title.empty()) r.name = std::exchange(r.title, {});
  if (!r.category.empty()) r.type = std::exchange(r.category, {});
  return r;
}

// The same recipe: whole recipes equal but for where each came from and how their records list them.
bool sameRecipe(const exchange::Recipe &a, const exchange::Recipe &b) {
  exchange::Recipe x = known(a), y = known(b);
  y.source = x.source;
  return x == y;
}

// A recipe as read, before it is made a record.
struct Read {
  std::size_t line;
  exchange::Recipe recipe;
  std::vector<std::string> notes;
  std::vector<std::size_t> headings;
  std::size_t event;
};

// The record of each recipe, made with its whole title's key. The record's notes are not logged: its name
// and type come from the title and category by the record rule, and the row keeps the rest whole.
std::vector<std::unique_ptr<Parsed>> toRecords(std::vector<Read> batch) {
  std::vector<std::unique_ptr<Parsed>> out;
  out.reserve(batch.size());
  std::vector<std::string> recordNotes;
  for (Read &r : batch) {
    recordNotes.clear();
    book::Entry entry = book::prepare(std::move(r.recipe), recordNotes);
    Parsed &p = *out.emplace_back(std::make_unique<Parsed>(Parsed{
        r.line, std::move(entry), std::move(r.notes), std::move(r.headings), r.event, {}, {}, {}, {}, {}}));
    p.title = exchange::wholeTitle(p.entry.recipe);
    p.titleKey = book::titleKey(p.title);
  }
  return out;
}

// Makes the recipes of an input records, a batch at a time on threads of their own while the reading goes
// on, and hands the records to the input in file order.
class Records {
 public:
  explicit Records(Input &in) : in_(in), threads_(storage::workerThreads()) {}

  void take(std::size_t line, exchange::Recipe &&recipe, std::vector<std::string> &&notes,
            std::vector<std::size_t> &&headings = {}) {
    if (batch_.empty()) batch_.reserve(kBatch);  // grown once, not moving its recipes on the way
    batch_.emplace_back(line, std::move(recipe), std::move(notes), std::move(headings), in_.log.size());
    in_.log.emplace_back();
    if (batch_.size() == kBatch) start();
  }

  // Waits for every batch: the input holds all its recipes after it. The last one is made beside the
  // batches still being made.
  void finish() {
    if (!batch_.empty()) start();
    while (!running_.empty()) addOldest();
  }

 private:
  static constexpr std::size_t kBatch = 1024;

  void start() {
    if (threads_ == 1) return add(toRecords(std::exchange(batch_, {})));
    if (running_.size() >= 2 * threads_) addOldest();
    running_.push_back(storage::startWorker(
        [batch = std::exchange(batch_, {})]() mutable { return toRecords(std::move(batch)); }));
  }

  void addOldest() {
    add(running_.front().get());
    running_.pop_front();
  }

  void add(std::vector<std::unique_ptr<Parsed>> batch) {
    for (std::unique_ptr<Parsed> &p : batch) {
      in_.log[p->event].parsed = static_cast<std::ptrdiff_t>(in_.recipes.size());
      in_.recipes.push_back(std::move(p));
    }
  }

  Input &in_;
  std::size_t threads_;
  std::vector<Read> batch_;
  std::deque<std::future<std::vector<std::unique_ptr<Parsed>>>> running_;
};

// The length of a data file as it is on the disk; 0 for a missing one.
std::uintmax_t fileSize(const storage::DataFile &file) {
  std::error_code ec;
  const std::uintmax_t size = std::filesystem::file_size(onDisk(file), ec);
  return ec ? 0 : size;
}

// The bytes already taken from a stream that cannot go back (a pipe), then the rest of it.
class Replay : public std::streambuf {
 public:
  Replay(std::string head, std::streambuf *rest) : head_(std::move(head)), rest_(rest) {
    setg(head_.data(), head_.data(), head_.data() + head_.size());
  }

 protected:
  int_type underflow() override {
    const std::streamsize n = rest_->sgetn(buf_, sizeof buf_);
    if (n <= 0) return traits_type::eof();
    setg(buf_, buf_, buf_ + n);
    return traits_type::to_int_type(*gptr());
  }

 private:
  std::string head_;
  std::streambuf *rest_;
  char buf_[64 * 1024];
};

// The progress of reading an input, told to the front end's listener, which may stop the import.
class Reading {
 public:
  Reading(const ImportChoice &o, const std::string &input) : listener_(o.listener) {
    if (listener_) listener_->reading(input);
  }
  void step(std::size_t n) {
    if (!listener_) return;
    if (listener_->cancelled()) throw ImportCancelled();
    listener_->found(n);
  }

 private:
  ImportListener *listener_;
};

// The log's lines, each handed to the listener as it ends; without one they go nowhere.
class LogLines : public std::streambuf {
 public:
  explicit LogLines(ImportListener *to) : to_(to) {}
  ~LogLines() override {
    if (!line_.empty() && to_) to_->logLine(line_);
  }

 protected:
  int_type overflow(int_type c) override {
    if (c != traits_type::eof()) put(traits_type::to_char_type(c));
    return traits_type::not_eof(c);
  }
  std::streamsize xsputn(const char *s, std::streamsize n) override {
    for (std::streamsize i = 0; i < n; ++i) put(s[i]);
    return n;
  }

 private:
  void put(char c) {
    if (c != '\n') return line_.push_back(c);
    if (to_) to_->logLine(line_);
    line_.clear();
  }
  ImportListener *to_;
  std::string line_;
};

// Reads one input whole into `in`: each format's reader hands every recipe it finds to `records.take`
// with its line and notes, or says why it skips it. Throws StorageError when it cannot be opened or read.
void readInput(const ImportChoice &o, const std::string &name, Input &in) {
  const bool standardInput = name == "-";
  in.name = standardInput ? "standard input" : name;
  if (std::error_code ec; !standardInput && std::filesystem::is_directory(name, ec)) return;  // holds none
  std::ifstream s(standardInput ? "/dev/stdin" : name, std::ios::binary);
  if (!s) throw storage::StorageError(in.name, std::strerror(errno));
  std::string head(4096, '\0');
  s.read(head.data(), static_cast<std::streamsize>(head.size()));
  head.resize(static_cast<std::size_t>(s.gcount()));
  if (s.bad()) throw storage::StorageError(in.name, std::strerror(errno));
  const std::string format = inputFormat(o.format, head, s.eof(), name);
  if (const std::string_view wide = mm::wideEncoding(head); !wide.empty() && !readsWide(format, head)) {
    in.log.push_back({in.name + ": refused, nothing imported: the file is " + std::string(wide) +
                      " text, which import does not read; convert it to UTF-8"});
    in.refused = true;
    return;
  }
  std::unique_ptr<Replay> replay;
  std::istream *stream = &s;
  s.clear();
  if (!s.seekg(0)) {
    s.clear();
    replay = std::make_unique<Replay>(std::move(head), s.rdbuf());
  }
  std::istream replayed(replay.get());
  if (replay) stream = &replayed;
  Reading progress(o, in.name);
  Records records(in);
  const auto skip = [&](std::size_t line, std::string_view recipeName, std::string_view why) {
    in.log.push_back({skippedLine(in, line, recipeName, why)});
    ++in.skipped;
  };
  if (isWebFormat(format)) {
    in.web = true;
    // A file's size is known before it is read, and one over a page's bound is not read at all.
    std::optional<std::uintmax_t> size;
    if (std::error_code ec; !standardInput && std::filesystem::is_regular_file(name, ec))
      if (const std::uintmax_t n = std::filesystem::file_size(name, ec); !ec) size = n;
    exchange::web::Found found = readWeb(format, *stream, in.name, size);
    for (const std::string &note : found.notes) in.log.push_back({in.name + ": " + note});
    for (exchange::web::WebRecipe &w : found.recipes) {
      progress.step(++in.found);
      if (storage::trimRight(w.recipe.name).empty()) {
        skip(in.found, "", "no name");
        continue;
      }
      if (o.type && storage::trimRight(w.recipe.type).empty()) w.recipe.type = *o.type;
      records.take(in.found, std::move(w.recipe), std::move(w.notes));
    }
    records.finish();
  } else if (format == "json") {
    in.restore = true;
    try {
      for (const std::string &note : exchange::readJson(
               *stream,
               [&](exchange::JsonRecipe &&r) {
                 progress.step(++in.found);
                 for (const std::string &ignored : r.ignored)
                   in.log.push_back({where(in, r.line) + "\"" + r.recipe.name + "\": " + ignored});
                 if (!r.named) return skip(r.line, "", "no \"name\"");
                 if (o.type && storage::trimRight(r.recipe.type).empty()) r.recipe.type = *o.type;
                 records.take(r.line, std::move(r.recipe), std::move(r.notes));
               },
               exchange::JsonLines::All))
        in.log.push_back({in.name + ": " + note});
      records.finish();
    } catch (const exchange::JsonError &e) {
      if (stream->bad()) throw storage::StorageError(in.name, "cannot read");
      records.finish();
      in.recipes.clear();
      in.log.clear();
      in.log.push_back({in.name + ":" + std::to_string(e.line()) + ":" + std::to_string(e.column()) +
                        ": refused, nothing imported: " + e.reason()});
      in.refused = true;
    }
  } else {
    const std::string source = std::filesystem::path(name).filename().string() + ":";
    const mm::ReadResult result = mm::read(*stream, *mm::encodingFromName(o.encoding), [&](mm::Entry &&e) {
      progress.step(++in.found);
      if (!e.skipped.empty()) return skip(e.line, e.recipe.name, e.skipped);
      if (storage::trimRight(e.recipe.type).empty()) e.recipe.type = o.type.value_or(kDefaultType);
      // Where the recipe came from, unless it says so itself (as our export writes it).
      if (e.recipe.source.empty() && !standardInput) e.recipe.source = source + std::to_string(e.line);
      const std::string unended =
          e.endMarkMissing ? where(in, e.line) + "\"" + e.recipe.name + "\" ends without an end mark"
                           : std::string();
      records.take(e.line, std::move(e.recipe), std::move(e.notes), std::move(e.headings));
      if (!unended.empty()) in.log.push_back({unended});
    });
    records.finish();
    if (result.readError) throw storage::StorageError(in.name, "cannot read");
    in.encoding = std::string(mm::encodingName(result.encoding));
    if (!result.deciding.empty()) in.encoding += ": " + result.deciding;
    for (const mm::FileNote &note : result.fileNotes) in.log.push_back({where(in, note.line) + note.text});
  }
}

// Frees the recipes read, a block or more of memory each, a slice on each thread: one thread alone takes
// about as long as writing them.
void freeRecipes(std::vector<Input> &inputs) {
  std::vector<std::unique_ptr<Parsed>> all;
  for (Input &in : inputs) {
    std::ranges::move(in.recipes, std::back_inserter(all));
    in.recipes.clear();
  }
  constexpr std::size_t kAtLeast = 4096;  // a thread's share
  const std::size_t threads = std::min(storage::workerThreads(), all.size() / kAtLeast + 1);
  std::vector<std::future<void>> slices;
  for (std::size_t t = 1; t < threads; ++t)
    slices.push_back(
        storage::startWorker([&all, from = all.size() * t / threads, to = all.size() * (t + 1) / threads] {
          for (std::size_t i = from; i < to; ++i) all[i].reset();
        }));
  for (std::size_t i = 0; i < all.size() / threads; ++i) all[i].reset();
  for (std::future<void> &slice : slices) slice.get();
}

// Frees the inputs' recipes when the import ends, however it ends; should that fail for want of memory, the
// inputs free what is left as they go.
class FreedAtEnd {
 public:
  explicit FreedAtEnd(std::vector<Input> &inputs) : inputs_(inputs) {}
  ~FreedAtEnd() {
    try {
      freeRecipes(inputs_);
    } catch (...) {
    }
  }
  FreedAtEnd(const FreedAtEnd &) = delete;
  FreedAtEnd &operator=(const FreedAtEnd &) = delete;

 private:
  std::vector<Input> &inputs_;
};

// Why the import that a dry run stands for would be refused before it wrote anything: the store cannot be
// read while a recipe needs a row, or a data file it writes (or its folder, where the file is still to be
// made) may not be written here.
std::optional<storage::StorageError> refusal(const std::optional<storage::StorageError> &storeProblem,
                                             const std::vector<const book::Entry *> &recipes,
                                             bool ingredients, const storage::DataFile &recipeFile,
                                             const storage::DataFile &ingredientFile) {
  const bool rows = std::ranges::any_of(recipes, [](const book::Entry *e) { return e->needsRow(); });
  if (storeProblem && rows) return storeProblem;
  const auto unwritable = [](const storage::DataFile &file,
                             bool folderToo) -> std::optional<storage::StorageError> {
    const std::filesystem::path path = onDisk(file);
    const bool exists = ::access(path.c_str(), F_OK) == 0;
    if (exists && ::access(path.c_str(), W_OK) != 0)
      return storage::StorageError(file.name, std::strerror(errno));
    // A file still to be made, or the journal beside recipe.db, needs its folder (when that is there).
    const std::filesystem::path folder = path.parent_path().empty() ? "." : path.parent_path();
    if ((!exists || folderToo) && ::access(folder.c_str(), F_OK) == 0 && ::access(folder.c_str(), W_OK) != 0)
      return storage::StorageError(file.name, std::strerror(errno));
    return std::nullopt;
  };
  std::optional<storage::StorageError> refused;
  if (!recipes.empty()) refused = unwritable(recipeFile, false);
  if (!refused && rows) refused = unwritable(book::storeFile(recipeFile), true);
  if (!refused && ingredients) refused = unwritable(ingredientFile, false);
  return refused;
}

}  // namespace

int importRecipes(const ImportPlace &c, const ImportChoice &o) {
  LogLines lines(o.listener);
  std::ostream log(&lines);

  std::vector<Input> inputs;
  const FreedAtEnd freed(inputs);
  std::future<void> freeing;  // waited for before the inputs are freed
  const std::vector<std::string> files = importFiles(o.files);
  inputs.reserve(files.size());  // the duplicate check points to them
  std::vector<std::pair<dev_t, ino_t>> seen;
  for (const std::string &name : files) {
    struct stat st {};
    if (::stat(name == "-" ? "/dev/stdin" : name.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
      if (std::ranges::find(seen, std::pair(st.st_dev, st.st_ino)) != seen.end()) continue;  // read once
      seen.emplace_back(st.st_dev, st.st_ino);
    }
    readInput(o, name, inputs.emplace_back());
  }
  if (o.listener && o.listener->cancelled()) throw book::ImportCancelled();

  if (!o.dryRun) c.createDefaultFolders();
  const storage::DataFile recipeFile = c.recipeFile(o.dryRun);
  const storage::DataFile ingredientFile = c.ingredientFile(o.dryRun);

  std::optional<PartialRecord> partial;               // a partial record that the append writes over
  std::optional<storage::StorageError> storeProblem;  // recipe.db is there but cannot be read
  std::optional<std::pair<std::uintmax_t, std::uintmax_t>> sizesBefore;  // set just before the append
  std::uint32_t first = 0, appended = 0;  // the numbers the imported recipes have, or would have
  std::optional<storage::StorageError> refused;  // a dry run: why the import would be refused
  std::vector<book::Renamed> renamedByBook;  // given distinct names as they were appended
  try {
    storage::DataLock lock(recipeFile, o.dryRun ? storage::LockMode::Shared : storage::LockMode::Exclusive);
    std::unordered_set<std::string> knownIngredients, addedIngredients;

    std::vector<const book::Entry *> recipes;
    std::vector<storage::IngredientRecord> ingredients;
    // The ingredients of every recipe that is in the recipe file after the import, so that running an
    // interrupted import again completes it: every line's, as the ingredient file's field holds it; one
    // that Windows-1252 cannot hold has no place there.
    const auto addIngredientsOf = [&](const Parsed &p) {
      if (!o.addIngredients) return;
      const std::vector<exchange::Line> &lines = p.entry.recipe.lines;
      for (std::size_t i = 0; i < lines.size(); ++i) {
        if (std::ranges::find(p.headings, i) != p.headings.end()) continue;
        std::string ansi;
        try {
          ansi = storage::toAnsi(lines[i].ingredient);
        } catch (const storage::UnmappableText &) {
          continue;
        }
        const std::string_view raw =
            storage::trimRight(std::string_view(ansi).substr(0, storage::IngredientRecord::kNameWidth));
        std::string ingredientKey = storedKey(raw);
        if (raw.empty() || knownIngredients.count(ingredientKey) ||
            !addedIngredients.insert(std::move(ingredientKey)).second)
          continue;
        storage::IngredientRecord r;
        r.setName(storage::fromAnsi(raw));
        r.setFlag("n");
        ingredients.push_back(r);
      }
    };

    // The duplicate check knows every recipe of the book by its whole title, compared whole with those of
    // the same title, and every record's name.
    book::TitleWalk storedTitles(book::wholeTitles(recipeFile));
    book::withAll(recipeFile, [&](book::All &all) {
      storeProblem = all.storeProblem;
      first = static_cast<std::uint32_t>(all.records.size()) + 1;  // under the lock the append holds
      if (o.addIngredients)
        storage::scanIngredients(ingredientFile, [&](std::uint32_t, const storage::IngredientRecord &r) {
          knownIngredients.insert(storedKey(r.rawName()));
          return false;
        });
      // Who holds a title: a record of the book, or a recipe kept by this import.
      struct Holder {
        std::uint32_t record = 0;
        const Input *input = nullptr;
        const Parsed *parsed = nullptr;
      };
      std::unordered_map<std::string, std::vector<Holder>> titles;
      std::unordered_set<std::string> storedNames, importNames;  // as storedKey gives them
      titles.reserve(all.records.size());
      storedNames.reserve(all.records.size());
      for (std::size_t i = 0; i < all.records.size(); ++i) {
        const auto number = static_cast<std::uint32_t>(i + 1);
        storedNames.insert(storedKey(all.records[i].raw(Field::Name)));
        const book::Titled *t = storedTitles.of(number);
        titles[book::titleKey(t ? t->title : all.records[i].text(Field::Name))].push_back({number});
      }
      const auto recipeOf = [&](const Holder &h) {
        if (h.parsed) return h.parsed->entry.recipe;
        try {
          return all.recipe(h.record - 1);
        } catch (const exchange::JsonError &) {
          return exchange::fromRecord(all.records[h.record - 1]);  // the record is the recipe then
        }
      };
      const auto place = [](const Holder &h) {
        return h.record   ? "record " + std::to_string(h.record)
               : h.parsed ? h.input->name + ":" + std::to_string(h.parsed->line)
                          : std::string();
      };
      std::size_t parsed = 0;
      for (const Input &in : inputs) parsed += in.recipes.size();
      recipes.reserve(parsed);
      for (Input &in : inputs) {
        // A JSON backup gives back every recipe it holds: only the book's titles and names are taken for it.
        const auto holders = [&](const std::string &key) {
          std::vector<Holder> found;
          if (const auto it = titles.find(key); it != titles.end())
            for (const Holder &h : it->second)
              if (!in.restore || h.record) found.push_back(h);
          return found;
        };
        const auto keyTaken = [&](const std::string &key) {
          return storedNames.count(key) > 0 || (!in.restore && importNames.count(key) > 0);
        };
        const auto nameTaken = [&](const std::string &name) { return keyTaken(book::nameKey(name)); };
        for (const std::unique_ptr<Parsed> &held : in.recipes) {
          Parsed &p = *held;
          const auto sameAs = [&](const std::vector<Holder> &hs,
                                  const exchange::Recipe &r) -> const Holder * {
            for (const Holder &h : hs)
              if (sameRecipe(recipeOf(h), r)) return &h;
            return nullptr;
          };
          const auto skipSame = [&](const Holder &same) {
            p.skipped = "the same recipe as " + place(same);
            if (same.record) addIngredientsOf(p);
          };
          std::string title = p.title;
          if (const std::vector<Holder> hs = holders(p.titleKey); !hs.empty()) {
            if (const Holder *same = sameAs(hs, p.entry.recipe)) {
              skipSame(*same);
              continue;
            }
            const std::string why = hs.front().record ? "already in the recipe file as " + place(hs.front())
                                                      : "came earlier in this import at " + place(hs.front());
            if (o.skipTaken) {
              p.skipped = why;
              continue;
            }
            // The first free title; the recipe under one that is taken may be this one, given it by an
            // import before.
            const Holder *same = nullptr;
            for (std::size_t n = 2; !same; ++n) {
              std::string candidate =
                  std::string(storage::trimRight(p.title)) + " (" + std::to_string(n) + ")";
              const std::vector<Holder> under = holders(book::titleKey(candidate));
              if (under.empty()) {
                title = std::move(candidate);
                break;
              }
              exchange::Recipe renamed = p.entry.recipe;
              renamed.title = candidate;
              same = sameAs(under, renamed);
              if (same) skipSame(*same);
            }
            if (same) continue;
            p.renamed = "\"" + p.title + "\" as \"" + title + "\": " + why;
          }
          const std::string name(storage::trimRight(p.entry.record.get(Field::Name)));
          if (!p.renamed.empty() || keyTaken(storedKey(p.entry.record.raw(Field::Name)))) {
            exchange::Recipe recipe = std::move(p.entry.recipe);
            recipe.name = book::distinctName(
                title, p.renamed.empty() ? std::string_view(name) : std::string_view(), nameTaken);
            recipe.title = title;
            std::vector<std::string> notes;  // the name and the type fit; the rest is as it was
            p.entry = book::prepare(std::move(recipe), notes);
            p.title = std::move(title);
            p.titleKey = book::titleKey(p.title);
          }
          const exchange::Recipe &r = p.entry.recipe;
          if (!r.title.empty() || !r.category.empty())
            p.listed = "\"" + p.title + "\" listed as \"" + r.name + "\"" +
                       (r.category.empty() ? std::string() : " of type \"" + r.type + "\"");
          titles[p.titleKey].push_back({0, &in, &p});
          importNames.insert(storedKey(p.entry.record.raw(Field::Name)));
          recipes.push_back(&p.entry);
          addIngredientsOf(p);
        }
      }
    });
    // Once checked, what is written is each recipe's record and row, and the log needs no more: the recipes
    // as read are freed on a thread of their own meanwhile, which touches no other member of their entries.
    freeing = storage::startWorker([&inputs] {
      for (Input &in : inputs)
        for (const std::unique_ptr<Parsed> &p : in.recipes) {
          p->entry.recipe = {};
          p->headings = {};
        }
    });
    // Without a readable store a recipe that needs a row cannot be written; one that fits its record can.
    if (storeProblem && !o.dryRun &&
        std::ranges::any_of(recipes, [](const book::Entry *e) { return e->needsRow(); }))
      throw *storeProblem;
    if (o.dryRun) refused = refusal(storeProblem, recipes, !ingredients.empty(), recipeFile, ingredientFile);
    if (!recipes.empty()) partial = partialRecord(recipeFile, RecipeRecord::kSize);
    appended = static_cast<std::uint32_t>(recipes.size());
    if (o.listener) {
      if (o.listener->cancelled()) throw book::ImportCancelled();
      o.listener->appending();
    }
    if (!o.dryRun) {
      sizesBefore = {fileSize(recipeFile), fileSize(ingredientFile)};
      book::appendAll(recipeFile, recipes, ingredientFile, ingredients, &renamedByBook);
      if (o.listener && appended > 0) o.listener->appended(first, appended);
    }
  } catch (const storage::StorageError &e) {
    c.message() << e.path() << ": " << e.reason() << '\n';
    // An append only adds at the end, so the files' lengths tell whether it was put back; an undo that could
    // not be flushed says so itself.
    if (!e.reason().ends_with(storage::kMayHoldChange) &&
        (!sizesBefore || *sizesBefore == std::pair(fileSize(recipeFile), fileSize(ingredientFile))))
      c.message() << "nothing was imported; the data files are as they were\n";
    else
      c.message() << "the import could not be undone: the data files may hold a part of it; 'check' shows "
                     "what they hold\n";
    return kFailure;
  }

  bool problems = false;
  if (storeProblem) {
    // Every recipe fitted its record: written without the store, whose rows the import did not compare.
    c.message() << escapeControls(storeProblem->path()) << ": " << escapeControls(storeProblem->reason())
                << '\n';
    problems = true;
  }
  for (const Input &in : inputs) {
    if (!in.encoding.empty()) log << escapeControls(in.name) << ": read as " << in.encoding << '\n';
    std::size_t imported = 0, cut = 0, skippedCount = in.skipped;
    for (const Input::Event &event : in.log) {
      if (event.parsed < 0) {
        log << escapeControls(event.text) << '\n';
        continue;
      }
      const Parsed &p = *in.recipes[static_cast<std::size_t>(event.parsed)];
      if (!p.skipped.empty()) {
        log << escapeControls(skippedLine(in, p.line, p.title, p.skipped)) << '\n';
        ++skippedCount;
        continue;
      }
      ++imported;
      if (!p.renamed.empty()) log << escapeControls(where(in, p.line) + "renamed " + p.renamed) << '\n';
      if (!p.listed.empty()) log << escapeControls(where(in, p.line) + p.listed) << '\n';
      if (p.notes.empty()) continue;
      ++cut;
      log << escapeControls(where(in, p.line) + "cut \"" + p.title + "\": " + joined(p.notes)) << '\n';
    }
    const bool none = in.found == 0 && !in.refused;
    if (none) log << "no recipes found in " << escapeControls(in.name) << '\n';
    log << escapeControls(in.name) << ": imported " << imported << ", skipped " << skippedCount << ", cut "
        << cut << '\n';
    problems = problems || none || in.refused || skippedCount > 0 || cut > 0;
  }
  // Recipes that would have given a record the very bytes of another while either needs a whole recipe.
  for (const book::Renamed &r : renamedByBook)
    log << escapeControls("record " + std::to_string(first + r.index) + ": renamed \"" + r.from + "\" as \"" +
                          r.to + "\": another record holds the very same bytes")
        << '\n';
  if (refused) {
    if (!storeProblem || refused->path() != storeProblem->path())  // the store was named above
      c.message() << escapeControls(refused->path()) << ": " << escapeControls(refused->reason()) << '\n';
    c.message() << "the import would be refused: nothing would be imported\n";
  } else if (appended > 0) {
    log << (o.dryRun ? "would append " : "appended ") << recordSpan(first, first + appended - 1) << '\n';
  }
  if (partial)
    log << "the last " << partial->bytes << " bytes of the recipe file were not a whole record; the import "
        << (o.dryRun ? "would write" : "wrote") << " over them\n";
  if (o.dryRun) log << "dry run: no data file was written\n";
  if (refused) problems = true;
  return refused ? kFailure : problems ? kProblems : kOk;
}

}  // namespace book
