// export as a cookbook site or as schema.org JSON.
#include <filesystem>

#include "cli/web.h"
#include "exchange/json/json.h"
#include "exchange/web/write.h"

namespace cli {

namespace fs = std::filesystem;

bool writesFolder(const ExportOptions &o) {
  if (o.format == "html") return true;
  std::error_code ec;
  // With the error_code overload, a path that is missing or cannot be examined gives false instead
  // of throwing, so "out" counts as a folder only if it already is one, "out/" always.
  return o.format == "schema" && o.output && (o.output->ends_with('/') || fs::is_directory(*o.output, ec));
}

void WebExport::add(std::string_view recipeJson) {
  recipes_.push_back(exchange::readJsonRecipe(recipeJson));
}

// Needs o_.output to be set, for html too. Trailing slashes go, "site//" becoming "site", but a
// lone "/" stays.
int WebExport::finish() {
  const fs::path dataDir = c_.dataFolder();
  // "DIR/" names the folder DIR.
  std::string dir = *o_.output;
  while (dir.size() > 1 && dir.ends_with('/')) dir.pop_back();
  const std::vector<std::string> left = o_.format == "html"
                                            ? exchange::writeSite(dir, recipes_, dataDir)
                                            : exchange::writeSchemaFolder(dir, recipes_, dataDir);
  for (const std::string &note : left) c_.message() << escapeControls(note) << '\n';
  // A single note is enough for kProblems, though the folder has been written by then.
  return left.empty() ? kOk : kProblems;
}

}  // namespace cli
