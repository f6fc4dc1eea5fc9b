// The record rule for names and types: titles in any script become readable Windows-1252 names within the
// field's width, distinct from the names taken; text the code page holds stays as it is.
#include <gtest/gtest.h>

#include <future>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "book/recordname.h"
#include "storage/ansi.h"
#include "storage/records.h"

namespace {

struct Case {
  const char *title;
  const char *name;  // as the record holds it
};

// ICU's transliteration, applied only to what Windows-1252 lacks.
const Case kCases[] = {
    {"Φασολάδα", "Phasoláda"},
    {"Μουσακάς", "Mousakás"},
    {"Κυρίως", "Kyríos"},
    {"Борщ", "Bors"},
    {"Пельмени с маслом", "Pel'meni s maslom"},
    {"肉じゃが", "ròujaga"},
    {"宫保鸡丁", "gong bao ji ding"},
    {"كبسة", "kbst"},
    {"Crème brûlée ½", "Crème brûlée ½"},                // held as it is: nothing written anew
    {"Cre\u0300me bru\u0302le\u0301e", "Crème brûlée"},  // decomposed accents composed
    {"Chili 🌶️ con carne", "Chili con carne"},      // dropped, and no blank left of it
    {"🌶️ Chili", "Chili"},
    {"ʿAlī’s soup", "Ali’s soup"},
    {"🌶️🔥", "Recipe"},
    {"Mary Litchfield Grimwood's 1890 English Plum Puddings", "Mary Litchfield Grimwood's 1890 Eng"},
    {"Ελληνική σαλάτα με φέτα και ελιές Καλαμών", "Ellenike saláta me phéta kai eliés"},
    {"Falafel   ", "Falafel"},
    {"   ", ""},
};

TEST(RecordName, TitlesInEveryScriptGiveReadableNamesWithinTheField) {
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.title);
    const std::string name = book::recordName(c.title);
    EXPECT_EQ(name, c.name);
    std::string stored;
    ASSERT_NO_THROW(stored = storage::toAnsi(name));
    EXPECT_LE(stored.size(), storage::RecipeRecord::kNameWidth);
    EXPECT_EQ(stored.find('?'), std::string::npos);
  }
}

TEST(RecordName, TypesTakeTheTypeFieldsWidth) {
  EXPECT_EQ(book::recordType("Hors d'oeuvres and finger foods"), "Hors d'oeuvres and f");
  EXPECT_EQ(book::recordType("Σούπες"), "Soúpes");
  EXPECT_EQ(book::recordType("🍰"), "Other");
  EXPECT_EQ(book::recordType(""), "");
}

TEST(RecordName, WindowsTextIsKeptByteForByte) {
  // Every printable character the code page holds, in runs of 30.
  std::string part;
  for (int b = 0x20; b < 256; ++b) {
    const char c = static_cast<char>(b);
    if (b != 0x7F) part += storage::fromAnsi(std::string_view(&c, 1));
    if (b % 30 == 0 || b == 255) {
      SCOPED_TRACE(part);
      EXPECT_EQ(book::recordText(part, 35), storage::trimRight(part));
      part.clear();
    }
  }
}

TEST(RecordName, NamesAreMadeDistinctWithinTheField) {
  std::set<std::string> taken;
  const auto isTaken = [&](const std::string &name) { return taken.count(book::nameKey(name)) > 0; };
  const auto add = [&](const char *title, const char *current = "") {
    std::string name = book::distinctName(title, current, isTaken);
    taken.insert(book::nameKey(name));
    return name;
  };
  EXPECT_EQ(add("Falafel"), "Falafel");
  EXPECT_EQ(add("FALAFEL  "), "FALAFEL (2)");  // letter case and trailing blanks ignored
  EXPECT_EQ(add("Falafel"), "Falafel (3)");
  EXPECT_EQ(add("Kentucky Kernels - S.A. Express News - Karen H"), "Kentucky Kernels - S.A. Express New");
  EXPECT_EQ(add("Kentucky Kernels - S.A. Express News - Karen Haram"), "Kentucky Kernels - S.A. Express (2)");
  EXPECT_EQ(add("Φασολάδα"), "Phasoláda");
  EXPECT_EQ(add("Φασολαδα"), "Phasolada");
  EXPECT_EQ(add("ΦΑΣΟΛΆΔΑ"), "PHASOLÁDA (2)");
  EXPECT_EQ(add("🌶️"), "Recipe");
  EXPECT_EQ(add("🔥"), "Recipe (2)");
  for (const std::string &key : taken) EXPECT_LE(key.size(), storage::RecipeRecord::kNameWidth);

  // A save keeps the record's name while it comes from the title and stays distinct: without its own
  // record among those taken, "Falafel (3)" stays.
  taken.erase(book::nameKey("Falafel (3)"));
  EXPECT_EQ(book::distinctName("Falafel", "Falafel (3)", isTaken), "Falafel (3)");
  // A title whose letter case changed gives the name its case.
  EXPECT_EQ(book::distinctName("falafel", "Falafel (3)", isTaken), "falafel (3)");
  EXPECT_EQ(book::distinctName("Hummus", "Falafel (3)", isTaken), "Hummus");
  taken.erase(book::nameKey("Kentucky Kernels - S.A. Express (2)"));
  EXPECT_EQ(book::distinctName("Kentucky Kernels - S.A. Express News - Karen Haram",
                               "Kentucky Kernels - S.A. Express (2)", isTaken),
            "Kentucky Kernels - S.A. Express (2)");
  // A name taken meanwhile is given up.
  EXPECT_EQ(book::distinctName("Falafel", "Falafel (2)", isTaken), "Falafel (3)");
}

TEST(RecordName, WholeTitlesCompareWithUnicodeCaseFolding) {
  EXPECT_EQ(book::titleKey("ΜΟΥΣΑΚΑΣ  "), book::titleKey("μουσακας"));
  EXPECT_EQ(book::titleKey("ΜΟΥΣΑΚΆΣ"), book::titleKey("μουσακάς"));
  EXPECT_EQ(book::titleKey("Straße"), book::titleKey("STRASSE"));
  EXPECT_EQ(book::titleKey("БОРЩ"), book::titleKey("борщ "));
  EXPECT_NE(book::titleKey("Борщ"), book::titleKey("Bors"));
  EXPECT_EQ(book::titleKey("Falafel"), book::titleKey("FALAFEL"));
  std::set<std::string> titles{book::titleKey("Falafel"), book::titleKey("Falafel (2)")};
  EXPECT_EQ(book::distinctTitle("FALAFEL", [&](const std::string &k) { return titles.count(k) > 0; }),
            "FALAFEL (3)");
}

TEST(RecordName, ManyThreadsMakeTheSameNames) {
  std::vector<std::future<std::vector<std::string>>> threads;
  for (int t = 0; t < 8; ++t)
    threads.push_back(std::async(std::launch::async, [] {
      std::vector<std::string> names;
      for (int round = 0; round < 20; ++round)
        for (const Case &c : kCases) names.push_back(book::recordName(c.title));
      return names;
    }));
  for (auto &thread : threads) {
    const std::vector<std::string> names = thread.get();
    ASSERT_EQ(names.size(), 20 * std::size(kCases));
    for (std::size_t i = 0; i < names.size(); ++i) EXPECT_EQ(names[i], kCases[i % std::size(kCases)].name);
  }
}

}  // namespace
