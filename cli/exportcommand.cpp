// export: the chosen recipes, read first (under the storage lock), then written with no lock held.
#include <algorithm>
#include <future>
#include <memory>
#include <thread>

#include "cli/context.h"
#include "cli/outputfile.h"
#include "exchange/json.h"
#include "exchange/mealmaster.h"
#include "exchange/recipe.h"
#include "storage/ansi.h"
#include "storage/recipefile.h"

namespace cli {

namespace {

using storage::RecipeRecord;
using Field = RecipeRecord::Field;

struct Chosen {
  std::uint32_t number;
  RecipeRecord record;
};

// An LF without a CR before it: an import gives it back as CR LF.
bool hasLoneLf(std::string_view preparation) {
  for (std::size_t i = preparation.find('\n'); i != preparation.npos; i = preparation.find('\n', i + 1))
    if (i == 0 || preparation[i - 1] != '\r') return true;
  return false;
}

// A recipe made ready for writing: its text for JSON, or its bytes and notes for MealMaster.
struct Ready {
  exchange::Recipe recipe;
  std::string bytes;
  std::vector<std::string> notes;
  bool loneLf = false;
};

// Runs job(i) for each i below n on a few threads; an exception of a job is thrown here.
template <typename Job>
void inParallel(std::size_t n, Job job) {
  const std::size_t threads = std::clamp<std::size_t>(std::thread::hardware_concurrency(), 1, 8);
  const std::size_t share = (n + threads - 1) / threads;
  std::vector<std::future<void>> running;
  for (std::size_t from = share; from < n; from += share)
    running.push_back(std::async(std::launch::async, [=] {
      for (std::size_t i = from; i < std::min(n, from + share); ++i) job(i);
    }));
  for (std::size_t i = 0; i < std::min(n, share); ++i) job(i);
  for (std::future<void> &f : running) f.get();
}

// Recipes are made ready a batch at a time, on several threads, and written in order.
constexpr std::size_t kBatch = 4096;

}  // namespace

int exportCommand(const Context &c, const ExportOptions &o) {
  const storage::DataFile file = c.recipeFile(true);
  int status = kOk;
  std::vector<Chosen> chosen;
  if (!o.names.empty()) {
    for (const std::string &name : o.names) {
      if (std::optional<storage::FoundRecipe> found = storage::findRecipe(file, name))
        chosen.push_back({found->number, found->record});
      else {
        c.message() << "no recipe named \"" << shown(name) << "\"\n";
        status = kProblems;
      }
    }
  } else {
    const std::optional<storage::TextKey> key =
        o.type ? std::optional<storage::TextKey>(*o.type) : std::nullopt;
    chosen.reserve(storage::recipeCount(file));  // one allocation, not a copy of every record per growth
    storage::scanRecipes(file, [&](std::uint32_t r, const RecipeRecord &rec) {
      if (!key || key->matches(rec.raw(Field::Type))) chosen.push_back({r, rec});
      return false;
    });
    if (const std::optional<PartialRecord> partial = partialRecord(file, RecipeRecord::kSize)) {
      c.message() << shown(file.name) << ": record " << partial->number << ": partial record at the end ("
                  << partial->bytes << " bytes), not exported\n";
      status = kProblems;
    }
  }

  std::unique_ptr<OutputFile> output;
  if (o.output) output = std::make_unique<OutputFile>(*o.output);
  std::ostream &out = output ? output->stream() : c.out;

  Progress progress(c, "exporting", chosen.size());
  std::unique_ptr<exchange::JsonWriter> json;
  std::unique_ptr<exchange::mealmaster::Writer> mealmaster;
  if (o.format == "json")
    json = std::make_unique<exchange::JsonWriter>(out);
  else
    mealmaster = std::make_unique<exchange::mealmaster::Writer>(
        out, *exchange::mealmaster::encodingFromName(o.encoding.value_or("cp1252")));
  std::vector<Ready> ready;
  for (std::size_t first = 0; first < chosen.size(); first += kBatch) {
    ready.assign(std::min(kBatch, chosen.size() - first), {});
    inParallel(ready.size(), [&](std::size_t i) {
      const RecipeRecord &record = chosen[first + i].record;
      Ready &r = ready[i];
      r.loneLf = hasLoneLf(record.raw(Field::Preparation));
      r.recipe = exchange::fromRecord(record);
      if (mealmaster) r.bytes = mealmaster->bytes(r.recipe, r.notes);
    });
    for (std::size_t i = 0; i < ready.size(); ++i) {
      const std::uint32_t number = chosen[first + i].number;
      const Ready &r = ready[i];
      if (r.loneLf) {
        c.message() << shown(file.name) << ": record " << number
                    << ": lone LF in the preparation, which an import gives back as CR LF\n";
        status = kProblems;
      }
      if (json) json->write(r.recipe);
      out.write(r.bytes.data(), static_cast<std::streamsize>(r.bytes.size()));
      for (const std::string &note : r.notes)
        c.message() << shown(file.name) << ": record " << number << ": " << shown(note) << '\n';
      if (!r.notes.empty()) status = kProblems;
      progress.step(first + i + 1);
    }
  }
  if (json) json->finish();
  mealmaster.reset();
  progress.done();
  if (output) output->commit();
  return status;
}

}  // namespace cli
