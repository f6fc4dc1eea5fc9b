// Reading MealMaster files as old archives hold them: any header form, missing end marks, one or two
// ingredient columns, misaligned amounts, DOS code pages, tabs and control characters. A recipe is handed
// on as soon as it ends, so memory holds one line (at most maxLineBytes) and one recipe.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <deque>
#include <future>
#include <istream>
#include <iterator>
#include <memory>
#include <thread>

#include "exchange/mealmaster.h"
#include "exchange/mealmaster_text.h"
#include "storage/workers.h"

namespace exchange::mealmaster {

namespace {

using namespace text;
using View = std::u32string_view;

constexpr char32_t kParagraph = 0x2029;                   // 0x14 in a line of directions
constexpr std::size_t kMaxLines = 1000;                   // ingredient lines kept of one recipe
constexpr std::size_t kMaxDirections = 4 * maxLineBytes;  // bytes of directions kept of one recipe
constexpr std::size_t kChunk = 1 << 16;

char32_t fold(char32_t c) {
  return c >= 'a' && c <= 'z' ? c - 0x20 : c;
}

bool startsWithNoCase(View s, View prefix) {
  if (s.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i)
    if (fold(s[i]) != fold(prefix[i])) return false;
  return true;
}

bool containsNoCase(View s, View needle) {
  const char32_t first = fold(needle[0]);
  for (std::size_t i = 0; i + needle.size() <= s.size(); ++i)
    if (fold(s[i]) == first && startsWithNoCase(s.substr(i), needle)) return true;
  return false;
}

View trimRight(View s) {
  while (!s.empty() && isBlank(s.back())) s.remove_suffix(1);
  return s;
}

bool allBlank(View s) {
  return trim(s).empty();
}

// A line that starts with a hyphen or an "M": one of the marks the format has at column 1 may follow.
bool mayBeMark(View line) {
  return !line.empty() && (line[0] == '-' || line[0] == 'M');
}

// At column 1: five hyphens, or "MMMMM" and a hyphen, on a line naming the program.
bool isHeader(View line) {
  return mayBeMark(line) && (line.starts_with(U"-----") || line.starts_with(U"MMMMM-")) &&
         containsNoCase(line, U"Meal-Master");
}

bool isEndMark(View line) {
  if (!mayBeMark(line)) return false;
  line = trimRight(line);
  return line == U"MMMMM" || line == U"-----";
}

// A section heading, "MMMMM-----SAUCE-----" or "-----SAUCE-----", at column 1: its name, empty for a line
// of hyphens only.
std::optional<std::u32string> heading(View line) {
  if (!mayBeMark(line)) return std::nullopt;
  line = trimRight(line);
  if (line.size() < 10 || line.back() != '-' || !(line.starts_with(U"-----") || line.starts_with(U"MMMMM-")))
    return std::nullopt;
  std::size_t i = line.starts_with(U"MMMMM") ? 5 : 0;
  while (i < line.size() && line[i] == '-') ++i;
  std::size_t j = line.size();
  while (j > i && line[j - 1] == '-') --j;
  std::u32string name(line.substr(i, j - i));
  std::ranges::replace(name, kParagraph, U' ');
  return std::u32string(trim(name));
}

// One ingredient column: amount in its columns 1-7, unit in 9-10, text from 12; or a continuation, "-" in
// column 12 after blanks.
struct Column {
  enum Kind { None, Blank, Ingredient, Continuation } kind = None;
  View amount, unit, text;  // in the line
};

Column column(View s) {
  if (allBlank(s)) return {Column::Blank, {}, {}, {}};
  if (s.size() > 11 && allBlank(s.substr(0, 11)) && s[11] == '-')
    return {Column::Continuation, {}, {}, trim(s.substr(12))};
  const auto at = [&](std::size_t i) { return i < s.size() ? s[i] : U' '; };
  if (!isBlank(at(7)) || !isBlank(at(10))) return {};
  const View amount = trim(s.substr(0, 7));
  if (!isAmount(amount)) return {};
  return {Column::Ingredient, amount, trim(s.substr(std::min<std::size_t>(8, s.size()), 2)),
          s.size() > 11 ? trim(s.substr(11)) : View()};
}

// A misaligned line: an amount starting before column 12, perhaps a unit, then the text.
Column loose(View s) {
  const auto w = words(s);
  if (w.size() < 2 || w[0].data() - s.data() >= 11) return {};
  std::size_t n = 0;
  if (w.size() >= 3 && w[1].find('/') != View::npos &&
      isAmount(View(w[0].data(), w[1].data() + w[1].size() - w[0].data())))
    n = 2;
  else if (isAmountWord(w[0]))
    n = 1;
  if (n == 0) return {};
  std::size_t k = n;
  if (w.size() > n + 1 && !unitCodeFor(w[n]).empty()) ++k;
  const View amount(w[0].data(), w[n - 1].data() + w[n - 1].size() - w[0].data());
  return {Column::Ingredient, amount, k > n ? w[n] : View(),
          trim(View(w[k].data(), s.data() + s.size() - w[k].data()))};
}

// What decode() met in a line besides characters.
struct Marks {
  bool control = false;    // a control character, read as a blank
  bool paragraph = false;  // 0x14
};

// Bytes to characters, in blocks of 16, which the compiler does a block at a time.
void widen(const char *__restrict in, std::size_t n, char32_t *__restrict out) {
  std::size_t k = 0;
  for (; k + 16 <= n; k += 16)
    for (std::size_t j = 0; j < 16; ++j) out[k + j] = static_cast<unsigned char>(in[k + j]);
  for (; k < n; ++k) out[k] = static_cast<unsigned char>(in[k]);
}

// The line's characters into `line`: tabs as blanks to the next multiple of 8, 0x14 as a paragraph mark,
// Ctrl-Z left out, other control characters as blanks. A byte order mark is left out of the file's first
// line.
Marks decode(Encoding encoding, std::string_view raw, bool firstLine, std::u32string &line) {
  Marks marks;
  line.clear();
  line.reserve(raw.size());
  const auto put = [&](char32_t c) {
    if (c >= 0x20 && c != 0x7F && (c < 0x80 || c >= 0xA0))
      line.push_back(c);
    else if (c == '\t')
      line.append(line.size() < maxLineBytes ? 8 - line.size() % 8 : 1, U' ');
    else if (c == 0x14)
      line.push_back(kParagraph), marks.paragraph = true;
    else if (c != 0x1A)
      line.push_back(U' '), marks.control = true;
  };
  // Runs of printable ASCII, the same in every encoding, go in whole.
  const auto run = [&](std::size_t &i) {
    const std::size_t from = i;
    i = printableAsciiEnd(raw, i);
    const std::size_t at = line.size();
    line.resize(at + (i - from));
    widen(raw.data() + from, i - from, line.data() + at);
    return i < raw.size();
  };
  std::size_t i = 0;
  if (encoding == Encoding::Utf8) {
    if (firstLine && raw.starts_with("\xEF\xBB\xBF")) i = 3;  // a byte order mark
    while (run(i)) put(nextUtf8(raw, i));
  } else {
    const auto &table = codePage(encoding);
    while (run(i)) put(table[static_cast<unsigned char>(raw[i++])]);
  }
  return marks;
}

enum class State { Outside, Fields, Ingredients, Directions };

// Reads the lines of a file, or of a part of one that starts at a header (or at the file's start), and
// hands each recipe on as soon as it ends.
struct Parser {
  Parser(Encoding encoding, Reader::OnEntry onEntry, std::size_t linesBefore = 0)
      : encoding(encoding), onEntry(std::move(onEntry)), lineNo(linesBefore) {}

  Encoding encoding;
  Reader::OnEntry onEntry;
  std::string pending;           // the bytes of the line being read
  std::u32string line_, plain_;  // its characters, and without paragraph marks
  bool overlong = false;
  std::size_t lineNo = 0;
  std::vector<FileNote> fileNotes;

  State state = State::Outside;
  Entry entry;
  bool version6 = false, fieldSeen = false, ingredientSeen = false, looseOk = true;
  std::size_t blanks = 0;         // blank lines after the fields, before the first ingredient
  std::vector<Line> left, right;  // the two columns of the ingredient lines since the last heading
  std::size_t droppedLines = 0;
  struct Direction {
    std::string text;  // indent removed; empty for a paragraph break
    bool newLine;      // began with ":" (after the indent)
  };
  std::vector<Direction> directions;
  std::size_t directionBytes = 0;
  std::size_t directionsCutAt = 0;  // the line from which directions were not kept

  void note(std::string text) {
    if (state == State::Outside)
      fileNotes.push_back({lineNo, std::move(text)});
    else
      entry.notes.push_back(std::move(text));
  }

  void feed(std::string_view bytes) {
    while (!bytes.empty()) {
      const auto lf = bytes.find('\n');
      const auto piece = bytes.substr(0, lf);
      if (!overlong) {
        if (pending.size() + piece.size() > maxLineBytes + 1) {  // + 1: the CR of a CR LF
          overlong = true;
          pending.clear();
          pending.shrink_to_fit();
        } else {
          pending += piece;
        }
      }
      if (lf == bytes.npos) break;
      endLine();
      bytes.remove_prefix(lf + 1);
    }
  }

  void endLine() {
    ++lineNo;
    if (pending.size() > maxLineBytes + (pending.ends_with('\r') ? 1 : 0)) overlong = true;
    if (overlong) {
      overlong = false;
      pending.clear();
      note("line " + std::to_string(lineNo) + " longer than 1 MiB skipped");
      return;
    }
    std::string_view raw = pending;
    if (raw.ends_with('\r')) raw.remove_suffix(1);
    const Marks marks = decode(encoding, raw, lineNo == 1, line_);
    pending.clear();
    process(line_, marks);
  }

  void finish() {
    if (!pending.empty() || overlong) endLine();
    if (state != State::Outside) endRecipe();
  }

  void process(const std::u32string &line, Marks marks) {
    if (isHeader(line)) {
      if (state != State::Outside) endRecipe();
      startRecipe(line);
      return;
    }
    if (state == State::Outside) return;
    if (marks.control) note("control character in line " + std::to_string(lineNo) + " read as a blank");
    if (isEndMark(line)) {
      endRecipe();
      return;
    }
    if (state == State::Directions) return direction(line, marks.paragraph);
    // A paragraph mark means nothing in the fields or the ingredients.
    View plain = line;
    if (marks.paragraph) {
      plain_ = line;
      std::ranges::replace(plain_, kParagraph, U' ');
      plain = plain_;
    }
    if (state == State::Fields && field(plain)) return;
    state = State::Ingredients;
    if (!ingredient(plain)) {
      state = State::Directions;
      direction(line, marks.paragraph);
    }
  }

  void startRecipe(View header) {
    entry = Entry{};
    entry.line = lineNo;
    version6 = containsNoCase(header, U" v6");
    fieldSeen = ingredientSeen = false;
    looseOk = true;
    blanks = 0;
    left.clear();
    right.clear();
    droppedLines = 0;
    directions.clear();
    directionBytes = directionsCutAt = 0;
    state = State::Fields;
  }

  // Title, Categories, Yield or Servings; blank lines among them.
  bool field(View line) {
    const View t = trim(line);
    if (t.empty()) {
      if (fieldSeen) {  // the blank line after the fields ends them
        state = State::Ingredients;
        blanks = 1;
      }
      return true;
    }
    for (const View label : {U"Title", U"Categories", U"Yield", U"Servings"}) {
      if (!startsWithNoCase(t, label)) continue;
      const View rest = trim(t.substr(label.size()));
      if (rest.empty() || rest[0] != ':') continue;
      const View value = trim(rest.substr(1));
      if (label == U"Title" && entry.recipe.name.empty()) entry.recipe.name = toUtf8(value);
      if (label == U"Categories" && entry.recipe.type.empty()) {
        const auto end = value.find_first_of(version6 ? U" ," : U",");
        entry.recipe.type = toUtf8(trim(value.substr(0, end)));
      }
      fieldSeen = true;
      return true;
    }
    return false;
  }

  void add(std::vector<Line> &side, const Column &c) {
    if (c.kind == Column::Ingredient) {
      std::string amount = toUtf8(c.amount);
      if (!c.unit.empty()) {
        if (!amount.empty()) amount += ' ';
        amount += toUtf8(c.unit);
      }
      side.push_back({std::move(amount), toUtf8(c.text)});
    } else if (c.kind == Column::Continuation) {
      if (side.empty()) side.emplace_back();
      std::string &text = side.back().ingredient;
      if (!c.text.empty() && text.size() < maxLineBytes) text += (text.empty() ? "" : " ") + toUtf8(c.text);
    }
  }

  void flushColumns() {
    if (entry.recipe.lines.empty())
      entry.recipe.lines.reserve(std::min(left.size() + right.size(), kMaxLines));
    for (auto *side : {&left, &right}) {
      for (Line &line : *side) {
        if (entry.recipe.lines.size() < kMaxLines)
          entry.recipe.lines.push_back(std::move(line));
        else
          ++droppedLines;
      }
      side->clear();
    }
  }

  // True when the line belongs to the ingredients: an ingredient line of one or two columns, a
  // continuation, a heading, or a blank line.
  bool ingredient(View line) {
    const View t = trimRight(line);
    if (t.empty()) {
      if (ingredientSeen || ++blanks > 1) looseOk = false;
      return true;
    }
    if (const auto name = heading(t)) {
      flushColumns();
      if (!name->empty()) {
        // Flushed first of its group, so it lands at the end of the lines read so far.
        if (entry.recipe.lines.size() < kMaxLines) entry.headings.push_back(entry.recipe.lines.size());
        left.push_back({"", toUtf8(*name)});
      }
      ingredientSeen = true;
      return true;
    }
    if (t.size() > 41 && allBlank(t.substr(39, 2))) {
      const Column l = column(t.substr(0, 41)), r = column(t.substr(41));
      const bool rightHolds = r.kind == Column::Continuation ||
                              (r.kind == Column::Ingredient &&
                               (!r.amount.empty() || isUnitCode(r.unit) || allBlank(t.substr(39, 13))));
      if (l.kind != Column::None && rightHolds) {
        add(left, l);
        add(right, r);
        ingredientSeen = true;
        return true;
      }
    }
    Column c = column(t);
    if (c.kind == Column::None && looseOk) c = loose(t);
    if (c.kind == Column::None) return false;
    add(left, c);
    ingredientSeen = true;
    return true;
  }

  void keep(Direction d) {
    if (d.text.empty() && (directions.empty() || directions.back().text.empty())) return;
    if (directionsCutAt) return;
    directionBytes += d.text.size() + 1;
    if (directionBytes > kMaxDirections) {
      directionsCutAt = lineNo;
      return;
    }
    directions.push_back(std::move(d));
  }

  // A line of directions; `paragraph`: it holds paragraph marks.
  void direction(View line, bool paragraph) {
    if (const auto name = heading(line)) {
      keep({});
      if (!name->empty()) keep({toUtf8(*name), false});
      keep({});
      return;
    }
    bool first = true;
    for (View piece = line;; first = false) {
      const auto mark = paragraph ? piece.find(kParagraph) : View::npos;
      const View part = trim(piece.substr(0, mark));
      if (!first) keep({});
      const bool newLine = first && part.starts_with(U":");
      const View text = trim(newLine ? part.substr(1) : part);
      if (!text.empty() || newLine)
        keep({toUtf8(text), newLine});
      else
        keep({});
      if (mark == View::npos) break;
      piece.remove_prefix(mark + 1);
    }
  }

  void endRecipe() {
    flushColumns();
    Recipe &r = entry.recipe;
    // The fields our export writes: a block of their lines after a paragraph break, at the end of the
    // directions.
    std::size_t end = directions.size();
    while (end > 0 && directions[end - 1].text.empty()) --end;
    std::size_t start = end;
    while (start > 0 && !directions[start - 1].newLine && extraFieldOf(directions[start - 1].text)) --start;
    if (start < end && (start == 0 || directions[start - 1].text.empty())) {
      for (std::size_t i = start; i < end; ++i) {
        const std::string &text = directions[i].text;
        const ExtraField *f = extraFieldOf(text);
        r.*f->member = text.substr(text.find_first_not_of(' ', f->label.size()));
      }
      directions.resize(start);
    }
    std::string &prep = r.preparation, line;
    const auto endLine = [&] {
      if (line.empty()) return;
      if (!prep.empty()) prep += '\n';
      prep += line;
      line.clear();
    };
    for (const Direction &d : directions) {
      if (d.text.empty() || d.newLine) endLine();
      if (!line.empty()) line += ' ';
      line += d.text;
    }
    endLine();
    if (droppedLines)
      entry.notes.push_back(std::to_string(droppedLines) + " ingredient lines after the " +
                            std::to_string(kMaxLines) + "th not read");
    if (directionsCutAt)
      entry.notes.push_back("directions from line " + std::to_string(directionsCutAt) +
                            " on not read (over 4 MiB)");
    if (r.name.empty()) entry.skipped = "no title";
    state = State::Outside;
    directions.clear();
    onEntry(std::move(entry));
    entry = Entry{};
  }
};

}  // namespace

struct Reader::Impl : Parser {
  using Parser::Parser;
};

Reader::Reader(Encoding encoding, OnEntry onEntry)
    : impl_(new Impl(encoding == Encoding::Auto ? Encoding::Cp437 : encoding, std::move(onEntry))) {}

Reader::~Reader() = default;

void Reader::feed(std::string_view bytes) {
  impl_->feed(bytes);
}

void Reader::finish() {
  impl_->finish();
}

Encoding Reader::encoding() const {
  return impl_->encoding;
}

const std::vector<FileNote> &Reader::fileNotes() const {
  return impl_->fileNotes;
}

std::size_t Reader::lines() const {
  return impl_->lineNo;
}

namespace {

// Characters recipes hold: Latin letters, degree sign, fractions, quotes and dashes.
bool isRecipeChar(char32_t c) {
  if ((c >= 0xC0 && c <= 0x17F && c != 0xD7 && c != 0xF7)) return true;
  for (const char32_t k : U"°½¼¾‘’‚“”„«»‹›–—")
    if (c == k) return true;
  return false;
}

std::optional<Encoding> exportedEncoding(std::string_view firstLine) {
  if (firstLine.ends_with('\r')) firstLine.remove_suffix(1);
  constexpr std::string_view kStart = "Exported by Saffronel ", kEncoding = ", encoding ";
  const auto at = firstLine.rfind(kEncoding);
  if (!firstLine.starts_with(kStart) || at == firstLine.npos) return std::nullopt;
  const auto name = firstLine.substr(at + kEncoding.size());
  for (const Encoding e :
       {Encoding::Utf8, Encoding::Cp437, Encoding::Cp850, Encoding::Cp1252, Encoding::Latin1})
    if (exportName(e) == name) return e;
  return std::nullopt;
}

}  // namespace

EncodingGuess::EncodingGuess() = default;

void EncodingGuess::feed(std::string_view bytes) {
  static const auto &cp437 = codePage(Encoding::Cp437);
  static const auto &cp1252 = codePage(Encoding::Cp1252);
  if (!firstLineDone_) {
    const auto lf = bytes.find('\n');
    firstLine_ += bytes.substr(0, std::min<std::size_t>(lf, 128));
    if (lf != bytes.npos || firstLine_.size() >= 128) firstLineDone_ = true;
  }
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (pending_ == 0) {  // runs of ASCII, eight bytes at a time
      std::uint64_t word;
      for (; i + sizeof word <= bytes.size(); i += sizeof word) {
        std::memcpy(&word, bytes.data() + i, sizeof word);
        if (word & 0x8080808080808080u) break;
      }
      if (i == bytes.size()) break;
    }
    const auto b = static_cast<unsigned char>(bytes[i]);
    if (b < 0x80) {
      if (pending_ != 0) utf8_ = false;
      continue;
    }
    cp437Score_ += isRecipeChar(cp437[b]);
    cp1252Score_ += isRecipeChar(cp1252[b]);
    if (!utf8_) continue;
    if (pending_ != 0) {
      if (b < lo_ || b > hi_) utf8_ = false;
      --pending_;
      lo_ = 0x80, hi_ = 0xBF;
    } else if (b >= 0xC2 && b <= 0xDF) {
      pending_ = 1;
    } else if (b >= 0xE0 && b <= 0xEF) {
      pending_ = 2;
      if (b == 0xE0) lo_ = 0xA0;
      if (b == 0xED) hi_ = 0x9F;
    } else if (b >= 0xF0 && b <= 0xF4) {
      pending_ = 3;
      if (b == 0xF0) lo_ = 0x90;
      if (b == 0xF4) hi_ = 0x8F;
    } else {
      utf8_ = false;
    }
  }
}

Encoding EncodingGuess::result() const {
  if (utf8_ && pending_ == 0) return Encoding::Utf8;
  if (const auto named = exportedEncoding(firstLine_)) return *named;
  return cp1252Score_ > cp437Score_ ? Encoding::Cp1252 : Encoding::Cp437;
}

namespace {

// Reads `in` to its end in pieces; false when it failed before.
template <typename Each>
bool eachPiece(std::istream &in, Each each) {
  std::string buffer(kChunk, '\0');
  while (in) {
    in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
    if (in.gcount() > 0) each(std::string_view(buffer.data(), static_cast<std::size_t>(in.gcount())));
  }
  return !in.bad();
}

struct FileCloser {
  void operator()(std::FILE *f) const { std::fclose(f); }
};

// Reads a file on several threads. The input is cut into parts at header lines, each part is read by a
// parser of its own on a thread of its own, and the recipes are handed on in file order. A parser starting
// at a header is where any parser is at a header, so the recipes and notes are those of one parser reading
// the whole file. Memory holds the parts being read, about 2 parts for each thread: a part ends at the first
// header after `partBytes`, and a run of more than 16 parts' bytes without a header is read here, as it
// comes.
class Splitter {
 public:
  Splitter(Encoding encoding, const Reader::OnEntry &onEntry, std::size_t partBytes)
      : encoding_(encoding),
        onEntry_(onEntry),
        partBytes_(std::max<std::size_t>(partBytes, 1)),
        threads_(storage::workerThreads()) {}

  void feed(std::string_view bytes) {
    while (!bytes.empty()) {
      const auto lf = bytes.find('\n');
      const std::size_t body = lf == bytes.npos ? bytes.size() : lf;
      // A line over the bound is kept only as far as the parser needs to see that it is.
      const std::size_t have = part_.size() - lineStart_;
      if (have < kKeep) part_.append(bytes.data(), std::min(body, kKeep - have));
      if (lf == bytes.npos) return;
      part_ += '\n';
      endLine();
      bytes.remove_prefix(lf + 1);
    }
  }

  // Returns the notes about the file outside any recipe, in file order.
  std::vector<FileNote> finish() {
    if (direct_) {
      direct_->feed(part_);
      finishDirect();
    } else {
      // The last part (a small file's only one) is read here while the others are read on their threads.
      Done last = read(encoding_, std::move(part_), partLines_);
      while (!pending_.empty()) deliverOldest();
      deliver(std::move(last));
    }
    return std::move(fileNotes_);
  }

 private:
  static constexpr std::size_t kKeep = maxLineBytes + 2;

  struct Done {
    std::vector<Entry> entries;
    std::vector<FileNote> notes;
  };

  // The line from lineStart_ has ended: its line feed is the last byte of part_.
  void endLine() {
    ++lines_;
    const std::size_t at = lineStart_;
    lineStart_ = part_.size();
    if (lines_ > 1 && (direct_ || at >= partBytes_) && startsRecipe(std::string_view(part_).substr(at))) {
      std::string header;
      header.reserve(partBytes_ + partBytes_ / 4);  // a part's bytes, mostly, read into it without moving
      header.assign(part_, at);
      part_.resize(at);
      if (direct_) {
        direct_->feed(part_);
        finishDirect();
      } else {
        start(std::move(part_));
      }
      part_ = std::move(header);
      lineStart_ = part_.size();
      partLines_ = lines_ - 1;
    } else if (direct_ ? part_.size() >= partBytes_ : part_.size() > 16 * partBytes_) {
      if (!direct_) {
        while (!pending_.empty()) deliverOldest();
        direct_ = std::make_unique<Parser>(encoding_, onEntry_, partLines_);
      }
      direct_->feed(part_);
      part_.clear();
      lineStart_ = 0;
      partLines_ = lines_;
    }
  }

  // A header the parser takes as one: a line of its bound at most, starting a recipe.
  bool startsRecipe(std::string_view line) {
    line.remove_suffix(1);
    if (line.ends_with('\r')) line.remove_suffix(1);
    if (line.size() > maxLineBytes || !(line.starts_with("-----") || line.starts_with("MMMMM-")))
      return false;
    decode(encoding_, line, false, decoded_);
    return isHeader(decoded_);
  }

  // Reads the part on a thread of its own, once the parts being read leave room for it.
  void start(std::string part) {
    if (threads_ == 1) return deliver(read(encoding_, std::move(part), partLines_));
    const std::size_t room = 2 * threads_ * partBytes_;
    while (!pending_.empty() && (pending_.size() == 2 * threads_ || pendingBytes_ + part.size() > room))
      deliverOldest();
    pendingBytes_ += part.size();
    pending_.push_back({part.size(), storage::startWorker(
                                         [e = encoding_, p = std::move(part), lines = partLines_]() mutable {
                                           return read(e, std::move(p), lines);
                                         })});
  }

  static Done read(Encoding encoding, std::string part, std::size_t linesBefore) {
    Done done;
    Parser parser(
        encoding, [&](Entry &&e) { done.entries.push_back(std::move(e)); }, linesBefore);
    parser.feed(part);
    parser.finish();
    done.notes = std::move(parser.fileNotes);
    return done;
  }

  void deliver(Done done) {
    for (Entry &e : done.entries) onEntry_(std::move(e));
    std::ranges::move(done.notes, std::back_inserter(fileNotes_));
  }

  // Hands on the recipes of the oldest part being read, once it is read.
  void deliverOldest() {
    Done done = pending_.front().done.get();
    pendingBytes_ -= pending_.front().bytes;
    pending_.pop_front();
    deliver(std::move(done));
  }

  void finishDirect() {
    direct_->finish();
    std::ranges::move(direct_->fileNotes, std::back_inserter(fileNotes_));
    direct_.reset();
  }

  Encoding encoding_;
  const Reader::OnEntry &onEntry_;
  std::size_t partBytes_;
  std::size_t threads_;
  std::string part_;           // whole lines, and the start of the next
  std::size_t lineStart_ = 0;  // where the line being read starts in part_
  std::size_t partLines_ = 0;  // the lines before part_
  std::size_t lines_ = 0;      // the lines ended so far
  std::u32string decoded_;
  struct Pending {
    std::size_t bytes;
    std::future<Done> done;
  };
  std::deque<Pending> pending_;  // the parts being read, oldest first
  std::size_t pendingBytes_ = 0;
  std::unique_ptr<Parser> direct_;  // reads a long run without a header as it comes
  std::vector<FileNote> fileNotes_;
};

}  // namespace

ReadResult read(std::istream &in, Encoding encoding, const Reader::OnEntry &onEntry, std::size_t partBytes) {
  ReadResult result;
  std::unique_ptr<std::FILE, FileCloser> spool;
  std::istream::pos_type start = -1;
  if (encoding == Encoding::Auto) {
    EncodingGuess guess;
    start = in.tellg();
    if (start == std::istream::pos_type(-1)) {
      in.clear();
      spool.reset(std::tmpfile());
      if (!spool) {
        result.readError = true;
        return result;
      }
    }
    const bool ok = eachPiece(in, [&](std::string_view piece) {
      guess.feed(piece);
      if (spool && std::fwrite(piece.data(), 1, piece.size(), spool.get()) != piece.size())
        result.readError = true;
    });
    if (!ok || result.readError) {
      result.readError = true;
      return result;
    }
    encoding = guess.result();
    in.clear();
    if (spool ? std::fseek(spool.get(), 0, SEEK_SET) != 0 : !in.seekg(start)) {
      result.readError = true;
      return result;
    }
  }
  result.encoding = encoding;
  const Reader::OnEntry counted = [&](Entry &&e) {
    if (!e.skipped.empty()) {
      ++result.skipped;
    } else {
      ++result.taken;
      if (!e.notes.empty()) ++result.changed;
    }
    onEntry(std::move(e));
  };
  Splitter reader(encoding, counted, partBytes);
  if (spool) {
    std::string buffer(kChunk, '\0');
    std::size_t n;
    while ((n = std::fread(buffer.data(), 1, buffer.size(), spool.get())) > 0)
      reader.feed(std::string_view(buffer.data(), n));
    if (std::ferror(spool.get())) result.readError = true;
  } else if (!eachPiece(in, [&](std::string_view piece) { reader.feed(piece); })) {
    result.readError = true;
  }
  result.fileNotes = reader.finish();
  return result;
}

}  // namespace exchange::mealmaster
