#pragma once

#include <cstddef>
#include <functional>
#include <istream>
#include <ostream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "exchange/recipe.h"

// The JSON exchange format: one UTF-8 document {"recipes": [ {...}, ... ]}, each recipe an object with the
// fields "name", "date", "type", "ovenTemp", "cookingType", "prepTime", "cookTime", "preparation" (strings)
// and "lines" (an array of {"amount": ..., "ingredient": ...}, a section heading with "heading": true as
// well); a whole recipe adds "title", "yield", "source", "totalTime", "category" (strings; "category" is the
// whole first category where it is not the type) and "categories" (an array of strings, those after the
// first) when it has them; "title" is the whole title where it is not the name.
namespace exchange {

// The longest string (or number) the reader takes, counted in bytes as written in the file: a longer one
// refuses the file before it is held in memory.
constexpr std::size_t kJsonMaxString = std::size_t{1} << 20;
// The deepest nesting of objects and arrays the reader takes; a recipe file needs five levels.
constexpr int kJsonMaxDepth = 64;

// Writes the document one recipe at a time, so an export never holds more than one recipe's text.
// The caller checks the stream for write errors.
class JsonWriter {
 public:
  explicit JsonWriter(std::ostream &out);  // writes the document's opening
  void write(const Recipe &recipe);
  // What write() writes for a recipe, in two steps: its text appended to `out`, and that text written with
  // the separator before it. Recipes may be made ready on several threads at once and written in order.
  static void appendRecipe(std::string &out, const Recipe &recipe);
  void writeRecipe(std::string_view text);
  void finish();  // writes the closing; nothing may be written after it

 private:
  std::ostream &out_;
  bool first_ = true;
};

// Appends the text as a JSON string as the writer writes every string: UTF-8 as it stands, quotes,
// backslashes and control characters escaped.
void appendJsonString(std::string &out, std::string_view text);

// How many lines of a recipe the reader keeps: as many as a record holds (the rest dropped with a note),
// or every line, for a whole recipe.
enum class JsonLines { UpToRecord, All };

// A recipe as the reader found it.
struct JsonRecipe {
  Recipe recipe;
  std::size_t index = 0;  // 1 for the first recipe of the file
  std::size_t line = 0;   // the line of its opening brace, from 1
  bool named = false;     // it has a "name" member (which may be blank)
  // What the reader left out of the record: lines after the 21st (dropped, unless every line is kept).
  std::vector<std::string> notes;
  // Unknown fields, ignored: nothing of the record is lost by them.
  std::vector<std::string> ignored;
};

// A file the reader refuses: where (line and column from 1, of the byte that made it refuse) and why.
class JsonError : public std::runtime_error {
 public:
  JsonError(std::size_t line, std::size_t column, std::string reason);
  std::size_t line() const { return line_; }
  std::size_t column() const { return column_; }
  const std::string &reason() const { return reason_; }

 private:
  std::size_t line_, column_;
  std::string reason_;
};

// Reads a document as a stream, handing each recipe to `take` as soon as its object closes; memory stays
// bounded by one recipe whatever the size of the file. Fields a recipe lacks are empty. Throws JsonError
// for a file that is not such a document (malformed JSON or UTF-8, truncated, a field of the wrong type,
// a string over kJsonMaxString, nesting over kJsonMaxDepth); the file is refused whole then, and the
// recipes already handed over are to be dropped. What `take` throws passes through. Returns the notes on
// the document itself (unknown top-level fields, ignored).
std::vector<std::string> readJson(std::istream &in, const std::function<void(JsonRecipe &&)> &take,
                                  JsonLines lines = JsonLines::UpToRecord);

// One recipe object as appendRecipe writes it, read with every line; unknown fields are ignored. Throws
// JsonError when the text is not one such object.
Recipe readJsonRecipe(std::string_view text);

}  // namespace exchange
