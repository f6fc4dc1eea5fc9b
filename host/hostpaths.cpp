#include "host/hostpaths.h"

#include <pwd.h>
#include <unistd.h>

#include <QCryptographicHash>
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <system_error>
#include <utility>
#include <vector>

#include "host/readfile.h"
#include "host/shippedhelp.h"
#include "storage/error.h"

namespace fs = std::filesystem;

namespace host {

namespace {

bool isAsciiLetter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

char asciiLower(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// An environment variable, or nothing when it is unset or empty (as the shell's ${VAR:-default}).
const char *envValue(const char *name) {
  const char *v = std::getenv(name);
  return (v != nullptr && *v != '\0') ? v : nullptr;
}

// The process's current folder; `name` is what the user called the path that needed it. The folder may be
// gone (deleted while the program runs, or before it started).
fs::path currentFolder(std::string_view name) {
  std::error_code ec;
  fs::path p = fs::current_path(ec);
  if (ec) throw storage::StorageError(std::string(name), ec.message());
  return p;
}

fs::path homeDirectory() {
  if (const char *h = envValue("HOME")) return h;
  if (const passwd *pw = getpwuid(getuid()); pw != nullptr && pw->pw_dir != nullptr && *pw->pw_dir != '\0')
    return pw->pw_dir;
  return currentFolder("HOME");
}

// DOS accepts both slashes as separators. "." is dropped; ".." goes up, but never above the start, as at
// a drive's root in DOS; ups that remain (only possible for a relative path) are returned in `ups`.
std::vector<std::string> splitComponents(std::string_view s, std::size_t &ups) {
  std::vector<std::string> parts;
  ups = 0;
  std::size_t i = 0;
  while (i <= s.size()) {
    std::size_t j = s.find_first_of("\\/", i);
    if (j == std::string_view::npos) j = s.size();
    std::string_view part = s.substr(i, j - i);
    if (part == "..") {
      if (!parts.empty())
        parts.pop_back();
      else
        ++ups;
    } else if (!part.empty() && part != ".") {
      parts.emplace_back(part);
    }
    i = j + 1;
  }
  return parts;
}

// A help file larger than this is no version the program shipped.
constexpr std::uintmax_t kMaxHelpBytes = 1 << 20;

// The bytes of a regular file (not a link) of at most kMaxHelpBytes; nothing for anything else, or when it
// cannot be read.
std::optional<std::string> readSmallFile(const fs::path &p) {
  std::error_code ec;
  if (!fs::is_regular_file(fs::symlink_status(p, ec))) return std::nullopt;
  try {
    return readRegularFile(p, kMaxHelpBytes);
  } catch (const ReadError &) {
    return std::nullopt;
  }
}

bool isShippedVersion(std::string_view bytes, std::span<const std::string_view> hashes) {
  const QByteArray hex =
      QCryptographicHash::hash(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())),
                               QCryptographicHash::Sha256)
          .toHex();
  const std::string_view digest(hex.constData(), static_cast<std::size_t>(hex.size()));
  return std::find(hashes.begin(), hashes.end(), digest) != hashes.end();
}

// Installs the help file where there is none, and replaces one that an earlier version installed and
// nobody changed since; any other file there (the user's own, the old program's) is left alone.
// Written under a scratch name and then renamed, so that a failed write never leaves a part of the file
// where a later start would take it for a whole one.
void installHelpFile(const fs::path &host, const ShippedHelp &help) {
  const std::string name = "C:\\SAFFREL\\RECIPE.HLP";
  std::error_code ec;
  if (fs::exists(fs::symlink_status(host, ec))) {
    const std::optional<std::string> found = readSmallFile(host);
    if (!found || *found == help.bytes || !isShippedVersion(*found, help.hashes)) return;
  }
  fs::path scratch = host;
  scratch += ".part";
  storage::FileLayer &files = storage::fileLayer();
  try {
    std::unique_ptr<storage::FileLayer::File> f = files.open(scratch, true);
    f->write(0, help.bytes.data(), help.bytes.size());
    f->sync();
    f->close();
    files.rename(scratch, host);
  } catch (const std::system_error &e) {
    try {
      files.remove(scratch);
    } catch (const std::system_error &) {
    }
    throw storage::StorageError(name, e.what());
  }
}

}  // namespace

HostMap::HostMap(fs::path home) : home_(std::move(home)) {}

HostMap HostMap::fromEnvironment() {
  if (const char *h = envValue("SAFFRONEL_HOME")) return HostMap(h);
  fs::path data =
      envValue("XDG_DATA_HOME") ? fs::path(envValue("XDG_DATA_HOME")) : homeDirectory() / ".local" / "share";
  return HostMap(data / "saffronel");
}

fs::path HostMap::toHost(std::string_view dosPath) const {
  return toHost(dosPath, true);
}

fs::path HostMap::toHost(std::string_view dosPath, bool matchLast) const {
  if (!dosPath.empty() && dosPath.front() == '/') return fs::path(dosPath);

  fs::path base;
  std::string_view rest = dosPath;
  bool onDrive = false;
  if (rest.size() >= 2 && isAsciiLetter(rest[0]) && rest[1] == ':') {
    base = home_ / (std::string("drive_") + asciiLower(rest[0]));
    rest.remove_prefix(
        2);  // "C:name" is taken from the drive's root too: there is no current folder per drive
    onDrive = true;
  } else if (!rest.empty() && rest.front() == '\\') {
    base = home_ / "drive_c";  // the root of the current drive, which is C:
    onDrive = true;
  } else {
    base = currentFolder(dosPath);
  }

  std::size_t ups = 0;
  std::vector<std::string> parts = splitComponents(rest, ups);
  if (!onDrive)
    for (; ups > 0; --ups) base = base.parent_path();

  // Each component is looked up by the storage layer's rule, below the drive (or the current folder).
  fs::path p = base;
  bool missing = false;  // nothing below a missing folder can exist
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (missing || (!matchLast && i + 1 == parts.size())) {
      p /= parts[i];
      continue;
    }
    try {
      p /= storage::matchNoCase(p, parts[i]);
    } catch (const storage::CaseConflict &e) {
      throw storage::StorageError(std::string(dosPath), e.what());
    }
    std::error_code ec;
    missing = !fs::exists(fs::symlink_status(p, ec));
  }
  return p;
}

fs::path HostMap::winIni() const {
  return toHost(windowsDirectory() + "\\WIN.INI");
}

void HostMap::createDefaultFolders(const ShippedHelp &help) const {
  for (const std::string &name : {windowsDirectory(), std::string("C:\\SAFFREL")}) {
    const fs::path host = toHost(name);  // finds the folder in any letter case
    std::error_code ec;
    if (fs::is_directory(host, ec)) continue;
    if (fs::exists(fs::symlink_status(host, ec))) throw storage::StorageError(name, std::strerror(EEXIST));
    fs::create_directories(host, ec);
    if (ec) throw storage::StorageError(name, std::strerror(ec.value()));
  }
  installHelpFile(toHost("C:\\SAFFREL\\RECIPE.HLP"), help);
}

storage::DataFile HostMap::dataFile(std::string_view dataPath, std::string_view fileName) const {
  while (!dataPath.empty() && dataPath.back() == ' ') dataPath.remove_suffix(1);
  std::string name(dataPath);
  name += fileName;
  fs::path host = toHost(name, false);  // the storage layer finds the file's spelling each time it opens it
  return storage::DataFile{std::move(name), std::move(host)};
}

}  // namespace host
