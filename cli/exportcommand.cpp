// export: the chosen recipes made ready under the storage lock, then written with no lock held.
#include <algorithm>
#include <exception>
#include <future>
#include <memory>
#include <span>
#include <thread>

#include "book/recipebook.h"
#include "cli/context.h"
#include "cli/outputfile.h"
#include "cli/web.h"
#include "exchange/json/json.h"
#include "exchange/mealmaster/mealmaster.h"
#include "exchange/recipe.h"
#include "storage/ansi.h"
#include "storage/recipefile.h"
#include "storage/workers.h"

namespace cli {

namespace {

using storage::RecipeRecord;
using Field = RecipeRecord::Field;

// An LF without a CR before it: an import gives it back as CR LF.
bool hasLoneLf(std::string_view preparation) {
  for (std::size_t i = preparation.find('\n'); i != preparation.npos; i = preparation.find('\n', i + 1))
    if (i == 0 || preparation[i - 1] != '\r') return true;
  return false;
}

// Recipes made ready for writing: their bytes one after another (MealMaster text, or JSON text when there
// is no MealMaster writer), and for each where its bytes end and what to say about it.
struct Batch {
  struct Recipe {
    std::uint32_t number;
    bool loneLf;
    std::size_t end;
    std::vector<std::string> notes;
  };
  std::string bytes;
  std::vector<Recipe> recipes;
};

// Adds a recipe (its record, and its row's JSON when one applies) unless its type does not match the key.
void prepare(Batch &batch, std::uint32_t number, const RecipeRecord &record, std::string_view whole,
             const storage::TextKey *key, const exchange::mealmaster::Writer *mealmaster) {
  if (key && !key->matches(record.raw(Field::Type))) return;
  // A lone LF of a record an import gives back as CR LF; a whole recipe's "\n" is a line break already.
  Batch::Recipe &r = batch.recipes.emplace_back(
      Batch::Recipe{number, whole.empty() && hasLoneLf(record.raw(Field::Preparation)), 0, {}});
  if (whole.empty()) {
    if (mealmaster)
      mealmaster->append(batch.bytes, record, r.notes);
    else
      exchange::JsonWriter::appendRecipe(batch.bytes, exchange::fromRecord(record));
  } else if (!mealmaster) {
    // The row holds the recipe as the backup writes it, once it reads back: a damaged one would make the
    // backup unreadable, and its record is written in its place.
    try {
      static_cast<void>(exchange::readJsonRecipe(whole));
      batch.bytes += whole;
    } catch (const exchange::JsonError &) {
      r.notes.emplace_back("the whole recipe cannot be read; the record is written");
      exchange::JsonWriter::appendRecipe(batch.bytes, exchange::fromRecord(record));
    }
  } else {
    try {
      mealmaster->append(batch.bytes, exchange::readJsonRecipe(whole), r.notes);
    } catch (const exchange::JsonError &e) {
      r.notes.push_back(std::string("its whole recipe cannot be read (") + e.what() +
                        "); the record is written");
      mealmaster->append(batch.bytes, record, r.notes);
    }
  }
  r.end = batch.bytes.size();
}

// The recipes are made ready in about one batch for each processor, each on a thread of its own.
constexpr std::size_t kMinBatch = 256;

// Each batch reads its part of the rows itself. With `rows` false the records alone are made ready.
std::vector<Batch> prepareAll(const book::Parts &parts, const storage::TextKey *key,
                              const exchange::mealmaster::Writer *mealmaster, bool rows) {
  const std::size_t count = parts.records.size();
  const std::size_t threads = storage::workerThreads();
  const std::size_t size = std::max(kMinBatch, (count + threads - 1) / threads);
  std::vector<std::future<Batch>> pending;
  for (std::size_t at = 0; at < count; at += size) {
    const std::size_t end = std::min(count, at + size);
    pending.push_back(storage::startWorker([=, &parts] {
      Batch b;
      b.bytes.reserve((end - at) * RecipeRecord::kSize);  // about what a recipe's text takes
      b.recipes.reserve(end - at);
      const auto add = [&](std::size_t i, std::string_view whole) {
        prepare(b, static_cast<std::uint32_t>(i + 1), parts.records[i], whole, key, mealmaster);
      };
      if (rows)
        parts.read(at, end, add);
      else
        for (std::size_t i = at; i < end; ++i) add(i, {});
      return b;
    }));
  }
  // Every part is waited for before a failure of one passes on: they all read the records.
  std::vector<Batch> batches;
  std::exception_ptr failed;
  for (std::future<Batch> &p : pending) {
    try {
      batches.push_back(p.get());
    } catch (...) {
      if (!failed) failed = std::current_exception();
    }
  }
  if (failed) std::rethrow_exception(failed);
  return batches;
}

}  // namespace

int exportCommand(const Context &c, const ExportOptions &o) {
  const storage::DataFile file = c.recipeFile(true);
  int status = kOk;

  // The file's first line waits for the output to be open.
  std::string header;
  std::unique_ptr<exchange::mealmaster::Writer> mealmaster;
  if (o.format == "mealmaster")
    mealmaster = std::make_unique<exchange::mealmaster::Writer>(
        [&header](std::string_view bytes) { header += bytes; },
        *exchange::mealmaster::encodingFromName(o.encoding.value_or("cp1252")));

  std::vector<Batch> batches;
  std::optional<storage::StorageError> storeProblem;  // the records alone are exported then
  if (!o.names.empty()) {
    Batch &named = batches.emplace_back();
    for (const std::string &name : o.names) {
      if (std::optional<storage::FoundRecipe> found = storage::findRecipe(file, name)) {
        book::Loaded loaded = book::read(file, found->number);
        if (loaded.storeProblem && !storeProblem) storeProblem = loaded.storeProblem;
        prepare(named, loaded.number, loaded.record, loaded.whole, nullptr, mealmaster.get());
      } else {
        c.message() << "no recipe named \"" << escapeControls(name) << "\"\n";
        status = kProblems;
      }
    }
  } else {
    const std::optional<storage::TextKey> key =
        o.type ? std::optional<storage::TextKey>(*o.type) : std::nullopt;
    book::withParts(file, [&](const book::Parts &parts) {
      storeProblem = parts.storeProblem;
      try {
        batches = prepareAll(parts, key ? &*key : nullptr, mealmaster.get(), true);
      } catch (const storage::StorageError &e) {
        // As when the store cannot be read at all: the records alone.
        storeProblem = e;
        batches = prepareAll(parts, key ? &*key : nullptr, mealmaster.get(), false);
      }
    });
    if (const std::optional<PartialRecord> partial = partialRecord(file, RecipeRecord::kSize)) {
      c.message() << escapeControls(file.name) << ": record " << partial->number
                  << ": partial record at the end (" << partial->bytes << " bytes), not exported\n";
      status = kProblems;
    }
  }

  if (storeProblem) {
    c.message() << escapeControls(storeProblem->path()) << ": " << escapeControls(storeProblem->reason())
                << '\n';
    status = kProblems;
  }

  std::size_t total = 0;
  for (const Batch &b : batches) total += b.recipes.size();
  // A choice that matches nothing writes nothing; all recipes of an empty book are an empty file.
  if (total == 0 && (o.type || !o.names.empty())) {
    if (o.type) c.message() << "no recipe of type \"" << escapeControls(*o.type) << "\"\n";
    return kProblems;
  }

  std::unique_ptr<OutputFile> output;
  if (o.output && !writesFolder(o)) output = std::make_unique<OutputFile>(*o.output);
  std::ostream &out = output ? output->stream() : c.out;
  out << header;

  Progress progress(c, "exporting", total);
  std::unique_ptr<exchange::JsonWriter> json;
  std::unique_ptr<WebExport> web;
  if (isWebFormat(o.format)) web = std::make_unique<WebExport>(c, o, out);
  if (!mealmaster && !web) json = std::make_unique<exchange::JsonWriter>(out);
  std::size_t written = 0;
  for (const Batch &b : batches) {
    std::size_t start = 0;
    for (const Batch::Recipe &r : b.recipes) {
      if (r.loneLf) {
        c.message() << escapeControls(file.name) << ": record " << r.number
                    << ": lone LF in the preparation, which an import gives back as CR LF\n";
        status = kProblems;
      }
      const std::string_view bytes = std::string_view(b.bytes).substr(start, r.end - start);
      start = r.end;
      if (web)
        web->add(bytes);
      else if (json)
        json->writeRecipe(bytes);
      else
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
      for (const std::string &note : r.notes)
        c.message() << escapeControls(file.name) << ": record " << r.number << ": " << escapeControls(note)
                    << '\n';
      if (!r.notes.empty()) status = kProblems;
      progress.step(++written);
    }
  }
  if (json) json->finish();
  if (web) status = std::max(status, web->finish());
  mealmaster.reset();
  progress.done();
  if (output) output->commit();
  return status;
}

}  // namespace cli
