/*
 * Streams recipes as one JSON document: the constructor opens the object and its array, each write
 * adds one element, and finish closes both, so finish comes once, after the last write.
 */
#include "exchange/json.h"

#include <nlohmann/json.hpp>

namespace exchange {

namespace {

// A JSON string literal; the text is valid UTF-8 (what fromRecord gives), written as it is, with only
// quotes, backslashes and control characters escaped.
std::string quoted(const std::string &text) {
  // With its default arguments dump throws on invalid UTF-8.
  return nlohmann::json(text).dump();
}

}  // namespace

JsonWriter::JsonWriter(std::ostream &out) : out_(out) {
  out_ << "{\n  \"recipes\": [";
}

void JsonWriter::write(const Recipe &r) {
  // The separator goes before a recipe, as write can't know whether another follows.
  out_ << (first_ ? "\n" : ",\n");
  first_ = false;
  const std::pair<const char *, const std::string *> fields[] = {
      {"name", &r.name},
      {"date", &r.date},
      {"type", &r.type},
      {"ovenTemp", &r.ovenTemp},
      {"cookingType", &r.cookingType},
      {"prepTime", &r.prepTime},
      {"cookTime", &r.cookTime},
      {"preparation", &r.preparation},
  };
  out_ << "    {\n";
  // Each field may end in a comma because "lines" always follows, even when empty.
  for (const auto &[key, text] : fields) out_ << "      \"" << key << "\": " << quoted(*text) << ",\n";
  out_ << "      \"lines\": [";
  for (std::size_t i = 0; i < r.lines.size(); ++i)
    out_ << (i ? ",\n" : "\n") << "        {\"amount\": " << quoted(r.lines[i].amount)
         << ", \"ingredient\": " << quoted(r.lines[i].ingredient) << "}";
  out_ << (r.lines.empty() ? "]\n" : "\n      ]\n") << "    }";
}

void JsonWriter::finish() {
  // Without any recipe the array closes on its own line, giving "recipes": [].
  out_ << (first_ ? "]\n}\n" : "\n  ]\n}\n");
}

// The base is built first, so the message has copied reason before reason_ moves it.
JsonError::JsonError(std::size_t line, std::size_t column, std::string reason)
    : std::runtime_error("line " + std::to_string(line) + ", column " + std::to_string(column) + ": " +
                         reason),
      line_(line),
      column_(column),
      reason_(std::move(reason)) {}

}  // namespace exchange
