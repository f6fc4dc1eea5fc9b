#include "exchange/json/json.h"

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <limits>
#include <nlohmann/json.hpp>
#include <optional>
#include <simdjson.h>
#include <sstream>
#include <string_view>

#include "storage/ansi.h"

namespace exchange {

namespace {

using nlohmann::json;

// The recipe's text fields under their names in the file.
constexpr std::pair<std::string_view, std::string Recipe::*> kFields[] = {
    {"name", &Recipe::name},
    {"date", &Recipe::date},
    {"type", &Recipe::type},
    {"ovenTemp", &Recipe::ovenTemp},
    {"cookingType", &Recipe::cookingType},
    {"prepTime", &Recipe::prepTime},
    {"cookTime", &Recipe::cookTime},
    {"preparation", &Recipe::preparation},
};

// What a whole recipe carries beyond its record, written only when not empty, so that a recipe that fits
// its record is written as before these existed.
constexpr std::pair<std::string_view, std::string Recipe::*> kWholeFields[] = {
    {"title", &Recipe::title},
    {"yield", &Recipe::yield},
    {"source", &Recipe::source},
    {"totalTime", &Recipe::totalTime},
    {"category", &Recipe::category},
};

bool needsEscape(unsigned char c) {
  return c < 0x20 || c == '"' || c == '\\';
}

// The first byte from `i` on that needs an escape (a control character, a quote, a backslash); the size
// when none does. Eight bytes at a time, the last eight of a longer text overlapping the ones before.
std::size_t nextEscape(std::string_view text, std::size_t i) {
  constexpr std::uint64_t kEach = 0x0101010101010101, kHigh = 0x80 * kEach;
  const auto anyZero = [](std::uint64_t v) { return ((v - kEach) & ~v & kHigh) != 0; };
  const auto anyEscape = [&](std::size_t at) {
    std::uint64_t w;
    std::memcpy(&w, text.data() + at, 8);
    return ((w - 0x20 * kEach) & ~w & kHigh) != 0 || anyZero(w ^ ('"' * kEach)) ||
           anyZero(w ^ ('\\' * kEach));
  };
  for (; i + 8 <= text.size(); i += 8)
    if (anyEscape(i)) break;
  // Fewer than eight bytes left, none of them to escape.
  if (i + 8 > text.size() && i < text.size() && text.size() >= 8 && !anyEscape(text.size() - 8))
    return text.size();
  while (i < text.size() && !needsEscape(static_cast<unsigned char>(text[i]))) ++i;
  return i;
}

// Appends the text as a JSON string: UTF-8 as it is, with quotes, backslashes and control characters
// escaped. (The library's serializer does the same but wants a value built for every string.)
void appendQuoted(std::string &out, std::string_view text) {
  out += '"';
  for (std::size_t i = 0;;) {
    const std::size_t at = nextEscape(text, i);
    out.append(text, i, at - i);
    if (at == text.size()) break;
    i = at + 1;
    switch (const auto c = static_cast<unsigned char>(text[at])) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        char code[8];
        std::snprintf(code, sizeof code, "\\u%04x", static_cast<unsigned>(c));
        out += code;
    }
  }
  out += '"';
}

// The bytes of the file as the parser reads them, one at a time. It keeps the position for messages and
// refuses a string or number longer than kJsonMaxString before the parser's token holds more of it.
class Scanner {
 public:
  explicit Scanner(std::streambuf *in) : in_(in) {}

  bool atEnd() const { return in_->sgetc() == std::char_traits<char>::eof(); }
  char peek() const { return std::char_traits<char>::to_char_type(in_->sgetc()); }
  void advance() {
    const char c = std::char_traits<char>::to_char_type(in_->sbumpc());
    if (c == '\n') {
      ++line_;
      column_ = 0;
    } else {
      ++column_;
    }
    if (inString_) {
      if (escaped_)
        escaped_ = false;
      else if (c == '\\')
        escaped_ = true;
      else if (c == '"')
        inString_ = false;
      if (inString_ && ++run_ > kJsonMaxString) refuse("a string longer than 1 MiB");
    } else if (c == '"') {
      inString_ = true;
      run_ = 0;
    } else if ((c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.' || c == 'e' || c == 'E') {
      if (++run_ > kJsonMaxString) refuse("a number longer than 1 MiB");
    } else {
      run_ = 0;
    }
  }

  std::size_t line() const { return line_; }
  [[noreturn]] void refuse(std::string reason) const {
    throw JsonError(line_, std::max<std::size_t>(column_, 1), std::move(reason));
  }

 private:
  std::streambuf *in_;
  std::size_t line_ = 1, column_ = 0;  // of the byte read last
  bool inString_ = false, escaped_ = false;
  std::size_t run_ = 0;  // bytes of the string or number being read
};

// The parser's view of the scanner: an input iterator, the end one without a scanner.
class Cursor {
 public:
  using iterator_category = std::input_iterator_tag;
  using value_type = char;
  using difference_type = std::ptrdiff_t;
  using pointer = const char *;
  using reference = char;

  Cursor() = default;
  explicit Cursor(Scanner &scanner) : scanner_(&scanner) {}
  char operator*() const { return scanner_->peek(); }
  Cursor &operator++() {
    scanner_->advance();
    return *this;
  }
  Cursor operator++(int) {
    Cursor before = *this;
    ++*this;
    return before;
  }
  bool operator==(const Cursor &other) const { return atEnd() == other.atEnd(); }

 private:
  bool atEnd() const { return !scanner_ || scanner_->atEnd(); }
  Scanner *scanner_ = nullptr;
};

// At most `max` bytes of the text, in whole characters, with "..." when it is cut.
std::string shortened(std::string_view text, std::size_t max) {
  if (text.size() <= max) return std::string(text);
  while (max > 0 && (static_cast<unsigned char>(text[max]) & 0xC0) == 0x80) --max;
  return std::string(text.substr(0, max)) + "...";
}

// Unknown fields of one object level, noted once: the first one's name and how many more.
class Ignored {
 public:
  void add(std::string_view key) {
    if (count_++ == 0) first_ = shortened(key, 40);
  }
  void noteIn(std::vector<std::string> &notes) const {
    if (count_ == 1) notes.push_back("unknown field \"" + first_ + "\" ignored");
    if (count_ > 1)
      notes.push_back("unknown fields \"" + first_ + "\" and " + std::to_string(count_ - 1) +
                      " more ignored");
  }

 private:
  std::size_t count_ = 0;
  std::string first_;
};

// Builds recipes from the parser's events. Each open object or array has a frame; what a value means follows
// from the innermost frame and, in an object, the key before it.
class Handler final : public json::json_sax_t {
 public:
  Handler(Scanner &scanner, const std::function<void(JsonRecipe &&)> &take, std::size_t maxLines)
      : scanner_(scanner), take_(take), maxLines_(maxLines) {}

  bool null() override { return scalar("null"); }
  bool boolean(bool value) override {
    if (slot_ != Slot::Heading) return scalar("true or false");
    line_.heading = value;
    return next();
  }
  bool number_integer(number_integer_t) override { return scalar("a number"); }
  bool number_unsigned(number_unsigned_t) override { return scalar("a number"); }
  bool number_float(number_float_t, const string_t &) override { return scalar("a number"); }
  bool binary(binary_t &) override { return scalar("binary data"); }

  bool string(string_t &value) override {
    if (slot_ == Slot::Text)
      *text_ = std::move(value);
    else if (slot_ == Slot::Category)
      current_.recipe.categories.push_back(std::move(value));
    else if (slot_ != Slot::Ignored)
      return scalar("a string");
    return next();
  }

  bool start_object(std::size_t) override {
    switch (slot_) {
      case Slot::Document:
        return open(Frame::Top);
      case Slot::Recipe:
        current_ = JsonRecipe{};
        current_.index = ++count_;
        current_.line = scanner_.line();
        recipeIgnored_ = {};
        dropped_ = 0;
        return open(Frame::Recipe);
      case Slot::Line:
        line_ = {};
        return open(Frame::Line);
      case Slot::Ignored:
        return open(Frame::Skipped);
      default:
        if (!wholeKey_) wrongType("an object");
        return skipWhole();
    }
  }

  bool start_array(std::size_t) override {
    switch (slot_) {
      case Slot::Recipes:
        seenRecipes_ = true;
        return open(Frame::Recipes);
      case Slot::Lines:
        current_.recipe.lines.clear();
        linesRead_ = dropped_ = 0;
        return open(Frame::Lines);
      case Slot::Categories:
        current_.recipe.categories.clear();
        return open(Frame::Categories);
      case Slot::Ignored:
        return open(Frame::Skipped);
      default:
        if (!wholeKey_) wrongType("an array");
        return skipWhole();
    }
  }

  bool key(string_t &key) override {
    const Frame frame = frames_[depth_ - 1];
    wholeKey_ = false;
    if (frame == Frame::Skipped) {
      slot_ = Slot::Ignored;
      return true;
    }
    slot_ = Slot::Ignored;
    if (frame == Frame::Top) {
      if (key == "recipes") slot_ = Slot::Recipes;
    } else if (frame == Frame::Recipe) {
      for (const auto &[name, field] : kFields)
        if (key == name) slot_ = Slot::Text, text_ = &(current_.recipe.*field);
      for (const auto &[name, field] : kWholeFields)
        if (key == name) slot_ = Slot::Text, text_ = &(current_.recipe.*field), wholeKey_ = true;
      if (key == "name") current_.named = true;
      if (key == "lines") slot_ = Slot::Lines;
      if (key == "categories") slot_ = Slot::Categories, wholeKey_ = true;
    } else if (frame == Frame::Line) {
      if (key == "amount") slot_ = Slot::Text, text_ = &line_.amount;
      if (key == "ingredient") slot_ = Slot::Text, text_ = &line_.ingredient;
      if (key == "heading") slot_ = Slot::Heading, wholeKey_ = true;
    }
    if (slot_ == Slot::Ignored)
      (frame == Frame::Top ? topIgnored_ : recipeIgnored_).add(key);
    else
      key_ = key;
    return true;
  }

  bool end_object() override {
    const Frame frame = close();
    if (frame == Frame::Top && !seenRecipes_) scanner_.refuse("no \"recipes\" array");
    if (frame == Frame::Line) {
      if (linesRead_ < maxLines_)
        current_.recipe.lines.push_back(std::move(line_));
      else if (!isBlankLine(line_))
        dropped_ = linesRead_ + 1 - maxLines_;
      ++linesRead_;
    }
    if (frame == Frame::Recipe) {
      std::vector<Line> &lines = current_.recipe.lines;
      while (!lines.empty() && isBlankLine(lines.back())) lines.pop_back();
      recipeIgnored_.noteIn(current_.ignored);
      if (dropped_)
        current_.notes.push_back(std::to_string(dropped_) + (dropped_ == 1 ? " line" : " lines") +
                                 " dropped");
      take_(std::move(current_));
    }
    return next();
  }

  bool end_array() override {
    close();
    return next();
  }

  bool parse_error(std::size_t, const std::string &, const nlohmann::detail::exception &e) override {
    // The library's message without its prefix, position and the text read last (which can be long).
    std::string_view what = e.what();
    if (const auto at = what.find("] "); at != what.npos) what.remove_prefix(at + 2);
    if (what.starts_with("parse error")) what.remove_prefix(std::min(what.size(), what.find(": ") + 2));
    std::string reason(what.substr(0, what.find("; last read")));
    if (const auto expected = what.rfind("; expected "); expected != what.npos && reason.size() < expected)
      reason += what.substr(expected);
    scanner_.refuse(shortened(reason, 160));  // a number that overflows is quoted whole
  }

  const Ignored &topIgnored() const { return topIgnored_; }

 private:
  enum class Frame : std::uint8_t { Top, Recipes, Recipe, Lines, Line, Categories, Skipped };
  // What the next value is.
  enum class Slot : std::uint8_t {
    Document,
    Recipes,
    Recipe,
    Text,
    Lines,
    Line,
    Categories,
    Category,
    Heading,
    Ignored
  };

  bool open(Frame frame) {
    if (depth_ == kJsonMaxDepth)
      scanner_.refuse("nested deeper than " + std::to_string(kJsonMaxDepth) + " levels");
    frames_[depth_++] = frame;
    slot_ = inner();
    return true;
  }
  Frame close() { return frames_[--depth_]; }
  // The slot of a value inside the innermost frame: in an array, its elements; in an object, what the key
  // before the value sets.
  Slot inner() const {
    switch (frames_[depth_ - 1]) {
      case Frame::Recipes:
        return Slot::Recipe;
      case Frame::Lines:
        return Slot::Line;
      case Frame::Categories:
        return Slot::Category;
      default:
        return Slot::Ignored;
    }
  }
  // After a value, the next one belongs to the same container.
  bool next() {
    slot_ = depth_ ? inner() : Slot::Ignored;
    return true;
  }
  bool scalar(const char *what) {
    if (slot_ != Slot::Ignored && !wholeKey_) wrongType(what);
    if (slot_ != Slot::Ignored) recipeIgnored_.add(key_);
    return next();
  }
  // A whole recipe's member of another shape, as files written before those members existed may hold:
  // ignored like an unknown field.
  bool skipWhole() {
    recipeIgnored_.add(key_);
    return open(Frame::Skipped);
  }
  [[noreturn]] void wrongType(const char *found) const {
    const char *wanted = "";
    switch (slot_) {
      case Slot::Document:
        scanner_.refuse(std::string("the document is ") + found + ", not an object holding \"recipes\"");
      case Slot::Recipes:
      case Slot::Lines:
      case Slot::Categories:
        wanted = "an array";
        break;
      case Slot::Recipe:
        scanner_.refuse(std::string("a recipe is ") + found + ", not an object");
      case Slot::Line:
        scanner_.refuse(std::string("a line is ") + found + ", not an object");
      case Slot::Category:
        scanner_.refuse(std::string("a category is ") + found + ", not a string");
      default:
        wanted = "a string";
    }
    scanner_.refuse("\"" + key_ + "\" is " + found + ", not " + wanted);
  }

  Scanner &scanner_;
  const std::function<void(JsonRecipe &&)> &take_;
  std::array<Frame, kJsonMaxDepth> frames_{};
  int depth_ = 0;
  Slot slot_ = Slot::Document;
  std::string key_;
  std::string *text_ = nullptr;
  bool wholeKey_ = false;  // the value belongs to a member a whole recipe adds
  bool seenRecipes_ = false;
  std::size_t count_ = 0;
  JsonRecipe current_;
  Line line_;
  std::size_t maxLines_;
  std::size_t linesRead_ = 0;
  std::size_t dropped_ = 0;  // lines after the last one kept, up to the last one not blank
  Ignored topIgnored_, recipeIgnored_;
};

}  // namespace

void appendJsonString(std::string &out, std::string_view text) {
  appendQuoted(out, text);
}

JsonWriter::JsonWriter(std::ostream &out) : out_(out) {
  out_ << "{\n  \"recipes\": [";
}

void JsonWriter::write(const Recipe &recipe) {
  std::string text;
  appendRecipe(text, recipe);
  writeRecipe(text);
}

void JsonWriter::appendRecipe(std::string &out, const Recipe &r) {
  out += "    {\n";
  for (const auto &[key, field] : kFields) {
    out.append("      \"").append(key).append("\": ");
    appendQuoted(out, r.*field);
    out += ",\n";
  }
  out += "      \"lines\": [";
  for (std::size_t i = 0; i < r.lines.size(); ++i) {
    out += i ? ",\n        {\"amount\": " : "\n        {\"amount\": ";
    appendQuoted(out, r.lines[i].amount);
    out += ", \"ingredient\": ";
    appendQuoted(out, r.lines[i].ingredient);
    if (r.lines[i].heading) out += ", \"heading\": true";
    out += '}';
  }
  out += r.lines.empty() ? "]" : "\n      ]";
  for (const auto &[key, field] : kWholeFields) {
    if ((r.*field).empty()) continue;
    out.append(",\n      \"").append(key).append("\": ");
    appendQuoted(out, r.*field);
  }
  if (!r.categories.empty()) {
    out += ",\n      \"categories\": [";
    for (std::size_t i = 0; i < r.categories.size(); ++i) {
      if (i) out += ", ";
      appendQuoted(out, r.categories[i]);
    }
    out += ']';
  }
  out += "\n    }";
}

void JsonWriter::writeRecipe(std::string_view text) {
  out_ << (first_ ? "\n" : ",\n");
  first_ = false;
  out_.write(text.data(), static_cast<std::streamsize>(text.size()));
}

void JsonWriter::finish() {
  out_ << (first_ ? "]\n}\n" : "\n  ]\n}\n");
}

JsonError::JsonError(std::size_t line, std::size_t column, std::string reason)
    : std::runtime_error("line " + std::to_string(line) + ", column " + std::to_string(column) + ": " +
                         reason),
      line_(line),
      column_(column),
      reason_(std::move(reason)) {}

std::vector<std::string> readJson(std::istream &in, const std::function<void(JsonRecipe &&)> &take,
                                  JsonLines lines) {
  Scanner scanner(in.rdbuf());
  Handler handler(scanner, take,
                  lines == JsonLines::All ? std::numeric_limits<std::size_t>::max()
                                          : std::size_t{storage::RecipeRecord::kLines});
  json::sax_parse(Cursor(scanner), Cursor(), &handler);
  std::vector<std::string> notes;
  handler.topIgnored().noteIn(notes);
  return notes;
}

namespace {

// A recipe object of the plain shape appendRecipe writes: its known members only, each of the type it is
// written with. Read with a validating parser that is many times faster than the streaming one; anything
// else (an unknown member, a member of another type, malformed text, an escaped surrogate, a byte order
// mark) gives nullopt, and the streaming reader then reads the text with all its rules and messages.
std::optional<Recipe> readPlainRecipe(std::string_view text) {
  if (text.empty() || static_cast<unsigned char>(text.front()) == 0xEF) return std::nullopt;
  for (std::size_t at = text.find("\\u"); at != text.npos; at = text.find("\\u", at + 2))
    if (at + 2 < text.size() && (text[at + 2] == 'd' || text[at + 2] == 'D')) return std::nullopt;
  thread_local simdjson::dom::parser parser;
  simdjson::dom::object object;
  if (parser.parse(text.data(), text.size()).get(object)) return std::nullopt;
  const auto take = [](simdjson::dom::element value, std::string &into) {
    std::string_view s;
    if (value.get(s)) return false;
    into.assign(s);
    return true;
  };
  Recipe recipe;
  for (const simdjson::dom::key_value_pair member : object) {
    std::string *field = nullptr;
    for (const auto &[name, f] : kFields)
      if (member.key == name) field = &(recipe.*f);
    for (const auto &[name, f] : kWholeFields)
      if (member.key == name) field = &(recipe.*f);
    if (field) {
      if (!take(member.value, *field)) return std::nullopt;
    } else if (member.key == "lines") {
      simdjson::dom::array lines;
      if (member.value.get(lines)) return std::nullopt;
      recipe.lines.clear();
      for (const simdjson::dom::element item : lines) {
        simdjson::dom::object line;
        if (item.get(line)) return std::nullopt;
        Line &l = recipe.lines.emplace_back();
        for (const simdjson::dom::key_value_pair part : line) {
          if (part.key == "amount") {
            if (!take(part.value, l.amount)) return std::nullopt;
          } else if (part.key == "heading") {
            if (part.value.get(l.heading)) return std::nullopt;
          } else if (part.key != "ingredient" || !take(part.value, l.ingredient)) {
            return std::nullopt;
          }
        }
      }
    } else if (member.key == "categories") {
      simdjson::dom::array categories;
      if (member.value.get(categories)) return std::nullopt;
      recipe.categories.clear();
      for (const simdjson::dom::element item : categories)
        if (!take(item, recipe.categories.emplace_back())) return std::nullopt;
    } else {
      return std::nullopt;
    }
  }
  while (!recipe.lines.empty() && isBlankLine(recipe.lines.back())) recipe.lines.pop_back();
  return recipe;
}

}  // namespace

Recipe readJsonRecipe(std::string_view text) {
  if (std::optional<Recipe> plain = readPlainRecipe(text)) return std::move(*plain);
  // The object read as the one recipe of a document, so that it meets every rule of the file's reader.
  // The text is in memory whole: the parser reads it there, without the scanner that bounds a file's
  // strings as they stream in and counts lines for its messages (a refusal here names line 1).
  const std::string document = "{\"recipes\": [" + std::string(text) + "\n]}";
  std::stringbuf none;
  Scanner scanner(&none);
  std::vector<Recipe> found;
  const std::function<void(JsonRecipe &&)> take = [&](JsonRecipe &&r) {
    found.push_back(std::move(r.recipe));
  };
  Handler handler(scanner, take, std::numeric_limits<std::size_t>::max());
  json::sax_parse(document.data(), document.data() + document.size(), &handler);
  if (found.size() != 1) throw JsonError(1, 1, "not one recipe object");
  return std::move(found.front());
}

}  // namespace exchange
