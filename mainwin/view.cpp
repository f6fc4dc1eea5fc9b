#include "mainwin/view.h"

#include <QDesktopServices>
#include <QMenuBar>
#include <QUrl>

#include "book/recipebook.h"
#include "bookwindows/exportbook.h"
#include "bookwindows/importrecipes.h"
#include "bookwindows/searchrecipes.h"
#include "editor/new1.h"
#include "exchange/web/write.h"
#include "finder/findrecipe.h"
#include "host/printout.h"
#include "ingredients/newingredent.h"
#include "platform/access.h"
#include "platform/design.h"
#include "platform/fieldlimit.h"
#include "platform/keydown.h"
#include "platform/listrows.h"
#include "platform/menus.h"
#include "platform/program.h"
#include "startup/form5.h"
#include "storage/lock.h"
#include "storage/recipefile.h"

using namespace platform;

View::View(Program &program) : Form(program, QStringLiteral("view")) {
  setWindowIcon(appIcon());
  move(px(1230), px(1470));

  Panel3D2 = panel3D(this, QStringLiteral("Panel3D2"));
  setCentralWidget(Panel3D2);
  auto name = [](const char *n) { return QString::fromLatin1(n); };

  Frame3D3 = frame3D(Panel3D2, name("Frame3D3"), QString(), 90, 60, 3555, 825);
  Label2 = label(Frame3D3, name("Label2"), QStringLiteral("DATE OF RECIPE:"), 90, 240, 1035, 195);
  MaskedEdit5 = control<MaskedEdit>(Frame3D3, name("MaskedEdit5"), 90, 420, 1005, 315);
  MaskedEdit5->setMask(QStringLiteral("##/##/##"));
  Label10 = label(Frame3D3, name("Label10"), QStringLiteral("TYPE OF RECIPE:"), 1200, 240, 1665, 225);
  combo2 = control<QLineEdit>(Frame3D3, name("combo2"), 1200, 420, 2235, 315);
  disableFrame(Frame3D3);

  Frame3D2 = frame3D(Panel3D2, name("Frame3D2"), QString(), 120, 870, 3525, 3555);
  Label6 = label(Frame3D2, name("Label6"), QStringLiteral("AMT."), 180, 120, 405, 225);
  Label11 = label(Frame3D2, name("Label11"), QStringLiteral("INGREDENTS"), 1230, 150, 1485, 195);
  Text17 = control<QLineEdit>(Frame3D2, name("Text17"), 90, 330, 855, 285);
  Text18 = control<QLineEdit>(Frame3D2, name("Text18"), 930, 330, 2505, 285);
  List1 = control<QListWidget>(Frame3D2, name("List1"), 90, 690, 855, 2760);
  List2 = control<QListWidget>(Frame3D2, name("List2"), 930, 690, 2505, 2760);
  for (QWidget *w : std::initializer_list<QWidget *>{Text17, Text18, List1, List2})
    setBackground(w, kLightGrey);
  Text17->setEnabled(false);
  Text18->setEnabled(false);
  for (QListWidget *list : {List1, List2}) clipRows(list);
  pairRows(List1, List2);
  pairScrolling(List1, List2);
  List1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);  // the pair scrolls by List2's bar

  Frame3D4 = frame3D(Panel3D2, name("Frame3D4"), QStringLiteral("PREPERATION:"), 3720, 90, 3285, 4335);
  Text4 = control<QPlainTextEdit>(Frame3D4, name("Text4"), 90, 360, 3105, 3975);
  Text4->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);

  COOKING = frame3D(Panel3D2, name("COOKING"), QString(), 120, 4440, 6870, 825);
  Label8 = label(COOKING, name("Label8"), QStringLiteral("Oven Temp.:"), 90, 210, 2280, 255);
  Text3 = control<QLineEdit>(COOKING, name("Text3"), 90, 420, 795, 285);
  Label9 = label(COOKING, name("Label9"), QStringLiteral("TYPE OF COOKING"), 1290, 210, 1725, 225);
  combo1 = control<QLineEdit>(COOKING, name("combo1"), 1290, 390, 2385, 315);
  Label4 = label(COOKING, name("Label4"), QStringLiteral("Preperation time:"), 3840, 210, 1455, 225);
  MaskedEdit2 = control<MaskedEdit>(COOKING, name("MaskedEdit2"), 3840, 390, 1335, 315);
  Label5 = label(COOKING, name("Label5"), QStringLiteral("Time:"), 5370, 210, 1395, 195);
  Text2 = control<QLineEdit>(COOKING, name("Text2"), 5340, 390, 1425, 285);
  disableFrame(COOKING);

  // What a whole recipe has beyond the design's boxes, in a frame of its own below them.
  whole = wholeRecipeFrame(Panel3D2, 5310);
  for (QLineEdit *box : {whole.yield, whole.categories, whole.totalTime}) {
    box->setReadOnly(true);
    box->setFocusPolicy(Qt::NoFocus);
    setBackground(box, kLightGrey);
  }
  source = control<QLabel>(whole.frame, name("source"), kSourceLeft, kSourceTop, kSourceWidth, kSourceHeight);
  source->setTextFormat(Qt::PlainText);
  whole.sourceLabel->setBuddy(source);
  source->setAccessibleName(spokenCaption(whole.sourceLabel->text()));
  connect(source, &QLabel::linkActivated, this, &View::sourceLinkActivated);
  // Enter on the focused source opens its address, as a click on the link does.
  onKeyDown(source, [this](int key) {
    if (key != 13 || sourceUrl_.isEmpty()) return false;
    sourceLinkActivated(sourceUrl_);
    return true;
  });
  followCurrentLine(List1, List2, whole.currentLine);
  setTabOrder(Text4, List1);
  setTabOrder(List1, List2);
  setTabOrder(List2, source);  // a link only while the source is an address

  // Names for assistive technology, from the captions placed with the controls.
  nameAfter(MaskedEdit5, Label2);
  nameAfter(combo2, Label10);
  nameAfter(Text17, Label6->text(), QStringLiteral("amount of a new line, entered in the recipe editor"));
  nameAfter(Text18, Label11->text(),
            QStringLiteral("ingredient of a new line, entered in the recipe editor"));
  nameAfter(List1, Label6->text(), QStringLiteral("amounts of the recipe's lines"));
  nameAfter(List2, Label11->text(), QStringLiteral("ingredient names of the recipe's lines"));
  nameAfter(Text4, Frame3D4->title());
  nameAfter(Text3, Label8);
  nameAfter(combo1, Label9);
  nameAfter(MaskedEdit2, Label4);
  nameAfter(Text2, Label5);
  Text4->setTabChangesFocus(true);  // Tab goes on to the next control instead of typing a tab
  showListFocus(this);

  buildMenu();
  fitLabels(this);
  // The design's controls end at 5265 twips, the whole recipe's frame below them at 6750; the menu bar
  // comes on top of that.
  Panel3D2->setMinimumSize(px(7155), px(6855));
  resize(px(7155), px(6855) + menuBar()->sizeHint().height());
}

void View::buildMenu() {
  const auto ctrl = [](Qt::Key key) { return QKeySequence(Qt::CTRL | key); };
  file = addMenu(this, "file", QStringLiteral("&File"));
  new_ = addItem(file, "new", QStringLiteral("&New Recipe"), ctrl(Qt::Key_N), this, &View::new_Click);
  find = addItem(file, "find", QStringLiteral("&Find Recipe"), ctrl(Qt::Key_F), this, &View::find_Click);
  line3 = addSeparator(file, "line3");
  editing = addItem(file, "editing", QStringLiteral("Edit current recipe"), ctrl(Qt::Key_E), this,
                    &View::editing_Click);
  editing->setEnabled(false);
  LINE6 = addSeparator(file, "LINE6");
  ingredentnow = addItem(file, "ingredentnow", QStringLiteral("New Ingredent"), ctrl(Qt::Key_I), this,
                         &View::ingredentnow_Click);
  lind22 = addSeparator(file, "lind22");
  print = addItem(file, "print", QStringLiteral("&Print Recipe"), ctrl(Qt::Key_P), this, &View::print_Click);
  line1 = addSeparator(file, "line1");
  exyty = addItem(file, "exyty", QStringLiteral("e&xit"), ctrl(Qt::Key_X), this, &View::exyty_Click);

  help = addMenu(this, "help", QStringLiteral("&Help"));
  contents = addItem(help, "contents", QStringLiteral("&Contents"), QKeySequence(Qt::Key_F1), this,
                     &View::contents_Click);
  line2332 = addSeparator(help, "line2332");
  about = addItem(help, "about", QStringLiteral("&about"), ctrl(Qt::Key_A), this, &View::about_Click);

  bookMenu = addMenu(this, "book", QStringLiteral("&Book"));
  searchbook =
      addItem(bookMenu, "searchbook", QStringLiteral("&Search..."), {}, this, &View::searchbook_Click);
  bookline1 = addSeparator(bookMenu, "bookline1");
  importbook = addItem(bookMenu, "importbook", QStringLiteral("&Import recipes..."), {}, this,
                       &View::importbook_Click);
  backupbook =
      addItem(bookMenu, "backupbook", QStringLiteral("&Back up..."), {}, this, &View::backupbook_Click);
  exportbook =
      addItem(bookMenu, "exportbook", QStringLiteral("&Export..."), {}, this, &View::exportbook_Click);
  bookline2 = addSeparator(bookMenu, "bookline2");
  deleterecipe = addItem(bookMenu, "deleterecipe", QStringLiteral("&Delete recipe"), {}, this,
                         &View::deleterecipe_Click);
  deleterecipe->setEnabled(false);  // until a recipe is shown
}

// Data files are opened and closed inside each handler, so none is open when the main window loads.
void View::Form_Load() {}

void View::showRecipe(const book::Loaded &loaded) {
  showRecipe(loaded.recipe);
  shownLoaded_ = loaded;
  deleterecipe->setEnabled(true);
}

void View::showRecipe(const exchange::Recipe &r) {
  const auto text = [](const std::string &s) { return QString::fromStdString(s); };
  shownLoaded_.reset();
  deleterecipe->setEnabled(false);
  shownName_ = text(r.name);
  setWindowTitle(text(exchange::wholeTitle(r)));
  MaskedEdit5->setFixedText(text(r.date));
  combo2->setText(text(exchange::wholeCategory(r)));
  Text3->setText(text(r.ovenTemp));
  combo1->setText(text(r.cookingType));
  MaskedEdit2->setFixedText(text(r.prepTime));
  Text2->setText(text(r.cookTime));
  Text4->setPlainText(text(r.preparation));
  kept_ = exchange::Recipe{};
  kept_.title = r.title;
  kept_.yield = r.yield;
  kept_.categories = r.categories;
  kept_.source = r.source;
  kept_.totalTime = r.totalTime;
  recipeShown_ = true;
  whole.yield->setText(text(r.yield));
  whole.categories->setText(categoriesLine(r.categories));
  whole.totalTime->setText(text(r.totalTime));
  // An address is a link the keyboard reaches too; any other source is text.
  const QString from = text(r.source);
  const QUrl url(from, QUrl::StrictMode);
  const bool isAddress = exchange::isWebAddress(r.source) && url.isValid();
  sourceUrl_ = isAddress ? url.toString(QUrl::FullyEncoded) : QString();
  source->setTextFormat(isAddress ? Qt::RichText : Qt::PlainText);
  source->setText(
      isAddress
          ? QStringLiteral("<a href=\"%1\">%2</a>").arg(sourceUrl_.toHtmlEscaped(), from.toHtmlEscaped())
          : from);
  source->setTextInteractionFlags(isAddress ? Qt::TextBrowserInteraction : Qt::NoTextInteraction);
  source->setFocusPolicy(isAddress ? Qt::StrongFocus : Qt::NoFocus);
  source->setAccessibleDescription(isAddress ? QStringLiteral("%1; Enter opens it in the browser").arg(from)
                                             : from);
  source->setToolTip(from);
  showFromStart({MaskedEdit5, combo2, Text3, combo1, MaskedEdit2, Text2, whole.yield, whole.categories,
                 whole.totalTime});
  List1->clear();
  List2->clear();
  // Each row as its record field shows it, filled to the field's width; a longer one whole.
  for (const exchange::Line &line : r.lines) {
    if (exchange::isBlankLine(line)) continue;
    List1->addItem(paddedToField(text(line.amount), storage::RecipeRecord::kAmountWidth));
    List2->addItem(paddedToField(text(line.ingredient), storage::RecipeRecord::kIngredientWidth));
  }
}

void View::new_Click() {
  program().unload(this);
  program().show(program().window<New1>());
}

void View::find_Click() {
  program().unload(this);
  program().show(program().window<FindRecipe>());
}

// Finds the shown recipe again by its whole title or name (the lowest-numbered match) and opens the editor on
// it. The whole recipe is read before the editor loads, and the editor is filled from this copy. A recipe.db
// that cannot be read was reported when the recipe was shown; the editor then refuses Save as edited.
void View::editing_Click() {
  std::optional<std::uint32_t> found;
  book::Loaded loaded;
  try {
    const storage::DataFile file = program().dataFile(host::kRecipeFile);
    const storage::DataLock lock(file, storage::LockMode::Shared);
    found = book::findKnown(file, windowTitle().toStdString());
    if (found) loaded = book::read(file, *found);
  } catch (const storage::StorageError &e) {
    program().reportFailure(this, e);
    return;
  }
  if (!found) {
    program().dialogs().message(
        this, kAppTitle,
        QStringLiteral("The recipe \"%1\" is no longer in the recipe file.").arg(shownName_));
    return;
  }
  New1 *editor = program().window<New1>();
  editor->editRecipe(loaded);
  program().unload(this);
  program().show(editor);
}

void View::ingredentnow_Click() {
  program().show(program().window<NewIngredent>());
}

// Prints what the window shows, with the shown recipe's title (in place of its name), yield and source.
// The values of a shown recipe are filled with blanks to their fields' widths, as the record stores
// them, so that the columns of the printout line up.
void View::print_Click() {
  using Field = storage::RecipeRecord::Field;
  // The preparation box takes typing: what it holds is printed whole, also past its field's width.
  const auto padded = [this](Field f, QString text) {
    if (recipeShown_) {
      const qsizetype size = text.size() + (f == Field::Preparation ? text.count(u'\n') : 0);  // CR LF
      const auto width = qsizetype(storage::RecipeRecord::width(f));
      if (size < width) text += QString(width - size, u' ');
    }
    return text.toStdString();
  };
  host::Printout p;
  p.name = kept_.title.empty() ? windowTitle().toStdString() : kept_.title;
  p.yield = kept_.yield;
  p.categories = kept_.categories;
  p.source = kept_.source;
  p.totalTime = kept_.totalTime;
  p.date = padded(Field::Date, MaskedEdit5->maskedText());
  p.type = padded(Field::Type, combo2->text());
  for (int i = 0; i < List1->count(); ++i) {
    List1->setCurrentRow(i);  // selects row i of List2 too
    p.lines.emplace_back(selectedText(List1).toStdString(), selectedText(List2).toStdString());
  }
  p.preparation = padded(Field::Preparation, Text4->toPlainText());
  p.ovenTemp = padded(Field::OvenTemp, Text3->text());
  p.cookingType = padded(Field::CookingType, combo1->text());
  p.prepTime = padded(Field::PrepTime, MaskedEdit2->maskedText());
  p.cookTime = padded(Field::CookTime, Text2->text());
  Printer &printer = program().services().printer;
  // The job is named as the paper's heading: the title where the recipe has one.
  printer.startDoc(QString::fromStdString(p.name));
  for (const host::PrintLine &line : host::printoutLines(p))
    printer.printLine(QString::fromStdString(line.text), line.continuation);
  printer.endDoc();
}

void View::sourceLinkActivated(const QString &link) {
  QDesktopServices::openUrl(QUrl(link, QUrl::StrictMode));
}

void View::searchbook_Click() {
  program().show(program().window<SearchRecipes>());
}

void View::importbook_Click() {
  program().show(program().window<ImportRecipes>());
}

void View::backupbook_Click() {
  program().show(program().window<BackUpBook>());
}

void View::exportbook_Click() {
  program().show(program().window<ExportRecipes>());
}

// The shown recipe is taken out where it is now: at the number it was read from while that record still
// holds the bytes it was read with, else at the one record that holds them (records before it were
// deleted meanwhile). Several such records, or none, and the recipe is left alone, and the user is told
// whether it was changed (a record still has its name) or deleted.
void View::deleterecipe_Click() {
  if (!shownLoaded_) return;
  if (!program().dialogs().question(this, kAppTitle,
                                    QStringLiteral("Delete the recipe \"%1\"?").arg(windowTitle())))
    return;
  enum class Outcome { Deleted, Gone, Changed } outcome = Outcome::Changed;
  try {
    const storage::DataFile file = program().dataFile(host::kRecipeFile);
    const storage::DataLock lock(file, storage::LockMode::Exclusive);
    const storage::RecipeRecord &shown = shownLoaded_->record;
    std::vector<std::uint32_t> holding;
    bool inPlace = false;
    storage::scanRecipes(file, [&](std::uint32_t r, const storage::RecipeRecord &rec) {
      if (rec.bytes != shown.bytes) return false;
      holding.push_back(r);
      inPlace = inPlace || r == shownLoaded_->number;
      return false;
    });
    if (holding.empty()) {
      // Changed where a record still carries its name; else deleted.
      outcome = storage::findRecipe(file, shown.get(storage::RecipeRecord::Field::Name)) ? Outcome::Changed
                                                                                         : Outcome::Gone;
    } else if (inPlace || holding.size() == 1) {
      const std::uint32_t at = inPlace ? shownLoaded_->number : holding.front();
      outcome = book::remove(file, {book::Taken{at, shown}}) == book::Rewritten::Done ? Outcome::Deleted
                                                                                      : Outcome::Changed;
    }
  } catch (const storage::StorageError &e) {
    program().reportFailure(this, e);
    return;
  }
  if (outcome == Outcome::Changed) {
    program().dialogs().message(
        this, kAppTitle,
        QStringLiteral("This recipe was changed by another program after it was shown. "
                       "Find it again to delete it."));
    return;
  }
  if (outcome == Outcome::Gone)
    program().dialogs().message(this, kAppTitle,
                                QStringLiteral("This recipe is no longer in the recipe file."));
  // The main window starts afresh, empty, as after the finder's Cancel.
  program().unload(this);
  program().show(program().window<View>());
}

void View::exyty_Click() {
  program().end();
}

void View::contents_Click() {
  program().services().help.request(this, program().dataFileName(host::kHelpFile), HelpEngine::kHelpKey,
                                    QStringLiteral("CONTENTS"));
}

void View::about_Click() {
  program().show(program().window<Form5>());
}
