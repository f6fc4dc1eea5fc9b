// The HTML side of the web reader: the page decoded to UTF-8, parsed by the HTML5 parser, and what the
// recipe reader needs taken from its tree: the JSON-LD blocks, the microdata Recipe items, the page's own
// address. The tree is walked with a stack of its own, never by recursion, so a deep page costs memory
// only.

#include <gumbo.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "exchange/mealmaster/text.h"
#include "exchange/web/read_internal.h"
#include "storage/ansi.h"

namespace exchange::web {

namespace {

// Objects keep their members in the order the page writes them, so recipes come in page order.
using json = nlohmann::ordered_json;
namespace text = mealmaster::text;

void *allocate(void *, std::size_t size) {
  void *p = std::malloc(size);
  if (!p) ::_exit(detail::kOutOfMemory);
  return p;
}

GumboOptions parserOptions() {
  GumboOptions options = kGumboDefaultOptions;
  options.allocator = allocate;
  // The parser's error records are of no use here, and each holds a copy of the open elements: with them
  // 30,000 nested elements take gigabytes; without, megabytes.
  options.max_errors = 0;
  return options;
}

struct Tree {
  GumboOptions options = parserOptions();
  GumboOutput *output;
  explicit Tree(std::string_view utf8)
      : output(gumbo_parse_with_options(&options, utf8.data(), utf8.size())) {}
  Tree(const Tree &) = delete;
  Tree &operator=(const Tree &) = delete;
  ~Tree() { gumbo_destroy_output(&options, output); }
};

char asciiLower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 0x20) : c;
}

std::string lowered(std::string_view s) {
  std::string out(s);
  std::ranges::transform(out, out.begin(), asciiLower);
  return out;
}

std::string_view trimmed(std::string_view s) {
  constexpr std::string_view kBlanks = " \t\n\r\f";
  const auto from = s.find_first_not_of(kBlanks);
  if (from == s.npos) return {};
  return s.substr(from, s.find_last_not_of(kBlanks) - from + 1);
}

std::string_view attribute(const GumboNode *node, const char *name) {
  const GumboAttribute *a = gumbo_get_attribute(&node->v.element.attributes, name);
  return a ? std::string_view(a->value) : std::string_view();
}

bool hasAttribute(const GumboNode *node, const char *name) {
  return gumbo_get_attribute(&node->v.element.attributes, name) != nullptr;
}

// Whether a space-separated list of tokens (rel, itemprop, itemtype) holds one that `match` accepts.
template <typename Match>
bool anyToken(std::string_view list, Match match) {
  for (std::size_t i = 0; i < list.size();) {
    const auto from = list.find_first_not_of(" \t\n\r\f", i);
    if (from == list.npos) break;
    const auto to = std::min(list.find_first_of(" \t\n\r\f", from), list.size());
    if (match(list.substr(from, to - from))) return true;
    i = to;
  }
  return false;
}

std::vector<std::string_view> tokens(std::string_view list) {
  std::vector<std::string_view> out;
  anyToken(list, [&](std::string_view t) {
    out.push_back(t);
    return false;
  });
  return out;
}

bool isElement(const GumboNode *node) {
  return node->type == GUMBO_NODE_ELEMENT || node->type == GUMBO_NODE_TEMPLATE;
}

const GumboVector &children(const GumboNode *node) {
  return node->type == GUMBO_NODE_DOCUMENT ? node->v.document.children : node->v.element.children;
}

// Pushes the children of a node on a stack of nodes to visit, so that they come off it in order.
template <typename Stack>
void pushChildren(Stack &stack, const GumboNode *node) {
  const GumboVector &c = children(node);
  for (unsigned i = c.length; i-- > 0;) stack.push_back(static_cast<const GumboNode *>(c.data[i]));
}

// Elements whose start and end break a paragraph in the text of a fragment.
bool breaksParagraph(GumboTag tag) {
  switch (tag) {
    case GUMBO_TAG_P:
    case GUMBO_TAG_BR:
    case GUMBO_TAG_LI:
    case GUMBO_TAG_DIV:
    case GUMBO_TAG_OL:
    case GUMBO_TAG_UL:
    case GUMBO_TAG_H1:
    case GUMBO_TAG_H2:
    case GUMBO_TAG_H3:
    case GUMBO_TAG_H4:
    case GUMBO_TAG_H5:
    case GUMBO_TAG_H6:
    case GUMBO_TAG_TR:
    case GUMBO_TAG_TABLE:
    case GUMBO_TAG_DT:
    case GUMBO_TAG_DD:
    case GUMBO_TAG_BLOCKQUOTE:
    case GUMBO_TAG_SECTION:
    case GUMBO_TAG_ARTICLE:
    case GUMBO_TAG_PRE:
    case GUMBO_TAG_HR:
      return true;
    default:
      return false;
  }
}

// The text under a node, paragraphs ending in "\n". Line breaks in the text itself break a paragraph when
// `lineBreaks` (a JSON text), else they are blanks as HTML has them.
std::string textOf(const GumboNode *root, bool lineBreaks) {
  std::string out;
  // A null entry marks the end of an element that breaks a paragraph.
  std::vector<const GumboNode *> stack{root};
  while (!stack.empty()) {
    const GumboNode *node = stack.back();
    stack.pop_back();
    if (!node) {
      out += '\n';
      continue;
    }
    switch (node->type) {
      case GUMBO_NODE_TEXT:
      case GUMBO_NODE_WHITESPACE:
      case GUMBO_NODE_CDATA: {
        const std::string_view t = node->v.text.text;
        if (lineBreaks) {
          out += t;
        } else {
          for (const char c : t) out += (c == '\n' || c == '\r' || c == '\t' || c == '\f') ? ' ' : c;
        }
        break;
      }
      case GUMBO_NODE_ELEMENT:
      case GUMBO_NODE_TEMPLATE:
      case GUMBO_NODE_DOCUMENT:
        if (node->type != GUMBO_NODE_DOCUMENT) {
          const GumboTag tag = node->v.element.tag;
          if (tag == GUMBO_TAG_SCRIPT || tag == GUMBO_TAG_STYLE || tag == GUMBO_TAG_TEMPLATE) break;
          if (breaksParagraph(tag)) {
            out += '\n';
            stack.push_back(nullptr);
          } else if (tag == GUMBO_TAG_TD || tag == GUMBO_TAG_TH) {
            out += ' ';  // cells stand apart on the page
          }
        }
        pushChildren(stack, node);
        break;
      default:
        break;
    }
  }
  return out;
}

bool isRecipeType(std::string_view itemtype) {
  return anyToken(itemtype, [](std::string_view t) { return t.ends_with("schema.org/Recipe"); });
}

// The schema.org type a microdata itemtype names: its last path segment.
std::string typeName(std::string_view itemtype) {
  const auto list = tokens(itemtype);
  if (list.empty()) return {};
  const std::string_view t = list.front();
  return std::string(t.substr(t.rfind('/') + 1));
}

// The value of a microdata property element that is not an item itself, as the parser decoded it.
std::string decodedValue(const GumboNode *node) {
  switch (node->v.element.tag) {
    case GUMBO_TAG_META:
      return std::string(attribute(node, "content"));
    case GUMBO_TAG_A:
    case GUMBO_TAG_LINK:
    case GUMBO_TAG_AREA:
      return std::string(attribute(node, "href"));
    case GUMBO_TAG_IMG:
    case GUMBO_TAG_AUDIO:
    case GUMBO_TAG_VIDEO:
    case GUMBO_TAG_SOURCE:
    case GUMBO_TAG_EMBED:
    case GUMBO_TAG_IFRAME:
    case GUMBO_TAG_TRACK:
      return std::string(attribute(node, "src"));
    case GUMBO_TAG_OBJECT:
      return std::string(attribute(node, "data"));
    case GUMBO_TAG_TIME:
      if (hasAttribute(node, "datetime")) return std::string(attribute(node, "datetime"));
      break;
    case GUMBO_TAG_DATA:
    case GUMBO_TAG_METER:
      if (hasAttribute(node, "value")) return std::string(attribute(node, "value"));
      break;
    default:
      break;
  }
  return textOf(node, false);
}

// Whether an attribute's value is HTML: a tag in it ("<p>", "<br />", "</b>").
bool holdsTags(std::string_view value) {
  for (std::size_t at = value.find('<'); at != value.npos && at + 1 < value.size(); at = value.find('<', at + 1)) {
    const char c = value[at + 1];
    if (c == '/' || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) return true;
  }
  return false;
}

// The same written as HTML text again, as JSON-LD texts stand: the recipe reader reads every text as HTML,
// which gives this one back as the page shows it ("&lt;b&gt;" stays "<b>", not a tag). A content
// attribute that holds HTML is given as it is, and read as the text it shows.
std::string propertyValue(const GumboNode *node) {
  std::string value = decodedValue(node);
  if (node->v.element.tag == GUMBO_TAG_META && holdsTags(value)) return value;
  std::string out;
  for (const char c : value) {
    if (c == '&')
      out += "&amp;";
    else if (c == '<')
      out += "&lt;";
    else
      out += c;
  }
  return out;
}

void addProperty(json &item, std::string_view name, json value) {
  json &slot = item[std::string(name)];
  if (slot.is_null()) {
    slot = std::move(value);
  } else {
    if (!slot.is_array()) slot = json::array({std::move(slot)});
    slot.push_back(std::move(value));
  }
}

// Items nest no deeper than this; properties of items deeper still are not read.
constexpr int kMaxItemDepth = 32;

// The page's elements by their id, for itemref.
using Ids = std::unordered_map<std::string_view, const GumboNode *>;

Ids idsOf(const GumboNode *document) {
  Ids ids;
  std::vector<const GumboNode *> stack{document};
  while (!stack.empty()) {
    const GumboNode *node = stack.back();
    stack.pop_back();
    if (node->type != GUMBO_NODE_DOCUMENT && !isElement(node)) continue;
    if (node->type != GUMBO_NODE_DOCUMENT)
      if (const std::string_view id = attribute(node, "id"); !id.empty()) ids.emplace(id, node);
    pushChildren(stack, node);
  }
  return ids;
}

// A microdata item as a schema.org object: its type and its properties, an item inside it an object too;
// the elements its itemref names count as its own.
json itemOf(const GumboNode *root, int depth, const Ids &ids) {
  json item = json::object();
  item["@type"] = typeName(attribute(root, "itemtype"));
  std::vector<const GumboNode *> stack;
  const auto refs = tokens(attribute(root, "itemref"));
  for (auto ref = refs.rbegin(); ref != refs.rend(); ++ref)
    if (const auto it = ids.find(*ref); it != ids.end() && it->second != root) stack.push_back(it->second);
  pushChildren(stack, root);
  std::size_t visited = 0;
  while (!stack.empty() && ++visited < (std::size_t{1} << 22)) {
    const GumboNode *node = stack.back();
    stack.pop_back();
    if (!isElement(node)) continue;
    const bool scope = hasAttribute(node, "itemscope");
    const std::string_view props = attribute(node, "itemprop");
    if (!props.empty()) {
      json value = scope ? (depth < kMaxItemDepth ? itemOf(node, depth + 1, ids) : json::object())
                         : json(propertyValue(node));
      for (const std::string_view p : tokens(props)) addProperty(item, p, value);
    }
    // An item's properties belong to it, not to the item around it.
    if (!scope) pushChildren(stack, node);
  }
  return item;
}

// The properties a page may give its one Recipe outside the Recipe's element.
constexpr std::string_view kRecipeProperties[] = {
    "recipeIngredient", "ingredients", "ingredient",   "recipeInstructions", "instructions", "recipeYield",
    "prepTime",         "cookTime",    "totalTime",    "recipeCategory",     "recipeCuisine",
};

// The recipe properties of the page that stand outside every item, added to its one Recipe where it lacks
// them.
void addOutsideProperties(const GumboNode *document, json &item) {
  json outside = json::object();
  std::vector<const GumboNode *> stack{document};
  while (!stack.empty()) {
    const GumboNode *node = stack.back();
    stack.pop_back();
    if (node->type != GUMBO_NODE_DOCUMENT) {
      if (!isElement(node) || hasAttribute(node, "itemscope")) continue;
      for (const std::string_view p : tokens(attribute(node, "itemprop")))
        if (std::ranges::find(kRecipeProperties, p) != std::end(kRecipeProperties))
          addProperty(outside, p, json(propertyValue(node)));
    }
    pushChildren(stack, node);
  }
  for (auto &[name, value] : outside.items())
    if (!item.contains(name)) item[name] = std::move(value);
}

bool isJsonLd(std::string_view type) {
  type = trimmed(type);
  type = type.substr(0, type.find(';'));
  return lowered(trimmed(type)) == "application/ld+json";
}

// A page's declared encoding, from its <meta charset> or its Content-Type (in an http-equiv meta) in the
// first 1024 bytes: "utf-8", "windows-1252", or empty for none or another.
std::string declaredCharset(std::string_view bytes) {
  // The head parsed on its own; bytes that are not UTF-8 read as U+FFFD and leave the ASCII markup be.
  const Tree tree(bytes.substr(0, 1024));
  std::vector<const GumboNode *> stack{tree.output->document};
  std::string label;
  while (!stack.empty() && label.empty()) {
    const GumboNode *node = stack.back();
    stack.pop_back();
    if (node->type != GUMBO_NODE_DOCUMENT && !isElement(node)) continue;
    if (node->type == GUMBO_NODE_ELEMENT && node->v.element.tag == GUMBO_TAG_META) {
      if (hasAttribute(node, "charset")) {
        label = lowered(trimmed(attribute(node, "charset")));
      } else if (lowered(trimmed(attribute(node, "http-equiv"))) == "content-type") {
        const std::string content = lowered(attribute(node, "content"));
        if (const auto at = content.find("charset="); at != content.npos) {
          std::string_view v = content;
          v = v.substr(at + 8);
          v = v.substr(0, v.find(';'));
          v = trimmed(v);
          if (!v.empty() && (v.front() == '"' || v.front() == '\''))
            v = v.substr(1, v.find(v.front(), 1) - 1);
          label = std::string(trimmed(v));
        }
      }
    }
    pushChildren(stack, node);
  }
  // The labels that name these two encodings in browsers; a page that says UTF-16 in its markup is
  // read as UTF-8, since markup readable as ASCII is not UTF-16.
  static constexpr std::string_view kUtf8[] = {"utf-8",  "utf8",     "unicode-1-1-utf-8",
                                               "utf-16", "utf-16le", "utf-16be"};
  static constexpr std::string_view kCp1252[] = {
      "windows-1252", "cp1252", "x-cp1252",       "iso-8859-1", "iso8859-1", "iso_8859-1", "latin1",     "l1",
      "us-ascii",     "ascii",  "ansi_x3.4-1968", "cp819",      "ibm819",    "iso-ir-100", "csisolatin1"};
  if (std::ranges::find(kUtf8, label) != std::end(kUtf8)) return "utf-8";
  if (std::ranges::find(kCp1252, label) != std::end(kCp1252)) return "windows-1252";
  return {};
}

std::string fromCp1252(std::string_view bytes) {
  const auto &page = text::codePage(mealmaster::Encoding::Cp1252);
  std::string out;
  out.reserve(bytes.size());
  for (const char b : bytes) text::appendUtf8(out, page[static_cast<unsigned char>(b)]);
  return out;
}

std::string fromUtf16(std::string_view bytes, bool bigEndian) {
  std::string out;
  out.reserve(bytes.size());
  const auto unit = [&](std::size_t i) -> char32_t {
    const auto a = static_cast<unsigned char>(bytes[i]), b = static_cast<unsigned char>(bytes[i + 1]);
    return bigEndian ? (a << 8 | b) : (b << 8 | a);
  };
  std::size_t i = 0;
  for (; i + 1 < bytes.size(); i += 2) {
    char32_t c = unit(i);
    if (c >= 0xD800 && c < 0xDC00 && i + 3 < bytes.size() && unit(i + 2) >= 0xDC00 && unit(i + 2) < 0xE000) {
      c = 0x10000 + ((c - 0xD800) << 10) + (unit(i + 2) - 0xDC00);
      i += 2;
    } else if (c >= 0xD800 && c < 0xE000) {
      c = 0xFFFD;  // a surrogate without its other half
    }
    text::appendUtf8(out, c);
  }
  if (i < bytes.size()) text::appendUtf8(out, 0xFFFD);  // an odd byte at the end
  return out;
}

// UTF-8 that a page says it is: a malformed sequence reads as U+FFFD.
std::string fromUtf8(std::string_view bytes) {
  if (storage::isUtf8(bytes)) return std::string(bytes);
  return text::toUtf8(text::decodeUtf8(bytes));
}


// What a heading names: the ingredients, the steps, or something else.
enum class Section { None, Ingredients, Steps };

// The words of the headings above a recipe's ingredients and its steps, in the languages recipes are
// written in (lower case; a heading is one of them, or starts with one before a blank, ":" or "(").
constexpr std::string_view kIngredientHeadings[] = {
    "ingredients", "ingredient", "ingredient list", "what you need", "what you'll need", "you will need",
    "you'll need", "zutaten", "ingrédients", "ingredientes", "ingredienti", "ingrediënten", "ingredienten",
    "ingredienser", "ingredienserne", "ingredienset", "ainekset", "du behöver", "składniki", "skladniki",
};
constexpr std::string_view kStepHeadings[] = {
    "instructions", "directions", "method", "preparation", "steps", "how to make it", "how to make",
    "zubereitung", "anleitung", "so geht's", "préparation", "étapes", "instructions de préparation",
    "preparación", "elaboración", "instrucciones", "pasos", "modo de preparación", "preparazione",
    "procedimento", "bereiding", "bereidingswijze", "werkwijze", "instructies", "fremgangsmåde",
    "fremgangsmåte", "tilberedning", "gör så här", "så här gör du", "tillagning", "sådan gør du",
    "slik gjør du", "instruktioner", "valmistus", "valmistusohje", "ohje",
    "przygotowanie", "sposób przygotowania", "modo de preparo", "modo de preparação", "preparo",
};

// A text lower-cased: ASCII and the Latin letters of these words.
std::string lowerText(std::string_view s) {
  std::string out;
  for (std::size_t i = 0; i < s.size();) {
    char32_t c = text::nextUtf8(s, i);
    if (c >= 'A' && c <= 'Z') c += 0x20;
    else if ((c >= 0xC0 && c <= 0xDE && c != 0xD7)) c += 0x20;
    else if (c == 0x141 || c == 0x15A || c == 0x179 || c == 0x17B) c += 1;
    text::appendUtf8(out, c == 0x2019 ? U'\'' : c);
  }
  return out;
}

// Blanks collapsed and trimmed.
std::string collapsed(std::string_view s) {
  std::string out;
  for (std::size_t i = 0; i < s.size();) {
    const std::size_t at = i;
    const char32_t c = text::nextUtf8(s, i);
    if (c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == '\f' || c == 0xA0) {
      if (!out.empty() && out.back() != ' ') out += ' ';
    } else if (!text::isControl(c)) {
      out.append(s, at, i - at);
    }
  }
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

Section sectionNamed(std::string_view heading) {
  if (heading.size() > 60) return Section::None;
  const std::string h = lowerText(heading);
  const auto is = [&](std::string_view word) {
    if (!h.starts_with(word)) return false;
    if (h.size() == word.size()) return true;
    if (h[word.size()] != ' ' && h[word.size()] != ':' && h[word.size()] != '(') return false;
    // "Preparation time: 10 min", "Zubereitungszeit" are facts, not the steps.
    const std::string_view rest = std::string_view(h).substr(word.size());
    for (const std::string_view time : {"time", "zeit", "temps", "tiempo", "tempo", "tid", "czas", "tijd"})
      if (rest.find(time) != rest.npos) return false;
    return std::ranges::none_of(rest, [](char c) { return c >= '0' && c <= '9'; }) || rest.find(':') == rest.npos;
  };
  if (std::ranges::any_of(kIngredientHeadings, is)) return Section::Ingredients;
  if (std::ranges::any_of(kStepHeadings, is)) return Section::Steps;
  return Section::None;
}

// What a recipe plugin's class or id names: "wprm-recipe-ingredients", "recipe-instructions",
// "tasty-recipes-directions".
Section sectionOfClass(const GumboNode *node) {
  Section found = Section::None;
  for (const char *name : {"class", "id"})
    anyToken(attribute(node, name), [&](std::string_view t) {
      const std::string l = lowered(t);
      if (l.find("ingredients") != l.npos || l.ends_with("ingredient-list") || l == "ingredient")
        found = Section::Ingredients;
      else if (l.ends_with("instructions") || l.ends_with("directions") || l.ends_with("method") ||
               l.ends_with("steps") || l.ends_with("preparation") || l.ends_with("instructions-list"))
        found = Section::Steps;
      return found != Section::None;
    });
  return found;
}

// The text of an element that holds little: its text when it holds at most `nodes` nodes and `bytes` bytes
// of text, else nothing. Deeply nested pages cost no more than that for each element looked at.
std::string shortText(const GumboNode *root, std::size_t nodes, std::size_t bytes) {
  std::string out;
  std::vector<const GumboNode *> stack{root};
  for (std::size_t seen = 0; !stack.empty(); ++seen) {
    if (seen > nodes || out.size() > bytes) return {};
    const GumboNode *node = stack.back();
    stack.pop_back();
    if (node->type == GUMBO_NODE_TEXT || node->type == GUMBO_NODE_WHITESPACE || node->type == GUMBO_NODE_CDATA) {
      out += ' ';
      out += node->v.text.text;
    } else if (isElement(node) && node->v.element.tag != GUMBO_TAG_SCRIPT && node->v.element.tag != GUMBO_TAG_STYLE) {
      pushChildren(stack, node);
    }
  }
  return collapsed(out);
}

bool isHeading(GumboTag tag) {
  return tag >= GUMBO_TAG_H1 && tag <= GUMBO_TAG_H6;
}

// The items of a list (the text of each li of it, not of lists inside them), or the rows of a table.
std::vector<std::string> itemsOf(const GumboNode *list) {
  std::vector<std::string> out;
  std::vector<const GumboNode *> stack;
  pushChildren(stack, list);
  while (!stack.empty()) {
    const GumboNode *node = stack.back();
    stack.pop_back();
    if (!isElement(node)) continue;
    const GumboTag tag = node->v.element.tag;
    if (tag == GUMBO_TAG_LI || tag == GUMBO_TAG_TR) {
      std::string t = collapsed(textOf(node, false));
      if (!t.empty()) out.push_back(std::move(t));
    } else if (tag != GUMBO_TAG_UL && tag != GUMBO_TAG_OL && tag != GUMBO_TAG_SCRIPT && tag != GUMBO_TAG_STYLE) {
      pushChildren(stack, node);
    }
  }
  return out;
}

// The ingredients and the steps as the page lays them out, for a page whose schema.org data lack them: the
// lists (or for the steps, the paragraphs) under a heading that names them, else the lists of a recipe
// plugin's markup. A Recipe object with the name of the page's h1 (else its title); empty when the page
// shows neither.
json layoutOf(const GumboNode *document) {
  std::vector<std::string> byHeading[3], byClass[3];
  std::string h1, title;
  Section current = Section::None;
  GumboTag level = GUMBO_TAG_H6;  // of the heading that named the current section
  bool listed = false;  // a list was taken under the current heading
  // A null entry ends the element that opened a plugin's section.
  std::vector<const GumboNode *> stack{document};
  std::vector<Section> classes{Section::None};
  while (!stack.empty()) {
    const GumboNode *node = stack.back();
    stack.pop_back();
    if (!node) {
      classes.pop_back();
      continue;
    }
    if (node->type == GUMBO_NODE_DOCUMENT) {
      pushChildren(stack, node);
      continue;
    }
    if (!isElement(node)) continue;
    const GumboTag tag = node->v.element.tag;
    switch (tag) {
      case GUMBO_TAG_SCRIPT:
      case GUMBO_TAG_STYLE:
      case GUMBO_TAG_NOSCRIPT:
      case GUMBO_TAG_TEMPLATE:
      case GUMBO_TAG_NAV:
      case GUMBO_TAG_FOOTER:
      case GUMBO_TAG_FORM:
        continue;
      case GUMBO_TAG_TITLE:
        if (title.empty()) title = shortText(node, 4, 300);
        continue;
      default:
        break;
    }
    if (isHeading(tag)) {
      const std::string text = shortText(node, 64, 300);
      if (tag == GUMBO_TAG_H1 && h1.empty()) h1 = text;
      // A heading below the section's ("For the sauce") goes on with it; one at its level or above ends it.
      if (const Section named = sectionNamed(text); named != Section::None) {
        current = named;
        level = tag;
        listed = false;
      } else if (tag <= level) {
        current = Section::None;
      }
      continue;
    }
    // A label that is no heading element: a short paragraph or bold text that names the section alone.
    if ((tag == GUMBO_TAG_P || tag == GUMBO_TAG_STRONG || tag == GUMBO_TAG_B || tag == GUMBO_TAG_DT ||
         tag == GUMBO_TAG_SPAN || tag == GUMBO_TAG_DIV) &&
        children(node).length <= 2) {
      const std::string text = shortText(node, 6, 60);
      if (!text.empty() && text.size() <= 40)
        if (const Section named = sectionNamed(text); named != Section::None) {
          current = named;
          level = GUMBO_TAG_H6;
          listed = false;
          continue;
        }
    }
    const Section ofClass = sectionOfClass(node);
    const Section inClass = ofClass != Section::None ? ofClass : classes.back();
    if (tag == GUMBO_TAG_UL || tag == GUMBO_TAG_OL || (tag == GUMBO_TAG_TABLE && current == Section::Ingredients)) {
      if (current != Section::None) {
        auto items = itemsOf(node);
        auto &into = byHeading[static_cast<int>(current)];
        if (!listed) into.clear();  // paragraphs before the list were no steps
        into.insert(into.end(), items.begin(), items.end());
        listed = true;
        continue;
      }
      if (inClass != Section::None) {
        auto items = itemsOf(node);
        auto &into = byClass[static_cast<int>(inClass)];
        into.insert(into.end(), items.begin(), items.end());
        continue;
      }
    }
    if (tag == GUMBO_TAG_P && current == Section::Steps && !listed) {
      if (std::string t = collapsed(textOf(node, false)); !t.empty())
        byHeading[static_cast<int>(Section::Steps)].push_back(std::move(t));
      continue;
    }
    if (ofClass != Section::None) {
      classes.push_back(ofClass);
      stack.push_back(nullptr);
    }
    pushChildren(stack, node);
  }
  const auto pick = [&](Section s) -> std::vector<std::string> & {
    auto &heading = byHeading[static_cast<int>(s)];
    return heading.empty() ? byClass[static_cast<int>(s)] : heading;
  };
  const auto &ingredients = pick(Section::Ingredients);
  const auto &steps = pick(Section::Steps);
  if (ingredients.empty() && steps.empty()) return json::object();
  json recipe = json::object();
  recipe["@type"] = "Recipe";
  recipe["name"] = h1.empty() ? title : h1;
  const auto escaped = [](const std::string &t) {
    std::string out;
    for (const char c : t) out += c == '&' ? "&amp;" : c == '<' ? "&lt;" : std::string(1, c);
    return out;
  };
  if (!ingredients.empty()) {
    json &list = recipe["recipeIngredient"] = json::array();
    for (const std::string &t : ingredients) list.push_back(escaped(t));
  }
  if (!steps.empty()) {
    json &list = recipe["recipeInstructions"] = json::array();
    for (const std::string &t : steps) list.push_back(escaped(t));
  }
  return recipe;
}

}  // namespace

std::string decodePage(std::string_view bytes) {
  if (bytes.starts_with("\xEF\xBB\xBF")) return fromUtf8(bytes.substr(3));
  if (bytes.starts_with("\xFF\xFE")) return fromUtf16(bytes.substr(2), false);
  if (bytes.starts_with("\xFE\xFF")) return fromUtf16(bytes.substr(2), true);
  const std::string declared = declaredCharset(bytes);
  if (declared == "windows-1252") return fromCp1252(bytes);
  if (declared == "utf-8" || storage::isUtf8(bytes)) return fromUtf8(bytes);
  return fromCp1252(bytes);
}

namespace detail {

std::string htmlText(std::string_view html) {
  if (html.find_first_of("<&") == html.npos) return std::string(html);
  GumboOptions options = parserOptions();
  options.fragment_context = GUMBO_TAG_DIV;
  GumboOutput *output = gumbo_parse_with_options(&options, html.data(), html.size());
  std::string out = textOf(output->root, true);
  gumbo_destroy_output(&options, output);
  return out;
}

PageParts pageParts(std::string_view utf8) {
  PageParts parts;
  const Tree tree(utf8);
  std::vector<const GumboNode *> stack{tree.output->document}, recipes;
  bool references = false;
  while (!stack.empty()) {
    const GumboNode *node = stack.back();
    stack.pop_back();
    if (node->type == GUMBO_NODE_DOCUMENT) {
      pushChildren(stack, node);
      continue;
    }
    if (!isElement(node)) continue;
    switch (node->v.element.tag) {
      case GUMBO_TAG_SCRIPT:
        if (isJsonLd(attribute(node, "type"))) {
          // The block's bytes as the page has them: the parser's text would hold U+FFFD for a control
          // character, which the JSON reading makes a blank.
          std::string block;
          const GumboVector &c = node->v.element.children;
          for (unsigned i = 0; i < c.length; ++i) {
            const auto *t = static_cast<const GumboNode *>(c.data[i]);
            if (t->type == GUMBO_NODE_TEXT || t->type == GUMBO_NODE_WHITESPACE || t->type == GUMBO_NODE_CDATA)
              block.append(t->v.text.original_text.data, t->v.text.original_text.length);
          }
          parts.blocks.push_back(std::move(block));
        }
        continue;
      case GUMBO_TAG_LINK:
        if (parts.canonical.empty() &&
            anyToken(attribute(node, "rel"), [](std::string_view t) { return lowered(t) == "canonical"; }))
          parts.canonical = trimmed(attribute(node, "href"));
        break;
      case GUMBO_TAG_META:
        if (parts.ogUrl.empty() && trimmed(attribute(node, "property")) == "og:url")
          parts.ogUrl = trimmed(attribute(node, "content"));
        break;
      default:
        break;
    }
    if (hasAttribute(node, "itemscope") && isRecipeType(attribute(node, "itemtype"))) {
      recipes.push_back(node);
      references = references || hasAttribute(node, "itemref");
    }
    pushChildren(stack, node);
  }
  const Ids ids = references ? idsOf(tree.output->document) : Ids();
  for (const GumboNode *node : recipes) parts.microdata.push_back(itemOf(node, 0, ids));
  if (parts.microdata.size() == 1) addOutsideProperties(tree.output->document, parts.microdata.front());
  parts.layout = layoutOf(tree.output->document);
  return parts;
}

}  // namespace detail

}  // namespace exchange::web
