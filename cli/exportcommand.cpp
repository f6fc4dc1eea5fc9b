// export: the chosen recipes made ready under the storage lock, then written with no lock held.
#include <algorithm>
#include <future>
#include <memory>
#include <span>
#include <thread>

#include "cli/context.h"
#include "cli/outputfile.h"
#include "cli/web.h"
#include "exchange/json.h"
#include "exchange/mealmaster.h"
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

// Adds the records (the first of them numbered `first`) whose type matches the key (all without one).
void prepare(Batch &batch, std::span<const RecipeRecord> records, std::uint32_t first,
             const storage::TextKey *key, const exchange::mealmaster::Writer *mealmaster) {
  for (const RecipeRecord &record : records) {
    const std::uint32_t number = first++;
    if (key && !key->matches(record.raw(Field::Type))) continue;
    Batch::Recipe &r =
        batch.recipes.emplace_back(Batch::Recipe{number, hasLoneLf(record.raw(Field::Preparation)), 0, {}});
    if (mealmaster)
      mealmaster->append(batch.bytes, record, r.notes);
    else
      exchange::JsonWriter::appendRecipe(batch.bytes, exchange::fromRecord(record));
    r.end = batch.bytes.size();
  }
}

// The records are made ready in about one batch for each processor, each on a thread of its own.
constexpr std::size_t kMinBatch = 256;

std::vector<Batch> prepareAll(std::span<const RecipeRecord> all, const storage::TextKey *key,
                              const exchange::mealmaster::Writer *mealmaster) {
  const std::size_t threads = storage::workerThreads();
  const std::size_t size = std::max(kMinBatch, (all.size() + threads - 1) / threads);
  std::vector<std::future<Batch>> pending;
  for (std::size_t at = 0; at < all.size(); at += size) {
    const auto records = all.subspan(at, std::min(size, all.size() - at));
    const auto first = static_cast<std::uint32_t>(at + 1);
    pending.push_back(storage::startWorker([=] {
      Batch b;
      b.bytes.reserve(records.size_bytes());  // about what a recipe's text takes, so it is seldom moved
      b.recipes.reserve(records.size());
      prepare(b, records, first, key, mealmaster);
      return b;
    }));
  }
  std::vector<Batch> batches;
  for (std::future<Batch> &p : pending) batches.push_back(p.get());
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
  if (!o.names.empty()) {
    Batch &named = batches.emplace_back();
    for (const std::string &name : o.names) {
      if (std::optional<storage::FoundRecipe> found = storage::findRecipe(file, name)) {
        prepare(named, {&found->record, 1}, found->number, nullptr, mealmaster.get());
      } else {
        c.message() << "no recipe named \"" << escapeControls(name) << "\"\n";
        status = kProblems;
      }
    }
  } else {
    const std::optional<storage::TextKey> key =
        o.type ? std::optional<storage::TextKey>(*o.type) : std::nullopt;
    storage::withAllRecipes(file, [&](std::span<const RecipeRecord> all) {
      batches = prepareAll(all, key ? &*key : nullptr, mealmaster.get());
    });
    if (const std::optional<PartialRecord> partial = partialRecord(file, RecipeRecord::kSize)) {
      c.message() << escapeControls(file.name) << ": record " << partial->number
                  << ": partial record at the end (" << partial->bytes << " bytes), not exported\n";
      status = kProblems;
    }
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
