#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <istream>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "book/import.h"
#include "book/text.h"
#include "host/hostpaths.h"
#include "storage/recordfile.h"

namespace cli {

inline constexpr int kOk = 0, kProblems = 1, kFailure = 2;

// What every command is given: where the data is, and where results and messages go.
struct Context {
  std::ostream &out;
  std::ostream &err;
  bool errIsTerminal = false;
  std::optional<std::string> dataDir;  // --data DIR; without it, the program's own data directory
  std::istream *in = nullptr;          // where a question is answered; none: nothing is asked
  bool inIsTerminal = false;

  // The data files. Reading commands open them read-only: a missing file reads as empty and is not created.
  storage::DataFile recipeFile(bool readOnly) const { return dataFile(host::kRecipeFile, readOnly); }
  storage::DataFile ingredientFile(bool readOnly) const { return dataFile(host::kIngredientFile, readOnly); }
  // For writing commands without --data: the folders the program makes on its first start.
  void createDefaultFolders() const;

  storage::DataFile dataFile(const char *fileName, bool readOnly) const;
  // The folder on the disk that holds the data files ("." for a bare --data name).
  std::filesystem::path dataFolder() const;
  // A message on standard error, after the program's name.
  std::ostream &message() const;
};

// Where a data file is on the disk, and the bytes after its last whole record (storage/recordfile.h).
using storage::onDisk;
using storage::PartialRecord;
using storage::partialRecord;

// Program text as it may go to a terminal, and "record N" or "records N-M" (book/text.h).
using book::escapeControls;
using book::recordSpan;

// The line of `list` and `search`: record number, tab, type, tab, name, trailing blanks removed.
std::string recipeLine(std::uint32_t number, const std::string &type, const std::string &name);

// The progress line of a job of more than kProgressFrom recipes, on standard error when it is a terminal:
// "WHAT: N of TOTAL" (without a total when it is not known, 0), cleared by done().
class Progress {
 public:
  static constexpr std::size_t kProgressFrom = 2000;
  Progress(const Context &context, std::string what, std::size_t total);
  ~Progress() { done(); }
  void step(std::size_t n);
  void done();

 private:
  std::ostream *err_;  // nullptr: not a terminal
  std::string what_;
  std::size_t total_;
  bool shown_ = false;
};

int listCommand(const Context &c, const std::optional<std::string> &type);
int typesCommand(const Context &c);
int showCommand(const Context &c, const std::optional<std::string> &name,
                std::optional<std::uint32_t> record);
int searchCommand(const Context &c, const std::vector<std::string> &words, bool ingredientsOnly);
int checkCommand(const Context &c);

struct ExportOptions {
  std::string format = "mealmaster";
  std::optional<std::string> encoding;
  std::optional<std::string> type;
  std::optional<std::string> output;
  std::vector<std::string> names;
};
int exportCommand(const Context &c, const ExportOptions &o);

using book::kDefaultType;  // the type of a MealMaster recipe without one

// The import's choices (--format, --encoding, --type, --add-ingredients, --skip-taken, --dry-run, FILEs),
// and the command line's own.
struct ImportOptions : book::ImportChoice {
  bool rename = false;  // accepted as before: a recipe whose title is taken is kept as "TITLE (2)"
  std::optional<std::string> log;
};
// The import of book/import.h, its log on standard error or in --log FILE, its progress on a terminal.
int importCommand(const Context &c, const ImportOptions &o);

// --record N or N-M: records N to M, counted from 1. Nothing for another text.
struct RecordRange {
  std::uint32_t first, last;
};
std::optional<RecordRange> recordRange(std::string_view text);

struct DeleteOptions {
  std::vector<std::string> names;
  std::vector<std::string> records;  // each a recordRange
  std::optional<std::string> type;
  bool yes = false;
  bool dryRun = false;
};
int deleteCommand(const Context &c, const DeleteOptions &o);

}  // namespace cli
