// The profile lookup on arbitrary file bytes, sections and keys.

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <string>

#include "fuzz/check.h"
#include "host/profile.h"

namespace {

// A name a user could write in a profile: printable ASCII without the characters the syntax uses, no
// blanks at its ends.
bool plainName(const std::string &s) {
  if (s.empty() || s.front() == ' ' || s.back() == ' ' || s.front() == ';' || s.front() == '[') return false;
  for (const char c : s)
    if (c < ' ' || c > '~' || c == '[' || c == ']' || c == '=') return false;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  const std::string section = in.ConsumeRandomLengthString(16);
  const std::string key = in.ConsumeRandomLengthString(16);
  const std::size_t bufferSize = in.ConsumeIntegralInRange<std::size_t>(0, 64);
  const std::string bytes = in.ConsumeRemainingBytesAsString();
  const std::string fallback = "\x01none";  // no value a profile line can give (it would start after blanks)

  const std::string value = host::profileStringIn(bytes, section, key, fallback, 1 << 20);
  CHECK(fuzzcheck::isUtf8(value));
  const std::string cut = host::profileStringIn(bytes, section, key, fallback, bufferSize);
  CHECK(fuzzcheck::characters(cut) + 1 <= std::max<std::size_t>(bufferSize, 1));
  CHECK(value.starts_with(cut));

  const std::string path = host::dataPathIn(bytes);
  CHECK(fuzzcheck::isUtf8(path));
  CHECK(fuzzcheck::characters(path) <= 39);
  CHECK(path.find('\0') == std::string::npos);
  CHECK(path.empty() || path.back() != ' ');

  if (plainName(section) && plainName(key)) {
    // The first section of a name, and the first key in it, count: a copy added at the end changes nothing,
    // one put in front wins.
    const std::string later = host::profileStringIn(bytes + "\n[" + section + "]\n" + key + "=later\n",
                                                        section, key, fallback, 1 << 20);
    if (value != fallback) CHECK(later == value);
    const std::string first = host::profileStringIn("[" + section + "]\n" + key + "=first\n" + bytes,
                                                        section, key, fallback, 1 << 20);
    CHECK(first == "first");
  }
  return 0;
}
