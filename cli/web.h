#pragma once

#include <cstdint>
#include <istream>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "cli/context.h"
#include "exchange/recipe.h"
#include "exchange/web/read.h"

// The web formats of import and export: saved recipe pages and schema.org JSON in, a cookbook site and
// schema.org JSON out.
namespace cli {

// The files an import reads for the FILEs it is given: a folder stands for the files the folder rule
// reads in it (exchange::web::folderFiles), or for itself when it holds none. Throws StorageError naming
// a folder that cannot be listed.
std::vector<std::string> importFiles(const std::vector<std::string> &given);

// What an input is read as: "html", "schema", "json" (our backup) or "mealmaster". `format` is --format;
// for auto the input's first bytes decide: "<" (in UTF-16 too, after its byte-order mark) is a page, "["
// schema.org JSON, "{" our backup when its object holds a "recipes" array and schema.org JSON otherwise.
// `head` is the start of the input named `name` ("-" for standard input), `whole` whether it is all of it;
// when it is not, a regular file is opened again so that a backup whose "recipes" comes late is still
// known (a pipe is known by its start).
std::string inputFormat(const std::string &format, std::string_view head, bool whole,
                        const std::string &name);

// Whether an input in a wide encoding (exchange::mealmaster::wideEncoding) is read all the same: a page in
// UTF-16 with its byte-order mark.
bool readsWide(const std::string &format, std::string_view head);

// A page ("html") or schema.org JSON ("schema") from `in`, read in a child process under the reader's
// limits. A page over exchange::web::kMaxPageBytes comes back with the note that says so: not read at all
// when its `size` is known (a regular file), else not read past that size. Throws StorageError naming
// `shownName` when the input cannot be read.
exchange::web::Found readWeb(const std::string &format, std::istream &in, const std::string &shownName,
                             std::optional<std::uintmax_t> size = std::nullopt);

// html or schema.
bool isWebFormat(const std::string &format);
// Whether the export writes a folder: html, or schema with --output DIR/ (ending in "/") or an existing
// folder.
bool writesFolder(const ExportOptions &o);

// The web export into a folder: it takes each chosen recipe as the JSON export writes it (so it carries
// whatever that holds) and writes them all at the end: a site or a schema folder. (One schema.org array to
// a file or standard output is written as the recipes come, by the export itself.)
class WebExport {
 public:
  WebExport(const Context &c, const ExportOptions &o, std::ostream &out) : c_(c), o_(o), out_(out) {}
  // One recipe object as exchange::JsonWriter::appendRecipe writes it.
  void add(std::string_view recipeJson);
  // Writes what was added. Throws exchange::ExportRefused when the folder may not be written (nothing
  // was), std::system_error when writing it fails. Returns the exit status: kProblems when something was
  // left behind (said on standard error).
  int finish();

 private:
  const Context &c_;
  const ExportOptions &o_;
  std::ostream &out_;
  std::vector<exchange::Recipe> recipes_;
};

}  // namespace cli
