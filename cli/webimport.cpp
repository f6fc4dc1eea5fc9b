// import of saved recipe pages and schema.org JSON: which inputs are such, and reading them.
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "cli/web.h"
#include "storage/error.h"

namespace cli {

namespace fs = std::filesystem;
namespace web = exchange::web;

// Turns the names given to an import into recipes in three steps: folders are expanded into files,
// an input's first bytes settle its format, and its content is then collected up to a size limit
// and handed to the page or schema reader. A name that cannot be examined is passed on as a file.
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
  // Standard input and pipes cannot be read twice, so they are judged by `head` alone.
  if (!whole && fs::is_regular_file(name, ec)) again.open(name, std::ios::binary);
  if (again.is_open()) {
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
  // FF FE also begins the UTF-32 mark FF FE 00 00, which is excluded; the length 4 is given
  // because the literal would otherwise end at its first zero.
  return format == "html" && (head.starts_with("\xFF\xFE") || head.starts_with("\xFE\xFF")) &&
         !head.starts_with(std::string_view("\xFF\xFE\0\0", 4));
}

web::Found readWeb(const std::string &format, std::istream &in, const std::string &shownName) {
  // One byte more than a page may have, so that the reader refuses it as too large.
  std::string bytes;
  char buf[64 * 1024];
  // A short last block makes read() fail yet leaves gcount() above zero, so the tail is still
  // appended.
  while (bytes.size() <= web::kMaxPageBytes && in.read(buf, sizeof buf).gcount() > 0)
    bytes.append(buf, static_cast<std::size_t>(in.gcount()));
  if (in.bad()) throw storage::StorageError(shownName, std::strerror(errno ? errno : EIO));
  // The last block can overshoot by almost 64 KB; the cut leaves exactly one byte over the limit.
  if (bytes.size() > web::kMaxPageBytes) bytes.resize(web::kMaxPageBytes + 1);
  return format == "html" ? web::readPage(bytes) : web::readSchema(bytes);
}

bool isWebFormat(const std::string &format) {
  return format == "html" || format == "schema";
}

}  // namespace cli
