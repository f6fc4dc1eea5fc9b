/*
 * Gives the Meal-Master tests readable failure messages, recipes built in one call, and the
 * reader's results as a plain vector. The printers sit in namespace exchange because GoogleTest
 * finds PrintTo through the namespace of the argument's type. The reading helpers pass the reader
 * a callback that moves entries into a local vector, so a test can look at them once reading has
 * ended. One helper is told the encoding and the piece size, the other lets the bytes decide the
 * encoding.
 */
#pragma once

#include <fstream>
#include <iterator>
#include <ostream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "exchange/mealmaster/mealmaster.h"

namespace exchange {

// Failures show the recipe's text, not its bytes.
inline void PrintTo(const Recipe &r, std::ostream *os) {
  *os << "{name \"" << r.name << "\" date \"" << r.date << "\" type \"" << r.type << "\" oven \""
      << r.ovenTemp << "\" cooking \"" << r.cookingType << "\" prep \"" << r.prepTime << "\" time \""
      << r.cookTime << "\" preparation \"" << r.preparation << "\" lines";
  for (const Line &l : r.lines)
    *os << " [" << l.amount << "|" << l.ingredient << (l.heading ? "|heading" : "") << "]";
  // Shown only when set, so a recipe made without these fields keeps its message short.
  if (!r.title.empty()) *os << " title \"" << r.title << "\"";
  if (!r.yield.empty()) *os << " yield \"" << r.yield << "\"";
  for (const std::string &c : r.categories) *os << " category \"" << c << "\"";
  if (!r.source.empty()) *os << " source \"" << r.source << "\"";
  *os << "}";
}

inline void PrintTo(const Line &l, std::ostream *os) {
  *os << "[" << l.amount << "|" << l.ingredient << (l.heading ? "|heading" : "") << "]";
}

}  // namespace exchange

namespace mmtest {

using namespace exchange::mealmaster;

inline std::string fixture(const std::string &name) {
  // Binary mode keeps CR LF pairs as they are on every platform. A file that does not open gives
  // an empty string, not an error.
  std::ifstream in(std::string(MEALMASTER_FIXTURES) + "/" + name, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

inline exchange::Recipe make(std::string name, std::string type, std::string preparation,
                             std::vector<exchange::Line> lines) {
  exchange::Recipe r;
  r.name = std::move(name);
  r.type = std::move(type);
  r.preparation = std::move(preparation);
  r.lines = std::move(lines);
  return r;
}

// The same with what a whole recipe adds: its yield and the categories after the type.
inline exchange::Recipe make(std::string name, std::string type, std::string preparation,
                             std::vector<exchange::Line> lines, std::string yield,
                             std::vector<std::string> categories = {}) {
  // Five arguments are the least this overload takes, so four pick the one above; a default for
  // yield would make this call ambiguous.
  exchange::Recipe r = make(std::move(name), std::move(type), std::move(preparation), std::move(lines));
  r.yield = std::move(yield);
  r.categories = std::move(categories);
  return r;
}

// Everything the reader hands on for `bytes`, fed in pieces of `piece` bytes.
inline std::vector<Entry> readBytes(std::string_view bytes, Encoding encoding, std::size_t piece = 1 << 16) {
  std::vector<Entry> out;
  Reader reader(encoding, [&](Entry &&e) { out.push_back(std::move(e)); });
  // piece must be above zero, or i never advances. Ten bytes in pieces of 4 arrive as 4, 4 and 2,
  // since substr stops at the end.
  for (std::size_t i = 0; i < bytes.size(); i += piece) reader.feed(bytes.substr(i, piece));
  reader.finish();
  return out;
}

// Through read(), which finds the encoding of `auto` first.
inline std::vector<Entry> readAuto(const std::string &bytes, Encoding *taken = nullptr) {
  std::istringstream in(bytes);
  std::vector<Entry> out;
  const ReadResult result = read(in, Encoding::Auto, [&](Entry &&e) { out.push_back(std::move(e)); });
  if (taken) *taken = result.encoding;
  return out;
}

}  // namespace mmtest
