#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "storage/recordfile.h"

// The export both front ends run: the chosen recipes made ready under the storage lock, then written with
// no lock held, as MealMaster text, a JSON backup, schema.org JSON or a cookbook site.
namespace book {

struct ExportChoice {
  std::string format = "mealmaster";  // mealmaster, json, schema or html (the site)
  std::string encoding = "cp1252";    // MealMaster's: cp1252, utf-8, cp437 or latin1
  std::optional<std::string> type;    // only the recipes of this type
  std::vector<std::string> names;     // only these recipes, the first of each name
  // A file (a regular one is written beside itself and renamed into place) or, for the site and a schema
  // folder, a folder; none: the stream given.
  std::optional<std::string> output;
};

// Whether the export writes a folder: the site, or schema.org with an output ending in "/" or naming an
// existing folder.
bool writesFolder(const ExportChoice &choice);

struct ExportHooks {
  // What the export says, one line each, UTF-8 as it stands ("recipe.sfn: record 3: name: leading
  // blank"), said at once.
  std::function<void(const std::string &)> note;
  // Recipes written so far of the total, after each one.
  std::function<void(std::size_t done, std::size_t total)> progress = {};
};

struct ExportResult {
  std::size_t written = 0;
  // Something was noted: a record an import would not give back as stored, a partial record, recipe.db
  // that cannot be read (the records alone are written then), a name or type that matched nothing.
  bool problems = false;
};

// Writes the export to choice.output, or to `out` when it names none (`out` may be null with an output). A
// choice of names or a type that matches no recipe writes nothing; every recipe of an empty book is an empty
// export. `dataDir` is the folder of the data files, which a site never replaces. Throws
// storage::StorageError (a data file or the output), exchange::ExportRefused (a folder it may not write;
// nothing was) and std::system_error (writing the site).
ExportResult exportBook(const storage::DataFile &recipeFile, const ExportChoice &choice, std::ostream *out,
                        const std::filesystem::path &dataDir, const ExportHooks &hooks);

}  // namespace book
