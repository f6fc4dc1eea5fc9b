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

// The same written as HTML text again, as JSON-LD texts stand: the recipe reader reads every text as HTML,
// which gives this one back as the page shows it ("&lt;b&gt;" stays "<b>", not a tag).
std::string propertyValue(const GumboNode *node) {
  std::string out;
  for (const char c : decodedValue(node)) {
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

// A microdata item as a schema.org object: its type and its properties, an item inside it an object too.
json itemOf(const GumboNode *root, int depth) {
  json item = json::object();
  item["@type"] = typeName(attribute(root, "itemtype"));
  std::vector<const GumboNode *> stack;
  pushChildren(stack, root);
  while (!stack.empty()) {
    const GumboNode *node = stack.back();
    stack.pop_back();
    if (!isElement(node)) continue;
    const bool scope = hasAttribute(node, "itemscope");
    const std::string_view props = attribute(node, "itemprop");
    if (!props.empty()) {
      json value = scope ? (depth < kMaxItemDepth ? itemOf(node, depth + 1) : json::object())
                         : json(propertyValue(node));
      for (const std::string_view p : tokens(props)) addProperty(item, p, value);
    }
    // An item's properties belong to it, not to the item around it.
    if (!scope) pushChildren(stack, node);
  }
  return item;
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
  std::vector<const GumboNode *> stack{tree.output->document};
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
    if (hasAttribute(node, "itemscope") && isRecipeType(attribute(node, "itemtype")))
      parts.microdata.push_back(itemOf(node, 0));
    pushChildren(stack, node);
  }
  return parts;
}

}  // namespace detail

}  // namespace exchange::web
