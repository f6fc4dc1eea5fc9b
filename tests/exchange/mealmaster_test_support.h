#pragma once

#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "exchange/mealmaster.h"

namespace mmtest {

using namespace exchange::mealmaster;

inline std::string fixture(const std::string &name) {
  std::ifstream in(std::string(MEALMASTER_FIXTURES) + "/" + name, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// Everything the reader hands on for `bytes`, fed in pieces of `piece` bytes.
inline std::vector<Entry> readBytes(std::string_view bytes, Encoding encoding, std::size_t piece = 1 << 16) {
  std::vector<Entry> out;
  Reader reader(encoding, [&](Entry &&e) { out.push_back(std::move(e)); });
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
