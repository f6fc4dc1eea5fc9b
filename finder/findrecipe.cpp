#include "finder/findrecipe.h"

#include <QFocusEvent>
#include <algorithm>
#include <unordered_map>
#include <vector>

#include "book/recipebook.h"
#include "book/recordname.h"
#include "mainwin/view.h"
#include "platform/access.h"
#include "platform/design.h"
#include "platform/listrows.h"
#include "platform/program.h"
#include "storage/ansi.h"
#include "storage/lock.h"
#include "storage/recipefile.h"
#include "storage/recipetypes.h"

using namespace platform;
using storage::RecipeRecord;
using Field = storage::RecipeRecord::Field;

namespace {

QString text(const std::string &utf8) {
  return QString::fromStdString(utf8);
}

// A list that gets the focus other than by a click, with no row selected, selects its current row (the
// first when none is current), so that the row the focus is on is the row that OK and Enter take, and the
// first Down goes to the row below the one shown selected.
class SelectOnFocus : public QObject {
 public:
  explicit SelectOnFocus(QListWidget *list) : QObject(list), list_(list) { list->installEventFilter(this); }

 protected:
  bool eventFilter(QObject *, QEvent *event) override {
    if (event->type() != QEvent::FocusIn) return false;
    if (static_cast<QFocusEvent *>(event)->reason() == Qt::MouseFocusReason) return false;
    if (list_->count() > 0 && selectedRow(list_) < 0)
      list_->setCurrentRow(std::max(list_->currentRow(), 0), QItemSelectionModel::ClearAndSelect);
    return false;
  }

 private:
  QListWidget *list_;
};

}  // namespace

FindRecipe::FindRecipe(Program &program) : Form(program, QStringLiteral("findrecipe")) {
  setWindowTitle(QStringLiteral("Find Ingredent"));
  setWindowIcon(appIcon());
  move(px(1485), px(1515));

  Panel3D1 = panel3D(this, QStringLiteral("Panel3D1"));
  setCentralWidget(Panel3D1);
  OKButton = button(Panel3D1, QStringLiteral("OKButton"), QStringLiteral("OK"), 210, 90, 1455, 345);
  CancelButton =
      button(Panel3D1, QStringLiteral("CancelButton"), QStringLiteral("Cancel"), 1620, 90, 1485, 345);
  Frame3D2 = frame3D(Panel3D1, QStringLiteral("Frame3D2"), QStringLiteral("List"), 210, 480, 3315, 3135);
  namelist = control<QListWidget>(Frame3D2, QStringLiteral("namelist"), 90, 270, 3120, 2760);
  namelist->setUniformItemSizes(true);  // one line a row; keeps a list of tens of thousands quick
  clipRows(namelist);
  Frame3D4 =
      frame3D(Panel3D1, QStringLiteral("Frame3D4"), QStringLiteral("Type of recipe:"), 3630, 90, 2115, 3525);
  combo1 = control<QListWidget>(Frame3D4, QStringLiteral("combo1"), 120, 240, 1905, 3150);
  clipRows(combo1);
  setTabOrder(combo1, namelist);
  setTabOrder(namelist, OKButton);
  setTabOrder(OKButton, CancelButton);
  // Room for every control of the design.
  setFixedSize(px(5880), px(3735));

  // Names for assistive technology and the keys that stand for the mouse.
  nameAfter(combo1, Frame3D4->title(), QStringLiteral("types of recipe; Enter lists the recipes of a type"));
  nameAfter(namelist, Frame3D2->title(), QStringLiteral("recipes of the type; Enter shows the recipe"));
  onEnter(combo1, [this] { combo1_DblClick(); });
  onEnter(namelist, [this] { namelist_DblClick(); });
  showListFocus(this);
  new SelectOnFocus(combo1);
  new SelectOnFocus(namelist);
  pressOnEscape(CancelButton);
  combo1->setFocus();  // the first stop of the Tab order, not the first button made

  connect(combo1, &QListWidget::itemDoubleClicked, this, &FindRecipe::combo1_DblClick);
  connect(namelist, &QListWidget::itemDoubleClicked, this, &FindRecipe::namelist_DblClick);
  connect(OKButton, &QPushButton::clicked, this, &FindRecipe::OKButton_Click);
  connect(CancelButton, &QPushButton::clicked, this, &FindRecipe::CancelButton_Click);
}

void FindRecipe::Form_Load() {
  try {
    const storage::DataFile file = program().dataFile(host::kRecipeFile);
    const storage::DataLock lock(file, storage::LockMode::Shared);
    types_ = storage::recipeTypes(file);
    // A type by the whole category its recipes share, else as the records have it.
    const std::unordered_map<std::string, std::string> shared = book::sharedCategories(file);
    for (const std::string &type : types_) {
      const auto at = shared.empty() ? shared.end() : shared.find(book::nameKey(type));
      combo1->addItem(text(at != shared.end() ? at->second : type));
    }
  } catch (const storage::StorageError &e) {
    program().reportFailure(this, e);
  }
}

// The recipes of the type, by their whole titles.
void FindRecipe::combo1_DblClick() {
  namelist->clear();
  const int row = selectedRow(combo1);
  if (row < 0 || row >= int(types_.size())) return;
  const storage::TextKey type(types_[std::size_t(row)]);
  QStringList names;  // added in one step: a large type lists tens of thousands
  try {
    const storage::DataFile file = program().dataFile(host::kRecipeFile);
    const storage::DataLock lock(file, storage::LockMode::Shared);
    book::TitleWalk titles(book::wholeTitles(file));
    storage::scanRecipes(file, [&](std::uint32_t n, const RecipeRecord &r) {
      if (!type.matches(r.raw(Field::Type))) return false;
      const book::Titled *t = titles.of(n);
      names << (t ? text(t->title) : text(r.get(Field::Name)));
      return false;
    });
  } catch (const storage::StorageError &e) {
    program().reportFailure(this, e);
  }
  namelist->addItems(names);
}

// The first recipe with the selected whole title or name. With no name selected, the first record without a
// name, else the last record of the file. A selected title that no recipe has any more (another program
// deleted the recipe since the list was made) is said, and the lists are made again from the file as it is
// now; the main window shows nothing new. An empty file has nothing to show: the main window comes back
// empty, as after Cancel. The recipe is shown whole; when recipe.db cannot be read, the user is told so and
// the record is shown as it is.
void FindRecipe::OKButton_Click() {
  const bool nameChosen = selectedRow(namelist) >= 0;
  std::uint32_t chosen = 0;
  bool matched = false;
  book::Loaded loaded;
  try {
    const storage::DataFile file = program().dataFile(host::kRecipeFile);
    const storage::DataLock lock(file, storage::LockMode::Shared);  // the record read is the one found
    const std::optional<std::uint32_t> found = book::findKnown(file, selectedText(namelist).toStdString());
    matched = found.has_value();
    chosen = found.value_or(nameChosen ? 0 : storage::recipeCount(file));
    if (chosen) loaded = book::read(file, chosen);
  } catch (const storage::StorageError &e) {
    program().reportFailure(this, e);
    return;
  }
  if (nameChosen && !matched) {
    program().dialogs().message(this, kAppTitle,
                                QStringLiteral("This recipe is no longer in the recipe file."));
    listAgain();
    return;
  }
  if (!chosen) {
    CancelButton_Click();
    return;
  }
  if (loaded.storeProblem) program().reportFailure(this, *loaded.storeProblem);
  View *view = program().window<View>();
  view->showRecipe(loaded);
  view->editing->setEnabled(true);
  program().unload(this);
  program().show(view);
}

// The types as the file has them now, the type that was chosen chosen again when it is still there, with
// its names.
void FindRecipe::listAgain() {
  const QString type = selectedText(combo1);
  combo1->clear();
  namelist->clear();
  Form_Load();
  for (int i = 0; i < combo1->count(); ++i)
    if (!type.isEmpty() && combo1->item(i)->text() == type) {
      combo1->setCurrentRow(i);
      combo1_DblClick();
      break;
    }
}

void FindRecipe::namelist_DblClick() {
  OKButton_Click();
}

void FindRecipe::CancelButton_Click() {
  program().unload(this);
  program().show(program().window<View>());
}
