// import of saved recipe pages and schema.org JSON: which inputs are such, and reading them.
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "book/importfiles.h"
#include "storage/error.h"

namespace book {

namespace fs = std::filesystem;
namespace web = exchange::web;

namespace {

// How much of a file over a page's bound is read to tell its format.
constexpr std::size_t kSniffBytes = std::size_t{1} << 20;

}  // namespace

std::vector<std::string> importFiles(const std::vector<std::string> &given) {
  std::vector<std::string> files;
  for (const std::string &name : given) {
    std::error_code ec;
    if (name == "-" || !fs::is_directory(name, ec)) {
      files.push_back(name);
      continue;
    }
    std::vector<fs::path> inside;
    try {
      inside = web::folderFiles(name);
    } catch (const fs::filesystem_error &e) {
      throw storage::StorageError(name, e.code().message());
    }
    if (inside.empty()) files.push_back(name);
    for (const fs::path &p : inside) files.push_back(p.string());
  }
  return files;
}

std::string inputFormat(const std::string &format, std::string_view head, bool whole,
                        const std::string &name) {
  if (format != "auto") return format;
  web::Format found;
  std::ifstream again;
  std::error_code ec;
  if (!whole && fs::is_regular_file(name, ec)) again.open(name, std::ios::binary);
  const std::uintmax_t size = again.is_open() ? fs::file_size(name, ec) : 0;
  if (again.is_open() && !ec && size > web::kMaxPageBytes) {
    // A file a page may not be is told by its start: past it, the sniffing would hold a long string of
    // schema.org JSON whole. A backup's "recipes" member comes first, as the export writes it.
    std::string start(kSniffBytes, '\0');
    again.read(start.data(), static_cast<std::streamsize>(start.size()));
    start.resize(static_cast<std::size_t>(again.gcount()));
    std::istringstream in(std::move(start));
    found = web::sniff(in);
  } else if (again.is_open()) {
    found = web::sniff(again);
  } else {
    std::istringstream start{std::string(head)};
    found = web::sniff(start);
  }
  switch (found) {
    case web::Format::Html:
      return "html";
    case web::Format::Schema:
      return "schema";
    case web::Format::Backup:
      return "json";
    case web::Format::Unknown:
      break;
  }
  return "mealmaster";
}

bool readsWide(const std::string &format, std::string_view head) {
  return format == "html" && (head.starts_with("\xFF\xFE") || head.starts_with("\xFE\xFF")) &&
         !head.starts_with(std::string_view("\xFF\xFE\0\0", 4));
}

web::Found readWeb(const std::string &format, std::istream &in, const std::string &shownName,
                   std::optional<std::uintmax_t> size) {
  constexpr std::size_t kBound = web::kMaxPageBytes + 1;  // a byte more than a page may have
  if (size && *size >= kBound) {
    web::Found found;
    found.notes.push_back("not read: over " + std::to_string(web::kMaxPageBytes >> 20) + " MB");
    return found;
  }
  // Read in blocks up to the bound, and refused there; made one text only when it is all there is.
  constexpr std::size_t kBlock = std::size_t{1} << 20;
  std::vector<std::string> blocks;
  std::size_t total = 0;
  while (total < kBound) {
    std::string &block = blocks.emplace_back(std::min(kBlock, kBound - total), '\0');
    in.read(block.data(), static_cast<std::streamsize>(block.size()));
    block.resize(static_cast<std::size_t>(in.gcount()));
    total += block.size();
    if (!in) break;
  }
  if (in.bad()) throw storage::StorageError(shownName, std::strerror(errno ? errno : EIO));
  if (total >= kBound) return readWeb(format, in, shownName, total);
  std::string bytes;
  bytes.reserve(total);
  for (std::string &block : blocks) {
    bytes += block;
    std::string().swap(block);
  }
  return format == "html" ? web::readPage(bytes) : web::readSchema(bytes);
}

bool isWebFormat(const std::string &format) {
  return format == "html" || format == "schema";
}

}  // namespace book
