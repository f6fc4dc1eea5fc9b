/*
 * Feeds short Markdown-like texts to parseHelpFile and checks the topics it returns, then looks
 * keywords up with find, which gives a topic's index or -1. The first two tests share kSample, so
 * a changed line there can move the expectations of both. Input that can't be read as help must
 * throw HelpFileError. The last test parses the help text the program ships and follows its links,
 * so it checks that content as well as the parser.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>

#include "host/helpfile.h"
#include "host/shippedhelp.h"

namespace {

using host::HelpFileError;
using host::parseHelpFile;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;

// Nearly every line is a case: a keyword line before the first topic, "##" and "#hashtag" as plain
// text, blanks after a title, a lower-case label with mixed separators, a second keyword line
// after body text, a code block, and an indented heading.
const char *const kSample =
    "A note for the writers, not shown.\n"
    "Keywords: NOTHERE\n"
    "# Contents\n"
    "Keywords: CONTENTS\n"
    "\n"
    "- [Finding](#FIND) and [Printing](#print)\n"
    "- [the web](https://example.org/)\n"
    "## Not a topic\n"
    "#hashtag is no heading either\n"
    "# Finding a recipe  \n"
    "keywords: FIND, FINDRECIPE ;  LOOKUP\n"
    "Choose Find Recipe.\n"
    "Keywords: SEARCH\n"
    "```\n"
    "# inside a code block\n"
    "Keywords: CODE\n"
    "[no link](#CODE)\n"
    "```\n"
    "Back to [Contents]( #CONTENTS ).\n"
    "   # Printing\n"
    "Keywords: PRINT\n";

TEST(platform_help_file, TopicsStartAtLevelOneHeadings) {
  const host::HelpFile file = parseHelpFile(kSample);
  ASSERT_EQ(file.topics.size(), 3u);
  EXPECT_EQ(file.topics[0].title, "Contents");
  EXPECT_EQ(file.topics[1].title, "Finding a recipe");
  EXPECT_EQ(file.topics[2].title, "Printing");
  // A topic's text is its heading and body; the keyword lines and what came before the first topic go.
  EXPECT_EQ(file.topics[0].text,
            "# Contents\n\n- [Finding](#FIND) and [Printing](#print)\n- [the web](https://example.org/)\n"
            "## Not a topic\n#hashtag is no heading either\n");
  // A code block stays in the text untouched: its heading starts no topic and its keyword line is
  // not removed.
  EXPECT_THAT(file.topics[1].text,
              HasSubstr("Choose Find Recipe.\n```\n# inside a code block\nKeywords: CODE\n"));
  EXPECT_THAT(file.topics[1].text, Not(HasSubstr("SEARCH")));
  EXPECT_EQ(file.topics[2].text, "   # Printing\n");
}

TEST(platform_help_file, KeywordsAndLinks) {
  const host::HelpFile file = parseHelpFile(kSample);
  EXPECT_THAT(file.topics[0].keywords, ElementsAre("CONTENTS"));
  // Both keyword lines of the topic add to one list, in file order.
  EXPECT_THAT(file.topics[1].keywords, ElementsAre("FIND", "FINDRECIPE", "LOOKUP", "SEARCH"));
  EXPECT_THAT(file.topics[2].keywords, ElementsAre("PRINT"));
  // Targets lose their '#' but keep their letter case, and the web address is not listed.
  EXPECT_THAT(file.topics[0].links, ElementsAre("FIND", "print"));
  EXPECT_THAT(file.topics[1].links, ElementsAre("CONTENTS"));  // not the one in the code block
  EXPECT_TRUE(file.topics[2].links.empty());

  // Lookup ignores case but needs the whole keyword: "FIN" does not find FIND.
  const struct {
    const char *keyword;
    int topic;
  } finds[] = {{"CONTENTS", 0}, {"contents", 0}, {"Search", 1}, {"print", 2},
               {"NOTHERE", -1}, {"CODE", -1},    {"FIN", -1},   {"", -1}};
  for (const auto &f : finds) EXPECT_EQ(file.find(f.keyword), f.topic) << f.keyword;
}

TEST(platform_help_file, FirstTopicWithAKeywordWins) {
  const host::HelpFile file = parseHelpFile("# One\nKeywords: A\n# Two\nKeywords: B, a\n");
  EXPECT_EQ(file.find("A"), 0);
  EXPECT_EQ(file.find("b"), 1);
}

TEST(platform_help_file, WindowsLineEndsAndByteOrderMark) {
  // The byte order mark must be skipped, or the first '#' would not start its line and that topic
  // would be lost.
  const host::HelpFile file =
      parseHelpFile("\xEF\xBB\xBF# Caf\xC3\xA9\r\nKeywords: CONTENTS\r\nText\r\n# Two\r\n");
  ASSERT_EQ(file.topics.size(), 2u);
  EXPECT_EQ(file.topics[0].title, "Caf\xC3\xA9");
  EXPECT_THAT(file.topics[0].keywords, ElementsAre("CONTENTS"));
  EXPECT_EQ(file.topics[0].text, "# Caf\xC3\xA9\nText\n");
}

TEST(platform_help_file, WhatIsNotAHelpFileIsRefusedWithItsReason) {
  // The binary case gives its length, 8, because a plain literal would end at its first NUL.
  // "\x65" is an 'e' written as an escape, since a bare 'e' would be read as a further digit of
  // "\xE9".
  const struct {
    const char *name;
    std::string bytes;
    const char *reason;
  } cases[] = {
      {"empty", "", "no topic"},
      {"text without a topic", "Just text.\n## Lower heading\n", "no topic"},
      {"heading only in a code block", "```\n# Title\n```\n", "no topic"},
      {"binary", std::string("?_\x03\0\x10\0\0\0", 8), "not a text file"},
      {"Windows-1252", "# Cr\xE8me br\xFBl\xE9\x65\n", "not UTF-8"},
      {"stray continuation byte", "# A\n\x80\n", "not UTF-8"},
      {"overlong", "# \xC0\x80\n", "not UTF-8"},
      {"surrogate", "# \xED\xA0\x80\n", "not UTF-8"},
      {"above U+10FFFF", "# \xF4\x90\x80\x80\n", "not UTF-8"},
      {"cut short", "# A\xE2\x82", "not UTF-8"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    try {
      parseHelpFile(c.bytes);
      ADD_FAILURE() << "read as a help file";
    } catch (const HelpFileError &e) {
      EXPECT_THAT(e.what(), HasSubstr(c.reason));
    }
  }
}

// The help the program ships opens at CONTENTS, and every link in it leads to a topic.
TEST(platform_help_file, ShippedHelpIsWhole) {
  const host::HelpFile file = parseHelpFile(host::shippedHelpFile());
  ASSERT_EQ(file.find("CONTENTS"), 0);
  // find returns the first match, so a keyword repeated in a later topic could never open it.
  std::set<std::string> keywords;
  std::set<int> linked;
  for (const host::HelpTopic &t : file.topics) {
    EXPECT_FALSE(t.keywords.empty()) << t.title;
    for (const std::string &k : t.keywords) EXPECT_TRUE(keywords.insert(k).second) << "twice: " << k;
    for (const std::string &l : t.links) {
      EXPECT_GE(file.find(l), 0) << t.title << " links to " << l;
      linked.insert(file.find(l));
    }
  }
  // Starts at 1 because topic 0 is where the help opens and needs no link to it.
  for (int t = 1; t < static_cast<int>(file.topics.size()); ++t)
    EXPECT_TRUE(linked.count(t)) << "no link leads to " << file.topics[t].title;
  for (const char *subject : {"FIND", "NEW", "EDIT", "PRINT", "INGREDIENTS", "DATA", "KEYBOARD"})
    EXPECT_GE(file.find(subject), 0) << subject;
  const auto &keys = file.topics[static_cast<std::size_t>(file.find("KEYS"))].links;
  EXPECT_NE(std::find(keys.begin(), keys.end(), "KEYBOARD"), keys.end()) << "Keys and menu commands";
}

}  // namespace
