/*
 * Turns one command line into one command on the recipe book and an exit status. CLI11 writes the
 * parsed values straight into locals of run, the option structs and Context; run then checks what
 * concerns several options together, refuses an output that would hit a data file or an input, and
 * calls the function of the command chosen. Context tells the commands where the data files are,
 * from --data or from the environment and WIN.INI. Results go to out and messages to err, and an
 * exception from a command ends in run as one message and kFailure.
 */
#include "cli/cli.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>
#include <new>
#include <string>

#include "book/importfiles.h"
#include "book/recipebook.h"
#include "cli/context.h"
#include "host/hostpaths.h"
#include "host/outputfile.h"
#include "host/profile.h"
#include "host/version.h"
#include "storage/error.h"
#include "storage/records.h"

namespace cli {

namespace {

// Adjacent literals are joined with nothing between them, so each piece but the last ends its own
// line with \n.
constexpr const char *kDescription =
    "saffronel-cli reads and writes the recipe book of Saffronel without a window: it lists, shows,\n"
    "searches, checks and deletes the recipes, exports them as MealMaster text, JSON, schema.org JSON\n"
    "or a cookbook site, and imports MealMaster archives, JSON backups, saved recipe pages and\n"
    "schema.org JSON. It may run while the program is open on the same files.";

constexpr const char *kFooter = R"(Data files:
  Without --data the command uses the program's own data directory: SAFFRONEL_HOME (default
  ${XDG_DATA_HOME:-$HOME/.local/share}/saffronel) stands for the drives, and the directory is the
  Path of section [SAFFREL] in drive_c/WINDOWS/WIN.INI (default C:\SAFFREL\), with names matched
  without regard to letter case. With --data DIR the files are DIR/recipe.sfn and DIR/ingreds.sfn:
  DIR is a host directory taken as it stands, and only the files' names in it are matched so.
  Reading commands never create a data file: a missing one reads as empty. import creates a missing
  one, as the program does.
  A recipe is its record in recipe.sfn, cut to the record's fields as the old program stores it, and,
  when the record cannot hold all of it, the whole recipe in recipe.db beside it (an SQLite database,
  one row for each such record, used only while the record is as written with it). The old program,
  or recipe.sfn copied alone, sees the records, cut as before. To copy a book, copy the data
  directory, or make a JSON backup (export --format json). Reading commands and import --dry-run
  never create recipe.db. One that cannot be read is named once and never written: the records
  alone are used (exit status 1); an import that needs it is refused (exit status 2).

Output:
  Results go to standard output, messages to standard error. export writes its format's encoding;
  everything else is UTF-8. A control character in a stored text is shown as \xNN.
  --output and --log never write over a data file or an input: a FILE that is one of the command's
  inputs, or that names (in any letter case, through any link) recipe.sfn, ingreds.sfn, temp.sfn,
  RECIPE.HLP, recipe.db or recipe.db-journal of the data directory, is refused before anything is
  written, with exit status 2. A FILE that is a link is written beside its target and renamed over
  it, so the link stays a link; a link to nothing and a file you may not write are refused.

Exit status:
  0  success
  1  the command ran but found problems or skipped something
  2  a usage error, or a file that cannot be read or written (its name and the system's reason)

Run 'saffronel-cli COMMAND --help' for the options of a command.)";

// A DOS name ("C:\\SAFFREL") followed by where it is on this host, so that the user can find it.
std::string withHostPath(const std::string &name) {
  // The colon in second place marks a DOS name. "C:\SAFFREL" goes on to get its host path in
  // brackets, while "/home/book/recipe.sfn" comes back as it is. The size test keeps name[1]
  // within the string for empty and one-letter names.
  if (name.size() < 2 || name[1] != ':') return name;
  try {
    return name + " (" + host::HostMap::fromEnvironment().toHost(name).string() + ")";
  } catch (const storage::StorageError &) {
    // This function words error messages, so a failure to map the name must not take the place of
    // the error being told; the plain name is used instead.
    return name;
  }
}

}  // namespace

// Finds a data file in one of two ways and opens nothing. With --data the directory is a host
// path, and both names in the result are the same; without it the name goes through the drive
// mapping.
storage::DataFile Context::dataFile(const char *fileName, bool readOnly) const {
  storage::DataFile f;
  if (dataDir) {
    f.name = (std::filesystem::path(*dataDir) / fileName).string();
    f.host = f.name;
  } else {
    // The environment gives the drives, WIN.INI on them gives the data directory, and the mapping
    // turns that directory and the file name into a host file. Nothing is kept between calls, so
    // each call reads the settings again.
    const host::HostMap hosts = host::HostMap::fromEnvironment();
    f = hosts.dataFile(host::readDataPath(hosts.winIni()), fileName);
  }
  // Set after the branches because the second one assigns f as a whole, which would overwrite a
  // flag set earlier.
  f.readOnly = readOnly;
  return f;
}

std::filesystem::path Context::dataFolder() const {
  // The folder is taken from the recipe file's host path, so it follows the same choice between
  // --data and WIN.INI as the files themselves.
  const std::filesystem::path dir = recipeFile(true).host.parent_path();
  // A bare file name has an empty parent path, which names no folder; "." stands for the same
  // place and can be opened or compared.
  return dir.empty() ? std::filesystem::path(".") : dir;
}

void Context::createDefaultFolders() const {
  // Folders are made for the default place only. A --data directory has to exist already, which
  // its option check sees to.
  if (!dataDir) host::HostMap::fromEnvironment().createDefaultFolders();
}

// Writes the prefix and returns the stream, so the caller adds the text and must end the line
// itself.
std::ostream &Context::message() const {
  return err << "saffronel-cli: ";
}

// Works in three stages: declare the commands and options, parse and check them, then run one
// command. CLI11 keeps references to the variables bound below, so each of them has to live until
// parsing is over, and the command reads its options from the same variables afterwards. The
// result is the command's own status, or kFailure for a usage error, an exception or output that
// could not be written.
int run(int argc, const char *const *argv, std::ostream &out, std::ostream &err, bool errIsTerminal,
        std::istream *in, bool inIsTerminal) {
  CLI::App app(kDescription, "saffronel-cli");
  // Commands inherit the app's formatter, so these words replace the library's headings in the
  // help of each command too.
  app.get_formatter()->label("SUBCOMMAND", "COMMAND");
  app.get_formatter()->label("Positionals", "Arguments");
  app.get_formatter()->label("REQUIRED", "(required)");
  app.set_version_flag("--version", "saffronel-cli " + std::string(host::kVersion),
                       "Show the version and exit");
  app.set_help_flag("-h,--help", "Show this help and exit");
  app.require_subcommand(0, 1);  // an unknown command is reported as such, not as a missing one
  // A command copies this setting when it is added, so it must come before the add_subcommand
  // calls. It makes "saffronel-cli list --data DIR" work: list does not know --data and passes it
  // up to the app.
  app.fallthrough();

  // The data directory starts out unset. The --data option is bound to that very member, so once
  // parsing is done the functions of Context see it without further copying.
  Context context{out, err, errIsTerminal, std::nullopt, in, inIsTerminal};
  // The directory check brings a description of its own, which CLI11 would add to the type name in
  // the help; emptying it leaves plain DIR.
  app.add_option("--data", context.dataDir,
                 "Use the data files recipe.sfn and ingreds.sfn in the host directory DIR")
      ->type_name("DIR")
      ->check(CLI::Validator(CLI::ExistingDirectory).description(""));

  // Stays unset unless --type is given, which is how listCommand can tell a request for one type
  // from a request for all.
  std::optional<std::string> listType;
  CLI::App *list = app.add_subcommand("list", "List the recipes");
  list->footer(
      R"(One line per recipe, in file order: the record number, a tab, the type, a tab and the name, with
their trailing blanks removed.)");
  list->add_option("--type", listType,
                   "Only the recipes of type TYPE, compared as the finder compares types: letter case and "
                   "trailing blanks do not count, leading blanks do")
      ->type_name("TYPE");

  CLI::App *types = app.add_subcommand("types", "List the types in use");
  types->footer(
      "Each type once, in the order the finder lists them: by first appearance, spelled as first stored.");

  // Two ways to name one recipe. CLI11 refuses both together through excludes below; neither one
  // given is caught after the parse, because no single option can be marked as required.
  std::optional<std::string> showName;
  std::optional<std::uint32_t> showRecord;
  CLI::App *show = app.add_subcommand("show", "Show a recipe as its printout does");
  show->footer(R"(The recipe in the lines that File > Print Recipe prints, with the blanks at each line's end
removed and a blank line between the paragraphs of the preparation. NAME is compared as Edit current
recipe compares it (letter case and trailing blanks do not count), and the first recipe of that name is
shown. Exit status 1 when there is no such recipe.)");
  CLI::Option *showNameOption = show->add_option("NAME", showName, "The recipe's name")->type_name("");
  CLI::Option *showRecordOption =
      show->add_option("--record", showRecord, "The recipe in record N, counted from 1")->type_name("N");
  // The exclusion works in both directions, so stating it on one of the two options is enough.
  showNameOption->excludes(showRecordOption);

  // Each argument is one entry: search leek potato gives two words, and search "leek soup" gives
  // one with a blank inside, since run does not split it.
  std::vector<std::string> searchWords;
  bool searchIngredients = false;
  CLI::App *search = app.add_subcommand("search", "Find the recipes that contain words");
  search->footer(
      R"(The recipes whose name, ingredient names or preparation contain every one of the WORDS (each in
one of them), letter case ignored, one line each as list prints them. An empty word is a usage
error. Exit status 1, with a message, when no recipe matches.)");
  // required covers only a missing list. A blank entry such as "" still counts as a word for the
  // parser and is refused after the parse.
  search->add_option("WORDS", searchWords, "The words to find")->type_name("")->required();
  search->add_flag("--ingredient", searchIngredients,
                   "Look in the ingredient names only (what can I cook with leeks and potatoes)");

  CLI::App *check = app.add_subcommand("check", "Check both data files");
  check->footer(R"(Reads both data files whole and reports, one line each with the file, the record number
and the name stored there: a partial record at the end, bytes that Windows-1252 leaves undefined
(0x81, 0x8D, 0x8F, 0x90, 0x9D), a control character other than the preparation's line breaks
(CR LF), a lone CR or LF in the preparation, a recipe with an empty name or type, names stored
more than once (compared as the program compares them), ingredient lines with an amount but no
ingredient (a line without an amount, "Salt and pepper" or a heading, is ordinary), and in the
ingredient file empty names and names stored more than once. The last line says what it found:
"no problems found", or how many. Exit status 1 when it reports anything. It never writes.)");

  // A field whose option is absent keeps the value the struct gave it, so the tests after the
  // parse see either a default or a value that passed its check.
  ExportOptions exportOptions;
  CLI::App *exportCmd =
      app.add_subcommand("export", "Export recipes as MealMaster text, JSON, schema.org JSON or a site");
  exportCmd->footer(
      R"(Writes all recipes, the recipes of one type or the named ones to standard output or FILE.
MealMaster text is the form other recipe programs read back: a first line naming the encoding,
then for each recipe the header, Title (the name), Categories (the type), "Yield: 1 recipe", the
ingredient lines and the directions, ending in MMMMM, with CR LF line ends. The record's date, oven
temperature, type of cooking, preparation time and time follow the directions as lines of their
own, so that import reads them back. JSON is one UTF-8 document {"recipes": [...]}: the backup to
make before a big import, which import restores byte for byte.

MealMaster text holds what the format can hold as it is: a standard unit code in the unit column,
numbers and ranges ("1 1/2", "1-2") in the amount column, any other amount ("a pinch", "1,5 kg",
"2 large") in front of the ingredient, each preparation line as a paragraph with its blanks where
it fits a line, an empty line as an empty line. Every record that an import of the export would
not give back as it is stored is named on standard error with what would change ("record 3:
name: leading blank", "record 7: line 3: amount 'a pinch'"), as are a lone LF in a preparation, a
partial last record and a character the encoding lacks (written as ?); the exit status is then 1.

A regular FILE (or the target of a link) is written to a temporary file beside it and renamed
over it when complete, so it is never half written; an existing FILE that is not a regular file (a
FIFO, /dev/stdout) is written in place. FILE is never a data file (see saffronel-cli --help). A
--type or NAMEs that match no recipe are said on standard error with exit status 1, and no file
is written; all recipes are written even from an empty book.

html makes a cookbook site in the folder DIR of --output (which it needs): index.html listing the
types and under each its recipes, and one page per recipe that prints on a sheet of its own and
carries its recipe as schema.org JSON-LD, so that search engines and web recipe managers that
import a saved page take it whole. The site holds a file .saffronel-site, which marks it as one
that an export made: DIR must not exist or must hold that file, and the new site replaces the
earlier one at once (it is written beside DIR and exchanged with it), so DIR is never half
written. Any other existing DIR, one whose file system cannot exchange folders, and the data
directory, a folder in it or one holding it are refused with exit status 2, and nothing is
written.

schema writes the recipes as schema.org Recipe JSON: one array to standard output or FILE, or with
--output DIR/ (ending in /, or an existing folder) DIR/NAME/recipe.json for each recipe, the
folder written and refused as a site is. Each recipe also carries the whole recipe as the JSON
backup holds it, under "saffronel:recipe", so that import gives it back as it was.)");
  // IsMember compares exactly, letter case included, so the later tests against "mealmaster" and
  // "html" can be plain comparisons.
  exportCmd->add_option("--format", exportOptions.format, "mealmaster (the default), json, schema or html")
      ->type_name("FORMAT")
      ->check(CLI::IsMember({"mealmaster", "json", "schema", "html"}));
  // Left unset when absent instead of being filled with cp1252, so that an encoding given along
  // with another format can be told apart and refused.
  exportCmd
      ->add_option("--encoding", exportOptions.encoding,
                   "MealMaster only: cp1252 (the default), utf-8, cp437 or latin1")
      ->type_name("ENCODING")
      ->check(CLI::IsMember({"cp1252", "utf-8", "cp437", "latin1"}));
  exportCmd
      ->add_option("--type", exportOptions.type, "Only the recipes of type TYPE, compared as list --type")
      ->type_name("TYPE");
  // No check for an existing path belongs here: the value may be a file or a folder that the
  // export has yet to make. Whether it would hit a data file is tested before the command runs.
  exportCmd
      ->add_option("--output,-o", exportOptions.output,
                   "Write to FILE instead of standard output (the folder of a site)")
      ->type_name("FILE");
  exportCmd->add_option("NAME", exportOptions.names, "Only these recipes: the first recipe of each name")
      ->type_name("");

  ImportOptions importOptions;
  CLI::App *importCmd = app.add_subcommand(
      "import", "Import MealMaster archives, JSON backups, saved recipe pages or schema.org");
  // The delimiter "help" is needed because the text itself contains a closing bracket followed by
  // a quote, as in "TITLE (2)"; a raw string without a delimiter would end there.
  importCmd->footer(
      R"help(Appends the recipes of the files to the recipe file; FILE - is standard input, and a file
named twice is read once. The files are read whole first, with the data files untouched; then all
their recipes are appended at once, all or nothing: a failed write leaves both data files as they
were, and says so. An import cut short (the machine stopped) is completed by running it again.

Every recipe that differs from those in the recipe file and from the others of the import is
kept: one whose whole title (letter case and trailing blanks ignored) is taken is kept as
"TITLE (2)", "TITLE (3)"...; only the same recipe is skipped, and a recipe without a title. With
--skip-taken a recipe whose title is taken is skipped instead, and the log says where that
title's recipe is. A JSON backup gives back every record it holds, names and control characters
included, and compares only with the recipes that were in the file before the import. A recipe's
type is its first category ("None" is none), or the --type value when it has none. Each recipe
is kept whole, its title and every category included, in any script: the record's name and type
are made from the title and the first category (letters that Windows-1252 lacks written in Latin
letters, what is still outside it dropped, cut at 35 and 20 characters, the name made distinct
from the other records' names with " (2)"); what else the record cannot hold (an amount over 10,
an ingredient over 20, a preparation over 400 characters; lines after the 21st; a character that
Windows-1252 lacks, stored there as ?) is cut in the record only, and the whole recipe goes into
recipe.db (see Data files in saffronel-cli --help). In a MealMaster file control characters
become blanks.

The log (standard error, or --log FILE) names the encoding taken for each MealMaster file, then
one line for each recipe skipped (and why), renamed, listed under another name or type than its
whole title and category, or cut (what reading changed) with its file and line, quoting the
whole title, then a line 'imported N, skipped M, cut K' for each file, and last the records the
recipes went into, 'appended records 2197-2410' ('appended record 7'; 'would append ...' with
--dry-run): 'saffronel-cli delete --record 2197-2410 --yes' takes the import out again. A file
without recipes is logged as such; a UTF-16 or UTF-32 file, and a JSON file that is not such a
document, are refused whole and logged. Exit status 1 when anything was skipped, cut or refused,
or a file held no recipe, or when the recipes went in but the --log FILE could not be written
(standard error says so); 2 when a file cannot be read or a data file cannot be written. The
--log FILE is never a data file or an input.

auto encoding: a file that is valid UTF-8 is read as UTF-8; otherwise the encoding that the first
line of our export names; otherwise CP437 or Windows-1252, whichever makes more sense of the bytes
above 0x7F, CP437 on a tie. Each byte is weighed in its context: the quotes, dashes, ellipsis and
euro sign of Windows-1252 where punctuation stands, the letters of CP437 inside words; the log
names the characters that decided, as in 'read as cp1252: ’ “ ” –'.

Recipe pages: most recipe sites describe their recipe in the page for search engines, as schema.org
JSON-LD or microdata. Save the page in the browser (File > Save Page As, "Web Page, HTML only" is
enough) and import the saved .html file: every recipe the page describes is imported, with its
name, categories, ingredients (the leading amount and unit to the amount), steps, times, yield,
date and address (the source). A FILE that is a folder stands for its *.html, *.htm and *.json
files, in the byte order of their names, and the recipe.json of each folder in it; the *_files
folder that a browser saves beside a page is not read. Each page is read by a process of its own
with limits on its memory and time, so a page that passes them (or one over 64 MB) is logged and
the import goes on. A page that describes no recipe is logged with "no recipes found"; what the
page itself gave cause to note (a block that is not JSON, a recipe without ingredients or steps,
skipped) is logged with its file name, and a recipe's lines say its number in the file. A
recipe's type is its first category, else the --type value. schema.org JSON (a recipe alone, in
an array or a @graph, as a web recipe manager's recipe.json holds it) is read the same way, and
what our export wrote comes back whole.

auto format: a file whose first character (after blanks and a byte-order mark) is < is a page (a
UTF-16 page with its byte-order mark too); [ is schema.org JSON; { is a JSON backup when the
object holds a "recipes" array and schema.org JSON otherwise; anything else MealMaster text.)help");
  importCmd
      ->add_option("--format", importOptions.format, "auto (the default), mealmaster, json, html or schema")
      ->type_name("FORMAT")
      ->check(CLI::IsMember({"auto", "mealmaster", "json", "html", "schema"}));
  importCmd
      ->add_option("--encoding", importOptions.encoding,
                   "MealMaster only: auto (the default), cp437, cp850, cp1252, latin1 or utf-8")
      ->type_name("ENCODING")
      ->check(CLI::IsMember({"auto", "cp437", "cp850", "cp1252", "latin1", "utf-8"}));
  // The type is checked while parsing, so a value that no record could hold is a usage error
  // before any file is read. A check returns an empty string to accept a value and otherwise the
  // words that follow the option's name in the message.
  importCmd
      ->add_option("--type", importOptions.type,
                   "The type of a recipe that has none: at most 20 characters (default Imported for "
                   "MealMaster; without it a JSON recipe's empty type stays empty)")
      ->type_name("TYPE")
      ->check([](const std::string &type) -> std::string {
        // Spaces and tabs alone count as blank, and so does an empty value, since
        // find_first_not_of finds nothing in either.
        if (type.find_first_not_of(" \t") == std::string::npos) return "must not be blank";
        try {
          // Measures the text as the record stores it, not as typed: é takes two bytes in UTF-8
          // but one in Windows-1252. With the width of 20 that the help names, a type of 21 plain
          // letters is refused with "is longer than 20 characters".
          if (storage::RecipeRecord::storedSize(storage::RecipeRecord::Field::Type, type) >
              storage::RecipeRecord::width(storage::RecipeRecord::Field::Type))
            return "is longer than " +
                   std::to_string(storage::RecipeRecord::width(storage::RecipeRecord::Field::Type)) +
                   " characters";
        } catch (const storage::UnmappableText &) {
          // Measuring has to convert the text, and a character without a place in the record's
          // encoding throws. Caught here, it becomes the option's own message like the other two
          // cases.
          return "holds a character that Windows-1252 lacks";
        }
        return {};
      });
  importCmd->add_flag("--rename", importOptions.rename,
                      "Keep a recipe whose title is taken (by a different recipe) as \"TITLE (2)\", "
                      "\"TITLE (3)\"...: what a plain import does");
  importCmd->add_flag("--skip-taken", importOptions.skipTaken,
                      "Skip a recipe whose title is taken by a different recipe instead of keeping it as "
                      "\"TITLE (2)\"");
  importCmd->add_flag("--add-ingredients", importOptions.addIngredients,
                      "Add each ingredient name not yet in the ingredient file, once, with flag n, of every "
                      "recipe that is in the recipe file after the import");
  importCmd->add_flag("--dry-run", importOptions.dryRun,
                      "Do everything, the log included, but write no data file; say so when the import "
                      "would be refused (a data file or recipe.db that cannot be written or read)");
  // Unset means that the log goes to standard error; a value is compared with the data files and
  // the inputs before the import starts.
  importCmd->add_option("--log", importOptions.log, "Write the log to FILE instead of standard error")
      ->type_name("FILE");
  // Existence is not checked here, because "-" is a valid FILE that stands for standard input and
  // not for a path.
  importCmd->add_option("FILE", importOptions.files, "The files to import")->type_name("")->required();

  // Names, records and a type are three ways to choose recipes. They are bound separately, and the
  // rule that just one of them is used is applied after the parse.
  DeleteOptions deleteOptions;
  CLI::App *deleteCmd = app.add_subcommand("delete", "Take recipes out of the book");
  deleteCmd->footer(
      R"(Deletes the named recipes (the first recipe of each name, found as show finds it), the records
given (N, or N-M for records N to M) or every recipe of a type (compared as list --type). The
recipes are listed as list lists them, and then the command asks on the terminal, "Delete 3
recipes? [y/N]"; with --yes it deletes without asking, and without a terminal to ask on it deletes
nothing unless --yes is given. --dry-run only lists them. The records after a deleted one move up
by one, as the finder then lists them.

import logs the records it appended ("appended records 2197-2410"), so that 'saffronel-cli delete
--record 2197-2410 --yes' takes an import out again.

The recipe file is written anew beside itself, flushed and renamed over the old one, so a
failure or a stopped machine leaves the book as it was or without the recipes, never half; then
their whole recipes leave recipe.db, and no other recipe's row changes. A recipe file that
is a link stays a link; bytes after its last whole record, which are no recipe, are dropped and
said so. Where the data directory cannot be locked (some network file systems) it is refused. Exit status 1 when a name, record or type was not found (the others are deleted) or
the answer was not yes, 2 for a failure, with the book as it was.)");
  deleteCmd->add_option("NAME", deleteOptions.names, "The recipes' names")->type_name("");
  // The check runs on each value and only decides whether it reads as a record or a range; "7" and
  // "2197-2410" are the forms meant.
  deleteCmd->add_option("--record", deleteOptions.records, "The recipes in records N, or N to M")
      ->type_name("N|N-M")
      ->check([](const std::string &text) -> std::string {
        return recordRange(text) ? "" : "must be a record number N or a range N-M, counted from 1";
      });
  deleteCmd->add_option("--type", deleteOptions.type, "Every recipe of type TYPE")->type_name("TYPE");
  deleteCmd->add_flag("--yes,-y", deleteOptions.yes, "Delete without asking");
  deleteCmd->add_flag("--dry-run", deleteOptions.dryRun, "List the recipes, and delete nothing");

  // With an empty filter get_subcommands returns all commands declared; the call without an
  // argument, used after the parse, returns those found on the command line.
  for (CLI::App *command : app.get_subcommands({})) command->group("Commands");
  app.footer(kFooter);  // after the commands, which would take it over as their own

  // The tests after the parse throw CLI11's own errors, so they end in the same handler as a
  // mistake the parser finds. A request for help or the version leaves parse as an exception too
  // and so skips them.
  try {
    app.parse(argc, argv);
    // Reached with an empty list because the minimum number of commands above is 0. RequiredError
    // adds "is required" to its text, which makes "A command is required".
    if (app.get_subcommands().empty()) throw CLI::RequiredError("A command");
    if (*show && !showName && !showRecord) throw CLI::RequiredError("NAME or --record");
    // Adds up three yes-or-no values, and only a sum of 1 passes. A name together with --type
    // gives 1 + 0 + 1 = 2, and delete with nothing chosen gives 0; both are refused, so a bare
    // delete never reaches the command.
    if (*deleteCmd && (!deleteOptions.names.empty()) + (!deleteOptions.records.empty()) +
                              deleteOptions.type.has_value() != 1)
      throw CLI::ValidationError("delete", "give NAMEs, --record or --type, one of them");
    // One blank word is enough to refuse the search, even beside good ones. The test looks for a
    // character other than a space, so "" and "  " both fail it.
    if (*search && std::ranges::any_of(searchWords, [](const std::string &w) {
          return w.find_first_not_of(' ') == std::string::npos;
        }))
      throw CLI::ValidationError("WORDS", "an empty word is in every recipe; give words to find");
    // An encoding that would have no effect is refused instead of being passed over in silence.
    if (exportOptions.format != "mealmaster" && exportOptions.encoding)
      throw CLI::ValidationError("--encoding", "is for MealMaster only; the other formats are UTF-8");
    // A site is a folder of files and cannot go to standard output. The comma at the end of the
    // text is meant: the error reads "--output DIR, the folder of the site, is required".
    if (exportOptions.format == "html" && !exportOptions.output)
      throw CLI::RequiredError("--output DIR, the folder of the site,");
  } catch (const CLI::ParseError &e) {
    // CLI11 reports --help and --version as errors with exit code 0; exit then prints the text
    // asked for to out, and the run counts as a success.
    if (e.get_exit_code() == 0) return app.exit(e, out, err);
    std::string help = "saffronel-cli";
    // Points to the help nearest the mistake: a bad option after list gives 'saffronel-cli list
    // --help', and an error before any command was recognised gives 'saffronel-cli --help'.
    for (const CLI::App *command : app.get_subcommands({}))
      if (command->parsed()) help += " " + command->get_name();
    err << "saffronel-cli: " << e.what() << "\nRun '" << help << " --help' for more information.\n";
    return kFailure;
  }

  // A store of the earlier form is converted by the first command that writes: a progress line meanwhile,
  // and what the conversion did to the book said.
  std::unique_ptr<Progress> converting;
  // Three callbacks: progress, end and message. The first progress call makes the Progress with
  // the total it is given, so a run that converts nothing shows none; the end call drops it, and a
  // later conversion starts a new one. They hold references to converting and context, which are
  // locals of run.
  book::setReporter({[&](const std::string &file, std::uint64_t done, std::uint64_t total) {
                       if (!converting)
                         converting = std::make_unique<Progress>(
                             context, withHostPath(file) + ": converting to the store's new form", total);
                       converting->step(done);
                     },
                     [&] { converting.reset(); },
                     [&](const std::string &file, const std::string &text) {
                       // The file name and text are escaped together, and the line end is added
                       // afterwards so that it is not escaped with them.
                       context.message() << escapeControls(withHostPath(file) + ": " + text) << '\n';
                     }});
  // Removes the callbacks on every way out of run, exceptions included, since they refer to its
  // locals. It is declared after converting and therefore destroyed before it, so no callback can
  // reach a Progress pointer that is already gone.
  struct Unset {
    ~Unset() { book::setReporter({}); }
  } unset;

  try {
    // An output that would write over a data file or an input is refused before anything is read.
    if (*exportCmd && exportOptions.output)
      host::refuseKeptOrInput("--output", *exportOptions.output, context.dataFolder(), {});
    // The log must also stay off the inputs, so the FILE arguments are first turned into the list
    // of files they stand for. An export has no inputs and passes an empty list above.
    if (*importCmd && importOptions.log)
      host::refuseKeptOrInput("--log", *importOptions.log, context.dataFolder(),
                        book::importFiles(importOptions.files));
    // The limit of one command and the test for none leave just one of these branches true, so
    // their order does not matter and status is always the result of a command.
    int status = kOk;
    if (*list)
      status = listCommand(context, listType);
    else if (*types)
      status = typesCommand(context);
    else if (*show)
      status = showCommand(context, showName, showRecord);
    else if (*search)
      status = searchCommand(context, searchWords, searchIngredients);
    else if (*check)
      status = checkCommand(context);
    else if (*exportCmd)
      status = exportCommand(context, exportOptions);
    else if (*importCmd)
      status = importCommand(context, importOptions);
    else if (*deleteCmd)
      status = deleteCommand(context, deleteOptions);
    // Cleared so that a value left by some earlier call is not taken for the reason of a failed
    // flush.
    errno = 0;
    // Buffered output may fail only here, on a full disk for instance, and an earlier failed write
    // still shows in the stream's state. Either way the run fails, even if the command itself
    // reported success. A stream need not set errno, so EIO stands in when it is still 0.
    if (!out.flush()) {
      context.message() << "standard output: cannot write: " << std::strerror(errno ? errno : EIO) << '\n';
      return kFailure;
    }
    return status;
  } catch (const storage::StorageError &e) {
    // Results written so far are pushed out first, so that on a shared terminal they come before
    // the message that explains why they stop.
    out.flush();
    context.message() << withHostPath(e.path()) << ": " << e.reason() << '\n';
  } catch (const std::bad_alloc &) {
    // This handler has to stand before the one for std::exception, from which bad_alloc derives;
    // after it, it would never be chosen.
    out.flush();
    context.message() << "out of memory\n";
  } catch (const std::exception &e) {
    out.flush();
    context.message() << e.what() << '\n';
  }
  // Reached from the handlers above only, since the try block returns on its own when nothing is
  // thrown.
  return kFailure;
}

}  // namespace cli
