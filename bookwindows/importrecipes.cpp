/*
 * Imports recipe files on a worker thread while a modal dialog shows the progress, then displays
 * the log and can delete what was added. importPaths starts an ImportRun, which receives the
 * import's listener calls on the worker; a timer on the window's thread polls it through atomics
 * and a mutex. Its state leaves Reading once, for Cancelling or for Adding, so Cancel and the
 * append cannot both win. The other results are read only after join(). The first record number
 * and the hashes then pass to the window, and takeOutButton_Click checks them under an exclusive
 * lock before it deletes anything.
 */
#include "bookwindows/importrecipes.h"

#include <QDir>
#include <QShortcut>
#include <QTimer>
#include <atomic>
#include <mutex>
#include <new>
#include <sstream>
#include <string_view>
#include <thread>

#include "book/import.h"
#include "book/recipebook.h"
#include "platform/access.h"
#include "platform/design.h"
#include "platform/program.h"
#include "storage/error.h"
#include "storage/lock.h"
#include "storage/recipefile.h"

using namespace platform;

namespace {

const QString kFilter = QStringLiteral(
    "Recipe files (*.mmf *.mm *.txt *.json *.html *.htm);;MealMaster archives (*.mmf *.mm *.txt);;"
    "JSON backups and schema.org files (*.json);;Saved web pages (*.html *.htm);;All files (*)");

// One hash for each record: what take-out compares to know the import's records are still its own.
std::vector<std::size_t> hashes(std::span<const storage::RecipeRecord> records) {
  // std::hash promises equal results only within one run of the program. That is enough here, as
  // the hashes are kept in memory and compared with others made by this same function.
  std::vector<std::size_t> out;
  out.reserve(records.size());
  for (const storage::RecipeRecord &r : records)
    out.push_back(std::hash<std::string_view>{}(std::string_view(r.bytes.data(), r.bytes.size())));
  return out;
}

QString recipesText(std::size_t n) {
  return n == 1 ? QStringLiteral("1 recipe") : QStringLiteral("%1 recipes").arg(n);
}

QString recordsText(std::uint32_t first, std::uint32_t count) {
  // The last number is inclusive: first 41 and count 3 give "records 41 to 43". A count of 0 would
  // name a record before the first, so callers check for it beforehand.
  return count == 1 ? QStringLiteral("record %1").arg(first)
                    : QStringLiteral("records %1 to %2").arg(first).arg(first + count - 1);
}

}  // namespace

// One import on its thread: what the progress dialog shows of it, its Cancel, and what it leaves.
class ImportRun final : public book::ImportListener {
 public:
  // Reading is left at most once, for Cancelling or for Adding, and neither of those is left
  // again.
  enum State { Reading, Cancelling, Adding };

  // On the import's thread: the import of book/import.h, as saffronel-cli import runs it.
  void run(book::ImportChoice choice, const storage::DataFile &recipes,
           const storage::DataFile &ingredients) {
    std::ostringstream messages;
    // Takes the DataFile by value, so the flag is set on a copy and the caller's file keeps its
    // own.
    const auto file = [](storage::DataFile f, bool readOnly) {
      f.readOnly = readOnly;
      return f;
    };
    const book::ImportPlace place{
        [&](bool readOnly) { return file(recipes, readOnly); },
        [&](bool readOnly) { return file(ingredients, readOnly); },
        [] {},  // the program made its folders when it started
        [&messages]() -> std::ostream & { return messages; },
    };
    // choice is this function's own copy, so the caller's never holds a pointer to this run.
    choice.listener = this;
    // Has to be set before the import starts, because appended() reads the recipes back through
    // it.
    recipeFile_ = recipes;
    // An exception that left a std::thread's function would end the program, so the failures
    // caught here become a status and lines of text for the window.
    try {
      status = book::importRecipes(place, choice);
    } catch (const book::ImportCancelled &) {
      // status keeps kImportOk here, which is why importPaths looks at cancelled_ before status.
      cancelled_ = true;
    } catch (const storage::StorageError &e) {
      messages << e.path() << ": " << e.reason() << '\n';
      status = book::kImportFailure;
    } catch (const std::bad_alloc &) {
      messages << "out of memory\n";
      status = book::kImportFailure;
    } catch (const std::exception &e) {
      messages << e.what() << '\n';
      status = book::kImportFailure;
    }
    // Handed over on every path that gets here, so lines written before a failure are kept too.
    // The this-> is needed, as the local stream hides the member.
    this->messages = messages.str();
  }

  void reading(const std::string &input) override {
    // Guards input_, a string that where() may be copying on the window's thread at this moment.
    const std::lock_guard lock(mutex_);
    input_ = input;
    found_ = 0;
  }
  // Relaxed order will do: the number is only displayed, and no other data is published through
  // it.
  void found(std::size_t n) override { found_.store(n, std::memory_order_relaxed); }
  bool cancelled() override { return state_ == Cancelling; }
  void appending() override {
    int reading = Reading;
    // Settles the race with cancel() in one atomic step. If Cancel came first the exchange fails,
    // and the throw keeps the append from starting; run() records it as cancelled_. If this comes
    // first, cancel() returns false from then on.
    if (!state_.compare_exchange_strong(reading, Adding)) throw book::ImportCancelled();
    if (beforeAppend) beforeAppend();
  }
  void appended(std::uint32_t first, std::uint32_t count) override {
    // A failure to read the records back must not reach run(), which would report the import
    // itself as failed.
    try {
      storage::withAllRecipes(recipeFile_, [&](std::span<const storage::RecipeRecord> all) {
        // Record numbers start at 1 and the span at 0: first 41 and count 3 need at least 43
        // records and take indexes 40 to 42. The std::size_t makes the sum wider than 32 bits
        // where size_t is. With too few records the hashes stay empty, and nothing can be taken
        // out.
        if (all.size() >= first - 1 + std::size_t{count})
          appendedHashes = hashes(all.subspan(first - 1, count));
      });
      // Not reached if the read throws; first then stays 0, the mark for nothing to take out.
      this->first = first;
    } catch (...) {
      appendedHashes.clear();  // the log says what was appended; the window cannot take it out
    }
  }
  // Needs no lock: the window reads log only after the thread has been joined.
  void logLine(const std::string &line) override { log.push_back(line); }

  // On the window's thread: stops the reading; false once the recipes are being added.
  bool cancel() {
    int reading = Reading;
    // A second call still returns true, since the state is Cancelling already; only Adding gives
    // false.
    return state_.compare_exchange_strong(reading, Cancelling) || state_ == Cancelling;
  }
  State state() const { return State(state_.load()); }
  std::pair<QString, std::size_t> where() const {
    // The name is copied under the lock and the lock released on return, so the import does not
    // wait while the label is redrawn.
    const std::lock_guard lock(mutex_);
    return {QString::fromStdString(input_), found_.load(std::memory_order_relaxed)};
  }

  // Has to be set before the thread starts, as appending() reads it without a lock.
  std::function<void()> beforeAppend;
  // What the import left, read once its thread has ended.
  int status = book::kImportOk;
  bool cancelled_ = false;
  std::string messages;
  std::vector<std::string> log;
  std::uint32_t first = 0;
  std::vector<std::size_t> appendedHashes;

 private:
  std::atomic<int> state_{Reading};
  // mutable so that where(), which is const, can lock it.
  mutable std::mutex mutex_;
  std::string input_;
  std::atomic<std::size_t> found_{0};
  storage::DataFile recipeFile_;
};

ImportProgress::ImportProgress(QWidget *parent, ImportRun &run) : QDialog(parent), run_(run) {
  setObjectName(QStringLiteral("importprogress"));
  setWindowTitle(QStringLiteral("Importing Recipes"));
  setAccessibleName(windowTitle());
  setWindowIcon(appIcon());
  setModal(true);
  status =
      label(this, QStringLiteral("status"), QStringLiteral("Starting the import..."), 120, 120, 4920, 450);
  status->setWordWrap(true);
  status->setAccessibleName(QStringLiteral("Where the import is"));
  bar = control<QProgressBar>(this, QStringLiteral("bar"), 120, 660, 4920, 285);
  bar->setRange(0, 0);  // how many recipes a file holds is known only once it is read
  bar->setTextVisible(false);
  bar->setAccessibleName(QStringLiteral("Import in progress"));
  cancelButton =
      button(this, QStringLiteral("cancelButton"), QStringLiteral("Cancel"), 3930, 1110, 1110, 345);
  cancelButton->setAccessibleDescription(QStringLiteral("stop reading; the book stays as it was"));
  cancelButton->setFocus();
  setFixedSize(px(5160), px(1575));
  connect(cancelButton, &QPushButton::clicked, this, &ImportProgress::cancelButton_Click);
}

// Hides QWidget::update(), which is not virtual: a call through a QWidget pointer asks for a
// repaint and does not come here.
void ImportProgress::update() {
  switch (run_.state()) {
    case ImportRun::Reading: {
      const auto [input, found] = run_.where();
      // Until the first reading() call the name is empty and "Starting the import..." stays. Name
      // and count go into one arg() call, so a %2 in a file name is not taken for a placeholder.
      if (!input.isEmpty())
        status->setText(QStringLiteral("Reading %1: %2 found").arg(input, recipesText(found)));
      break;
    }
    case ImportRun::Cancelling:
      status->setText(QStringLiteral("Cancelling the import..."));
      break;
    case ImportRun::Adding:
      status->setText(QStringLiteral("Adding the recipes to the book..."));
      // This also turns off Esc and the title bar's Close, because reject() asks whether the
      // button is enabled.
      cancelButton->setEnabled(false);
      break;
  }
}

void ImportProgress::cancelButton_Click() {
  // If cancel() returns false the append has begun, and update() then shows that and disables the
  // button itself.
  if (run_.cancel()) cancelButton->setEnabled(false);
  update();
}

// Does not call QDialog::reject(), so the dialog stays open until the worker ends it. Closing
// sooner would leave importPaths blocked in join() with no progress on show.
void ImportProgress::reject() {
  if (cancelButton->isEnabled()) cancelButton_Click();
}

ImportRecipes::ImportRecipes(Program &program) : Form(program, QStringLiteral("importrecipes")) {
  setWindowTitle(QStringLiteral("Import Recipes"));
  setAccessibleName(windowTitle());
  setWindowIcon(appIcon());
  move(px(1485), px(1515));

  panel = panel3D(this, QStringLiteral("panel"));
  setCentralWidget(panel);
  explain =
      label(panel, QStringLiteral("explain"),
            QStringLiteral("Adds the recipes of MealMaster archives, JSON backups, saved recipe pages and "
                           "schema.org files to the book; a folder gives the pages and JSON files in it. A "
                           "recipe the book holds already is skipped; one whose title is taken is added as "
                           "TITLE (2). The log says which."),
            120, 120, 5760, 1125);
  explain->setWordWrap(true);
  filesButton =
      button(panel, QStringLiteral("filesButton"), QStringLiteral("Import &files..."), 120, 1350, 2220, 345);
  folderButton = button(panel, QStringLiteral("folderButton"), QStringLiteral("Import a f&older..."), 2460,
                        1350, 2220, 345);
  addIngredients = control<QCheckBox>(panel, QStringLiteral("addIngredients"), 120, 1830, 5760, 285);
  addIngredients->setText(QStringLiteral("Add the recipes' new &ingredients to the ingredient list"));
  skipTaken = control<QCheckBox>(panel, QStringLiteral("skipTaken"), 120, 2160, 5760, 285);
  skipTaken->setText(QStringLiteral("&Skip a recipe whose title is taken"));
  logLabel = label(panel, QStringLiteral("logLabel"), QStringLiteral("&Log:"), 120, 2550, 1200, 225);
  log = control<QPlainTextEdit>(panel, QStringLiteral("log"), 120, 2790, 5760, 1875);
  log->setReadOnly(true);
  log->setTabChangesFocus(true);
  log->setLineWrapMode(QPlainTextEdit::NoWrap);
  takeOutButton = button(panel, QStringLiteral("takeOutButton"),
                         QStringLiteral("&Take this import out again"), 120, 4785, 3000, 345);
  takeOutButton->setEnabled(false);  // until an import added recipes
  helpButton = button(panel, QStringLiteral("helpButton"), QStringLiteral("&Help"), 3540, 4785, 1110, 345);
  closeButton = button(panel, QStringLiteral("closeButton"), QStringLiteral("Close"), 4770, 4785, 1110, 345);
  setFixedSize(px(6000), px(5250));

  QWidget *tabOrder[] = {filesButton, folderButton,  addIngredients, skipTaken,
                         log,         takeOutButton, helpButton,     closeButton};
  for (std::size_t i = 1; i < std::size(tabOrder); ++i) setTabOrder(tabOrder[i - 1], tabOrder[i]);
  nameAfter(log, logLabel, QStringLiteral("what the last import added, and its log"));
  filesButton->setAccessibleDescription(QStringLiteral("choose one or more files and import them"));
  folderButton->setAccessibleDescription(
      QStringLiteral("choose a folder and import the saved pages and JSON files in it"));
  skipTaken->setAccessibleDescription(QStringLiteral("instead of adding it as TITLE (2)"));
  takeOutButton->setAccessibleDescription(QStringLiteral("delete the recipes the last import added"));
  pressOnEscape(closeButton);
  auto *f1 = new QShortcut(QKeySequence(Qt::Key_F1), this);
  connect(f1, &QShortcut::activated, this, &ImportRecipes::helpButton_Click);
  filesButton->setFocus();

  connect(filesButton, &QPushButton::clicked, this, &ImportRecipes::filesButton_Click);
  connect(folderButton, &QPushButton::clicked, this, &ImportRecipes::folderButton_Click);
  connect(takeOutButton, &QPushButton::clicked, this, &ImportRecipes::takeOutButton_Click);
  connect(helpButton, &QPushButton::clicked, this, &ImportRecipes::helpButton_Click);
  connect(closeButton, &QPushButton::clicked, this, &ImportRecipes::closeButton_Click);
}

ImportRecipes::~ImportRecipes() = default;

void ImportRecipes::filesButton_Click() {
  // An empty list, as when nothing was chosen, is ignored by importPaths.
  importPaths(program().dialogs().openFiles(this, QStringLiteral("Import Recipe Files"), kFilter,
                                            Dialogs::Open::Files));
}

void ImportRecipes::folderButton_Click() {
  importPaths(program().dialogs().openFiles(this, QStringLiteral("Import a Folder of Recipe Files"),
                                            QString(), Dialogs::Open::Folder));
}

// The import runs on a thread of its own, which takes the data directory's lock and lets it go; this
// thread shows its progress meanwhile, at least every half second.
void ImportRecipes::importPaths(const QStringList &paths) {
  // Comes before any state is cleared, so the previous import can still be taken out.
  if (paths.isEmpty()) return;
  storage::DataFile recipeFile, ingredientFile;
  // Both files are looked up on this thread before the worker starts; a failure here also leaves
  // the previous import's records remembered.
  try {
    recipeFile = program().dataFile(host::kRecipeFile);
    ingredientFile = program().dataFile(host::kIngredientFile);
  } catch (const storage::StorageError &e) {
    program().reportFailure(this, e);
    return;
  }
  book::ImportChoice choice;
  for (const QString &path : paths) choice.files.push_back(QDir::toNativeSeparators(path).toStdString());
  choice.addIngredients = addIngredients->isChecked();
  choice.skipTaken = skipTaken->isChecked();
  // Lives on this stack frame and is used by the worker through a reference, so the function must
  // not leave before join().
  ImportRun run;
  run.beforeAppend = beforeAppend;
  // Only the latest import can be taken out. Forgetting the earlier one now means that a cancelled
  // or failed run leaves nothing to delete.
  first_ = 0;
  appended_.clear();
  takeOutButton->setEnabled(false);

  ImportProgress progress(this, run);
  QTimer ticks;
  ticks.setInterval(250);
  connect(&ticks, &QTimer::timeout, &progress, &ImportProgress::update);
  ticks.start();
  std::thread worker([&] {
    run.run(choice, recipeFile, ingredientFile);
    // Widgets may be touched only on their own thread, so done() is queued to the dialog's. If the
    // worker finishes before exec() has begun, the call waits in the queue and closes the dialog
    // once its loop runs.
    QMetaObject::invokeMethod(
        &progress, [&progress] { progress.done(QDialog::Accepted); }, Qt::QueuedConnection);
  });
  // Runs an event loop of its own, which delivers the timer's ticks, the Cancel button and the
  // queued done().
  progress.exec();
  // Makes the worker's writes visible to this thread, so run's plain fields can be read below. It
  // is also required: destroying a std::thread that is still joinable ends the program.
  worker.join();
  ticks.stop();

  QStringList shown;
  // Counts the hashes of the records read back, so the text and the take-out speak of the same
  // records.
  const std::uint32_t count = static_cast<std::uint32_t>(run.appendedHashes.size());
  if (run.cancelled_) {
    shown << QStringLiteral("The import was cancelled; the book is as it was.");
  } else if (run.status == book::kImportFailure) {
    shown << QStringLiteral("The import failed:");
    for (const QString &line : QString::fromStdString(run.messages).split(u'\n', Qt::SkipEmptyParts))
      shown << line;
  } else {
    if (run.first > 0 && count > 0)
      shown << QStringLiteral("%1 added to the book as %2.")
                   .arg(recipesText(count), recordsText(run.first, count));
    else
      shown << QStringLiteral("No recipe was added to the book.");
    for (const QString &line : QString::fromStdString(run.messages).split(u'\n', Qt::SkipEmptyParts))
      shown << line;
    if (!run.log.empty()) shown << QString() << QStringLiteral("The log:");
    for (const std::string &line : run.log) shown << QString::fromStdString(line);
    // Kept in this branch only; after a cancelled or failed import both stay as cleared above.
    first_ = run.first;
    appended_ = std::move(run.appendedHashes);
  }
  log->setPlainText(shown.join(u'\n'));
  takeOutButton->setEnabled(first_ > 0 && !appended_.empty());
  activateWindow();  // back from the progress dialog
  log->setFocus();
}

void ImportRecipes::takeOutButton_Click() {
  // The button is disabled in this state; the test also protects the arithmetic on first_ - 1
  // below.
  if (first_ == 0 || appended_.empty()) return;
  const std::uint32_t count = static_cast<std::uint32_t>(appended_.size());
  // Asked before the lock is taken, so other programs are not held up while the user decides. The
  // records are therefore checked afterwards.
  if (!program().dialogs().question(this, windowTitle(),
                                    QStringLiteral("Take the %1 of this import (%2) out of the book again?")
                                        .arg(recipesText(count), recordsText(first_, count))))
    return;
  bool done = false;
  try {
    const storage::DataFile file = program().dataFile(host::kRecipeFile);
    // Held over both the check and the removal, so that no program honouring the lock can move the
    // records in between. It is released at the end of the try block, before a message is shown.
    const storage::DataLock lock(file, storage::LockMode::Exclusive);
    // Only while the import's records are where it put them, as it wrote them.
    std::vector<book::Taken> taken;
    storage::withAllRecipes(file, [&](std::span<const storage::RecipeRecord> all) {
      // Either early return leaves taken empty, which ends in the message that nothing was taken
      // out. The count is tested first because subspan() must not reach past the end.
      if (all.size() < first_ - 1 + std::size_t{count}) return;
      const std::span<const storage::RecipeRecord> ours = all.subspan(first_ - 1, count);
      if (hashes(ours) != appended_) return;
      taken.reserve(count);
      // Pairs each record with its number in the file, so ours[0] goes with first_.
      for (std::uint32_t i = 0; i < count; ++i) taken.push_back({first_ + i, ours[i]});
    });
    // The && keeps remove() from being called with an empty list. A result other than Done counts
    // as not taken out.
    done = !taken.empty() && book::remove(file, taken) == book::Rewritten::Done;
  } catch (const storage::StorageError &e) {
    // first_ and appended_ are kept, so the user can press the button again.
    program().reportFailure(this, e);
    return;
  }
  if (!done) {
    program().dialogs().message(this, windowTitle(),
                                QStringLiteral("The recipes of this import were changed or moved by another "
                                               "program since. Nothing was taken out."));
    return;
  }
  // Once the records are deleted these numbers may belong to others, so they must not be used a
  // second time.
  first_ = 0;
  appended_.clear();
  takeOutButton->setEnabled(false);
  // Added below the existing text, so the import's own log stays readable.
  log->appendPlainText(
      QStringLiteral("\nTaken out again: %1 deleted from the book.").arg(recipesText(count)));
  log->setFocus();
}

void ImportRecipes::helpButton_Click() {
  // Reached from the button and from F1 alike.
  program().services().help.request(this, program().dataFileName(host::kHelpFile), HelpEngine::kHelpKey,
                                    QStringLiteral("IMPORTRECIPES"));
}

void ImportRecipes::closeButton_Click() {
  program().unload(this);
}
