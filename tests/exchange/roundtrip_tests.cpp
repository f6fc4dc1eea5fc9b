// A backup and its restore: record -> fromRecord -> JSON -> reader -> toRecord gives the record's bytes back,
// for generated records covering every width of every field and every byte a field can hold. The same
// records exported as MealMaster text and read back come back as they are, or the export names them.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <bitset>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "book/recipebook.h"
#include "exchange/json/json.h"
#include "exchange/mealmaster/mealmaster.h"
#include "exchange/recipe.h"
#include "storage/ansi.h"

namespace exchange {
namespace {

using storage::RecipeRecord;
using F = RecipeRecord::Field;

constexpr int kCases = 401;  // one for each width of the preparation, the widest field

struct Generator {
  std::mt19937 random{20261222};
  std::bitset<256> seen;
  int maxByte = 0xFF;

  unsigned char byte() {
    const auto b = static_cast<unsigned char>(std::uniform_int_distribution<int>(0x20, maxByte)(random));
    seen.set(b);
    return b;
  }
  // `width` bytes of 0x20-0xFF, the last not blank; in the preparation also CR LF pairs and lone CRs,
  // never half a pair.
  std::string text(std::size_t width, bool preparation) {
    std::string s;
    while (s.size() < width) {
      const int pick = std::uniform_int_distribution<int>(0, 15)(random);
      if (preparation && pick == 0 && s.size() + 2 <= width)
        s += "\r\n";
      else if (preparation && pick == 1)
        s += '\r';
      else if (pick == 2)
        s += ' ';  // blanks inside and at the end of the text, which the padding restores
      else
        s += static_cast<char>(byte());
    }
    // A blank at the end would make the text shorter than its width: padding is blanks too.
    if (!s.empty() && s.back() == ' ') s.back() = 'z';
    return s;
  }
};

void put(RecipeRecord &r, std::string_view field, const std::string &bytes) {
  std::copy(bytes.begin(), bytes.end(), r.bytes.begin() + (field.data() - r.bytes.data()));
}

// Record k: each field and line of width (k + an offset of its own) modulo one more than its width, so
// over the cases every field takes every width from empty to full. Bytes from 0x20 to `maxByte`.
std::vector<RecipeRecord> generate(int maxByte = 0xFF) {
  Generator g;
  g.maxByte = maxByte;
  std::vector<RecipeRecord> records;
  const F fields[] = {F::Name,        F::Date,     F::Type,     F::OvenTemp,
                      F::CookingType, F::PrepTime, F::CookTime, F::Preparation};
  for (int k = 0; k < kCases; ++k) {
    RecipeRecord r;
    int offset = 0;
    for (const F f : fields) {
      const std::size_t width = r.raw(f).size();
      put(r, r.raw(f), g.text((k + 7 * offset++) % (width + 1), f == F::Preparation));
    }
    for (int i = 0; i < RecipeRecord::kLines; ++i) {
      // A third of the lines blank, so blank lines fall between used ones and at the end.
      if (std::uniform_int_distribution<int>(0, 2)(g.random) == 0) continue;
      put(r, r.rawAmount(i), g.text((k + 3 * i) % (RecipeRecord::kAmountWidth + 1), false));
      put(r, r.rawIngredient(i), g.text((k + 5 * i) % (RecipeRecord::kIngredientWidth + 1), false));
    }
    records.push_back(r);
  }
  // Names stored twice: a restore keeps both records.
  for (int k = 0; k + 1 < kCases; k += 9) {
    RecipeRecord twice = records[k + 1];
    put(twice, twice.raw(F::Name), std::string(records[k].raw(F::Name)));
    records.push_back(twice);
  }
  for (int b = 0x20; b <= maxByte; ++b) EXPECT_TRUE(g.seen.test(b)) << "byte " << b << " never generated";
  return records;
}

TEST(JsonRoundTrip, GivesEveryRecordBackByteForByte) {
  const std::vector<RecipeRecord> records = generate();
  std::stringstream file;
  JsonWriter writer(file);
  for (const RecipeRecord &r : records) writer.write(fromRecord(r));
  writer.finish();

  std::vector<RecipeRecord> restored;
  const auto documentNotes = readJson(file, [&](JsonRecipe &&read) {
    std::vector<std::string> notes = read.notes;
    restored.push_back(toRecord(read.recipe, notes));
    EXPECT_TRUE(notes.empty()) << "recipe " << read.index << ": " << notes.front();
  });
  EXPECT_TRUE(documentNotes.empty());
  ASSERT_EQ(restored.size(), records.size());
  for (std::size_t i = 0; i < records.size(); ++i)
    EXPECT_EQ(std::string_view(restored[i].bytes.data(), RecipeRecord::kSize),
              std::string_view(records[i].bytes.data(), RecipeRecord::kSize))
        << "record " << i + 1;
}

TEST(JsonRoundTrip, TheGeneratedRecordsHoldWhatTheBackupMustKeep) {
  // A guard on the generator itself, so the round trip above cannot pass by testing too little.
  const std::vector<RecipeRecord> records = generate();
  std::array<std::bitset<401>, 8> widths;
  bool blankBetween = false, crLf = false, twice = false;
  for (std::size_t k = 0; k < records.size(); ++k) {
    const RecipeRecord &r = records[k];
    for (int f = 0; f < 8; ++f) {
      const std::string_view raw = r.raw(static_cast<F>(f));
      widths[f].set(raw.find_last_not_of(' ') == raw.npos ? 0 : raw.find_last_not_of(' ') + 1);
    }
    crLf = crLf || r.raw(F::Preparation).find("\r\n") != std::string_view::npos;
    for (int i = 1; i + 1 < RecipeRecord::kLines; ++i)
      blankBetween = blankBetween || (r.lineIsBlank(i) && !r.lineIsBlank(i - 1) && !r.lineIsBlank(i + 1));
    for (std::size_t j = 0; j < k; ++j) twice = twice || r.raw(F::Name) == records[j].raw(F::Name);
  }
  for (int f = 0; f < 8; ++f) {
    const std::size_t width = records[0].raw(static_cast<F>(f)).size();
    for (std::size_t w = 0; w <= width; ++w)
      EXPECT_TRUE(widths[f].test(w)) << "field " << f << " width " << w;
  }
  EXPECT_TRUE(crLf);
  EXPECT_TRUE(blankBetween);
  EXPECT_TRUE(twice);
}

// Records as recipe books hold them: mostly parts that the MealMaster text holds as they are, now and
// then one that it cannot hold (the second of each pair of tables).
std::vector<RecipeRecord> bookLike() {
  using Table = std::vector<std::string>;
  const std::pair<Table, Table> names{{"Apple Pie", "Soup:  the best", "-", "Crème brûlée", "1 c"},
                                      {" Apple Pie", ""}};
  const std::pair<Table, Table> types{{"Pies", "Soups, cold", "Desserts", "none"}, {" Cakes", ""}};
  const std::pair<Table, Table> amounts{{"", "1", "1-2 c", "1 1/2 ts", "pk", "0.5 l", "3 T", "1/4", "2 lg"},
                                        {"2 large", "a pinch", "1,5 kg", " 1", "1½ ts", "12345678", "2  c"}};
  const std::pair<Table, Table> ingredients{{"Flour", "-Pecorino", "Salt and  pepper", "Eggs, beaten", ""},
                                            {" Salt"}};
  const std::pair<Table, Table> lines{
      {"Mix.", ":a colon", "Date: tomorrow", "Two  blanks and   three.", "12 1/2 x and so on",
       "A long line that goes on past the seventy-seventh column of the file, so it wraps.",
       "Bake at 180° for 20–25 minutes."},
      {"", "  Indented.", "trailing  ", "1 1/2 c  and more",
       "A long line  with a run of blanks that goes on past the seventy-seventh column."}};
  const std::pair<Table, Table> extras{{"", "12/03/93", "__/__/__", "Simmer"}, {" 350"}};
  std::mt19937 random(20261225);
  const auto pick = [&](const std::pair<Table, Table> &tables) {
    const Table &t = std::uniform_int_distribution<int>(0, 24)(random) == 0 ? tables.second : tables.first;
    return t[std::uniform_int_distribution<std::size_t>(0, t.size() - 1)(random)];
  };
  std::vector<RecipeRecord> out;
  for (int k = 0; k < 400; ++k) {
    Recipe r;
    r.name = pick(names);
    r.type = pick(types);
    for (std::string *extra : {&r.date, &r.ovenTemp, &r.cookingType, &r.prepTime, &r.cookTime})
      *extra = pick(extras);
    const int lineCount = std::uniform_int_distribution<int>(0, 6)(random);
    for (int i = 0; i < lineCount; ++i) r.lines.push_back({pick(amounts), pick(ingredients)});
    while (!r.lines.empty() && isBlankLine(r.lines.back())) r.lines.pop_back();
    const int prepLines = std::uniform_int_distribution<int>(0, 3)(random);
    for (int i = 0; i < prepLines; ++i) r.preparation += (i ? "\n" : "") + pick(lines);
    std::vector<std::string> notes;
    out.push_back(toRecord(r, notes));
  }
  return out;
}

// Each record exported alone as MealMaster text, read back and stored: nothing when the export named
// nothing and the record does not come back byte for byte. Counts how many came back and how many were
// named, so that the property cannot hold by naming everything.
std::vector<std::string> unnamedChanges(const std::vector<RecipeRecord> &records,
                                        mealmaster::Encoding encoding, std::size_t &back,
                                        std::size_t &named) {
  std::vector<std::string> out;
  back = named = 0;
  const mealmaster::Writer writer([](std::string_view) {}, encoding);
  for (std::size_t k = 0; k < records.size(); ++k) {
    const RecipeRecord &record = records[k];
    std::string text;
    std::vector<std::string> notes;
    writer.append(text, record, notes);
    std::vector<mealmaster::Entry> entries;
    mealmaster::Reader reader(encoding, [&](mealmaster::Entry &&e) { entries.push_back(std::move(e)); });
    reader.feed(text);
    reader.finish();
    bool same = entries.size() == 1 && entries[0].skipped.empty();
    std::string stored;
    if (same) {
      std::vector<std::string> storeNotes;
      const RecipeRecord again = toRecord(entries[0].recipe, storeNotes);
      stored.assign(again.bytes.data(), again.bytes.size());
      // The date the editor saves when none was typed is left out of the text, and comes back blank.
      RecipeRecord expected = record;
      if (storage::trimRight(record.raw(F::Date)) == "__/__/__") expected.set(F::Date, "");
      same = std::ranges::equal(again.bytes, expected.bytes);
    }
    back += same;
    named += !notes.empty();
    if (!same && notes.empty())
      out.push_back("record " + std::to_string(k + 1) + ":\n" + text + "stored as\n" +
                    std::string(record.bytes.data(), record.bytes.size()) + "\nread back as\n" + stored);
  }
  return out;
}

TEST(MealMasterRoundTrip, GivesEveryRecordBackOrNamesIt) {
  const struct {
    const char *what;
    std::vector<RecipeRecord> records;
  } cases[] = {
      {"every byte", generate()},
      {"printable ASCII", generate(0x7E)},
      {"recipe book", bookLike()},
  };
  for (const auto &c : cases) {
    for (const auto encoding : {mealmaster::Encoding::Cp1252, mealmaster::Encoding::Utf8}) {
      SCOPED_TRACE(std::string(c.what) + ", " + std::string(mealmaster::encodingName(encoding)));
      std::size_t back = 0, named = 0;
      const std::vector<std::string> unnamed = unnamedChanges(c.records, encoding, back, named);
      EXPECT_THAT(unnamed, ::testing::IsEmpty());
      EXPECT_GT(named, 0u);
      if (std::string_view(c.what) == "recipe book") {
        EXPECT_GT(back, c.records.size() / 4);
      }
    }
  }
}

// Whole recipes as archives bring them: long titles, yields, several categories, many lines, long
// directions, characters Windows-1252 lacks; each as the book stores it (book::prepare).
std::vector<Recipe> generateWhole() {
  using Table = std::vector<std::string>;
  const Table titles{"Soup", "Grandmother's Slow Braised Beef with Winter Vegetables", "Καλαμάρια γεμιστά",
                     "Пельмени по-сибирски", "Chili con carne"};
  const Table yields{"", "4 servings", "1 loaf", "6 to 8", "2 dozen"};
  const Table categories{"Soups", "Beef", "Greek", "Winter", "Main dish", "Quick"};
  const Table words{"stir", "the", "simmer", "gently", "Ψήνουμε", "1/2", "until", "°C", "golden", "and"};
  const Table ingredients{"Salt", "chopped fresh parsley leaves", "ελαιόλαδο", "Onion, chopped", "Мука"};
  // Now and then one that wraps: at single blanks, at a run of blanks, with dashes that are text.
  const Table wrapping{"Yams OR                       1/4 cup butter",
                       "Yams OR  sweet potatoes, peeled and cut in cubes",
                       "Button mushrooms, sliced -OR- chanterelles",
                       "Raisins or sultanas, soaked -- (golden raisins)",
                       "Raisins or sultanas, soaked, OR- golden ones",
                       "a  run  of  blanks  in  an  ingredient  that  wraps  twice  over"};
  const Table gaps{" ", " ", " ", " ",  " ",  " ",
                   " ", " ", " ", "  ", "   "};  // between words of the directions
  std::mt19937 random(20261226);
  const auto pick = [&](const Table &t) {
    return t[std::uniform_int_distribution<std::size_t>(0, t.size() - 1)(random)];
  };
  const auto upTo = [&](int n) { return std::uniform_int_distribution<int>(0, n)(random); };
  std::vector<Recipe> out;
  for (int k = 0; k < 200; ++k) {
    Recipe r;
    r.name = pick(titles);
    r.yield = pick(yields);
    r.type = pick(categories);
    for (int i = upTo(3); i > 0; --i) r.categories.push_back(pick(categories));
    r.date = k % 3 ? "12/03/93" : "";
    r.cookTime = k % 4 ? "" : "1 hour";
    for (int i = upTo(40); i > 0; --i) {
      // Now and then a section heading, never two in a row.
      if (upTo(7) == 0 && (r.lines.empty() || !r.lines.back().heading))
        r.lines.push_back({"", k % 2 ? "SAUCE" : "FOR THE CREPES", true});
      r.lines.push_back({std::to_string(upTo(9) + 1) + " c", pick(upTo(29) == 0 ? wrapping : ingredients)});
    }
    for (int p = upTo(12); p > 0; --p) {
      if (!r.preparation.empty()) r.preparation += '\n';
      std::string sentence = "Then";
      for (int w = upTo(40) + 1; w > 0; --w) sentence += pick(gaps) + pick(words);
      r.preparation += sentence + ".";
    }
    r.source = k % 2 ? "archive.mmf:" + std::to_string(k * 12 + 1) : "";
    r.totalTime = k % 3 ? "" : std::to_string(k % 5 + 1) + " h " + std::to_string(k % 60) + " min";
    std::vector<std::string> notes;
    out.push_back(book::prepare(r, notes).recipe);
  }
  return out;
}

// The recipe with every run of blanks one blank.
Recipe squeezed(Recipe r) {
  const auto squeeze = [](std::string &s) {
    std::string out;
    for (const char c : s)
      if (c != ' ' || out.empty() || out.back() != ' ') out += c;
    s = std::move(out);
  };
  squeeze(r.preparation);
  for (Line &line : r.lines) squeeze(line.ingredient);
  return r;
}

// Each whole recipe exported as MealMaster text and imported again (read, then prepared as the book
// stores it) is the same recipe, or the export names what changes. Where it names only runs of blanks at
// its wraps, that is all that changes.
TEST(MealMasterRoundTrip, GivesEveryWholeRecipeBackOrNamesIt) {
  const std::vector<Recipe> recipes = generateWhole();
  for (const auto encoding : {mealmaster::Encoding::Cp1252, mealmaster::Encoding::Utf8}) {
    SCOPED_TRACE(std::string(mealmaster::encodingName(encoding)));
    const mealmaster::Writer writer([](std::string_view) {}, encoding);
    std::size_t back = 0, named = 0, longTitles = 0, rows = 0, onlyBlanks = 0, headings = 0, wrapped = 0;
    for (std::size_t k = 0; k < recipes.size(); ++k) {
      const Recipe &recipe = recipes[k];
      std::string text;
      std::vector<std::string> notes;
      writer.append(text, recipe, notes);
      std::vector<mealmaster::Entry> entries;
      mealmaster::Reader reader(encoding, [&](mealmaster::Entry &&e) { entries.push_back(std::move(e)); });
      reader.feed(text);
      reader.finish();
      ASSERT_EQ(entries.size(), 1u) << text;
      std::vector<std::string> importNotes;
      const book::Entry again = book::prepare(entries[0].recipe, importNotes);
      const bool same = again.recipe == recipe;
      back += same;
      named += !notes.empty();
      longTitles += recipe.title.size() > RecipeRecord::kNameWidth;
      rows += again.needsRow();
      EXPECT_TRUE(same || !notes.empty()) << "recipe " << k + 1 << ":\n" << text;
      if (!notes.empty() && std::ranges::all_of(notes, mealmaster::Writer::onlyBlanks)) {
        ++onlyBlanks;
        EXPECT_EQ(squeezed(again.recipe), squeezed(recipe)) << "recipe " << k + 1 << ":\n" << text;
      }
      headings += std::ranges::count_if(again.recipe.lines, [](const Line &l) { return l.heading; });
      wrapped += same && text.find("\r\n           -") != std::string::npos &&
                 encoding == mealmaster::Encoding::Utf8;
    }
    // The cases the property is about occur: runs of blanks that only a wrap breaks, sections, ingredients
    // wrapped and given back.
    EXPECT_GT(headings, 0u);
    if (encoding == mealmaster::Encoding::Utf8) {
      EXPECT_GT(onlyBlanks, 0u);
      EXPECT_GT(wrapped, 0u);
    }
    // In UTF-8 most come back, so the property cannot hold by naming everything; in Windows-1252 the
    // Greek and Cyrillic text is named.
    if (encoding == mealmaster::Encoding::Utf8) {
      EXPECT_GT(back, recipes.size() / 2);
    } else {
      EXPECT_GT(named, recipes.size() / 2);
    }
    EXPECT_GT(longTitles, 0u);
    EXPECT_GT(rows, recipes.size() / 2);
  }
}

}  // namespace
}  // namespace exchange
