#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

namespace host {

// A profile larger than this is not read: it is no profile the program could use.
inline constexpr std::size_t kMaxProfileBytes = 64 * 1024;

// The profile lookup of one key: section and key are matched without regard to letter case, the first
// matching entry wins, and the value comes back as stored after the "=" (leading blanks dropped, trailing
// blanks kept), cut to size - 1 characters. An absent or unreadable file (also one that is no regular file,
// or larger than kMaxProfileBytes), section or key gives the default, cut the same way. The file is read as
// UTF-8, or as Windows-1252 when it is not valid UTF-8; the result is UTF-8.
std::string getProfileString(const std::filesystem::path &ini, std::string_view section, std::string_view key,
                             std::string_view defaultValue, std::size_t size);

// The same lookup in the bytes of a profile file (empty for a file that is absent or cannot be read).
std::string profileStringIn(std::string_view fileBytes, std::string_view section, std::string_view key,
                            std::string_view defaultValue, std::size_t size);

// The data directory setting: section "SAFFREL", key "Path", default "C:\SAFFREL\", at most 39 characters,
// ending before a NUL character, trailing blanks removed.
std::string readDataPath(const std::filesystem::path &winIni);
std::string dataPathIn(std::string_view winIniBytes);

}  // namespace host
