#include "host/profile.h"

#include <algorithm>
#include <optional>

#include "host/readfile.h"
#include "storage/ansi.h"

namespace host {

namespace {

bool isBlank(char c) {
  return c == ' ' || c == '\t';
}

std::string_view trimLeft(std::string_view s) {
  while (!s.empty() && isBlank(s.front())) s.remove_prefix(1);
  return s;
}

std::string_view trim(std::string_view s) {
  s = trimLeft(s);
  while (!s.empty() && isBlank(s.back())) s.remove_suffix(1);
  return s;
}

// The first size - 1 characters (code points) of UTF-8 text.
std::string cut(std::string_view s, std::size_t size) {
  if (size == 0) return {};
  std::size_t chars = 0;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if ((static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) continue;  // continuation byte
    if (chars++ == size - 1) return std::string(s.substr(0, i));
  }
  return std::string(s);
}

// The file's bytes; nothing when it cannot be read (absent, a folder, a FIFO, a device, too large, a read
// error), which the lookup treats as a file without the section.
std::optional<std::string> readBytes(const std::filesystem::path &p) {
  try {
    return readRegularFile(p, kMaxProfileBytes);
  } catch (const ReadError &) {
    return std::nullopt;
  }
}

std::string decode(std::string_view bytes) {
  if (storage::isUtf8(bytes)) {
    if (bytes.starts_with("\xEF\xBB\xBF")) bytes.remove_prefix(3);  // a byte-order mark some editors write
    return std::string(bytes);
  }
  return storage::fromAnsi(bytes);
}

std::optional<std::string> lookup(std::string_view text, std::string_view section, std::string_view key) {
  bool inSection = false;
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(pos, end - pos);
    pos = end + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);

    const std::string_view body = trimLeft(line);
    if (body.starts_with(';')) continue;
    if (body.starts_with('[')) {
      const std::size_t close = body.find(']');
      if (close == std::string_view::npos) continue;
      if (inSection) return std::nullopt;  // only the first section of that name is looked at
      inSection = storage::equalNoCase(trim(body.substr(1, close - 1)), section);
      continue;
    }
    if (!inSection) continue;
    const std::size_t eq = body.find('=');
    if (eq == std::string_view::npos) continue;
    if (storage::equalNoCase(trim(body.substr(0, eq)), key))
      return std::string(trimLeft(body.substr(eq + 1)));
  }
  return std::nullopt;
}

}  // namespace

std::string profileStringIn(std::string_view fileBytes, std::string_view section, std::string_view key,
                            std::string_view defaultValue, std::size_t size) {
  const std::optional<std::string> value = lookup(decode(fileBytes), section, key);
  return cut(value ? *value : std::string(defaultValue), size);
}

std::string getProfileString(const std::filesystem::path &ini, std::string_view section, std::string_view key,
                             std::string_view defaultValue, std::size_t size) {
  const std::optional<std::string> bytes = readBytes(ini);
  return profileStringIn(bytes ? *bytes : std::string_view(), section, key, defaultValue, size);
}

std::string dataPathIn(std::string_view winIniBytes) {
  std::string path = profileStringIn(winIniBytes, "SAFFREL", "Path", "C:\\SAFFREL\\", 40);
  // The value arrives in a buffer of NUL characters and ends at the first NUL, also one inside the value.
  path.erase(std::min(path.find('\0'), path.size()));
  while (!path.empty() && path.back() == ' ') path.pop_back();
  return path;
}

std::string readDataPath(const std::filesystem::path &winIni) {
  const std::optional<std::string> bytes = readBytes(winIni);
  return dataPathIn(bytes ? *bytes : std::string_view());
}

}  // namespace host
