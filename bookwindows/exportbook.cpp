/*
 * Builds one window for two jobs, told apart by kind_: a backup in a fixed format, or an export
 * whose format and encoding the user chooses. The constructor lays out the controls for both and
 * hides the choices for a backup. The save button asks for a path, packs the choices into an
 * ExportChoice and runs the export within the click handler, while a hook collects the notes. The
 * count and the notes then go into the notes box; a failure shows a message instead and leaves
 * that box empty.
 */
#include "bookwindows/exportbook.h"

#include <QDir>
#include <QShortcut>
#include <exception>

#include "book/export.h"
#include "host/outputfile.h"
#include "platform/access.h"
#include "platform/design.h"
#include "platform/program.h"

using namespace platform;

namespace {

// Each format of the Export window: its name for the export, its caption, the suggested file and the
// save dialog's filter.
struct Format {
  const char *format, *caption, *suggested, *filter;
};
// The order matters: the constructor fills the format box from this array, and saveButton_Click
// uses the box's index to find the entry again. An entry left out of the box would shift the ones
// after it.
constexpr Format kFormats[] = {
    {"mealmaster", "MealMaster text (other recipe programs read it)", "recipes.mmf",
     "MealMaster files (*.mmf *.txt);;All files (*)"},
    {"html", "Cookbook site (a folder of web pages)", "cookbook", "Folders (*)"},
    {"schema", "schema.org JSON (web recipe managers read it)", "recipes.json",
     "JSON files (*.json);;All files (*)"},
};
// Stands outside kFormats so that the format box does not offer it; the caption is empty because
// nothing shows it.
constexpr Format kBackup = {"json", "", "recipes-backup.json", "JSON backups (*.json);;All files (*)"};

// The first of each pair is the name handed to the export, the second the text shown. The box
// starts on the first pair.
constexpr std::pair<const char *, const char *> kEncodings[] = {
    {"cp1252", "Windows-1252"},
    {"utf-8", "UTF-8"},
    {"cp437", "DOS code page 437"},
    {"latin1", "Latin-1 (ISO 8859-1)"},
};

}  // namespace

ExportBook::ExportBook(Program &program, Kind kind)
    : Form(program, kind == Kind::Backup ? QStringLiteral("backupbook") : QStringLiteral("exportrecipes")),
      kind_(kind) {
  const bool backup = kind == Kind::Backup;
  setWindowTitle(backup ? QStringLiteral("Back Up the Recipe Book") : QStringLiteral("Export Recipes"));
  setAccessibleName(windowTitle());
  setWindowIcon(appIcon());
  move(px(1485), px(1515));

  panel = panel3D(this, QStringLiteral("panel"));
  setCentralWidget(panel);
  explain = label(panel, QStringLiteral("explain"),
                  backup ? QStringLiteral("A backup holds every recipe whole in one JSON file. Importing it "
                                          "gives the recipes back as they are now.")
                         : QStringLiteral("Writes every recipe in a form other programs read. Each recipe an "
                                          "import would not give back as it is stored is noted below."),
                  120, 120, 5760, 450);
  explain->setWordWrap(true);
  formatLabel = label(panel, QStringLiteral("formatLabel"), QStringLiteral("&Format:"), 120, 720, 1200, 225);
  format = control<QComboBox>(panel, QStringLiteral("format"), 1350, 690, 4530, 315);
  for (const Format &f : kFormats)
    format->addItem(QString::fromUtf8(f.caption), QString::fromLatin1(f.format));
  encodingLabel =
      label(panel, QStringLiteral("encodingLabel"), QStringLiteral("&Encoding:"), 120, 1110, 1200, 225);
  encoding = control<QComboBox>(panel, QStringLiteral("encoding"), 1350, 1080, 4530, 315);
  for (const auto &[name, caption] : kEncodings)
    encoding->addItem(QString::fromUtf8(caption), QString::fromLatin1(name));
  // The backup has no choices: what follows moves up by their rows.
  const int shift = backup ? 780 : 0;
  formatLabel->setVisible(!backup);
  format->setVisible(!backup);
  encodingLabel->setVisible(!backup);
  encoding->setVisible(!backup);
  // For a backup the button lands at 1500 - 780 = 720, level with the hidden Format label.
  saveButton = button(panel, QStringLiteral("saveButton"),
                      backup ? QStringLiteral("&Back up...") : QStringLiteral("E&xport..."), 1350,
                      1500 - shift, 1800, 345);
  notesLabel =
      label(panel, QStringLiteral("notesLabel"), QStringLiteral("&Notes:"), 120, 1980 - shift, 1200, 225);
  notes = control<QPlainTextEdit>(panel, QStringLiteral("notes"), 120, 2220 - shift, 5760, 1800);
  notes->setReadOnly(true);
  notes->setTabChangesFocus(true);
  helpButton =
      button(panel, QStringLiteral("helpButton"), QStringLiteral("&Help"), 3540, 4140 - shift, 1110, 345);
  closeButton =
      button(panel, QStringLiteral("closeButton"), QStringLiteral("Close"), 4770, 4140 - shift, 1110, 345);
  setFixedSize(px(6000), px(4605 - shift));

  // For a backup the two hidden boxes stay in this chain; Qt passes over widgets that are not
  // visible when Tab is pressed.
  QWidget *tabOrder[] = {format, encoding, saveButton, notes, helpButton, closeButton};
  for (std::size_t i = 1; i < std::size(tabOrder); ++i) setTabOrder(tabOrder[i - 1], tabOrder[i]);
  nameAfter(format, formatLabel);
  nameAfter(encoding, encodingLabel, QStringLiteral("the characters of the MealMaster file"));
  nameAfter(notes, notesLabel, QStringLiteral("what was written, and what the export noted"));
  saveButton->setAccessibleDescription(QStringLiteral("choose the file and write it"));
  pressOnEscape(closeButton);
  auto *f1 = new QShortcut(QKeySequence(Qt::Key_F1), this);
  connect(f1, &QShortcut::activated, this, &ExportBook::helpButton_Click);
  (backup ? static_cast<QWidget *>(saveButton) : format)->setFocus();

  // Connected after the box is filled, since adding the first item already changes the current
  // index. No first call is needed: the box starts on mealmaster, the format that uses the
  // encoding.
  connect(format, &QComboBox::currentIndexChanged, this, &ExportBook::format_Change);
  connect(saveButton, &QPushButton::clicked, this, &ExportBook::saveButton_Click);
  connect(helpButton, &QPushButton::clicked, this, &ExportBook::helpButton_Click);
  connect(closeButton, &QPushButton::clicked, this, &ExportBook::closeButton_Click);
}

// The encoding is MealMaster's alone.
void ExportBook::format_Change() {
  // Compares the item's data, not its caption, so a caption can be reworded without touching this
  // test.
  encoding->setEnabled(format->currentData().toString() == QLatin1String("mealmaster"));
}

void ExportBook::saveButton_Click() {
  // currentIndex() is -1 when nothing is selected; max() turns that into the first format.
  const Format &f = kind_ == Kind::Backup ? kBackup : kFormats[std::max(0, format->currentIndex())];
  const QString path = program().dialogs().saveFile(this, windowTitle(),
                                                    QDir::home().filePath(QString::fromLatin1(f.suggested)),
                                                    QString::fromLatin1(f.filter));
  // Returns before notes->clear(), so the notes of an earlier export stay on show when no file is
  // chosen.
  if (path.isEmpty()) return;
  book::ExportChoice choice;
  choice.format = f.format;
  // Passed along for every format, even while the box is disabled or hidden.
  choice.encoding = encoding->currentData().toString().toStdString();
  choice.output = path.toStdString();
  QStringList said;
  book::ExportHooks hooks;
  // Holds a reference to said, which therefore has to live until exportBook has returned.
  hooks.note = [&said](const std::string &line) { said << QString::fromStdString(line); };
  notes->clear();
  book::ExportResult result;
  try {
    const storage::DataFile file = program().dataFile(host::kRecipeFile);
    std::filesystem::path dataDir = file.host.parent_path();
    // A bare file name has an empty parent path; "." names the same folder explicitly.
    if (dataDir.empty()) dataDir = ".";
    // Never over a data file, as saffronel-cli export --output.
    host::refuseKeptOrInput(kind_ == Kind::Backup ? "the backup" : "the export", *choice.output, dataDir, {});
    result = book::exportBook(file, choice, nullptr, dataDir, hooks);
  } catch (const storage::StorageError &e) {
    program().reportFailure(this, e);
    return;
  } catch (const std::exception &e) {
    // A folder the site may not replace (exchange::ExportRefused), a failure writing it, memory.
    program().dialogs().message(this, kAppTitle,
                                QStringLiteral("%1\n%2").arg(path, QString::fromStdString(e.what())),
                                Dialogs::Icon::Stop);
    return;
  }
  QStringList shown;
  // In the plural text the path goes in last: a chained arg() would take a %2 within an already
  // inserted path for a placeholder. No recipes at all reads "0 recipes written to".
  shown << (result.written == 1 ? QStringLiteral("1 recipe written to %1.").arg(path)
                                : QStringLiteral("%1 recipes written to %2.").arg(result.written).arg(path));
  // Depends on the hook alone: said is empty only if the export reported no line.
  shown << (said.isEmpty() ? QStringLiteral("Nothing to note: an import gives every recipe back as it is.")
                           : QStringLiteral("Notes:"));
  shown << said;
  notes->setPlainText(shown.join(u'\n'));
  notes->setFocus();
}

// Serves both the button and F1; the kind picks the help topic.
void ExportBook::helpButton_Click() {
  program().services().help.request(
      this, program().dataFileName(host::kHelpFile), HelpEngine::kHelpKey,
      kind_ == Kind::Backup ? QStringLiteral("BACKUPBOOK") : QStringLiteral("EXPORTRECIPES"));
}

void ExportBook::closeButton_Click() {
  program().unload(this);
}
