// export: the chosen recipes, read first (under the storage lock), then written with no lock held.
#include <memory>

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
  for (std::size_t i = 0; i < preparation.size(); ++i)
    if (preparation[i] == '\n' && (i == 0 || preparation[i - 1] != '\r')) return true;
  return false;
}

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
  std::vector<std::string> notes;
  for (std::size_t i = 0; i < chosen.size(); ++i) {
    const Chosen &ch = chosen[i];
    if (hasLoneLf(ch.record.raw(Field::Preparation))) {
      c.message() << shown(file.name) << ": record " << ch.number
                  << ": lone LF in the preparation, which an import gives back as CR LF\n";
      status = kProblems;
    }
    const exchange::Recipe recipe = exchange::fromRecord(ch.record);
    if (json) {
      json->write(recipe);
    } else {
      notes.clear();
      mealmaster->write(recipe, notes);
      for (const std::string &note : notes)
        c.message() << shown(file.name) << ": record " << ch.number << ": " << shown(note) << '\n';
      if (!notes.empty()) status = kProblems;
    }
    progress.step(i + 1);
  }
  if (json) json->finish();
  mealmaster.reset();
  progress.done();
  if (output) output->commit();
  return status;
}

}  // namespace cli
