// saffronel-cli import: the import of book/import.h, with the log on standard error or in --log FILE and the
// progress of the reading on a terminal.
#include <memory>
#include <optional>

#include "book/import.h"
#include "cli/context.h"
#include "host/outputfile.h"
#include "storage/error.h"

namespace cli {

namespace {

// The log's lines into the log, and a progress line for each input while it is read. The line is cleared
// before anything else is written.
class Listener final : public book::ImportListener {
 public:
  Listener(const Context &c, std::ostream &log) : c_(c), log_(log) {}

  void reading(const std::string &input) override {
    progress_.reset();
    progress_.emplace(c_, "reading " + input, 0);
  }
  void found(std::size_t n) override {
    if (progress_) progress_->step(n);
  }
  void logLine(const std::string &line) override {
    progress_.reset();
    log_ << line << '\n';
  }
  std::ostream &message() {
    progress_.reset();
    return c_.message();
  }

 private:
  const Context &c_;
  std::ostream &log_;
  std::optional<Progress> progress_;
};

}  // namespace

int importCommand(const Context &c, const ImportOptions &o) {
  std::unique_ptr<host::OutputFile> logFile;
  if (o.log) logFile = std::make_unique<host::OutputFile>(*o.log);
  Listener listener(c, logFile ? logFile->stream() : c.err);

  book::ImportChoice choice = o;
  choice.listener = &listener;
  const book::ImportPlace place{
      [&c](bool readOnly) { return c.recipeFile(readOnly); },
      [&c](bool readOnly) { return c.ingredientFile(readOnly); },
      [&c] { c.createDefaultFolders(); },
      [&listener]() -> std::ostream & { return listener.message(); },
  };
  const int status = book::importRecipes(place, choice);
  if (!logFile) return status;
  try {
    logFile->commit();
  } catch (const storage::StorageError &e) {
    if (o.dryRun) throw;
    c.message() << e.path() << ": " << e.reason() << '\n';
    c.message() << "the recipes were imported; only the log could not be written\n";
    return kProblems;
  }
  return status;
}

}  // namespace cli
