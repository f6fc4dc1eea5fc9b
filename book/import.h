#pragma once

#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "storage/recordfile.h"

// The import both front ends run (saffronel-cli import and the windows' Import recipes...): every input is
// read and parsed first, with no lock held; then one exclusive lock covers the check against the book and
// the append of all recipes (and ingredients) together, all or nothing.
//
// What differs between the front ends reaches it through an ImportListener: how its progress is shown, how
// it is stopped, and where the lines of its log go. The import makes every call on the thread that runs it,
// the one that reads the inputs and takes and lets go the lock.
namespace book {

class ImportListener {
 public:
  virtual ~ImportListener() = default;
  // An input begins to be read; `input` is its name as the log gives it.
  virtual void reading(const std::string &input) { (void)input; }
  // `found` recipes of that input read so far: called for each.
  virtual void found(std::size_t found) { (void)found; }
  // Whether the import is to stop, leaving the book as it was: asked for each recipe read, after the
  // reading and once more under the lock, just before the append.
  virtual bool cancelled() { return false; }
  // The append begins: from here on the import is not stopped. A cancel that came since cancelled() was
  // last asked throws ImportCancelled here, and nothing is written.
  virtual void appending() {}
  // The records the import appended, `first` to `first + count - 1`, still under its lock, right after the
  // append (not called when it appended none, nor for a dry run). Throws nothing.
  virtual void appended(std::uint32_t first, std::uint32_t count) {
    (void)first;
    (void)count;
  }
  // One line of the log, without its newline.
  virtual void logLine(const std::string &line) = 0;
};

// Thrown out of an import that its listener cancelled: no data file was written.
class ImportCancelled : public std::exception {
 public:
  const char *what() const noexcept override { return "the import was cancelled"; }
};

inline constexpr const char *kDefaultType = "Imported";  // the type of a MealMaster recipe without one

// What to import, and how.
struct ImportChoice {
  std::string format = "auto";         // auto, mealmaster, json, html or schema
  std::string encoding = "auto";       // of MealMaster files
  std::optional<std::string> type;     // of a recipe that has none; a MealMaster recipe's is kDefaultType
  bool addIngredients = false;         // each ingredient line's name into the ingredient list
  bool skipTaken = false;              // a recipe whose title is taken is skipped, not kept as "TITLE (2)"
  bool dryRun = false;                 // everything, the log included, but no data file written
  std::vector<std::string> files;      // a folder stands for the files importFiles gives; "-" standard input
  ImportListener *listener = nullptr;  // without one the log goes nowhere
};

// Where the data files are, and where a message goes (what failed, what is refused): a line each.
struct ImportPlace {
  std::function<storage::DataFile(bool readOnly)> recipeFile, ingredientFile;
  std::function<void()> createDefaultFolders;  // before the data files are found for writing
  std::function<std::ostream &()> message;
};

inline constexpr int kImportOk = 0, kImportProblems = 1, kImportFailure = 2;

// Runs the import. Returns kImportOk; kImportProblems when anything was skipped, cut or refused, or a file
// held no recipe; kImportFailure when the book could not take the recipes (the messages say why, and
// whether the data files are as they were). Throws StorageError for an input that cannot be read (nothing
// is written then), and ImportCancelled.
int importRecipes(const ImportPlace &place, const ImportChoice &choice);

}  // namespace book
