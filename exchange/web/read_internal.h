#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "exchange/web/read.h"

// What the parts of the web reader share: the page's HTML side (read_page.cpp) hands the schema.org side
// (read_schema.cpp) the page's JSON-LD blocks and microdata items.
namespace exchange::web::detail {

// The exit status of a process whose HTML parser found no more memory: the parser cannot recover from it,
// so the process ends there. Only the child that reads a page parses one.
constexpr int kOutOfMemory = 3;

struct PageParts {
  std::vector<std::string> blocks;                // the text of each JSON-LD script, in page order
  std::vector<nlohmann::ordered_json> microdata;  // each Recipe item as a schema.org object
  std::string canonical, ogUrl;                   // <link rel=canonical href>, <meta property=og:url content>
  // The ingredients and steps as the page lays them out (a Recipe object, empty when it shows none): for a
  // page whose schema.org data lack them.
  nlohmann::ordered_json layout;
};

// The parts of a page in UTF-8.
PageParts pageParts(std::string_view utf8);

// The text of an HTML fragment: entities decoded, tags removed, and each <p>, <br>, <li> (and the other
// block elements) ending a paragraph, written as "\n". Text without "<" or "&" is returned as it is.
std::string htmlText(std::string_view html);

// The recipes of the parts, JSON-LD first, microdata where no block holds one.
Found recipesOf(const PageParts &parts);

}  // namespace exchange::web::detail
