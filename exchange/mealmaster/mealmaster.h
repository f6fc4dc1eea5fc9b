#pragma once

#include <cstddef>
#include <functional>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "exchange/recipe.h"

// The MealMaster text format: the plain-text recipe files that recipe programs exchange and that large
// archives come in. The writer produces the form every reader takes back; the reader takes what old
// archives hold, recipe by recipe, and says what it could not take.
namespace exchange::mealmaster {

enum class Encoding { Auto, Utf8, Cp437, Cp850, Cp1252, Latin1 };

// The names the command line uses: "auto", "utf-8", "cp437", "cp850", "cp1252", "latin1".
std::string_view encodingName(Encoding encoding);
std::optional<Encoding> encodingFromName(std::string_view name);

// Longest input line the reader takes; a longer one is skipped and noted, and never held in memory.
inline constexpr std::size_t maxLineBytes = 1 << 20;

// ---- Writing

// Writes recipes as a MealMaster file in the chosen encoding (Utf8, Cp437, Cp1252 or Latin1; any other
// is Cp1252), CR LF line ends. The constructor writes the file's first line, "Exported by Saffronel 1.0,
// encoding windows-1252" (naming the encoding used). A character the encoding lacks is written as "?" and
// noted, a control character as a blank. What the format holds is written as it is: a unit code in the
// unit column, numbers and ranges ("1 1/2", "1-2") in the amount column, any other amount in front of the
// ingredient, each preparation line a paragraph with its blanks where it fits a line, an empty one an
// empty line.
class Writer {
 public:
  // The note for a run of blanks where a line of the text is wrapped, after "line 3: " or "preparation
  // line 2: ": an import reads it back as one blank. The writer wraps at a single blank wherever one lets
  // the rest fit, so this is what is left when nothing else does; it changes nothing but those blanks.
  static constexpr std::string_view kBlanksAtWrap = "run of blanks where a line wraps read back as one blank";
  // Whether a note is one of those: an export whose notes are all such changes only blanks at its wraps.
  static bool onlyBlanks(std::string_view note);

  using Sink = std::function<void(std::string_view bytes)>;
  explicit Writer(Sink sink, Encoding encoding = Encoding::Cp1252);
  explicit Writer(std::ostream &out, Encoding encoding = Encoding::Cp1252);
  ~Writer();
  Writer(const Writer &) = delete;
  Writer &operator=(const Writer &) = delete;

  // One recipe, header to end mark. Each character written as "?" adds a note, e.g.
  // "U+20AC in the name written as ?", and so does everything that Reader and toRecord would not give
  // back as it is, e.g. "name: leading blank", "line 3: amount 'a pinch'", "preparation line 2: empty".
  // (The date the editor saves when none was typed, "__/__/__", is not written and not noted.)
  void write(const Recipe &recipe, std::vector<std::string> &notes);
  void write(const Recipe &recipe);
  // The bytes write() hands the sink for the recipe, and its notes, without writing them: recipes may be
  // made ready on several threads at once and written in order.
  std::string bytes(const Recipe &recipe, std::vector<std::string> &notes) const;
  // bytes() appended to `out`.
  void append(std::string &out, const Recipe &recipe, std::vector<std::string> &notes) const;
  // The same for the recipe a record holds, as fromRecord() reads it: quicker where the record is plain
  // ASCII, which is written from its own bytes.
  void append(std::string &out, const storage::RecipeRecord &record, std::vector<std::string> &notes) const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// The recipe's text as Writer writes it, in UTF-8 (LF line ends are CR LF in the file).
std::string toText(const Recipe &recipe);

// ---- Reading

// One recipe of the input, in file order.
struct Entry {
  std::size_t line = 0;  // the line of its header, counted from 1
  Recipe recipe;         // full text: cutting to the record's widths is toRecord's
  // Empty: the recipe is taken. Otherwise why it is skipped (e.g. "no title"), and `recipe` holds what was
  // read.
  std::string skipped;
  // What was changed while reading, e.g. "control character in line 12 read as a blank",
  // "line 40 longer than 1 MiB skipped".
  std::vector<std::string> notes;
  // The indexes in recipe.lines of the section headings (an empty amount and the heading's name), which
  // are not ingredients.
  std::vector<std::size_t> headings;
  bool endMarkMissing = false;  // the file ended inside the recipe
};

// A note about the file outside any recipe (a line over the bound before the first header).
struct FileNote {
  std::size_t line = 0;
  std::string text;
};

// The encoding `auto` takes for a file, fed in pieces with constant memory: UTF-8 when the whole file is
// valid UTF-8; otherwise the encoding our export's first line names; otherwise CP437 or Windows-1252,
// whichever reads more of the bytes above 0x7F as what recipes hold, CP437 on a tie. A byte counts far more
// where its context decides: in Windows-1252, 0x92 between letters, 0x91 and 0x93 after a blank or a line's
// start, 0x94 before a blank, punctuation or a line's end, 0x96 and 0x97 between digits or blanks, 0x85
// after a letter and 0x80 beside a digit are punctuation; in CP437, 0x80, 0x85 and 0x93 to 0x97 between two
// letters are letters. Otherwise a byte counts once for each encoding that reads it as a character recipes
// hold (letters, degree sign, fractions, quotes, dashes).
class EncodingGuess {
 public:
  EncodingGuess();
  void feed(std::string_view bytes);
  Encoding result() const;
  // The characters that decided for CP437 or Windows-1252, in UTF-8 with blanks between them, e.g.
  // "’ “ ” –": those whose context counted, or else those that counted once; empty for any other result.
  std::string deciding() const;

 private:
  static constexpr std::size_t kContext = 8, kShown = 8;  // a byte's weight in context; characters named
  struct Side {
    std::size_t score = 0;
    std::vector<unsigned char> context, plain;  // the bytes that counted, first seen first
  };
  struct Scores {
    Side cp437, cp1252;
  };
  static void weigh(Scores &scores, unsigned char before, unsigned char byte, unsigned char after);
  Scores scores() const;

  Scores scores_;
  unsigned char before_ = '\n';  // the byte before; the file's start is a line's start
  int held_ = -1;                // a byte above 0x7F waiting for the byte after it
  unsigned char heldBefore_ = 0;
  bool utf8_ = true;
  unsigned pending_ = 0;  // continuation bytes a UTF-8 sequence still needs
  unsigned lo_ = 0x80, hi_ = 0xBF;
  std::string firstLine_;
  bool firstLineDone_ = false;
};

// The wide Unicode encoding the start of a file is in, by its byte order mark or by NUL bytes between
// ASCII ones: "UTF-16LE", "UTF-16BE", "UTF-32LE" or "UTF-32BE"; empty for any other file. Neither
// MealMaster nor JSON is read in them.
std::string_view wideEncoding(std::string_view head);

// Reads a MealMaster file fed in pieces, in a known encoding (Auto reads as Cp437: find the encoding with
// EncodingGuess or read() first), and hands each recipe to `onEntry` as soon as it ends. Memory stays
// bounded by maxLineBytes and one recipe (whose directions are kept up to 4 MiB, its lines up to 1000).
// `linesBefore`: the lines of the file before the first byte fed, for a reader of a part of a file.
class Reader {
 public:
  using OnEntry = std::function<void(Entry &&)>;
  Reader(Encoding encoding, OnEntry onEntry, std::size_t linesBefore = 0);
  ~Reader();
  Reader(const Reader &) = delete;
  Reader &operator=(const Reader &) = delete;

  void feed(std::string_view bytes);
  // The end of the input: ends the last recipe (its end mark may be missing).
  void finish();

  Encoding encoding() const;
  const std::vector<FileNote> &fileNotes() const;
  std::size_t lines() const;  // lines read so far

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

struct ReadResult {
  Encoding encoding = Encoding::Auto;               // the encoding taken
  std::string deciding;                             // Auto: EncodingGuess::deciding()
  std::size_t taken = 0, skipped = 0, changed = 0;  // entries without skip reason, with one, taken with notes
  std::vector<FileNote> fileNotes;
  bool readError = false;  // the stream failed before its end (the entries up to there were handed on)
};

// Reads a whole stream, as one Reader fed the whole stream would, with `onEntry` called on the calling
// thread in file order. With Auto it finds the encoding first: a stream that can seek is read twice, any
// other (a pipe) is copied to a temporary file outside the data directory while it is read. The stream is
// read in parts of about `partBytes`, each ending before a header, on several threads at once.
ReadResult read(std::istream &in, Encoding encoding, const Reader::OnEntry &onEntry,
                std::size_t partBytes = std::size_t{1} << 20);

}  // namespace exchange::mealmaster
