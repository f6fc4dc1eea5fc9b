#pragma once

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

// Help files: UTF-8 Markdown text in which every level-1 heading ("# Title") starts a topic and a line
// "Keywords: A, B" names the keywords that lead to it. A link "[text](#KEYWORD)" goes to the topic that
// carries KEYWORD. docs/helpfile.md describes the format. This part links no Qt.
namespace host {

struct HelpTopic {
  std::string title;                  // the heading's text
  std::vector<std::string> keywords;  // as written
  std::string text;                // the topic's Markdown: its heading and body, without the Keywords lines
  std::vector<std::string> links;  // the keywords its links lead to, in order
};

struct HelpFile {
  std::vector<HelpTopic> topics;

  // The first topic that carries the keyword (letters compared without regard to case), -1 when none does.
  int find(std::string_view keyword) const;
};

// The reason why bytes are not a help file.
class HelpFileError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Throws HelpFileError for bytes that are not UTF-8 text or that hold no topic.
HelpFile parseHelpFile(std::string_view bytes);

// Whether the bytes are a help file of the old Windows program (they start with 3F 5F 03 00), a format
// this program does not read.
bool isWindowsHelpFile(std::string_view bytes);

}  // namespace host
