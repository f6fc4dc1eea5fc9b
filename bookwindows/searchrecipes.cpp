/*
 * Runs the search window: typed words go to book::search, the matches become the rows of a
 * FoundRecipes model, and the row chosen is read again from the recipe file and passed to the main
 * window. The list is a snapshot that holds no lock between clicks, so showButton_Click compares a
 * record's name before it shows the record. Each search replaces all rows, which ends any
 * reference got from match.
 */
#include "bookwindows/searchrecipes.h"

#include <QHeaderView>
#include <QRegularExpression>
#include <QShortcut>

#include "book/recipebook.h"
#include "book/search.h"
#include "mainwin/view.h"
#include "platform/access.h"
#include "platform/design.h"
#include "platform/program.h"
#include "storage/ansi.h"

using namespace platform;

// The begin and end calls make attached views drop their old indexes; without them a view could
// ask for a row past the end of a shorter list, and match checks no range.
void FoundRecipes::reset(std::vector<book::Match> matches) {
  beginResetModel();
  matches_ = std::move(matches);
  endResetModel();
}

// The table is flat, but a tree view also asks for the children of a row; a count above 0 for a
// valid parent would put the whole list under every recipe.
int FoundRecipes::rowCount(const QModelIndex &parent) const {
  return parent.isValid() ? 0 : int(matches_.size());
}

int FoundRecipes::columnCount(const QModelIndex &parent) const {
  return parent.isValid() ? 0 : 2;
}

QVariant FoundRecipes::data(const QModelIndex &index, int role) const {
  // The tooltip repeats the cell's text, so a title wider than its column can still be read.
  if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::ToolTipRole)) return {};
  const book::Match &m = match(index.row());
  return QString::fromStdString(index.column() == 0 ? m.type : m.title.empty() ? m.name : m.title);
}

QVariant FoundRecipes::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
  return section == 0 ? QStringLiteral("Type") : QStringLiteral("Title");
}

SearchRecipes::SearchRecipes(Program &program) : Form(program, QStringLiteral("searchrecipes")) {
  setWindowTitle(QStringLiteral("Search Recipes"));
  setWindowIcon(appIcon());
  move(px(1485), px(1515));

  panel = panel3D(this, QStringLiteral("panel"));
  setCentralWidget(panel);
  wordsLabel = label(panel, QStringLiteral("wordsLabel"), QStringLiteral("&Words:"), 120, 165, 900, 225);
  words = control<QLineEdit>(panel, QStringLiteral("words"), 1050, 120, 3600, 315);
  searchButton =
      button(panel, QStringLiteral("searchButton"), QStringLiteral("&Search"), 4770, 105, 1110, 345);
  ingredientsOnly = control<QCheckBox>(panel, QStringLiteral("ingredientsOnly"), 1050, 510, 3600, 285);
  ingredientsOnly->setText(QStringLiteral("In &ingredients only"));
  resultsLabel =
      label(panel, QStringLiteral("resultsLabel"), QStringLiteral("&Recipes found:"), 120, 900, 3000, 225);
  results = control<QTreeView>(panel, QStringLiteral("results"), 120, 1140, 5760, 2700);
  // The view is the model's parent and so deletes it; setModel takes no ownership.
  found = new FoundRecipes(results);
  results->setModel(found);
  results->setRootIsDecorated(false);
  results->setUniformRowHeights(true);  // one line a row; keeps a long list quick
  results->setAllColumnsShowFocus(true);
  results->header()->resizeSection(0, px(1800));
  setBackground(results, kLightGrey);
  status = label(panel, QStringLiteral("status"), QString(), 120, 3900, 5760, 225);
  showButton = button(panel, QStringLiteral("showButton"), QStringLiteral("Sh&ow"), 120, 4230, 1110, 345);
  helpButton = button(panel, QStringLiteral("helpButton"), QStringLiteral("&Help"), 3540, 4230, 1110, 345);
  closeButton = button(panel, QStringLiteral("closeButton"), QStringLiteral("Close"), 4770, 4230, 1110, 345);
  // The size follows from the controls: closeButton starts at 4770 and is 1110 wide, so it ends at
  // 5880 and leaves 120 of 6000, the margin on the left too. Below it, 4230 + 345 = 4575 leaves
  // 120 of 4695.
  setFixedSize(px(6000), px(4695));

  QWidget *tabOrder[] = {words, searchButton, ingredientsOnly, results, showButton, helpButton, closeButton};
  for (std::size_t i = 1; i < std::size(tabOrder); ++i) setTabOrder(tabOrder[i - 1], tabOrder[i]);
  nameAfter(words, wordsLabel, QStringLiteral("the words every recipe found holds; Enter searches"));
  nameAfter(results, resultsLabel, QStringLiteral("the recipes holding every word; Enter shows the recipe"));
  ingredientsOnly->setAccessibleDescription(QStringLiteral("look for the words in the ingredients alone"));
  status->setAccessibleName(QStringLiteral("Result of the search"));
  setAccessibleName(windowTitle());
  pressOnEscape(closeButton);
  auto *f1 = new QShortcut(QKeySequence(Qt::Key_F1), this);
  connect(f1, &QShortcut::activated, this, &SearchRecipes::helpButton_Click);
  showListFocus(this);
  words->setFocus();

  connect(words, &QLineEdit::returnPressed, this, &SearchRecipes::searchButton_Click);
  connect(searchButton, &QPushButton::clicked, this, &SearchRecipes::searchButton_Click);
  connect(results, &QTreeView::activated, this, &SearchRecipes::showButton_Click);
  connect(showButton, &QPushButton::clicked, this, &SearchRecipes::showButton_Click);
  connect(helpButton, &QPushButton::clicked, this, &SearchRecipes::helpButton_Click);
  connect(closeButton, &QPushButton::clicked, this, &SearchRecipes::closeButton_Click);
}

void SearchRecipes::searchButton_Click() {
  // A run of white space is one break and empty parts are dropped: "  leek  potato " gives leek
  // and potato, and blanks alone give no word, which leads to the prompt below.
  static const QRegularExpression blanks(QStringLiteral("\\s+"));
  const QStringList typed = words->text().split(blanks, Qt::SkipEmptyParts);
  // Emptied first, so that the early returns below leave no rows of an earlier search.
  found->reset({});
  if (typed.isEmpty()) {
    status->setText(QStringLiteral("Type the words to search for."));
    return;
  }
  std::vector<std::string> wanted;
  for (const QString &w : typed) wanted.push_back(w.toStdString());
  book::SearchResult result;
  try {
    result = book::search(program().dataFile(host::kRecipeFile), wanted, ingredientsOnly->isChecked());
  } catch (const storage::StorageError &e) {
    program().reportFailure(this, e);
    return;
  }
  // A store problem does not end the search: it is reported, and the matches are still listed.
  if (result.storeProblem) program().reportFailure(this, *result.storeProblem);
  const std::size_t n = result.matches.size();
  found->reset(std::move(result.matches));
  if (n == 0) {
    QStringList quoted;
    // For leek and potato the line reads: No recipe contains "leek" and "potato". Each template is
    // filled by a single arg call, so a %1 among the typed words is left as typed.
    for (const QString &w : typed) quoted << QStringLiteral("\"%1\"").arg(w);
    status->setText((ingredientsOnly->isChecked() ? QStringLiteral("No ingredient contains %1.")
                                                  : QStringLiteral("No recipe contains %1."))
                        .arg(quoted.join(QStringLiteral(" and "))));
    return;
  }
  status->setText(n == 1 ? QStringLiteral("1 recipe found.") : QStringLiteral("%1 recipes found.").arg(n));
  // A reset leaves no current row, and showButton_Click does nothing without one; with the first
  // row chosen, Show works at once.
  results->setCurrentIndex(found->index(0, 0));
}

// The chosen recipe in the main window, read afresh. Another program may have deleted recipes since the
// search: a record that no longer carries the name found is not shown, and the search is made again; the
// recipe is shown where the new search finds it, and when it finds it no more, the user is told.
void SearchRecipes::showButton_Click() {
  const QModelIndex current = results->currentIndex();
  if (!current.isValid()) return;
  const book::Match &m = found->match(current.row());
  const storage::TextKey name(m.name);
  book::Loaded loaded;
  bool there = false;
  try {
    const storage::DataFile file = program().dataFile(host::kRecipeFile);
    // One shared lock covers both the read and the name comparison, and it ends with the try
    // block, before any new search opens the file again.
    const storage::DataLock lock(file, storage::LockMode::Shared);
    loaded = book::read(file, m.number);
    there = name.matches(loaded.record.raw(storage::RecipeRecord::Field::Name));
  } catch (const storage::StorageError &e) {
    program().reportFailure(this, e);
    return;
  } catch (const std::out_of_range &) {
  }
  if (!there) {
    const std::uint32_t was = m.number;
    const std::string wanted = m.name;  // the search below replaces the matches
    searchButton_Click();
    // The record number that has just failed the check is passed over, so the call below tries
    // another record. That call reads and compares afresh, since the file may have changed again
    // after the new search.
    for (int row = 0; row < found->rowCount(); ++row)
      if (found->match(row).number != was && storage::sameText(found->match(row).name, wanted)) {
        results->setCurrentIndex(found->index(row, 0));
        showButton_Click();
        return;
      }
    program().dialogs().message(this, kAppTitle,
                                QStringLiteral("This recipe is no longer in the recipe file."));
    return;
  }
  if (loaded.storeProblem) program().reportFailure(this, *loaded.storeProblem);
  View *view = program().window<View>();
  view->showRecipe(loaded);
  view->editing->setEnabled(true);
  program().show(view);
}

void SearchRecipes::helpButton_Click() {
  program().services().help.request(this, program().dataFileName(host::kHelpFile), HelpEngine::kHelpKey,
                                    QStringLiteral("SEARCH"));
}

void SearchRecipes::closeButton_Click() {
  program().unload(this);
}
