#pragma once

#include <cstdint>
#include <istream>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "exchange/recipe.h"
#include "exchange/web/read.h"

// The inputs of an import: which files a folder stands for, what format each is, and reading saved recipe
// pages and schema.org JSON.
namespace book {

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

}  // namespace book
