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
  std::uint32_t number;
  bool loneLf;
  exchange::Recipe recipe;
  std::string bytes;
  std::vector<std::string> notes;
};

// Makes a batch of recipes ready, on a thread of its own.
std::vector<Ready> prepare(const std::vector<Chosen> &batch, const exchange::mealmaster::Writer *mealmaster) {
  std::vector<Ready> ready;
  ready.reserve(batch.size());
  for (const Chosen &ch : batch) {
    Ready &r = ready.emplace_back(Ready{
        ch.number, hasLoneLf(ch.record.raw(Field::Preparation)), exchange::fromRecord(ch.record), {}, {}});
    if (mealmaster) {
      r.bytes = mealmaster->bytes(r.recipe, r.notes);
      r.recipe = {};
    }
  }
  return ready;
}

// The recipes are read in batches, each made ready on a thread of its own while the reading goes on,
// and written in order once the data file is closed: about one batch for each processor.
constexpr std::size_t kMinBatch = 256, kMaxThreads = 8;

}  // namespace

int exportCommand(const Context &c, const ExportOptions &o) {
  const storage::DataFile file = c.recipeFile(true);
  int status = kOk;

  // The file's first line waits for the output to be open.
  std::string header;
  std::unique_ptr<exchange::mealmaster::Writer> mealmaster;
  if (o.format != "json")
    mealmaster = std::make_unique<exchange::mealmaster::Writer>(
        [&header](std::string_view bytes) { header += bytes; },
        *exchange::mealmaster::encodingFromName(o.encoding.value_or("cp1252")));

  std::vector<std::future<std::vector<Ready>>> batches;
  std::vector<Chosen> batch;
  std::size_t total = 0;
  const auto send = [&] {
    total += batch.size();
    batches.push_back(std::async(std::launch::async, prepare, std::move(batch), mealmaster.get()));
    batch = {};
  };
  if (!o.names.empty()) {
    for (const std::string &name : o.names) {
      if (std::optional<storage::FoundRecipe> found = storage::findRecipe(file, name))
        batch.push_back({found->number, found->record});
      else {
        c.message() << "no recipe named \"" << shown(name) << "\"\n";
        status = kProblems;
      }
    }
  } else {
    const std::optional<storage::TextKey> key =
        o.type ? std::optional<storage::TextKey>(*o.type) : std::nullopt;
    const std::size_t threads = std::clamp<std::size_t>(std::thread::hardware_concurrency(), 1, kMaxThreads);
    const std::size_t batchSize = std::max(kMinBatch, (storage::recipeCount(file) + threads - 1) / threads);
    batch.reserve(batchSize);
    storage::scanRecipes(file, [&](std::uint32_t r, const RecipeRecord &rec) {
      if (!key || key->matches(rec.raw(Field::Type))) batch.push_back({r, rec});
      if (batch.size() == batchSize) {
        send();
        batch.reserve(batchSize);
      }
      return false;
    });
    if (const std::optional<PartialRecord> partial = partialRecord(file, RecipeRecord::kSize)) {
      c.message() << shown(file.name) << ": record " << partial->number << ": partial record at the end ("
                  << partial->bytes << " bytes), not exported\n";
      status = kProblems;
    }
  }
  if (!batch.empty()) send();

  std::unique_ptr<OutputFile> output;
  if (o.output) output = std::make_unique<OutputFile>(*o.output);
  std::ostream &out = output ? output->stream() : c.out;
  out << header;

  Progress progress(c, "exporting", total);
  std::unique_ptr<exchange::JsonWriter> json;
  if (!mealmaster) json = std::make_unique<exchange::JsonWriter>(out);
  std::size_t written = 0;
  for (std::future<std::vector<Ready>> &b : batches) {
    for (const Ready &r : b.get()) {
      if (r.loneLf) {
        c.message() << shown(file.name) << ": record " << r.number
                    << ": lone LF in the preparation, which an import gives back as CR LF\n";
        status = kProblems;
      }
      if (json)
        json->write(r.recipe);
      else
        out.write(r.bytes.data(), static_cast<std::streamsize>(r.bytes.size()));
      for (const std::string &note : r.notes)
        c.message() << shown(file.name) << ": record " << r.number << ": " << shown(note) << '\n';
      if (!r.notes.empty()) status = kProblems;
      progress.step(++written);
    }
  }
  if (json) json->finish();
  mealmaster.reset();
  progress.done();
  if (output) output->commit();
  return status;
}

}  // namespace cli
