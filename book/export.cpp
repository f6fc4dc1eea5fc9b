#include "book/export.h"

#include <algorithm>
#include <exception>
#include <future>
#include <memory>
#include <optional>
#include <span>
#include <sstream>
#include <thread>

#include "book/importfiles.h"
#include "book/recipebook.h"
#include "exchange/json/json.h"
#include "exchange/mealmaster/mealmaster.h"
#include "exchange/recipe.h"
#include "exchange/web/write.h"
#include "host/outputfile.h"
#include "storage/ansi.h"
#include "storage/recipefile.h"
#include "storage/workers.h"

namespace book {

namespace fs = std::filesystem;

namespace {

using storage::RecipeRecord;
using Field = RecipeRecord::Field;

// An LF without a CR before it: an import gives it back as CR LF.
bool hasLoneLf(std::string_view preparation) {
  for (std::size_t i = preparation.find('\n'); i != preparation.npos; i = preparation.find('\n', i + 1))
    if (i == 0 || preparation[i - 1] != '\r') return true;
  return false;
}

// Recipes made ready for writing: their bytes one after another (MealMaster text, schema.org JSON for an
// array of schema.org objects, or else the backup's JSON text), and for each where its bytes end and what to
// say about it.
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

// The note for a row of recipe.db that does not read back.
constexpr const char *kUnreadable = "the whole recipe cannot be read; the record is written";

// What stands before each object of a schema.org array but the first, whose "[" comes in its place.
constexpr std::string_view kSchemaSeparator = ",\n  ";

// Adds a recipe (its record, and its row's JSON when one applies) unless its type does not match the key.
void prepare(Batch &batch, std::uint32_t number, const RecipeRecord &record, std::string_view whole,
             const storage::TextKey *key, const exchange::mealmaster::Writer *mealmaster, bool schema) {
  if (key && !key->matches(record.raw(Field::Type))) return;
  // A lone LF of a record an import gives back as CR LF; a whole recipe's "\n" is a line break already.
  Batch::Recipe &r = batch.recipes.emplace_back(
      Batch::Recipe{number, whole.empty() && hasLoneLf(record.raw(Field::Preparation)), 0, {}});
  if (schema) {
    // The schema.org object carries the backup's: the row's JSON as it is, or the record's.
    std::optional<exchange::Recipe> recipe;
    if (!whole.empty()) {
      try {
        recipe = exchange::readJsonRecipe(whole);
      } catch (const exchange::JsonError &) {
        r.notes.emplace_back(kUnreadable);
        whole = {};
      }
    }
    if (!recipe) recipe = exchange::fromRecord(record);
    batch.bytes += kSchemaSeparator;  // each object after the one before it, so a batch is written at once
    exchange::appendSchemaRecipe(batch.bytes, *recipe, whole);
  } else if (whole.empty()) {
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
      r.notes.emplace_back(kUnreadable);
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
                              const exchange::mealmaster::Writer *mealmaster, bool schema, bool rows) {
  const std::size_t count = parts.records.size();
  const std::size_t threads = storage::workerThreads();
  const std::size_t size = std::max(kMinBatch, (count + threads - 1) / threads);
  std::vector<std::future<Batch>> pending;
  for (std::size_t at = 0; at < count; at += size) {
    const std::size_t end = std::min(count, at + size);
    pending.push_back(storage::startWorker([=, &parts] {
      Batch b;
      // About what a recipe's text takes; a schema.org object holds the backup's and about as much again.
      b.bytes.reserve((end - at) * RecipeRecord::kSize * (schema ? 4 : 1));
      b.recipes.reserve(end - at);
      const auto add = [&](std::size_t i, std::string_view whole) {
        prepare(b, static_cast<std::uint32_t>(i + 1), parts.records[i], whole, key, mealmaster, schema);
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

bool writesFolder(const ExportChoice &o) {
  if (o.format == "html") return true;
  std::error_code ec;
  return o.format == "schema" && o.output && (o.output->ends_with('/') || fs::is_directory(*o.output, ec));
}

ExportResult exportBook(const storage::DataFile &file, const ExportChoice &o, std::ostream *to,
                        const fs::path &dataDir, const ExportHooks &hooks) {
  ExportResult result;
  const auto note = [&](const std::string &line) {
    result.problems = true;
    hooks.note(line);
  };

  // The file's first line waits for the output to be open.
  std::string header;
  std::unique_ptr<exchange::mealmaster::Writer> mealmaster;
  if (o.format == "mealmaster")
    mealmaster =
        std::make_unique<exchange::mealmaster::Writer>([&header](std::string_view bytes) { header += bytes; },
                                                       *exchange::mealmaster::encodingFromName(o.encoding));

  // One array of schema.org objects is written as the recipes are made ready, each on its batch's thread.
  const bool schemaArray = o.format == "schema" && !writesFolder(o);
  std::vector<Batch> batches;
  std::optional<storage::StorageError> storeProblem;  // the records alone are exported then
  if (!o.names.empty()) {
    Batch &named = batches.emplace_back();
    for (const std::string &name : o.names) {
      if (const std::optional<std::uint32_t> found = findKnown(file, name)) {
        Loaded loaded = read(file, *found);
        if (loaded.storeProblem && !storeProblem) storeProblem = loaded.storeProblem;
        prepare(named, loaded.number, loaded.record, loaded.whole, nullptr, mealmaster.get(), schemaArray);
      } else {
        note("no recipe named \"" + name + "\"");
      }
    }
  } else {
    const std::optional<storage::TextKey> key =
        o.type ? std::optional<storage::TextKey>(*o.type) : std::nullopt;
    withParts(file, [&](const Parts &parts) {
      storeProblem = parts.storeProblem;
      try {
        batches = prepareAll(parts, key ? &*key : nullptr, mealmaster.get(), schemaArray, true);
      } catch (const storage::StorageError &e) {
        // As when the store cannot be read at all: the records alone.
        storeProblem = e;
        batches = prepareAll(parts, key ? &*key : nullptr, mealmaster.get(), schemaArray, false);
      }
    });
    if (const auto partial = storage::partialRecord(file, RecipeRecord::kSize))
      note(file.name + ": record " + std::to_string(partial->number) + ": partial record at the end (" +
           std::to_string(partial->bytes) + " bytes), not exported");
  }

  if (storeProblem) note(storeProblem->path() + ": " + storeProblem->reason());

  std::size_t total = 0;
  for (const Batch &b : batches) total += b.recipes.size();
  // A choice that matches nothing writes nothing; all recipes of an empty book are an empty file.
  if (total == 0 && (o.type || !o.names.empty())) {
    if (o.type) note("no recipe of type \"" + *o.type + "\"");
    result.problems = true;
    return result;
  }

  std::unique_ptr<host::OutputFile> output;
  if (o.output && !writesFolder(o)) output = std::make_unique<host::OutputFile>(*o.output);
  std::ostringstream none;  // a folder is written by its own writer
  std::ostream &out = output ? output->stream() : to ? *to : none;
  out << header;

  std::unique_ptr<exchange::JsonWriter> json;
  std::vector<exchange::Recipe> web;  // a site or a schema folder is written at the end
  const bool toFolder = isWebFormat(o.format) && !schemaArray;
  if (!mealmaster && !isWebFormat(o.format)) json = std::make_unique<exchange::JsonWriter>(out);
  bool hinted = false;  // a note has said how to keep the characters an encoding lacks
  for (const Batch &b : batches) {
    std::size_t start = 0;
    for (const Batch::Recipe &r : b.recipes) {
      if (r.loneLf)
        note(file.name + ": record " + std::to_string(r.number) +
             ": lone LF in the preparation, which an import gives back as CR LF");
      const std::string_view bytes = std::string_view(b.bytes).substr(start, r.end - start);
      start = r.end;
      if (toFolder)
        web.push_back(exchange::readJsonRecipe(bytes));  // each as the JSON export writes it
      else if (json)
        json->writeRecipe(bytes);
      else if (!schemaArray)  // a schema.org array's batch is written at once, below
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
      for (const std::string &n : r.notes) {
        // The first character the encoding lacks says, once, how to keep them all.
        const bool hint = !hinted && n.ends_with(" written as ?");
        hinted = hinted || hint;
        // A run of blanks read back as one where a line wraps is said, and is no problem of the export.
        const bool problem = !exchange::mealmaster::Writer::onlyBlanks(n);
        const std::string line = file.name + ": record " + std::to_string(r.number) + ": " + n +
                                 (hint ? " (--encoding utf-8 keeps every character)" : "");
        if (problem)
          note(line);
        else
          hooks.note(line);
      }
      ++result.written;
      if (hooks.progress) hooks.progress(result.written, total);
    }
    if (schemaArray && !b.bytes.empty()) {
      std::string_view bytes = b.bytes;
      if (result.written == b.recipes.size()) {  // the first batch with recipes: the array opens
        out << "[\n  ";
        bytes.remove_prefix(kSchemaSeparator.size());
      }
      out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
  }
  if (json) json->finish();
  if (schemaArray) out << (result.written ? "\n]\n" : "[]\n");
  if (toFolder) {
    // "DIR/" names the folder DIR.
    std::string dir = *o.output;
    while (dir.size() > 1 && dir.ends_with('/')) dir.pop_back();
    const std::vector<std::string> left = o.format == "html" ? exchange::writeSite(dir, web, dataDir)
                                                             : exchange::writeSchemaFolder(dir, web, dataDir);
    for (const std::string &n : left) note(n);
  }
  mealmaster.reset();
  if (output) output->commit();
  return result;
}

}  // namespace book
