#include "editor/addingredent.h"

#include <QKeyEvent>
#include <QPointer>

#include "editor/new1.h"
#include "platform/access.h"
#include "platform/design.h"
#include "platform/listrows.h"
#include "platform/program.h"
#include "storage/ansi.h"
#include "storage/ingredientfile.h"

using namespace platform;

namespace {

const QString kTitle = QStringLiteral("quillmere software");

// Only a click or Space changes which rows are selected. Space toggles the current row and nothing else;
// a typed character moves the current row to the next row starting with what was typed, and selects
// nothing. (The list's own handling selects the row such a search finds, also the one that Space finds:
// a blank-named ingredient.)
class TypingKeepsSelection : public QObject {
 public:
  explicit TypingKeepsSelection(QListWidget *list) : QObject(list), list_(list) {}

 protected:
  bool eventFilter(QObject *, QEvent *event) override {
    if (event->type() != QEvent::KeyPress) return false;
    const auto *key = static_cast<QKeyEvent *>(event);
    if (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) return false;
    if (key->key() == Qt::Key_Space) {
      if (QListWidgetItem *row = list_->currentItem()) row->setSelected(!row->isSelected());
      return true;
    }
    if (key->text().isEmpty() || !key->text().at(0).isPrint()) return false;
    const QItemSelection selected = list_->selectionModel()->selection();
    list_->keyboardSearch(key->text());
    list_->selectionModel()->select(selected, QItemSelectionModel::ClearAndSelect);
    return true;
  }

 private:
  QListWidget *list_;
};

}  // namespace

AddIngredent::AddIngredent(Program &program) : Form(program, QStringLiteral("addingredent")) {
  setWindowTitle(QStringLiteral("Add ingredent"));
  setWindowIcon(appIcon());
  move(px(2115), px(2115));

  Panel3D1 = panel3D(this, QStringLiteral("Panel3D1"));
  setCentralWidget(Panel3D1);
  List1 = control<QListWidget>(Panel3D1, QStringLiteral("List1"), 90, 60, 4125, 1980);
  List1->setSelectionMode(QAbstractItemView::MultiSelection);  // a click toggles its row
  List1->installEventFilter(new TypingKeepsSelection(List1));
  clipRows(List1);
  Command1 = button(Panel3D1, QStringLiteral("Command1"), QStringLiteral("add to list of ingredents"), 90,
                    2190, 2085, 285);
  Command2 = button(Panel3D1, QStringLiteral("Command2"), QStringLiteral("exit"), 2160, 2190, 2085, 285);
  setTabOrder(Command2, Command1);
  setTabOrder(Command1, List1);
  Command2->setFocus();

  // The list has no label of its own: it is named after the window.
  nameAfter(
      List1, windowTitle(),
      QStringLiteral("the ingredients you keep; select those to add, then press add to list of ingredents"));
  showListFocus(this);
  pressOnEscape(Command2);

  connect(Command1, &QPushButton::clicked, this, &AddIngredent::Command1_Click);
  connect(Command2, &QPushButton::clicked, this, &AddIngredent::Command2_Click);

  Panel3D1->setMinimumSize(px(4305), px(2535));
  resize(px(4305), px(2535));
}

// Every ingredient in file order, as stored, except those whose flag is exactly "Y": those are kept in
// the file but never offered here.
void AddIngredent::Form_Load() {
  try {
    storage::scanIngredients(program().dataFile(host::kIngredientFile),
                             [&](std::uint32_t, const storage::IngredientRecord &r) {
                               if (storage::trimRight(r.rawFlag()) != "Y")
                                 List1->addItem(QString::fromStdString(r.name()));
                               return false;
                             });
  } catch (const storage::StorageError &e) {
    program().reportFailure(this, e);
  }
}

void AddIngredent::message(const QString &text) {
  program().dialogs().message(this, kTitle, text);
}

// Asks for an amount for each selected row, top to bottom, and adds each answered one to the editor as a
// line. The walk moves the current row but leaves the selection, so the same rows can be added again.
// A lone blank is taken for no answer; two or more blanks are an amount like any other. With the editor
// closed there is no recipe to add to: the user is told so and nothing is asked.
void AddIngredent::Command1_Click() {
  const QPointer<New1> editor = program().loaded<New1>();
  if (!editor) {
    message(QStringLiteral("The recipe editor is not open, so there is no recipe to add ingredients to."));
    return;
  }
  for (int i = 0; i < List1->count(); ++i) {
    List1->setCurrentRow(i, QItemSelectionModel::NoUpdate);
    const QListWidgetItem *row = List1->item(i);
    if (!row->isSelected()) continue;
    const QString amount = program().dialogs().input(
        this, QStringLiteral("Please enter an amount for the ingredent: ") + row->text(),
        QStringLiteral("entering amounts"), QStringLiteral("1 cup"), New1::kBoxWidth);
    if (amount.isEmpty() || amount == QStringLiteral(" ")) {
      message(QStringLiteral("You must have an amount"));
      continue;
    }
    if (!editor) return;  // the question is modal, so only a guard against a closed editor
    editor->addLine(amount, row->text());
  }
}

void AddIngredent::Command2_Click() {
  program().unload(this);
}
