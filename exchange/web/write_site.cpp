// The cookbook site: its file names, its pages, and the folder it is written to.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <string>
#include <string_view>
#include <system_error>

#include "exchange/web/write.h"
#include "storage/recordfile.h"

namespace exchange {
namespace fs = std::filesystem;

namespace {

// Turns recipes into a folder of linked HTML pages, or into one of schema JSON files. siteNames
// gives each recipe a unique name, the page builders make the text in memory, and publish has it
// written to a fresh folder beside the target, which it then puts in place by a rename or an
// exchange. The names run parallel to the recipes: links and files use the same index, so they
// agree only while both vectors keep their order. A failure before the swap throws; a later one
// that publish catches comes back as a note.
constexpr std::size_t kBaseMax = kSiteNameMax - std::string_view(".html").size();

// The Latin-1 letters U+00C0 to U+00FF as ASCII; empty for the two signs among them.
constexpr std::array<std::string_view, 64> kLatinLetters{
    "a", "a", "a", "a", "a", "a", "ae", "c", "e", "e", "e", "e", "i", "i", "i",  "i",
    "d", "n", "o", "o", "o", "o", "o",  "",  "o", "u", "u", "u", "u", "y", "th", "ss",
    "a", "a", "a", "a", "a", "a", "ae", "c", "e", "e", "e", "e", "i", "i", "i",  "i",
    "d", "n", "o", "o", "o", "o", "o",  "",  "o", "u", "u", "u", "u", "y", "th", "y"};

// Returns a reference into r, so the recipe must outlive the result. File names, page headings and
// index links all take the name from here, which keeps them alike.
const std::string &shownName(const Recipe &r) {
  return r.title.empty() ? r.name : r.title;
}

// Letters and digits of the name in lower-case ASCII, every other run of characters one "-".
std::string baseName(std::string_view name) {
  // A gap is only remembered here and written when the next letters arrive, so neither end of the
  // result has a "-". "Crème brûlée!" gives "creme-brulee": the space becomes "-", while the "!"
  // leaves a gap that nothing follows. A name with no usable letters gives an empty string, which
  // siteNames replaces.
  std::string out;
  bool gap = false;
  const auto add = [&](std::string_view letters) {
    if (letters.empty()) {
      gap = true;
      return;
    }
    if (gap && !out.empty()) out += '-';
    gap = false;
    out += letters;
  };
  for (std::size_t i = 0; i < name.size();) {
    const unsigned char c = static_cast<unsigned char>(name[i]);
    if (c < 0x80) {
      const char l = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
      const bool kept = (l >= 'a' && l <= 'z') || (l >= '0' && l <= '9');
      add(kept ? std::string_view(&l, 1) : std::string_view());
      ++i;
      continue;
    }
    // A two-byte sequence for U+00C0 to U+00FF starts with C3 80..BF; other characters are gaps.
    if (c == 0xC3 && i + 1 < name.size() && (static_cast<unsigned char>(name[i + 1]) & 0xC0) == 0x80) {
      // For "è", bytes C3 A8, this is 0xC0 + 0x28 = 0xE8, and entry 40 of the table is "e". The
      // test above limits the second byte to 80..BF, so the index stays within 0 to 63.
      const unsigned cp = 0xC0 + (static_cast<unsigned char>(name[i + 1]) - 0x80);
      add(kLatinLetters[cp - 0xC0]);
      i += 2;
      continue;
    }
    add({});
    // Steps over the lead byte and its continuation bytes together. A stray or cut-off byte still
    // moves i by at least one, so malformed UTF-8 cannot stall the loop.
    for (++i; i < name.size() && (static_cast<unsigned char>(name[i]) & 0xC0) == 0x80;) ++i;
  }
  return out;
}

// The base cut to n bytes, without a "-" at its end.
std::string cut(std::string s, std::size_t n) {
  // Cutting by bytes splits no character, since the names that come here are ASCII from baseName
  // or siteNames.
  if (s.size() > n) s.resize(n);
  while (!s.empty() && s.back() == '-') s.pop_back();
  return s;
}

// Copied into every page, so that a page needs no other file for its looks. It goes in unescaped,
// and the class names must match those that recipePage and indexPage write.
constexpr std::string_view kStyle =
    R"(body{font-family:Georgia,"DejaVu Serif",serif;color:#222;background:#fffdf8;
max-width:40em;margin:2em auto;padding:0 1em;line-height:1.5}
a{color:#8a3c0c}
nav{font-size:.9em;margin-bottom:1.5em}
h1{font-size:1.9em;line-height:1.2;margin:0 0 .4em}
h2{font-size:1.15em;border-bottom:1px solid #e2d6c4;padding-bottom:.15em;margin-top:1.6em}
dl.facts{display:grid;grid-template-columns:max-content 1fr;gap:.15em 1.2em;margin:0;color:#444}
dl.facts dt{font-weight:bold}
dl.facts dd{margin:0}
table.ingredients{border-collapse:collapse}
table.ingredients td{padding:.12em 1em .12em 0;vertical-align:top}
table.ingredients td.amount{white-space:nowrap;text-align:right}
ul.recipes{padding-left:1.2em}
@media print{
@page{margin:15mm}
body{background:none;max-width:none;margin:0;padding:0;font-size:11pt}
nav{display:none}
a{color:inherit;text-decoration:none}
h1,h2,dl.facts{break-after:avoid}
dl.facts{break-inside:avoid}
table.ingredients tr{break-inside:avoid}
section.type{break-inside:avoid-page}
}
)";

// Leaves the head element open: recipePage still adds its JSON-LD script there, and each caller
// must close the head itself.
void pageHead(std::string &out, std::string_view title) {
  out +=
      "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
      "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n<title>";
  out += htmlEscape(title);
  out += "</title>\n<style>\n";
  out += kStyle;
  out += "</style>\n";
}

// Only the value is escaped, so the label must be text that is already valid HTML. An empty value
// adds nothing, which lets recipePage leave out the whole list when no fact is known.
void fact(std::string &out, std::string_view label, std::string_view value) {
  if (value.empty()) return;
  out.append("<dt>").append(label).append("</dt><dd>").append(htmlEscape(value)).append("</dd>\n");
}

// The noreturn mark lets freshFolderBeside end in this call without a return value.
[[noreturn]] void throwErrno(int error, const std::string &what) {
  throw std::system_error(error, std::generic_category(), what);
}

// Writes a new folder's files and syncs them; a file or folder that exists already is an error.
class FolderWriter {
 public:
  explicit FolderWriter(fs::path root) : root_(std::move(root)) {}
  void folder(const std::string &name) {
    // mkdir makes one level only, so a folder must be made before any file in it, and a parent
    // before its child.
    if (::mkdir((root_ / name).c_str(), 0777) != 0)
      throwErrno(errno, "cannot create " + (root_ / name).string());
    folders_.push_back(root_ / name);
  }
  void file(const fs::path &relative, std::string_view text) {
    const fs::path p = root_ / relative;
    // CreateNew makes a repeated name fail instead of overwriting an earlier page, so callers
    // depend on siteNames giving no duplicates.
    auto f = storage::fileLayer().open(p, storage::FileLayer::Mode::CreateNew);
    f->write(0, text.data(), text.size());
    f->sync();
    f->close();
  }
  // The folders' entries to the disk, the root's last.
  void syncFolders() {
    // Syncing a file does not by itself make its directory entry durable, so each folder made is
    // synced too. Call this after the last file and before the swap.
    for (const fs::path &p : folders_) storage::fileLayer().openDirectory(p)->sync();
    storage::fileLayer().openDirectory(root_)->sync();
  }

 private:
  fs::path root_;
  std::vector<fs::path> folders_;
};

// A new, empty folder beside dir, named after it; made as mkdir makes one (the umask applies, unlike
// mkdtemp's owner-only mode), since a site is there to be read.
fs::path freshFolderBeside(const fs::path &dir, const std::string &shown) {
  std::random_device random;
  for (int attempt = 0; attempt < 100; ++attempt) {
    char suffix[16];
    std::snprintf(suffix, sizeof suffix, ".new-%08x", static_cast<unsigned>(random()));
    // Sharing the parent of dir normally keeps both on one file system, which rename and exchange
    // need. For "/home/a/site" the result is like "/home/a/.site.new-0012ab34"; the leading dot
    // hides it from plain listings.
    const fs::path p = dir.parent_path() / ("." + dir.filename().string() + suffix);
    if (::mkdir(p.c_str(), 0777) == 0) return p;
    // Only a name already taken is worth another try; a missing parent or a lack of permission
    // would fail the same way each time.
    if (errno != EEXIST) throwErrno(errno, "cannot create a folder beside " + shown);
  }
  throwErrno(EEXIST, "cannot create a folder beside " + shown);
}

// inner is outer or lies in it.
bool within(const fs::path &inner, const fs::path &outer) {
  // A comparison of the path texts alone, so both must be absolute with links already resolved.
  // "/a/b" against "/a" gives "b" and equal paths give ".", both inside; "/a" against "/a/b" gives
  // "..", which is outside.
  const fs::path rel = inner.lexically_relative(outer);
  return !rel.empty() && *rel.begin() != "..";
}

// Checks the target, lets fill write into a fresh folder, then swaps that folder in. dir must be
// missing or hold the site marker; otherwise ExportRefused is thrown before anything is created.
// The result is empty when all went well, else it holds notes about the flush or the cleanup after
// the swap.
std::vector<std::string> publish(const fs::path &given, const fs::path &dataDir,
                                 const std::function<void(FolderWriter &)> &fill) {
  fs::path dir = fs::absolute(given).lexically_normal();
  // A path such as "site/" ends in an empty file name; without this step its parent would be
  // "site" itself, and the fresh folder would be made inside the target.
  if (!dir.has_filename()) dir = dir.parent_path();
  const std::string shown = given.string();
  if (!dataDir.empty()) {
    // Links are resolved as far as the paths exist, so a link cannot hide an overlap. Both
    // directions are tested because replacing a folder that holds the data would remove the data
    // with it.
    const fs::path target = fs::weakly_canonical(dir), data = fs::weakly_canonical(fs::absolute(dataDir));
    if (within(target, data) || within(data, target))
      throw ExportRefused(shown + " is the data directory, holds it or lies in it");
  }
  std::error_code ec;
  // The link itself is examined, not what it points to, so a symbolic link to a folder counts as
  // no directory and is refused. A missing target may set ec as well, hence the test of the type
  // beside it.
  const fs::file_status status = fs::symlink_status(dir, ec);
  if (ec && status.type() != fs::file_type::not_found) throw std::system_error(ec, "cannot read " + shown);
  const bool replace = status.type() != fs::file_type::not_found;
  if (replace &&
      (!fs::is_directory(status) || !fs::is_regular_file(fs::symlink_status(dir / kSiteMarker, ec))))
    throw ExportRefused(shown + " exists and is not a site an earlier export made (it holds no " +
                        std::string(kSiteMarker) + ")");

  const fs::path parent = dir.parent_path();
  const fs::path fresh = freshFolderBeside(dir, shown);
  try {
    // The marker is written after fill has succeeded, and everything is synced before the swap, so
    // that the final name is not given to a folder whose contents are still unwritten.
    FolderWriter writer(fresh);
    fill(writer);
    writer.file(std::string(kSiteMarker),
                "A folder that saffronel-cli export writes; a new export replaces it.\n");
    writer.syncFolders();
    if (!replace) {
      // Fails when dir has come to hold anything meanwhile (a folder made empty there is replaced).
      storage::fileLayer().rename(fresh, dir);
    } else {
      try {
        // Swaps the two folders in one step, so the target path keeps naming a complete site.
        // Afterwards fresh holds the earlier site, which the cleanup at the end removes.
        storage::fileLayer().exchange(fresh, dir);
      } catch (const std::system_error &e) {
        // These three codes say that the operation is not supported here and become a refusal with
        // its reason; other errors keep their code and gain the name of the target.
        const int error = e.code().value();
        if (e.code().category() == std::generic_category() &&
            (error == EINVAL || error == ENOSYS || error == EOPNOTSUPP))
          throw ExportRefused("the file system of " + shown + " cannot exchange folders (" +
                              e.code().message() + "), so the earlier site cannot be replaced whole");
        throw std::system_error(e.code(), "cannot replace " + shown);
      }
    }
  } catch (...) {
    // With ec given, a failed cleanup is not thrown as a file system error, so the caller gets the
    // failure that led here.
    fs::remove_all(fresh, ec);
    throw;
  }
  std::vector<std::string> notes;
  // The site is in place: a failure from here on is a note, not a failed export.
  try {
    // The swap changed entries of the parent, so the parent needs its own sync.
    storage::fileLayer().openDirectory(parent)->sync();
  } catch (const std::system_error &e) {
    notes.push_back("cannot flush " + parent.string() + " to the disk: " + e.code().message());
  }
  // The comma runs the removal first and then tests its error. Without replace there is nothing to
  // remove, since fresh was renamed to dir.
  if (replace && (fs::remove_all(fresh, ec), ec))
    notes.push_back("the earlier site is left in " + fresh.string() + ": " + ec.message());
  return notes;
}

}  // namespace

// Works byte by byte; UTF-8 passes through unchanged because its multibyte characters contain no
// ASCII bytes. The single quote is not escaped, so attribute values must stand in double quotes,
// as the page builders write them.
std::string htmlEscape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

std::vector<std::string> siteNames(const std::vector<Recipe> &recipes) {
  // "index" is reserved for the index page, so a recipe called "Index" becomes "index-2".
  std::set<std::string> taken{"index"};
  std::vector<std::string> names;
  names.reserve(recipes.size());
  for (std::size_t i = 0; i < recipes.size(); ++i) {
    std::string base = cut(baseName(shownName(recipes[i])), kBaseMax);
    // The number is the place in the list, counted from 1. It can still clash with a recipe titled
    // "Recipe 3", so it passes through the same loop as other names.
    if (base.empty()) base = "recipe-" + std::to_string(i + 1);
    std::string name = base;
    // Two recipes called "Apple pie" give "apple-pie" and "apple-pie-2". The base is shortened by
    // the length of the suffix, so the name stays within kBaseMax. Earlier recipes take the plain
    // name, so reordering the list can change file names.
    for (std::size_t n = 2; taken.contains(name); ++n) {
      const std::string suffix = "-" + std::to_string(n);
      name = cut(base, kBaseMax - suffix.size()) + suffix;
    }
    taken.insert(name);
    names.push_back(std::move(name));
  }
  return names;
}

std::string recipePage(const Recipe &r) {
  std::string out;
  const std::string &name = shownName(r);
  pageHead(out, name);
  std::string json = schemaRecipe(r, 2);
  // Inside <script> a "</script>" ends the element even within a JSON string; "<" only stands in strings.
  std::string ld;
  // The JSON escape still reads as "<" to a JSON parser. htmlEscape would not do here, because
  // entities are not decoded inside a script element.
  for (char c : json) ld += c == '<' ? std::string_view("\\u003c") : std::string_view(&c, 1);
  out += "<script type=\"application/ld+json\">\n" + ld + "\n</script>\n</head>\n<body>\n";
  out += "<nav><a href=\"index.html\">All recipes</a></nav>\n<article>\n<h1>" + htmlEscape(name) + "</h1>\n";
  std::string facts;
  std::string categories;
  for (const std::string &c : r.categories) categories += (categories.empty() ? "" : ", ") + c;
  fact(facts, "Type", wholeCategory(r));
  fact(facts, "Categories", categories);
  fact(facts, "Cooking", r.cookingType);
  fact(facts, "Oven", r.ovenTemp);
  fact(facts, "Preparation time", r.prepTime);
  fact(facts, "Cooking time", r.cookTime);
  fact(facts, "Total time", r.totalTime);
  fact(facts, "Yield", r.yield);
  fact(facts, "Date", r.date);
  // Only a source that isWebAddress accepts becomes a link; other text goes through fact, which
  // also drops an empty source.
  if (isWebAddress(r.source))
    facts +=
        "<dt>Source</dt><dd><a href=\"" + htmlEscape(r.source) + "\">" + htmlEscape(r.source) + "</a></dd>\n";
  else
    fact(facts, "Source", r.source);
  if (!facts.empty()) out += "<dl class=\"facts\">\n" + facts + "</dl>\n";
  std::string rows;
  // Heading rows are tested first and kept whatever their text; blank lines yield no row, so a
  // recipe with only blank lines gets no ingredients section.
  for (const Line &line : r.lines)
    if (line.heading)  // a section of the ingredients: a heading row over both columns
      rows += "<tr class=\"section\"><th colspan=\"2\">" + htmlEscape(line.ingredient) + "</th></tr>\n";
    else if (!isBlankLine(line))
      rows += "<tr><td class=\"amount\">" + htmlEscape(webAmount(line.amount)) + "</td><td>" +
              htmlEscape(line.ingredient) + "</td></tr>\n";
  if (!rows.empty()) out += "<h2>Ingredients</h2>\n<table class=\"ingredients\">\n" + rows + "</table>\n";
  std::string text;
  for (std::string_view p : preparationParagraphs(r.preparation)) text += "<p>" + htmlEscape(p) + "</p>\n";
  if (!text.empty()) out += "<h2>Preparation</h2>\n" + text;
  out += "</article>\n</body>\n</html>\n";
  return out;
}

std::string indexPage(const std::vector<Recipe> &recipes, const std::vector<std::string> &names) {
  // Types in the order of their lower-case text, those that differ in letter case only one, as the finder
  // lists them; recipes without a type last.
  const auto key = [](const std::string &type) {
    std::string k = type;
    for (char &c : k) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // false sorts before true, so the flag puts recipes without a type after all the others,
    // whatever the text.
    return std::pair{type.empty(), k};
  };
  std::map<std::pair<bool, std::string>, std::vector<std::size_t>> byType;
  for (std::size_t i = 0; i < recipes.size(); ++i) byType[key(wholeCategory(recipes[i]))].push_back(i);
  std::string out;
  pageHead(out, "Recipes");
  out += "</head>\n<body>\n<h1>Recipes</h1>\n";
  for (const auto &[k, members] : byType) {
    // The group takes its heading from its first recipe: "Desserts" followed by "DESSERTS" makes
    // one section headed "Desserts". The members were added by rising index, so they keep the
    // order of the list.
    const std::string &type = wholeCategory(recipes[members.front()]);
    out += "<section class=\"type\">\n<h2>" +
           (type.empty() ? std::string("Without a type") : htmlEscape(type)) +
           "</h2>\n<ul class=\"recipes\">\n";
    for (std::size_t i : members)
      out += "<li><a href=\"" + htmlEscape(names[i]) + ".html\" data-order=\"" + std::to_string(i + 1) +
             "\">" + htmlEscape(shownName(recipes[i])) + "</a></li>\n";
    out += "</ul>\n</section>\n";
  }
  out += "</body>\n</html>\n";
  return out;
}

// publish calls the lambda before it returns, so capturing the arguments by reference is enough.
// The names are made once and shared by the index and the files, which keeps every link matched to
// its page.
std::vector<std::string> writeSite(const fs::path &dir, const std::vector<Recipe> &recipes,
                                   const fs::path &dataDir) {
  return publish(dir, dataDir, [&](FolderWriter &w) {
    const std::vector<std::string> names = siteNames(recipes);
    w.file("index.html", indexPage(recipes, names));
    for (std::size_t i = 0; i < recipes.size(); ++i) w.file(names[i] + ".html", recipePage(recipes[i]));
  });
}

// Makes one folder per recipe and no index page. It uses siteNames as well, so the same list gives
// the same names as writeSite, and "index" stays reserved here too.
std::vector<std::string> writeSchemaFolder(const fs::path &dir, const std::vector<Recipe> &recipes,
                                           const fs::path &dataDir) {
  return publish(dir, dataDir, [&](FolderWriter &w) {
    const std::vector<std::string> names = siteNames(recipes);
    for (std::size_t i = 0; i < recipes.size(); ++i) {
      w.folder(names[i]);
      w.file(fs::path(names[i]) / "recipe.json", schemaRecipe(recipes[i], 2) + "\n");
    }
  });
}

}  // namespace exchange
