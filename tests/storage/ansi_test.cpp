#include "storage/ansi.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "storage/error.h"

namespace storage {
namespace {

TEST(AnsiText, EveryByteRoundTrips) {
  std::string all;
  for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
  const std::string utf8 = fromAnsi(all);
  EXPECT_EQ(toAnsi(utf8), all);
}

TEST(AnsiText, DecodesTheCodePage) {
  struct Case {
    unsigned char byte;
    const char *utf8;
  };
  const Case cases[] = {
      {0x41, "A"},      {0x80, "\u20AC"}, {0x81, "\u0081"}, {0x8D, "\u008D"},
      {0x8F, "\u008F"}, {0x90, "\u0090"}, {0x9D, "\u009D"}, {0x8A, "Š"},
      {0x9C, "œ"},      {0x9F, "Ÿ"},      {0x96, "\u2013"}, {0x99, "\u2122"},
      {0xA0, "\u00A0"}, {0xDF, "ß"},      {0xE9, "é"},      {0xFF, "ÿ"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(static_cast<int>(c.byte));
    const std::string byte(1, static_cast<char>(c.byte));
    EXPECT_EQ(fromAnsi(byte), c.utf8);
    EXPECT_EQ(toAnsi(c.utf8), byte);
  }
}

TEST(AnsiText, AccentedTextRoundTrips) {
  const std::string text = "Crème brûlée à la façon de Zoë – 5 €";
  const std::string bytes = toAnsi(text);
  EXPECT_EQ(bytes.size(), 36u);  // one byte a character
  EXPECT_EQ(bytes.substr(0, 5), "Cr\xE8me");
  EXPECT_EQ(fromAnsi(bytes), text);
}

TEST(AnsiText, UnmappableTextNamesTheCharacter) {
  struct Case {
    const char *utf8;
    char32_t character;
  };
  const Case cases[] = {
      {"Pie \U0001F967", U'\U0001F967'},  // emoji
      {"Ā", U'Ā'},                        // Latin Extended-A outside the code page
      {"ok\u0080", U'\u0080'},            // a C1 control whose byte stands for the euro sign
      {"\xC3", U'\uFFFD'},                // malformed UTF-8
      {"\xED\xA0\x80", U'\uFFFD'},        // a surrogate
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.utf8);
    try {
      toAnsi(c.utf8);
      ADD_FAILURE() << "no exception";
    } catch (const UnmappableText &e) {
      EXPECT_EQ(e.character(), c.character);
    }
  }
}

TEST(AnsiText, UpperCaseFollowsTheLetterPairs) {
  struct Case {
    unsigned char in, out;
  };
  const Case cases[] = {
      {'a', 'A'},   {'z', 'Z'},   {'A', 'A'},   {'1', '1'},   {0xE0, 0xC0}, {0xE9, 0xC9}, {0xFE, 0xDE},
      {0xF7, 0xF7}, {0x9A, 0x8A}, {0x9C, 0x8C}, {0x9E, 0x8E}, {0xFF, 0x9F}, {0xDF, 0xDF}, {0xB5, 0xB5},
      {0x83, 0x83}, {0xC9, 0xC9}, {0x8A, 0x8A}, {0x9F, 0x9F}, {0x60, 0x60}, {0x7B, 0x7B},
  };
  for (const Case &c : cases) EXPECT_EQ(ansiUpper(c.in), c.out) << std::hex << int(c.in);
}

TEST(AnsiText, TrimRightRemovesOnlyTrailingSpaces) {
  EXPECT_EQ(trimRight("  a b  "), "  a b");
  EXPECT_EQ(trimRight("    "), "");
  EXPECT_EQ(trimRight("a\t"), "a\t");
}

struct CompareCase {
  const char *a;
  const char *b;
  bool same;
};

const CompareCase kCompareCases[] = {
    {"Apple Pie", "apple pie", true},
    {"APPLE PIE   ", "apple pie", true},
    {" apple pie", "apple pie", false},
    {"apple  pie", "apple pie", false},
    {"crème brûlée", "CRÈME BRÛLÉE", true},
    {"é", "É", true},
    {"é", "E", false},
    {"straße", "STRASSE", false},
    {"straße", "STRAßE", true},
    {"ÿ", "Ÿ", true},
    {"šœž", "ŠŒŽ", true},
    {"", "   ", true},
    {"pie", "pies", false},
};

TEST(TextCompare, SameTextFollowsTheRule) {
  for (const CompareCase &c : kCompareCases) {
    EXPECT_EQ(sameText(c.a, c.b), c.same) << c.a << " / " << c.b;
    EXPECT_EQ(sameText(c.b, c.a), c.same) << c.b << " / " << c.a;
  }
}

TEST(TextCompare, TextKeyAgreesWithSameTextOnStoredFields) {
  for (const CompareCase &c : kCompareCases) {
    // b as it would be stored: Windows-1252, filled with spaces to a 20-byte field.
    std::string stored = toAnsi(c.b);
    stored.resize(20, ' ');
    EXPECT_EQ(TextKey(c.a).matches(stored), c.same) << c.a << " / " << c.b;
  }
}

TEST(TextCompare, TextKeyEdgeCases) {
  EXPECT_FALSE(TextKey("Ā").matches("Ā"));  // unmappable: matches nothing, not even its UTF-8 bytes
  EXPECT_FALSE(TextKey("a rather long name here").matches("a rather long name h"));  // longer than the field
  EXPECT_TRUE(TextKey("exactly twenty chars").matches("EXACTLY TWENTY CHARS"));
  EXPECT_TRUE(TextKey("").matches("          "));
  EXPECT_FALSE(TextKey("").matches("x         "));
  EXPECT_FALSE(TextKey("pie").matches("pie      x"));
}

// Fields laid out as in the ingredient file (20 bytes of name in each 22-byte record), enough of them that
// the search works through groups of eight and a remainder.
TEST(TextCompare, FindInReturnsTheFirstMatchingField) {
  constexpr std::size_t kStride = 22, kWidth = 20, kCount = 29;
  struct Case {
    const char *wanted;
    std::vector<std::pair<std::size_t, const char *>> placed;  // field index and its stored (UTF-8) text
    std::size_t expected;                                      // kCount: none
  };
  const Case cases[] = {
      {"salt", {{10, "SALT"}, {13, "Salt"}}, 10},  // two in one group: the lower
      {"salt", {{27, "salt"}}, 27},                // in the remainder
      {"salt", {{0, "Salt"}}, 0},
      {"salt", {{3, "Salted"}, {5, "Sal"}, {6, " salt"}}, kCount},
      {"ÿogurt", {{4, "¿ogurt"}, {9, "ßogurt"}, {12, "Ÿogurt"}}, 12},  // bytes that share bits with ÿ/Ÿ
      {"šalt", {{2, "Šalt"}}, 2},
      {"", {{7, ""}}, 7},
      {"Ā", {{1, "A"}}, kCount},
      {"a twenty-one-letter x", {{1, "a twenty-one-letter "}}, kCount},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.wanted);
    std::string fields(kCount * kStride, 'q');  // filler that starts no match ('Q' is not among the cases)
    for (const auto &[at, text] : c.placed) {
      std::string stored = toAnsi(text);
      stored.resize(kWidth, ' ');
      fields.replace(at * kStride, kWidth, stored);
    }
    EXPECT_EQ(TextKey(c.wanted).findIn(fields.data(), kCount, kStride, kWidth), c.expected);
    EXPECT_EQ(TextKey(c.wanted).findIn(fields.data(), 0, kStride, kWidth), 0u);
  }
}

TEST(AnsiText, IsUtf8TakesOnlyWellFormedText) {
  const struct {
    const char *bytes;
    bool wellFormed;
  } cases[] = {
      {"", true},
      {"Crème brûlée € 🌶", true},
      {"\xC0\xAF", false},          // an overlong "/"
      {"\xED\xA0\x80", false},      // a surrogate
      {"\xF4\x90\x80\x80", false},  // above U+10FFFF
      {"ab\xE2\x82", false},        // cut short at the end
      {"\xE9t\xE9", false},         // Windows-1252 text
  };
  for (const auto &c : cases) EXPECT_EQ(isUtf8(c.bytes), c.wellFormed) << c.bytes;
}

}  // namespace
}  // namespace storage
