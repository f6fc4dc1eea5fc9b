#include "editor/new1.h"

#include <QMenuBar>
#include <QRegularExpression>
#include <QSignalBlocker>
#include <QTextDocument>
#include <unordered_map>
#include <vector>

#include "book/recipebook.h"
#include "book/recordname.h"
#include "editor/addingredent.h"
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
#include "storage/recipefile.h"

using namespace platform;
using storage::RecipeRecord;
using Field = storage::RecipeRecord::Field;

namespace {

const QString kTitle = QStringLiteral("Quillmere Software");
const QString kDateMask = QStringLiteral("##/##/##");

QString text(const std::string &utf8) {
  return QString::fromStdString(utf8);
}

std::string trimmed(const QString &s) {
  return std::string(storage::trimRight(s.toStdString()));
}

}  // namespace

New1::New1(Program &program) : Form(program, QStringLiteral("new1")) {
  setWindowTitle(QStringLiteral("New Recipe"));
  setWindowIcon(appIcon());
  move(px(1425), px(1290));

  Panel3D2 = panel3D(this, QStringLiteral("Panel3D2"));
  setCentralWidget(Panel3D2);
  auto name = [](const char *n) { return QString::fromLatin1(n); };

  Frame3D3 = frame3D(Panel3D2, name("Frame3D3"), QString(), 120, 120, 6945, 825);
  Text1 = control<QLineEdit>(Frame3D3, name("Text1"), 60, 450, 3105, 315);
  Text1->setText(QStringLiteral(" "));  // the name takes any character and any length: the whole title
  MaskedEdit5 = control<MaskedEdit>(Frame3D3, name("MaskedEdit5"), 3300, 420, 1005, 315);
  MaskedEdit5->setMask(kDateMask);
  combo2 = control<QComboBox>(Frame3D3, name("combo2"), 4620, 420, 2235, 300);
  combo2->setEditable(true);
  combo2->setInsertPolicy(QComboBox::NoInsert);  // Enter adds no entry
  combo2->setCompleter(nullptr);                 // the text stays exactly as typed, of any length
  setBackground(combo2, kLightGrey);
  Label1 = label(Frame3D3, name("Label1"), QStringLiteral("NAME OF RECIPE:"), 60, 255, 2235, 165);
  Label2 = label(Frame3D3, name("Label2"), QStringLiteral("DATE OF RECIPE:"), 3300, 240, 1035, 195);
  Label10 = label(Frame3D3, name("Label10"), QStringLiteral("TYPE OF RECIPE:"), 4590, 240, 1665, 225);

  Frame3D2 = frame3D(Panel3D2, name("Frame3D2"), QString(), 120, 900, 3525, 3555);
  Command1 = button(Frame3D2, name("Command1"), QStringLiteral("ADD INGREDENT"), 120, 150, 1665, 315);
  Command2 = button(Frame3D2, name("Command2"), QStringLiteral("DEL. INGREDENT"), 1770, 150, 1695, 315);
  // Above its box, which would hide the caption's lower half at the design's 630 twips.
  Label6 = label(Frame3D2, name("Label6"), QStringLiteral("AMT."), 210, 525, 405, 225);
  Label11 = label(Frame3D2, name("Label11"), QStringLiteral("INGREDENTS"), 1170, 600, 1485, 195);
  Text17 = control<QLineEdit>(Frame3D2, name("Text17"), 90, 780, 855, 285);
  limitToField(Text17, kBoxWidth);
  Text18 = control<QLineEdit>(Frame3D2, name("Text18"), 900, 780, 2505, 285);
  limitToField(Text18, kBoxWidth);
  List1 = control<QListWidget>(Frame3D2, name("List1"), 90, 1140, 855, 2175);
  List2 = control<QListWidget>(Frame3D2, name("List2"), 930, 1140, 2505, 2175);
  for (QWidget *w : std::initializer_list<QWidget *>{Text17, Text18, List1, List2})
    setBackground(w, kLightGrey);
  for (QListWidget *list : {List1, List2}) clipRows(list);
  pairRows(List1, List2);
  pairScrolling(List1, List2);
  List1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);  // the pair scrolls by List2's bar
  onKeyDown(Text18, [this](int key) { return Text18_KeyDown(key); });

  Frame3D4 = frame3D(Panel3D2, name("Frame3D4"), QStringLiteral("PREPERATION:"), 3690, 930, 3285, 3525);
  Text4 = control<QPlainTextEdit>(Frame3D4, name("Text4"), 120, 300, 3105, 3165);
  Text4->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  Text4->setTabChangesFocus(true);

  COOKING = frame3D(Panel3D2, name("COOKING"), QStringLiteral("COOKING"), 120, 4440, 6870, 825);
  Text3 = control<QLineEdit>(COOKING, name("Text3"), 90, 420, 795, 285);
  limitToField(Text3, kBoxWidth);
  Text5 = control<QLineEdit>(COOKING, name("Text5"), 1380, 390, 2055, 315);
  limitToField(Text5, kBoxWidth);
  MaskedEdit2 = control<MaskedEdit>(COOKING, name("MaskedEdit2"), 3840, 390, 1335, 315);
  limitToField(MaskedEdit2, kBoxWidth);
  Text2 = control<QLineEdit>(COOKING, name("Text2"), 5340, 390, 1425, 285);
  limitToField(Text2, kBoxWidth);
  Label8 = label(COOKING, name("Label8"), QStringLiteral("Oven Temp.:"), 90, 210, 2280, 255);
  Label9 = label(COOKING, name("Label9"), QStringLiteral("Type of cooking"), 1290, 210, 1725, 225);
  Label4 = label(COOKING, name("Label4"), QStringLiteral("Preperation time:"), 3840, 210, 1455, 225);
  Label5 = label(COOKING, name("Label5"), QStringLiteral("Time:"), 5370, 210, 1395, 195);

  // The record number of the recipe being edited: kept on the window, outside what is shown, and never
  // reached with Tab.
  Text6 = control<QLineEdit>(Panel3D2, name("Text6"), 7200, 120, 225, 825);
  Text6->setText(QStringLiteral("Text6"));
  Text6->setFocusPolicy(Qt::NoFocus);

  // What a whole recipe has beyond the design's boxes, in a frame of its own below them; each is kept
  // whole.
  whole = wholeRecipeFrame(Panel3D2, 5310);
  source =
      control<QLineEdit>(whole.frame, name("source"), kSourceLeft, kSourceTop, kSourceWidth, kSourceHeight);
  nameAfter(source, whole.sourceLabel,
            QStringLiteral("where the recipe came from: a book, a file, an address"));
  followCurrentLine(List1, List2, whole.currentLine);

  QWidget *tabOrder[] = {Text1, MaskedEdit5, combo2,      Text17,          Text18,           Text3,
                         Text5, MaskedEdit2, Text2,       Text4,           Command1,         Command2,
                         List2, List1,       whole.yield, whole.totalTime, whole.categories, source};
  for (std::size_t i = 1; i < std::size(tabOrder); ++i) setTabOrder(tabOrder[i - 1], tabOrder[i]);

  // Names for assistive technology, from the captions placed with the controls.
  nameAfter(Text1, Label1);
  nameAfter(MaskedEdit5, Label2);
  nameAfter(combo2, Label10);
  nameAfter(combo2->view(), Label10->text(), QStringLiteral("the types already in use"));
  nameAfter(Text17, Label6->text(), QStringLiteral("amount of a new line"));
  nameAfter(Text18, Label11->text(), QStringLiteral("ingredient of a new line; Enter adds the line"));
  nameAfter(List1, Label6->text(), QStringLiteral("amounts of the recipe's lines"));
  nameAfter(List2, Label11->text(), QStringLiteral("ingredient names of the recipe's lines"));
  nameAfter(Text4, Frame3D4->title());
  nameAfter(Text3, Label8);
  nameAfter(Text5, Label9);
  nameAfter(MaskedEdit2, Label4);
  nameAfter(Text2, Label5);
  showListFocus(this);

  connect(Command1, &QPushButton::clicked, this, &New1::Command1_Click);
  connect(Command2, &QPushButton::clicked, this, &New1::Command2_Click);

  buildMenu();
  fitLabels(this);
  Panel3D2->setMinimumSize(px(7155), px(6855));
  resize(px(7155), px(6855) + menuBar()->sizeHint().height());
  Text1->setFocus();
}

void New1::buildMenu() {
  const auto ctrl = [](Qt::Key key) { return QKeySequence(Qt::CTRL | key); };
  file = addMenu(this, "file", QStringLiteral("&File"));
  saveing =
      addItem(file, "saveing", QStringLiteral("&Save recipe"), ctrl(Qt::Key_S), this, &New1::saveing_Click);
  saveedited = addItem(file, "saveedited", QStringLiteral("&Save as edited"), ctrl(Qt::Key_E), this,
                       &New1::saveedited_Click);
  saveedited->setVisible(false);
  dddd = addItem(file, "dddd", QStringLiteral("&Don't save and clear"), ctrl(Qt::Key_C), this,
                 &New1::dddd_Click);
  ex = addItem(file, "ex", QStringLiteral("E&xit"), ctrl(Qt::Key_X), this, &New1::ex_Click);
}

// The types already in use, each once as first met. The first record's type is compared with nothing
// and taken out again at the end, so it is listed only when a later record has it; it stays the box's
// text.
void New1::Form_Load() {
  std::vector<storage::TextKey> listed;  // entries 1 to the last; entry 0 is never compared
  try {
    const storage::DataFile file = program().dataFile(host::kRecipeFile);
    const storage::DataLock lock(file, storage::LockMode::Shared);
    // A type by the whole category its recipes share, as the finder lists it.
    const std::unordered_map<std::string, std::string> shared = book::sharedCategories(file);
    storage::scanRecipes(file, [&](std::uint32_t r, const RecipeRecord &rec) {
      const std::string_view type = rec.raw(Field::Type);
      for (const storage::TextKey &key : listed)
        if (key.matches(type)) return false;
      const std::string t(storage::trimRight(rec.get(Field::Type)));
      if (r > 1) listed.emplace_back(t);
      const auto at = shared.empty() ? shared.end() : shared.find(book::nameKey(t));
      combo2->addItem(text(at != shared.end() ? at->second : t));
      return false;
    });
  } catch (const storage::StorageError &e) {
    program().reportFailure(this, e);
  }
  if (combo2->count() > 0) {
    combo2->setCurrentIndex(0);
    const QString keep = combo2->currentText();
    combo2->removeItem(0);
    combo2->setEditText(keep);
    combo2->lineEdit()->setCursorPosition(0);
  }
}

void New1::addLine(const QString &amount, const QString &ingredient) {
  List1->addItem(amount);
  List2->addItem(ingredient);
  // A recipe being loaded starts at its first line; a line added while the user looks is brought into view.
  if (isVisible()) showLastRow(List1);
}

// Edit mode on the recipe's record. A date of the mask's form, also one typed in part or not at all
// ("12/__/__", "__/__/__"), the "**/**/**" of a cleared editor and no date at all (an imported recipe's),
// is shown in the mask, ready for a date; any other stored date is shown as it is stored. The preparation
// time has no mask and is ordinary text. Each box shows its text whole, also one longer than typing puts
// there.
void New1::editRecipe(const book::Loaded &loaded) {
  const exchange::Recipe &r = loaded.recipe;
  setWindowTitle(QStringLiteral("Editing Recipe:") + text(exchange::wholeTitle(r)));
  Text6->setText(QString::number(loaded.number));
  loadField(Text1, text(exchange::wholeTitle(r)));
  const QString date = text(r.date);
  static const QRegularExpression maskForm(
      QStringLiteral("^([0-9_]{2}/[0-9_]{2}/[0-9_]{2}|\\*\\*/\\*\\*/\\*\\*)? *$"));
  if (maskForm.match(date).hasMatch()) {
    MaskedEdit5->setMask(kDateMask);
    MaskedEdit5->setMaskedText(date.left(8));
  } else {
    MaskedEdit5->setFixedText(date);
  }
  storedDate_ = StoredDate{MaskedEdit5->maskedText(), r.date};
  loadField(combo2->lineEdit(), text(exchange::wholeCategory(r)));
  loadField(Text3, text(r.ovenTemp));
  loadField(Text5, text(r.cookingType));
  loadField(MaskedEdit2, text(r.prepTime));
  loadField(Text2, text(r.cookTime));
  Text4->setPlainText(text(r.preparation));
  showFromStart({Text1, MaskedEdit5, combo2->lineEdit(), Text3, Text5, MaskedEdit2, Text2});
  // Lines stay in pairs: a line is left out only when both its sides are blank. Each side is shown as
  // its record field shows it, filled to the field's width; a longer one whole.
  for (const exchange::Line &line : r.lines)
    if (!exchange::isBlankLine(line))
      addLine(paddedToField(text(line.amount), RecipeRecord::kAmountWidth),
              paddedToField(text(line.ingredient), RecipeRecord::kIngredientWidth));
  whole.yield->setText(text(r.yield));
  whole.categories->setText(categoriesLine(r.categories));
  source->setText(text(r.source));
  whole.totalTime->setText(text(r.totalTime));
  showFromStart({whole.yield, whole.categories, source, whole.totalTime});
  loaded_ = loaded;
  saveing->setText(QStringLiteral("Save as new"));
  saveedited->setVisible(true);
}

void New1::Command1_Click() {
  program().show(program().window<AddIngredent>());
}

// Removes line i, the selected row of either list, from both lists. Removing a selected row moves the
// selection, and the pairing would follow it into the other list, so the signals wait; afterwards no row is
// selected, and a second delete takes nothing.
void New1::Command2_Click() {
  int line = selectedRow(List1);
  if (line < 0) line = selectedRow(List2);
  if (line < 0) return;
  const QSignalBlocker amounts(List1), ingredients(List2);
  for (QListWidget *list : {List1, List2}) {
    if (line < list->count()) delete list->takeItem(line);
    list->clearSelection();
    list->setCurrentRow(-1);
  }
}

void New1::message(const QString &text) {
  program().dialogs().message(this, kTitle, text);
}

bool New1::validate() {
  if (trimmed(combo2->currentText()).empty()) {
    message(QStringLiteral("Please enter a type of recipe for this recipe!"));
    return false;
  }
  if (trimmed(Text1->text()).empty()) {
    message(QStringLiteral("Please enter a name for this recipe"));
    return false;
  }
  return true;
}

// The recipe as the editor holds it, every text without the blanks at its end (an empty total time box is
// no total time). The name box holds the whole title and the type box the whole first category, in any
// script; the record's name and type are made from them when the recipe is saved.
exchange::Recipe New1::buildRecipe() {
  exchange::Recipe r;
  r.title = trimmed(Text1->text());
  r.category = trimmed(combo2->currentText());
  // A stored date that the user left as it was shown is kept as it was stored ("**/**/**" shows as
  // "__/__/__").
  const QString date = MaskedEdit5->maskedText();
  r.date = storedDate_ && storedDate_->shown == date ? storedDate_->stored : trimmed(date);
  r.ovenTemp = trimmed(Text3->text());
  r.cookingType = trimmed(Text5->text());
  r.prepTime = trimmed(MaskedEdit2->maskedText());
  r.cookTime = trimmed(Text2->text());
  r.preparation = trimmed(preparation());
  // Selecting row i of one list selects row i of the other, so the selection walks the lines.
  const int lines = std::max(List1->count(), List2->count());
  for (int i = 0; i < lines; ++i) {
    exchange::Line line;
    if (i < List1->count()) {
      List1->setCurrentRow(i);
      line.amount = trimmed(List1->item(i)->text());
    }
    if (i < List2->count()) {
      List2->setCurrentRow(i);
      line.ingredient = trimmed(List2->item(i)->text());
    }
    r.lines.push_back(std::move(line));
  }
  while (!r.lines.empty() && exchange::isBlankLine(r.lines.back())) r.lines.pop_back();
  r.yield = trimmed(whole.yield->text());
  r.categories = categoriesOf(whole.categories->text());
  r.source = trimmed(source->text());
  r.totalTime = trimmed(whole.totalTime->text());
  return r;
}

namespace {

// Whether another recipe of the book has the title (book::titleKey compares them; a record without a row
// has its name as its title).
bool titleTaken(const storage::DataFile &recipes, const std::string &title) {
  const std::string key = book::titleKey(title);
  book::TitleWalk titled(book::wholeTitles(recipes));
  for (const book::Titled &t : titled.all())
    if (book::titleKey(t.title) == key) return true;
  bool taken = false;
  storage::withAllRecipes(recipes, [&](std::span<const RecipeRecord> records) {
    for (std::uint32_t r = 1; r <= records.size() && !taken; ++r)
      taken = !titled.of(r) && book::storedNameHasTitleKey(records[r - 1].raw(Field::Name), key);
  });
  return taken;
}

// The recipe with its record's name made from its title, distinct from the names of the book's other
// records (all but record `own`); `current` is the record's name now, kept while it still comes from the
// title.
book::Entry prepared(const storage::DataFile &recipes, exchange::Recipe recipe, std::string_view current,
                     std::uint32_t own) {
  recipe.name = book::distinctName(recipe.title, current, [&](const std::string &name) {
    const std::optional<storage::FoundRecipe> first = storage::findRecipe(recipes, name);
    if (!first || first->number != own) return first.has_value();
    // The record's own name: taken when a later record has it too.
    const storage::TextKey key(name);
    bool taken = false;
    storage::withAllRecipes(recipes, [&](std::span<const RecipeRecord> records) {
      for (std::size_t r = own; r < records.size() && !taken; ++r)
        taken = key.matches(records[r].raw(Field::Name));
    });
    return taken;
  });
  std::vector<std::string> notes;  // what the record cuts is kept whole beside it
  return book::prepare(std::move(recipe), notes);
}

}  // namespace

void New1::saveing_Click() {
  if (!validate()) return;
  bool duplicate = false;
  try {
    const storage::DataFile recipes = program().dataFile(host::kRecipeFile);
    // One exclusive lock from the check to the write: no other program adds the title in between. It is
    // released before any message shows.
    const storage::DataLock lock(recipes, storage::LockMode::Exclusive);
    const exchange::Recipe recipe = buildRecipe();
    duplicate = titleTaken(recipes, recipe.title);
    if (!duplicate) book::append(recipes, prepared(recipes, recipe, {}, 0));
  } catch (const storage::StorageError &e) {
    program().reportFailure(this, e);
    return;
  }
  if (duplicate) {
    message(QStringLiteral("This recipe has allready been entered into your database"));
    return;
  }
  ClearEditor();
}

// Writes over the recipe being edited where it is now. Another program may have deleted recipes before it
// since it was loaded: its record moved up, and when exactly one record holds the bytes it was loaded
// with, it is written there. When another program changed its record or its whole recipe, or several
// records hold those bytes, nothing is written and the editor keeps what was typed. When no record holds
// them and none carries its name, it was deleted: the user may store it as a new recipe. While recipe.db
// cannot be read it is refused: whether the record has a whole recipe cannot be told. The record keeps its
// name while that still comes from the title and no other record has it.
void New1::saveedited_Click() {
  if (!validate()) return;
  bool isNumber = false;
  std::uint32_t k = Text6->text().toUInt(&isNumber);
  if (!isNumber) k = 0;
  Placed placed = Placed::Changed;
  book::Entry entry;
  try {
    placed = rewriteWhereItIs(program().dataFile(host::kRecipeFile), k, buildRecipe(), entry);
  } catch (const storage::StorageError &e) {
    program().reportFailure(this, e);
    return;
  }
  if (placed == Placed::Changed) {
    message(
        QStringLiteral("This recipe was changed by another program after you opened it. "
                       "Open it again to see the change."));
    return;
  }
  if (placed == Placed::Deleted) {
    if (program().dialogs().question(this, kTitle,
                                     QStringLiteral("This recipe was deleted by another program after you "
                                                    "opened it. Save it as a new recipe?")))
      saveing_Click();
    return;
  }
  // A later Save as edited writes over what was written now, at its number now.
  Text6->setText(QString::number(k));
  loaded_ = book::Loaded{k, entry.record, entry.whole, entry.recipe, std::nullopt};
  ClearEditor();
}

// Under one exclusive lock: the record at `number` when it is still what was loaded, else the one record
// that holds the loaded bytes; `number` is then where the recipe was written, and `entry` what was written.
New1::Placed New1::rewriteWhereItIs(const storage::DataFile &file, std::uint32_t &number,
                                    const exchange::Recipe &recipe, book::Entry &entry) {
  const storage::DataLock lock(file, storage::LockMode::Exclusive);
  const std::string current(storage::trimRight(loaded_.record.get(Field::Name)));
  try {
    entry = prepared(file, recipe, current, number);
    if (book::rewrite(file, number, entry, &loaded_) == book::Rewritten::Done) return Placed::Saved;
  } catch (const std::out_of_range &) {
    // The file is shorter than when the recipe was loaded: records before it, or it, were deleted.
  }
  std::vector<std::uint32_t> holding;
  storage::scanRecipes(file, [&](std::uint32_t r, const RecipeRecord &rec) {
    if (rec.bytes == loaded_.record.bytes) holding.push_back(r);
    return false;
  });
  if (holding.size() == 1 && holding[0] != number) {
    entry = prepared(file, recipe, current, holding[0]);
    if (book::rewrite(file, holding[0], entry, &loaded_) == book::Rewritten::Done) {
      number = holding[0];
      return Placed::Saved;
    }
  }
  if (holding.empty() && !storage::findRecipe(file, loaded_.record.get(Field::Name))) return Placed::Deleted;
  return Placed::Changed;
}

void New1::dddd_Click() {
  ClearEditor();
}

// The preparation as typed: toPlainText() would turn a no-break space into a blank. Line and paragraph
// breaks become "\n", stored as CR LF.
QString New1::preparation() const {
  QString s = Text4->document()->toRawText();
  s.replace(QChar::ParagraphSeparator, u'\n');
  s.replace(QChar::LineSeparator, u'\n');
  return s;
}

void New1::ClearEditor() {
  storedDate_.reset();
  loadField(Text1, QString());
  MaskedEdit5->setMask(kDateMask);  // ready for the next date
  loadField(combo2->lineEdit(), QString());
  loadField(Text3, QString());
  loadField(Text5, QString());
  loadField(MaskedEdit2, QString());
  loadField(Text2, QString());
  for (QLineEdit *box : {whole.yield, whole.categories, source, whole.totalTime}) box->clear();
  Text4->clear();
  List1->clear();
  List2->clear();
}

void New1::ex_Click() {
  program().unload(this);
  program().show(program().window<View>());
}

// Enter adds the typed line when its ingredient is in the ingredient file, compared as the file's field
// would hold it; otherwise the user may enter the ingredient first, stored as that field holds it. An
// ingredient that the file cannot hold (a character Windows-1252 lacks) is not looked up: its line is
// added at once. The Enter itself never reaches the box. Other keys type as usual. A blank ingredient is
// never looked up nor stored (no one could find it again or tell it from another), so Enter adds nothing
// then.
bool New1::Text18_KeyDown(int key) {
  if (key != 13) return false;
  const QString typed = Text18->text();
  if (trimmed(typed).empty()) return true;
  storage::IngredientRecord added;
  try {
    added.setName(typed.toStdString());
    added.setFlag("n");
    if (!lookUp(added, typed)) return true;
  } catch (const storage::UnmappableText &) {
    // Not in the file, and the file cannot take it: the line alone.
  }
  addLine(Text17->text(), typed);
  Text17->clear();
  Text18->clear();
  Text17->setFocus();
  return true;
}

// Whether the line of the typed ingredient is to be added: it is in the ingredient file, or the user
// answered the question about it with yes (it is then stored) or no.
bool New1::lookUp(const storage::IngredientRecord &added, const QString &typed) {
  try {
    const storage::DataFile ingreds = program().dataFile(host::kIngredientFile);
    // Compared as it would be stored: a name longer than the field is cut.
    if (!storage::findIngredient(ingreds, added.name())) {
      const QString answer = program().dialogs().input(
          this,
          QStringLiteral(
              "You have entered an ingredent that is not in your ingredent database! would you like "
              "to enter it now??") +
              QString(4, u' ') + QStringLiteral("ingredent:") + typed,
          QStringLiteral("new ingredent"), QStringLiteral("no"));
      const QString a = answer.left(1).toUpper();
      if (a == QStringLiteral("Y")) {
        // Another program may have added it while the question was open: looked up again under the lock
        // that the append holds, so the name is stored once.
        const storage::DataLock lock(ingreds, storage::LockMode::Exclusive);
        if (!storage::findIngredient(ingreds, added.name())) storage::appendIngredient(ingreds, added);
      } else if (a != QStringLiteral("N")) {
        return false;
      }
    }
  } catch (const storage::StorageError &e) {
    program().reportFailure(this, e);
    return false;
  }
  return true;
}
