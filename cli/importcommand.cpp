// import: every input is read and parsed first, with no lock held; then one exclusive lock covers the
// duplicate check and the append of all recipes (and ingredients) together.
#include <algorithm>
#include <bitset>
#include <cerrno>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <memory>
#include <optional>
#include <ranges>
#include <sstream>
#include <thread>
#include <unordered_set>
#include <utility>

#include "cli/context.h"
#include "cli/outputfile.h"
#include "exchange/json.h"
#include "exchange/mealmaster.h"
#include "exchange/recipe.h"
#include "storage/ansi.h"
#include "storage/appendall.h"
#include "storage/error.h"
#include "storage/ingredientfile.h"
#include "storage/lock.h"
#include "storage/recipefile.h"
#include "storage/workers.h"

namespace cli {

namespace {

namespace mm = exchange::mealmaster;
using storage::RecipeRecord;
using Field = RecipeRecord::Field;

// A recipe read from an input, waiting for the duplicate check.
struct Parsed {
  std::size_t line;
  RecipeRecord record;
  std::vector<std::string> notes;             // what was changed or cut
  std::bitset<RecipeRecord::kLines> heading;  // per record line: a section heading, not an ingredient
};

struct Input {
  std::string name;
  bool restore = false;  // a JSON backup: a name twice in it comes back twice
  std::string encoding;  // MealMaster: the encoding taken
  // The recipes, in batches of kBatch (the last one may hold fewer), each made on a thread of its own.
  static constexpr std::size_t kBatch = 1024;
  std::vector<std::vector<Parsed>> batches;
  const Parsed &recipe(std::size_t i) const { return batches[i / kBatch][i % kBatch]; }
  // The log in file order: a line of its own, or (parsed >= 0) the outcome of recipe(parsed).
  struct Event {
    std::string text;
    std::ptrdiff_t parsed = -1;
  };
  std::vector<Event> log;
  std::size_t skipped = 0;
  bool refused = false;
};

std::string joined(const std::vector<std::string> &notes) {
  std::string s;
  for (const std::string &n : notes) s += (s.empty() ? "" : "; ") + n;
  return s;
}

std::string where(const Input &in, std::size_t line) {
  return in.name + ":" + std::to_string(line) + ": ";
}

// A recipe as read, before it is made a record.
struct Read {
  std::size_t line;
  exchange::Recipe recipe;
  std::vector<std::string> notes;
  std::vector<std::size_t> headings;
};

std::vector<Parsed> toRecords(std::vector<Read> batch) {
  std::vector<Parsed> out;
  out.reserve(batch.size());
  for (Read &r : batch) {
    Parsed &p =
        out.emplace_back(Parsed{r.line, exchange::toRecord(r.recipe, r.notes), std::move(r.notes), {}});
    for (std::size_t h : r.headings)
      if (h < p.heading.size()) p.heading[h] = true;
  }
  return out;
}

// Makes the recipes of an input records, a batch at a time on threads of their own while the reading goes
// on, and adds the batches to the input in file order.
class Records {
 public:
  explicit Records(Input &in) : in_(in), threads_(storage::workerThreads()) {}

  void take(std::size_t line, exchange::Recipe &&recipe, std::vector<std::string> &&notes,
            std::vector<std::size_t> &&headings = {}) {
    in_.log.push_back({{}, static_cast<std::ptrdiff_t>(taken_++)});
    batch_.push_back({line, std::move(recipe), std::move(notes), std::move(headings)});
    if (batch_.size() < Input::kBatch) return;
    if (threads_ == 1) return in_.batches.push_back(toRecords(std::exchange(batch_, {})));
    if (running_.size() >= 2 * threads_) addOldest();
    running_.push_back(storage::startWorker(
        [batch = std::exchange(batch_, {})]() mutable { return toRecords(std::move(batch)); }));
  }

  // Waits for every batch: the input holds all its recipes after it.
  void finish() {
    while (!running_.empty()) addOldest();
    if (!batch_.empty()) in_.batches.push_back(toRecords(std::exchange(batch_, {})));
  }

 private:
  void addOldest() {
    in_.batches.push_back(running_.front().get());
    running_.pop_front();
  }

  Input &in_;
  std::size_t threads_;
  std::size_t taken_ = 0;
  std::vector<Read> batch_;
  std::deque<std::future<std::vector<Parsed>>> running_;
};

// The length of a data file as it is on the disk; 0 for a missing one.
std::uintmax_t fileSize(const storage::DataFile &file) {
  std::error_code ec;
  const std::uintmax_t size = std::filesystem::file_size(onDisk(file), ec);
  return ec ? 0 : size;
}

// A file that starts with "{" (after blanks and a byte order mark) is JSON.
bool looksLikeJson(std::string_view head) {
  std::size_t i = head.rfind("\xEF\xBB\xBF", 0) == 0 ? 3 : 0;
  while (i < head.size() && (head[i] == ' ' || head[i] == '\t' || head[i] == '\r' || head[i] == '\n')) ++i;
  return i < head.size() && head[i] == '{';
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

// Reads one input whole. Throws StorageError when it cannot be opened or read.
Input readInput(const Context &c, const ImportOptions &o, const std::string &name) {
  Input in;
  in.name = name;
  std::ifstream s(name, std::ios::binary);
  if (!s) throw storage::StorageError(name, std::strerror(errno));
  std::string format = o.format;
  std::unique_ptr<Replay> replay;
  std::istream *stream = &s;
  if (format == "auto") {
    std::string head(4096, '\0');
    s.read(head.data(), static_cast<std::streamsize>(head.size()));
    head.resize(static_cast<std::size_t>(s.gcount()));
    if (s.bad()) throw storage::StorageError(name, std::strerror(errno));
    format = looksLikeJson(head) ? "json" : "mealmaster";
    s.clear();
    if (!s.seekg(0)) {
      s.clear();
      replay = std::make_unique<Replay>(std::move(head), s.rdbuf());
    }
  }
  std::istream replayed(replay.get());
  if (replay) stream = &replayed;
  Progress progress(c, "reading " + name, 0);
  std::size_t count = 0;
  Records records(in);
  if (format == "json") {
    in.restore = true;
    try {
      for (const std::string &note : exchange::readJson(*stream, [&](exchange::JsonRecipe &&r) {
             records.take(r.line, std::move(r.recipe), std::move(r.notes));
             progress.step(++count);
           }))
        in.log.push_back({in.name + ": " + note});
      records.finish();
    } catch (const exchange::JsonError &e) {
      if (stream->bad()) throw storage::StorageError(name, "cannot read");
      records.finish();
      in.batches.clear();
      in.log.clear();
      in.log.push_back(
          {where(in, e.line()) + std::to_string(e.column()) + ": refused, nothing imported: " + e.reason()});
      in.refused = true;
    }
  } else {
    const mm::ReadResult result = mm::read(*stream, *mm::encodingFromName(o.encoding), [&](mm::Entry &&e) {
      progress.step(++count);
      if (!e.skipped.empty()) {
        const std::string what = e.recipe.name.empty() ? "skipped: " : "skipped \"" + e.recipe.name + "\": ";
        in.log.push_back({where(in, e.line) + what + e.skipped});
        ++in.skipped;
        return;
      }
      if (storage::trimRight(e.recipe.type).empty()) e.recipe.type = o.type;
      records.take(e.line, std::move(e.recipe), std::move(e.notes), std::move(e.headings));
    });
    records.finish();
    if (result.readError) throw storage::StorageError(name, "cannot read");
    in.encoding = std::string(mm::encodingName(result.encoding));
    for (const mm::FileNote &note : result.fileNotes) in.log.push_back({where(in, note.line) + note.text});
  }
  return in;
}

}  // namespace

int importCommand(const Context &c, const ImportOptions &o) {
  std::unique_ptr<OutputFile> logFile;
  if (o.log) logFile = std::make_unique<OutputFile>(*o.log);
  std::ostream &log = logFile ? logFile->stream() : c.err;

  std::vector<Input> inputs;
  for (const std::string &name : o.files) inputs.push_back(readInput(c, o, name));

  if (!o.dryRun) c.createDefaultFolders();
  const storage::DataFile recipeFile = c.recipeFile(o.dryRun);
  const storage::DataFile ingredientFile = c.ingredientFile(o.dryRun);

  // The outcome of each recipe: empty when it is imported, otherwise why it is skipped.
  std::vector<std::vector<std::string>> skipped(inputs.size());
  std::optional<std::pair<std::uintmax_t, std::uintmax_t>> sizesBefore;  // set just before the append
  try {
    storage::DataLock lock(recipeFile, o.dryRun ? storage::LockMode::Shared : storage::LockMode::Exclusive);
    std::unordered_set<std::string> before, earlier;
    storage::scanRecipes(recipeFile, [&](std::uint32_t, const RecipeRecord &r) {
      before.insert(storedKey(r.raw(Field::Name)));
      return false;
    });
    std::unordered_set<std::string> knownIngredients, addedIngredients;
    if (o.addIngredients)
      storage::scanIngredients(ingredientFile, [&](std::uint32_t, const storage::IngredientRecord &r) {
        knownIngredients.insert(storedKey(r.rawName()));
        return false;
      });

    std::vector<const RecipeRecord *> recipes;
    std::vector<storage::IngredientRecord> ingredients;
    std::size_t parsed = 0;
    for (const Input &in : inputs)
      for (const std::vector<Parsed> &batch : in.batches) parsed += batch.size();
    recipes.reserve(parsed);
    earlier.reserve(parsed);
    for (std::size_t f = 0; f < inputs.size(); ++f) {
      for (const Parsed &p : inputs[f].batches | std::views::join) {
        std::string key = storedKey(p.record.raw(Field::Name));
        if (before.count(key)) {
          skipped[f].push_back("already in the recipe file");
          continue;
        }
        if (!inputs[f].restore && earlier.count(key)) {
          skipped[f].push_back("came earlier in this import");
          continue;
        }
        skipped[f].emplace_back();
        earlier.insert(std::move(key));
        recipes.push_back(&p.record);
        if (!o.addIngredients) continue;
        for (int i = 0; i < RecipeRecord::kLines; ++i) {
          const std::string_view raw = storage::trimRight(p.record.rawIngredient(i));
          std::string ingredientKey = storedKey(raw);
          if (raw.empty() || p.heading.test(static_cast<std::size_t>(i)) ||
              knownIngredients.count(ingredientKey) ||
              !addedIngredients.insert(std::move(ingredientKey)).second)
            continue;
          storage::IngredientRecord r;
          r.setName(storage::fromAnsi(raw));
          r.setFlag("n");
          ingredients.push_back(r);
        }
      }
    }
    if (!o.dryRun) {
      sizesBefore = {fileSize(recipeFile), fileSize(ingredientFile)};
      storage::appendAll(recipeFile, recipes, ingredientFile, ingredients);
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
  for (std::size_t f = 0; f < inputs.size(); ++f) {
    const Input &in = inputs[f];
    if (!in.encoding.empty()) log << escapeControls(in.name) << ": read as " << in.encoding << '\n';
    std::size_t imported = 0, cut = 0, skippedCount = in.skipped;
    for (const Input::Event &event : in.log) {
      if (event.parsed < 0) {
        log << escapeControls(event.text) << '\n';
        continue;
      }
      const Parsed &p = in.recipe(static_cast<std::size_t>(event.parsed));
      const std::string &why = skipped[f][static_cast<std::size_t>(event.parsed)];
      const auto name = [&] { return std::string(storage::trimRight(p.record.get(Field::Name))); };
      if (!why.empty()) {
        log << escapeControls(where(in, p.line) + "skipped \"" + name() + "\": " + why) << '\n';
        ++skippedCount;
        continue;
      }
      ++imported;
      if (p.notes.empty()) continue;
      ++cut;
      log << escapeControls(where(in, p.line) + "cut \"" + name() + "\": " + joined(p.notes)) << '\n';
    }
    log << escapeControls(in.name) << ": imported " << imported << ", skipped " << skippedCount << ", cut "
        << cut << '\n';
    problems = problems || in.refused || skippedCount > 0 || cut > 0;
  }
  if (o.dryRun) log << "dry run: no data file was written\n";
  if (!logFile) return problems ? kProblems : kOk;
  try {
    logFile->commit();
  } catch (const storage::StorageError &e) {
    if (o.dryRun) throw;
    c.message() << e.path() << ": " << e.reason() << '\n';
    c.message() << "the recipes were imported; only the log could not be written\n";
    return kProblems;
  }
  return problems ? kProblems : kOk;
}

}  // namespace cli
