#pragma once

#include <cstddef>
#include <filesystem>
#include <istream>
#include <string>
#include <string_view>
#include <vector>

#include "exchange/recipe.h"

// Recipes from saved web pages and from schema.org JSON: the schema.org Recipe vocabulary that recipe sites
// describe their recipes with for search engines, and that web recipe managers exchange as recipe.json.
namespace exchange::web {

// A page larger than this is refused unread.
constexpr std::size_t kMaxPageBytes = std::size_t{64} << 20;

// What the child process that reads one page or file may take: an HTML tree grows fast with nesting, so a
// hostile page ends its own child, never the caller.
struct Limits {
  std::size_t memoryBytes = std::size_t{1} << 30;  // address space
  int cpuSeconds = 10;
};

// A recipe as it was found, with what its reading left out or changed.
struct WebRecipe {
  Recipe recipe;
  std::vector<std::string> notes;
  bool own = false;  // given back whole by our own recipe object ("saffronel:recipe")
};

// What a page or a file gave: its recipes in the order they stand, and the notes on the page itself
// ("JSON-LD block 2 is not JSON: ...", a recipe skipped, the page not read and why). No recipe and no note
// is a page that describes none.
struct Found {
  std::vector<WebRecipe> recipes;
  std::vector<std::string> notes;
};

// A saved web page: every schema.org Recipe of its JSON-LD blocks, or, when none of them holds one, of its
// microdata. Parsed in a child process under `limits`.
Found readPage(std::string_view bytes, const Limits &limits = {});
// schema.org JSON: a Recipe alone, in an array or in a @graph (a self-hosted cookbook's recipe.json). Read
// in a child process under `limits` too.
Found readSchema(std::string_view bytes, const Limits &limits = {});

// The same readings in the calling process, without limits: what the child runs.
Found readPageHere(std::string_view bytes);
Found readSchemaHere(std::string_view bytes);

// The page as UTF-8: by its byte-order mark (UTF-8, UTF-16), else by a <meta charset> or a Content-Type
// in its first 1024 bytes (UTF-8 or Windows-1252 and their aliases), else UTF-8 when it is valid UTF-8,
// else Windows-1252.
std::string decodePage(std::string_view bytes);

// What a file holds, by its first bytes: a first non-blank character "<" is HTML (in UTF-16 too, after its
// byte-order mark; any other UTF-16 text is Unknown); "{" or "[" is JSON, an object with a "recipes" array
// being our JSON backup and anything else schema.org. Reads no further into a backup than its first
// "recipes" member.
enum class Format { Html, Schema, Backup, Unknown };
Format sniff(std::istream &in);

// The files a folder is read for: its *.html, *.htm and *.json files and the recipe.json of each folder in
// it, in the byte order of the names in the folder; a *_files folder that a browser saved beside a page is
// not read, nor the index.html of a site our export wrote (it holds the marker file), whose pages come in
// the book's order that the index gives.
std::vector<std::filesystem::path> folderFiles(const std::filesystem::path &dir);

// An ingredient text split into its leading amount with its unit ("1 1/2 cups") and the rest ("flour").
Line splitIngredient(std::string_view text);
// An ISO 8601 duration ("PT1H10M") as the time boxes show it ("1 h 10 min"); empty for a duration of
// nothing; any other text as it stands.
std::string duration(std::string_view text);

}  // namespace exchange::web
