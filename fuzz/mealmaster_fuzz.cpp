// The MealMaster reader on arbitrary bytes fed in arbitrary pieces, and the writer on what it reads and on
// records made of the same bytes.

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "exchange/mealmaster/mealmaster.h"
#include "exchange/recipe.h"
#include "fuzz/check.h"

namespace {

using namespace exchange::mealmaster;

std::vector<Entry> readAll(std::string_view bytes, Encoding encoding, std::size_t piece, std::size_t &lines) {
  std::vector<Entry> out;
  Reader reader(encoding, [&](Entry &&e) { out.push_back(std::move(e)); });
  for (std::size_t i = 0; i < bytes.size(); i += piece) reader.feed(bytes.substr(i, piece));
  reader.finish();
  lines = reader.lines();
  return out;
}

// Text as a recipe field holds it: UTF-8, no control character, no blank at either end.
bool plainField(std::string_view s) {
  if (!fuzzcheck::isUtf8(s)) return false;
  if (!s.empty() && (s.front() == ' ' || s.back() == ' ')) return false;
  for (std::size_t i = 0; i < s.size(); ++i) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c < 0x20 || c == 0x7F) return false;
    if (c == 0xC2 && i + 1 < s.size() && static_cast<unsigned char>(s[i + 1]) < 0xA0) return false;  // C1
  }
  return true;
}

std::size_t columns(std::string_view line) {
  return fuzzcheck::characters(line);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  const Encoding encoding = in.PickValueInArray(
      {Encoding::Utf8, Encoding::Cp437, Encoding::Cp850, Encoding::Cp1252, Encoding::Latin1});
  const std::size_t piece = in.ConsumeIntegralInRange<std::size_t>(1, 64);
  const std::size_t part = in.ConsumeIntegralInRange<std::size_t>(1, 256);
  const std::string bytes = in.ConsumeRemainingBytesAsString();

  std::size_t lines = 0, pieceLines = 0;
  const auto whole = readAll(bytes, encoding, bytes.size() + 1, lines);
  const auto pieces = readAll(bytes, encoding, piece, pieceLines);
  CHECK(lines == pieceLines);
  CHECK(whole.size() == pieces.size());
  // Read in parts on several threads, as an import reads a file.
  std::istringstream stream(bytes);
  std::vector<Entry> parts;
  read(
      stream, encoding, [&](Entry &&e) { parts.push_back(std::move(e)); }, part);
  CHECK(parts.size() == whole.size());
  for (std::size_t i = 0; i < whole.size(); ++i)
    CHECK(parts[i].recipe == whole[i].recipe && parts[i].line == whole[i].line &&
          parts[i].notes == whole[i].notes && parts[i].skipped == whole[i].skipped &&
          parts[i].headings == whole[i].headings);

  std::size_t previous = 0;
  for (std::size_t i = 0; i < whole.size(); ++i) {
    const Entry &e = whole[i];
    CHECK(e.recipe == pieces[i].recipe && e.line == pieces[i].line && e.notes == pieces[i].notes);
    CHECK(e.line > previous && e.line <= lines);
    previous = e.line;
    CHECK(e.skipped.empty() == !e.recipe.name.empty());
    const exchange::Recipe &r = e.recipe;
    for (const std::string *f :
         {&r.name, &r.date, &r.type, &r.ovenTemp, &r.cookingType, &r.prepTime, &r.cookTime})
      CHECK(plainField(*f));
    for (const auto &line : r.lines) CHECK(plainField(line.amount) && plainField(line.ingredient));
    // The preparation: lines joined by single line breaks, none empty.
    CHECK(fuzzcheck::isUtf8(r.preparation));
    CHECK(r.preparation.find("\n\n") == std::string::npos && r.preparation.find('\r') == std::string::npos);
    CHECK(r.preparation.empty() || (r.preparation.front() != '\n' && r.preparation.back() != '\n'));

    if (!e.skipped.empty()) continue;
    // What we write of it is the form every reader takes, and reads back with its name and type.
    const std::string text = toText(r);
    CHECK(fuzzcheck::isUtf8(text));
    std::size_t at = 0;
    for (std::size_t lf; (lf = text.find('\n', at)) != std::string::npos; at = lf + 1) {
      const std::string_view line(text.data() + at, lf - at);
      CHECK(line.find('\t') == std::string_view::npos);
      CHECK(line.empty() || line.back() != ' ');
      // The categories, and a section heading (noted when it is wider), are as wide as they need.
      CHECK(columns(line) <= 77 || line.starts_with(" Categories: ") || line.starts_with("MMMMM-"));
    }
    CHECK(text.ends_with("\nMMMMM\n"));
    std::size_t backLines = 0;
    const auto back = readAll(text, Encoding::Utf8, text.size() + 1, backLines);
    CHECK(back.size() == 1);
    std::string name(r.name);
    CHECK(back[0].recipe.name.size() <= name.size() && name.starts_with(back[0].recipe.name));
    if (fuzzcheck::characters(name) <= 60) CHECK(back[0].recipe.name == name);
    // The extra fields come back from lines of their own, as long as each fits a line, as a record's do.
    bool fits = true;
    for (const std::string *f : {&r.date, &r.type, &r.ovenTemp, &r.cookingType, &r.prepTime, &r.cookTime})
      fits = fits && fuzzcheck::characters(*f) <= 50;  // with its label in the 75 columns of a direction
    if (fits) CHECK(back[0].recipe.type == r.type);
  }

  // The bytes as records, as they are and folded into printable ASCII (but for line breaks in the
  // preparation): the writer gives each the bytes and notes of the recipe that fromRecord reads from it.
  const Writer writer([](std::string_view) {}, encoding);
  constexpr std::size_t kSize = storage::RecipeRecord::kSize;
  for (std::size_t at = 0; at + kSize <= bytes.size(); at += kSize) {
    storage::RecipeRecord record, folded;
    std::copy_n(bytes.data() + at, kSize, record.bytes.data());
    const std::string_view prep = record.raw(storage::RecipeRecord::Field::Preparation);
    for (std::size_t i = 0; i < kSize; ++i) {
      const auto b = static_cast<unsigned char>(record.bytes[i]);
      const bool inPrep = i >= static_cast<std::size_t>(prep.data() - record.bytes.data()) &&
                          i < static_cast<std::size_t>(prep.data() + prep.size() - record.bytes.data());
      folded.bytes[i] =
          inPrep && (b == '\r' || b == '\n') ? static_cast<char>(b) : static_cast<char>(0x20 + b % 0x5F);
    }
    for (const storage::RecipeRecord &r : {record, folded}) {
      std::string fromBytes, fromText;
      std::vector<std::string> bytesNotes, textNotes;
      writer.append(fromBytes, r, bytesNotes);
      writer.append(fromText, exchange::fromRecord(r), textNotes);
      CHECK(fromBytes == fromText && bytesNotes == textNotes);
    }
  }
  return 0;
}
