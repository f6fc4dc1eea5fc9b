// A backup and its restore: record -> fromRecord -> JSON -> reader -> toRecord gives the record's bytes back,
// for generated records covering every width of every field and every byte a field can hold.

#include <gtest/gtest.h>

#include <array>
#include <bitset>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "exchange/json.h"
#include "exchange/recipe.h"

namespace exchange {
namespace {

using storage::RecipeRecord;
using F = RecipeRecord::Field;

constexpr int kCases = 401;  // one for each width of the preparation, the widest field

struct Generator {
  std::mt19937 random{20261222};
  std::bitset<256> seen;

  unsigned char byte() {
    const auto b = static_cast<unsigned char>(std::uniform_int_distribution<int>(0x20, 0xFF)(random));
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
// over the cases every field takes every width from empty to full.
std::vector<RecipeRecord> generate() {
  Generator g;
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
  for (int b = 0x20; b <= 0xFF; ++b) EXPECT_TRUE(g.seen.test(b)) << "byte " << b << " never generated";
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

}  // namespace
}  // namespace exchange
