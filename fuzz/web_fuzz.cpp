// The web page reader and the schema.org JSON reader on arbitrary bytes, in this process, under the
// memory and time limits that the child process reading a page has.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "exchange/web/read.h"
#include "fuzz/check.h"

namespace {

void checkText(std::string_view s, bool paragraphs) {
  CHECK(fuzzcheck::isUtf8(s));
  if (!paragraphs) CHECK(s.find('\n') == s.npos);
  // Paragraphs and one-line texts alike: blanks collapsed and trimmed, no empty paragraph.
  CHECK(s.find("\n\n") == s.npos && s.find("  ") == s.npos);
  CHECK(s.empty() || (s.front() != ' ' && s.back() != ' ' && s.front() != '\n' && s.back() != '\n'));
}

void checkFound(const exchange::web::Found &found) {
  for (const std::string &note : found.notes) CHECK(!note.empty());
  for (const exchange::web::WebRecipe &w : found.recipes) {
    const exchange::Recipe &r = w.recipe;
    // Recipes given back whole by our own recipe object follow the backup's rules, not these.
    if (w.own) continue;
    CHECK(!r.lines.empty() || !r.preparation.empty());
    for (const std::string *t : {&r.name, &r.type, &r.cookingType, &r.yield, &r.source, &r.date, &r.totalTime})
      checkText(*t, false);
    checkText(r.preparation, true);
    for (const std::string &c : r.categories) CHECK(!c.empty() && c.find(',') == c.npos);
    for (const exchange::Line &l : r.lines) {
      checkText(l.amount, false);
      checkText(l.ingredient, false);
      CHECK(!l.ingredient.empty());
    }
    CHECK(r.date.empty() || r.date.size() == 8 || r.date.size() == 10);  // a year two digits do not tell in four
  }
}

}  // namespace

// The page reader's limits, before the flags given on the command line (which may still override them).
extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv) {
  static const exchange::web::Limits limits;
  static std::string rss = "-rss_limit_mb=" + std::to_string(limits.memoryBytes >> 20);
  static std::string timeout = "-timeout=" + std::to_string(limits.cpuSeconds);
  static std::vector<char *> args;
  args.push_back((*argv)[0]);
  args.push_back(rss.data());
  args.push_back(timeout.data());
  for (int i = 1; i < *argc; ++i) args.push_back((*argv)[i]);
  args.push_back(nullptr);
  *argc = static_cast<int>(args.size()) - 1;
  *argv = args.data();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char *>(data), size);
  checkFound(exchange::web::readPageHere(input));
  checkFound(exchange::web::readSchemaHere(input));
  CHECK(fuzzcheck::isUtf8(exchange::web::decodePage(input)));
  return 0;
}
