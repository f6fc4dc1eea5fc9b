/*
 * Turns the Markdown text of a help file into topics with their titles, text, keywords and links,
 * and finds a topic by keyword. The parser first refuses bytes that are not text, then goes
 * through the lines once, using small helpers to recognise headings, code fences, keyword lines
 * and links. Whatever it finds goes to the topic begun last, so the order of the lines matters.
 */
#include "host/helpfile.h"

#include <algorithm>

#include "storage/ansi.h"

namespace host {

namespace {

std::string_view trim(std::string_view s) {
  const auto blank = [](char c) { return c == ' ' || c == '\t'; };
  while (!s.empty() && blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && blank(s.back())) s.remove_suffix(1);
  return s;
}

// Changes ASCII letters only. Bytes of longer UTF-8 characters stay as they are, so accented
// letters match only in the same case.
char asciiUpper(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

bool sameKeyword(std::string_view a, std::string_view b) {
  // The sizes are compared first because this form of std::equal reads as many characters from b
  // as a has.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                            [](char x, char y) { return asciiUpper(x) == asciiUpper(y); });
}

bool startsWithNoCase(std::string_view s, std::string_view prefix) {
  return s.size() >= prefix.size() && sameKeyword(s.substr(0, prefix.size()), prefix);
}

// "# Title" (or a lone "#"), with up to three blanks before it; "## ..." is a lower heading.
bool isTopicHeading(std::string_view line, std::string_view &title) {
  std::size_t indent = 0;
  while (indent < 3 && indent < line.size() && line[indent] == ' ') ++indent;
  line.remove_prefix(indent);
  // At most three blanks were removed, so a line with four still starts with a blank and fails
  // here.
  if (line.empty() || line[0] != '#') return false;
  if (line.size() > 1 && line[1] != ' ' && line[1] != '\t') return false;
  title = trim(line.substr(1));
  return true;
}

// A line opening or closing a fenced code block, inside which nothing is a heading, keyword line or link.
bool isFence(std::string_view line) {
  line = trim(line);
  return line.substr(0, 3) == "```" || line.substr(0, 3) == "~~~";
}

void addKeywords(std::string_view list, std::vector<std::string> &keywords) {
  while (!list.empty()) {
    // Without a separator the search gives npos, which min turns into the end of the list. In
    // "salt, ;pepper" the blank piece between the separators is skipped, leaving two keywords.
    const std::size_t end = std::min(list.find_first_of(",;"), list.size());
    const std::string_view word = trim(list.substr(0, end));
    if (!word.empty()) keywords.emplace_back(word);
    list.remove_prefix(std::min(end + 1, list.size()));
  }
}

// Markdown links "[text](#KEYWORD)", also with blanks inside the brackets or a title after the target.
void addLinks(std::string_view line, std::vector<std::string> &links) {
  for (std::size_t at = line.find("]("); at != std::string_view::npos; at = line.find("](", at + 2)) {
    std::size_t i = at + 2;
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    // Targets that do not start with # are passed over, and the search resumes behind this bracket
    // pair.
    if (i >= line.size() || line[i] != '#') continue;
    const std::size_t end = std::min(line.find_first_of(" \t)", i), line.size());
    // In "[Eggs](#EGGS)" i is 7 and end is 12, so the 4 characters from 8 on give EGGS.
    links.emplace_back(line.substr(i + 1, end - i - 1));
  }
}

}  // namespace

// Topics are tried in file order, so a keyword carried by several leads to the first of them; -1
// means none has it.
int HelpFile::find(std::string_view keyword) const {
  for (std::size_t t = 0; t < topics.size(); ++t)
    for (const std::string &k : topics[t].keywords)
      if (sameKeyword(k, keyword)) return static_cast<int>(t);
  return -1;
}

HelpFile parseHelpFile(std::string_view bytes) {
  // A zero byte is valid UTF-8, so it needs a test of its own.
  if (bytes.find('\0') != std::string_view::npos) throw HelpFileError("It is not a text file.");
  if (!storage::isUtf8(bytes)) throw HelpFileError("It is not UTF-8 text.");
  // A byte order mark left in place would stand before the # and hide a heading on the first line.
  if (bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);

  HelpFile file;
  bool inFence = false;
  while (!bytes.empty()) {
    const std::size_t end = std::min(bytes.find('\n'), bytes.size());
    std::string_view line = bytes.substr(0, end);
    bytes.remove_prefix(std::min(end + 1, bytes.size()));
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);

    std::string_view title;
    if (!inFence && isTopicHeading(line, title)) {
      // The heading line itself is also added to the topic's text further down.
      file.topics.push_back({std::string(title), {}, {}, {}});
    } else if (isFence(line)) {
      inFence = !inFence;
    } else if (!inFence && startsWithNoCase(line, "Keywords:")) {
      // The 9 is the length of "Keywords:". The line is left out of the text, and one before the
      // first topic is dropped.
      if (!file.topics.empty()) addKeywords(line.substr(9), file.topics.back().keywords);
      continue;
    } else if (!inFence && !file.topics.empty()) {
      addLinks(line, file.topics.back().links);
    }
    if (file.topics.empty()) continue;  // what comes before the first topic is a note for the file's writers
    std::string &text = file.topics.back().text;
    text.append(line);
    // The last line gets a break even if the file has none there, so a text can be one byte longer
    // than its source.
    text += '\n';
  }
  if (file.topics.empty()) throw HelpFileError("It holds no topic (a topic starts with a line \"# Title\").");
  return file;
}

bool isWindowsHelpFile(std::string_view bytes) {
  // The length is given because the last byte is zero, where a plain C string would end after
  // three.
  return bytes.starts_with(std::string_view("\x3F\x5F\x03\x00", 4));
}

}  // namespace host
