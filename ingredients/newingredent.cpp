#include "ingredients/newingredent.h"

#include <QMenuBar>
#include <string>
#include <vector>

#include "mainwin/view.h"
#include "platform/access.h"
#include "platform/design.h"
#include "platform/fieldlimit.h"
#include "platform/keydown.h"
#include "platform/listrows.h"
#include "platform/menus.h"
#include "platform/program.h"
#include "storage/ansi.h"
#include "storage/ingredientfile.h"
#include "storage/lock.h"

using namespace platform;

NewIngredent::NewIngredent(Program &program) : Form(program, QStringLiteral("newingredent")) {
  setWindowTitle(QStringLiteral("New Ingredent"));
  setWindowIcon(appIcon());
  move(px(1545), px(1845));

  Panel3D1 = panel3D(this, QStringLiteral("Panel3D1"));
  setCentralWidget(Panel3D1);
  Frame3D2 = frame3D(Panel3D1, QStringLiteral("Frame3D2"), QStringLiteral("NAME OF NEW INGREDEINT:"), 90, 120,
                     3195, 585);
  T1 = control<QLineEdit>(Frame3D2, QStringLiteral("T1"), 120, 240, 2595, 285);
  limitToField(T1, storage::IngredientRecord::kNameWidth);
  onKeyDown(T1, [this](int key) { return T1_KeyDown(key); });
  Frame3D3 = frame3D(Panel3D1, QStringLiteral("Frame3D3"), QStringLiteral("LIST OF INGREDENTS:"), 120, 780,
                     3165, 1335);
  List1 = control<QListWidget>(Frame3D3, QStringLiteral("List1"), 90, 270, 2925, 1005);
  clipRows(List1);
  setTabOrder(List1, T1);
  nameAfter(T1, Frame3D2->title(), QStringLiteral("Enter adds the name to the list"));
  nameAfter(List1, Frame3D3->title());
  showListFocus(this);
  List1->setFocus();

  buildMenu();
  Panel3D1->setMinimumSize(px(3555), px(2325));
  resize(px(3555), px(2325) + menuBar()->sizeHint().height());
}

void NewIngredent::buildMenu() {
  const auto ctrl = [](Qt::Key key) { return QKeySequence(Qt::CTRL | key); };
  file = addMenu(this, "file", QStringLiteral("&File"));
  save = addItem(file, "save", QStringLiteral("&Save ingredent"), ctrl(Qt::Key_S), this,
                 &NewIngredent::save_Click);
  s = addItem(file, "s", QStringLiteral("&delete ingredent"), ctrl(Qt::Key_D), this, &NewIngredent::s_Click);
  e = addItem(file, "e", QStringLiteral("E&xit"), ctrl(Qt::Key_X), this, &NewIngredent::e_Click);
}

void NewIngredent::Form_Load() {
  fillList();
}

// Every record, whatever its flag, as stored. A read that fails part-way leaves the rows read until then.
void NewIngredent::fillList() {
  List1->clear();
  try {
    storage::scanIngredients(program().dataFile(host::kIngredientFile),
                             [&](std::uint32_t, const storage::IngredientRecord &r) {
                               List1->addItem(QString::fromStdString(r.name()));
                               return false;
                             });
  } catch (const storage::StorageError &e) {
    program().reportFailure(this, e);
  }
}

void NewIngredent::message(const QString &text) {
  program().dialogs().message(this, kAppTitle, text);
}

// Appends the typed name with the flag "N" and lists it as typed. A name that is already in the file
// (compared as it would be stored, cut to the field's width) is refused, and so is a character the file's
// code page lacks; the typed text then stays in the box to be corrected. When the new record is not the
// new row's (the editor appended meanwhile, or the list was read only in part), the list is read again, so
// that row k stays record k + 1.
void NewIngredent::save_Click() {
  const QString typed = T1->text();
  // A blank name could be neither found nor told apart from another: nothing is stored.
  if (typed.trimmed().isEmpty()) return;
  storage::IngredientRecord record;
  try {
    record.setName(typed.toStdString());
  } catch (const storage::UnmappableText &e) {
    message(Program::cannotStore(e, QStringLiteral("name of the ingredient")));
    return;
  }
  record.setFlag("N");
  bool duplicate = false;
  std::uint32_t appended = 0;
  try {
    const storage::DataFile ingreds = program().dataFile(host::kIngredientFile);
    const storage::DataLock lock(ingreds, storage::LockMode::Exclusive);
    duplicate = storage::findIngredient(ingreds, record.name());
    if (!duplicate) appended = storage::appendIngredient(ingreds, record);
  } catch (const storage::StorageError &e) {
    program().reportFailure(this, e);
    return;
  }
  if (duplicate) {
    message(QStringLiteral("\"%1\" is already in the list of ingredients.")
                .arg(QString::fromStdString(std::string(storage::trimRight(record.name())))));
    return;
  }
  List1->addItem(typed);
  T1->clear();
  if (appended != static_cast<std::uint32_t>(List1->count())) fillList();
  // The new name comes into view; the selection stays as it was.
  if (QListWidgetItem *added = List1->item(static_cast<int>(appended) - 1)) List1->scrollToItem(added);
}

// Whether row k shows record k + 1 for every record of the file, compared as stored: the row's text in the
// file's code page, cut and filled to the field's width.
bool NewIngredent::listMatches(const storage::DataFile &ingreds) const {
  std::vector<std::string> rows;
  rows.reserve(static_cast<std::size_t>(List1->count()));
  for (int i = 0; i < List1->count(); ++i) {
    storage::IngredientRecord r;
    try {
      r.setName(List1->item(i)->text().toStdString());
    } catch (const storage::UnmappableText &) {
      return false;  // no record holds it
    }
    rows.emplace_back(r.rawName());
  }
  bool same = true;
  std::size_t count = 0;
  storage::scanIngredients(ingreds, [&](std::uint32_t, const storage::IngredientRecord &r) {
    same = count < rows.size() && rows[count] == r.rawName();
    ++count;
    return !same;
  });
  return same && count == rows.size();
}

// Rebuilds the file without the record of the selected row, then takes the row away, so rows and records
// stay paired. With no row selected every record is kept. Afterwards no row is selected: a second delete
// does not take the neighbour with it. A list that no longer shows the file (another window or program
// changed it, or it was read only in part) would point at another record: then nothing is deleted, the
// list is read again and the user chooses again.
void NewIngredent::s_Click() {
  const int row = selectedRow(List1);
  bool changed = false;
  try {
    const storage::DataFile ingreds = program().dataFile(host::kIngredientFile);
    // The comparison and the rebuild as one operation: the rebuild joins this lock.
    const storage::DataLock lock(ingreds, storage::LockMode::Exclusive);
    changed = !listMatches(ingreds);
    if (!changed)
      storage::deleteIngredient(ingreds, program().dataFile(host::kScratchFile),
                                static_cast<std::uint32_t>(row + 1));
  } catch (const storage::StorageError &e) {
    program().reportFailure(this, e);
    return;
  }
  if (changed) {
    fillList();
    message(QStringLiteral("The list of ingredients has changed; it has been read again."));
    return;
  }
  if (row < 0) return;
  delete List1->takeItem(row);
  List1->clearSelection();
  List1->setCurrentRow(-1);
}

void NewIngredent::e_Click() {
  program().unload(this);
  program().show(program().window<View>());
}

bool NewIngredent::T1_KeyDown(int key) {
  if (key != 13) return false;
  save_Click();
  return true;
}
