// The help file reader on arbitrary bytes.

#include <cstdint>
#include <string_view>

#include "fuzz/check.h"
#include "host/helpfile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char *>(data), size);
  host::HelpFile file;
  try {
    file = host::parseHelpFile(bytes);
  } catch (const host::HelpFileError &) {
    return 0;
  }
  CHECK(!file.topics.empty());
  CHECK(fuzzcheck::isUtf8(bytes));
  for (std::size_t i = 0; i < file.topics.size(); ++i) {
    const host::HelpTopic &topic = file.topics[i];
    CHECK(fuzzcheck::isUtf8(topic.title));
    CHECK(fuzzcheck::isUtf8(topic.text));
    CHECK(topic.text.size() <= bytes.size() + 1);  // its lines, each ending in a line break
    // A keyword leads to this topic or to an earlier one that carries it too.
    for (const std::string &keyword : topic.keywords) {
      const int found = file.find(keyword);
      CHECK(found >= 0 && static_cast<std::size_t>(found) <= i);
    }
    for (const std::string &link : topic.links) CHECK(fuzzcheck::isUtf8(link));
  }
  return 0;
}
