// export: the options of saffronel-cli export over the book's export (book/export.h).
#include "book/export.h"
#include "cli/context.h"

namespace cli {

int exportCommand(const Context &c, const ExportOptions &o) {
  book::ExportChoice choice;
  choice.format = o.format;
  choice.encoding = o.encoding.value_or("cp1252");
  choice.type = o.type;
  choice.names = o.names;
  choice.output = o.output;
  std::optional<Progress> progress;
  book::ExportHooks hooks;
  hooks.note = [&c](const std::string &line) { c.message() << escapeControls(line) << '\n'; };
  hooks.progress = [&](std::size_t done, std::size_t total) {
    if (!progress) progress.emplace(c, "exporting", total);
    progress->step(done);
  };
  const book::ExportResult result =
      book::exportBook(c.recipeFile(true), choice, &c.out, c.dataFolder(), hooks);
  if (progress) progress->done();
  return result.problems ? kProblems : kOk;
}

}  // namespace cli
