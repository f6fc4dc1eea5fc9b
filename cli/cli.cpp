#include "cli/cli.h"

#include <CLI/CLI.hpp>

#include "cli/context.h"
#include "host/hostpaths.h"
#include "host/profile.h"
#include "storage/error.h"

namespace cli {

namespace {

constexpr const char *kDescription =
    "saffronel-cli reads and writes the recipe book of Saffronel without a window: it lists, shows, "
    "searches and checks the recipes, exports them as MealMaster text or JSON and imports MealMaster "
    "archives and JSON backups. It may run while the program is open on the same files.";

constexpr const char *kFooter = R"(Data files:
  Without --data the command uses the program's own data directory: SAFFRONEL_HOME (default
  ${XDG_DATA_HOME:-$HOME/.local/share}/saffronel) stands for the drives, and the directory is the
  Path of section [SAFFREL] in drive_c/WINDOWS/WIN.INI (default C:\SAFFREL\), with names matched
  without regard to letter case. With --data DIR the files are DIR/recipe.sfn and DIR/ingreds.sfn.
  Reading commands never create a data file: a missing one reads as empty. import creates a missing
  one, as the program does.

Output:
  Results go to standard output, messages to standard error. export writes its format's encoding;
  everything else is UTF-8. A control character in a stored text is shown as \xNN.

Exit status:
  0  success
  1  the command ran but found problems or skipped something
  2  a usage error, or a file that cannot be read or written (its name and the system's reason)

Run 'saffronel-cli COMMAND --help' for the options of a command.)";

std::string dataFileIn(const std::string &dir, const char *name) {
  return (std::filesystem::path(dir) / name).string();
}

}  // namespace

storage::DataFile Context::recipeFile(bool readOnly) const {
  storage::DataFile f;
  if (dataDir) {
    f.name = dataFileIn(*dataDir, "recipe.sfn");
    f.host = f.name;
  } else {
    const host::HostMap hosts = host::HostMap::fromEnvironment();
    f = hosts.dataFile(host::readDataPath(hosts.winIni()), "recipe.sfn");
  }
  f.readOnly = readOnly;
  return f;
}

storage::DataFile Context::ingredientFile(bool readOnly) const {
  storage::DataFile f;
  if (dataDir) {
    f.name = dataFileIn(*dataDir, "ingreds.sfn");
    f.host = f.name;
  } else {
    const host::HostMap hosts = host::HostMap::fromEnvironment();
    f = hosts.dataFile(host::readDataPath(hosts.winIni()), "ingreds.sfn");
  }
  f.readOnly = readOnly;
  return f;
}

void Context::createDefaultFolders() const {
  if (!dataDir) host::HostMap::fromEnvironment().createDefaultFolders();
}

std::ostream &Context::message() const {
  return err << "saffronel-cli: ";
}

int run(int argc, const char *const *argv, std::ostream &out, std::ostream &err, bool errIsTerminal) {
  CLI::App app(kDescription, "saffronel-cli");
  app.footer(kFooter);
  app.set_version_flag("--version", "saffronel-cli " SAFFRONEL_VERSION, "Show the version and exit");
  app.set_help_flag("-h,--help", "Show this help and exit");
  app.require_subcommand(1, 1);
  app.fallthrough();

  Context context{out, err, errIsTerminal, std::nullopt};
  app.add_option("--data", context.dataDir,
                 "Use the data files recipe.sfn and ingreds.sfn in the host directory DIR")
      ->type_name("DIR")
      ->check(CLI::ExistingDirectory);

  std::optional<std::string> listType;
  CLI::App *list =
      app.add_subcommand("list", "One line per recipe in file order: record number, tab, type, tab, name");
  list->add_option("--type", listType,
                   "Only the recipes of type TYPE, compared as the finder compares: letter case and "
                   "trailing blanks do not count")
      ->type_name("TYPE");

  CLI::App *types =
      app.add_subcommand("types", "The types in use, each once, in the order the finder lists them");

  std::optional<std::string> showName;
  std::optional<std::uint32_t> showRecord;
  CLI::App *show = app.add_subcommand(
      "show",
      "The recipe in the lines of its printout: the first recipe of that name, as Edit current recipe "
      "finds it, or the recipe in record N");
  CLI::Option *showNameOption =
      show->add_option("NAME", showName, "The recipe's name (letter case and trailing blanks do not count)");
  CLI::Option *showRecordOption =
      show->add_option("--record", showRecord, "The recipe in record N, counted from 1")->type_name("N");
  showNameOption->excludes(showRecordOption);
  show->require_option(1);

  std::vector<std::string> searchWords;
  bool searchIngredients = false;
  CLI::App *search = app.add_subcommand(
      "search",
      "The recipes whose name, ingredient names or preparation contain every word, letter case "
      "ignored; one line each, as list prints them");
  search->add_option("WORDS", searchWords, "The words to find")->required();
  search->add_flag("--ingredient", searchIngredients,
                   "Look in the ingredient names only (\"what can I cook with leeks and potatoes\")");

  CLI::App *check = app.add_subcommand(
      "check",
      "Read both data files whole and report, one line each with its record number: a partial record at "
      "the end, bytes Windows-1252 leaves undefined, control characters other than the preparation's "
      "line breaks (CR LF), a lone CR or LF in the preparation, an empty name or type, names stored more "
      "than once, ingredient lines whose amount alone or name alone is blank. Exit status 1 when it "
      "reports anything. It never writes");

  ExportOptions exportOptions;
  CLI::App *exportCmd = app.add_subcommand(
      "export",
      "Write all recipes, the recipes of one type or the named ones to standard output or FILE. A "
      "regular FILE is written to a temporary file beside it and renamed over it when complete, so it is "
      "never half written; an existing FILE that is not a regular file (a FIFO, /dev/stdout) is written in "
      "place. A record that an import cannot give back as it is (a lone LF in its preparation, a partial "
      "last record) is named on standard error, and the exit status is 1");
  exportCmd
      ->add_option("--format", exportOptions.format,
                   "mealmaster (the default): MealMaster text every recipe program reads back; json: "
                   "one UTF-8 JSON document, a backup that import restores exactly")
      ->type_name("FORMAT")
      ->check(CLI::IsMember({"mealmaster", "json"}));
  exportCmd
      ->add_option("--encoding", exportOptions.encoding,
                   "The MealMaster file's encoding: cp1252 (the default), utf-8, cp437 or latin1. A "
                   "character the encoding lacks is written as ? and named on standard error")
      ->type_name("ENCODING")
      ->check(CLI::IsMember({"cp1252", "utf-8", "cp437", "latin1"}));
  exportCmd->add_option("--type", exportOptions.type, "Only the recipes of type TYPE, as list --type")
      ->type_name("TYPE");
  exportCmd->add_option("--output,-o", exportOptions.output, "Write to FILE instead of standard output")
      ->type_name("FILE");
  exportCmd->add_option("NAME", exportOptions.names,
                        "Only these recipes: for each name the first recipe of that name");

  ImportOptions importOptions;
  CLI::App *importCmd = app.add_subcommand(
      "import",
      "Append the recipes of MealMaster or JSON files to the recipe file. The files are read whole first; "
      "then the recipes are appended together, all or nothing: a failed write leaves both data files as "
      "they were. A recipe without a name, or whose name is already in the recipe file or came earlier "
      "in the import, is skipped (a JSON backup skips only names in the file before the import). A "
      "field wider than the record's, lines after the 21st and a character Windows-1252 lacks are cut or "
      "stored as ?. The log names each recipe skipped or cut with its file and line, then prints "
      "'imported N, skipped M, cut K' for each file");
  importCmd
      ->add_option("--format", importOptions.format,
                   "auto (the default: JSON when the file starts with {, MealMaster otherwise), "
                   "mealmaster or json")
      ->type_name("FORMAT")
      ->check(CLI::IsMember({"auto", "mealmaster", "json"}));
  importCmd
      ->add_option("--encoding", importOptions.encoding,
                   "The MealMaster files' encoding: auto (the default), cp437, cp850, cp1252, latin1 "
                   "or utf-8. auto takes a file that is valid UTF-8 as UTF-8, then the encoding that "
                   "the first line of our export names, and otherwise guesses between CP437 and "
                   "Windows-1252 by which reads more bytes above 0x7F as letters, degree signs, "
                   "fractions, quotes and dashes (CP437 on a tie)")
      ->type_name("ENCODING")
      ->check(CLI::IsMember({"auto", "cp437", "cp850", "cp1252", "latin1", "utf-8"}));
  importCmd
      ->add_option("--type", importOptions.type, "The type of a recipe that has none (default \"Imported\")")
      ->type_name("TYPE");
  importCmd->add_flag("--add-ingredients", importOptions.addIngredients,
                      "Add every ingredient name not yet in the ingredient file, once, with flag n");
  importCmd->add_flag("--dry-run", importOptions.dryRun,
                      "Do everything, the log included, but write no data file");
  importCmd->add_option("--log", importOptions.log, "Write the log to FILE instead of standard error")
      ->type_name("FILE");
  importCmd->add_option("FILE", importOptions.files, "The files to import")->required();

  try {
    app.parse(argc, argv);
    if (exportOptions.format == "json" && exportOptions.encoding)
      throw CLI::ValidationError("--encoding", "is for MealMaster only; JSON is always UTF-8");
  } catch (const CLI::ParseError &e) {
    if (e.get_exit_code() == 0) return app.exit(e, out, err);
    err << "saffronel-cli: " << e.what() << "\nRun 'saffronel-cli --help' for more information.\n";
    return kFailure;
  }

  try {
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
    if (!out.flush()) {
      context.message() << "standard output: cannot write\n";
      return kFailure;
    }
    return status;
  } catch (const storage::StorageError &e) {
    out.flush();
    context.message() << e.path() << ": " << e.reason() << '\n';
    return kFailure;
  }
}

}  // namespace cli
