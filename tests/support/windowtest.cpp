/*
 * Runs the whole program over a temporary home folder with scripted services and drives its
 * windows with synthetic Qt input. A test puts recipes or a WIN.INI straight into the folders,
 * opens the windows through start(), startReady() or findAndShow(), and works on with the helpers
 * for keys, clicks and scrolling. The click, press() and scroll helpers end in settle(), so queued
 * work gets its turn before the test looks at the result. The expect functions at the end try
 * several cases on a window's lists and replace or add rows as they go.
 */
#include "tests/support/windowtest.h"

#include <QApplication>
#include <QScrollBar>
#include <QTest>
#include <QToolTip>
#include <QWheelEvent>
#include <fstream>

#include "exchange/json/json.h"
#include "finder/findrecipe.h"
#include "mainwin/view.h"
#include "platform/fieldlimit.h"
#include "startup/form5.h"
#include "storage/recipefile.h"
#include "tests/support/paintedtext.h"

WindowTest::WindowTest() {
  const host::HostMap hosts(home.path().toStdString());
  hosts.createDefaultFolders();
  program = std::make_unique<platform::Program>(platform::Services{dialogs, printer, help, hosts, facts});
  program->setEndAction([] {});
}

WindowTest::~WindowTest() {
  // The program goes while the fakes it was given still exist; settle() then carries out the
  // deletions its windows have deferred.
  program.reset();
  settle();
}

std::filesystem::path WindowTest::drive(char letter) const {
  // With the default 'c' this is drive_c under the home folder, so dataDir() is drive_c/SAFFREL.
  return std::filesystem::path(home.path().toStdString()) / (std::string("drive_") + letter);
}

void WindowTest::start() {
  program->show(program->window<Form5>());
  settle();
}

View *WindowTest::startReady() {
  start();
  program->loaded<Form5>()->Command1->click();
  settle();
  View *v = view();
  activate(v);
  return v;
}

void WindowTest::writeWinIni(const std::string &contents) {
  // Opening the stream creates no folder, so WINDOWS must already exist. An earlier WIN.INI is
  // replaced, and binary mode keeps line ends exactly as given.
  std::ofstream(drive() / "WINDOWS" / "WIN.INI", std::ios::binary) << contents;
}

void WindowTest::writeRecipes(std::initializer_list<storage::RecipeRecord> records) {
  const storage::DataFile file{"recipe.sfn", dataDir() / "recipe.sfn"};
  for (const auto &r : records) storage::appendRecipe(file, r);
}

storage::DataFile WindowTest::recipeFile() const {
  // The first part is the name as the user knows it, the second the real path, looked up without
  // regard to case.
  return {"C:\\SAFFREL\\recipe.sfn", storage::resolveNoCase(dataDir() / "recipe.sfn")};
}

std::uint32_t WindowTest::appendWhole(const exchange::Recipe &recipe) {
  std::vector<std::string> notes;
  return book::append(recipeFile(), book::prepare(recipe, notes));
}

exchange::Recipe WindowTest::readWhole(std::uint32_t n) const {
  return book::read(recipeFile(), n).recipe;
}

void typeText(QWidget *box, const QString &text) {
  // Steps by whole characters: "a" and an emoji make three UTF-16 units, sent as one unit and then
  // a surrogate pair, since half a pair is no character. Nothing settles here, so a test that
  // depends on queued work calls settle() itself.
  for (qsizetype i = 0; i < text.size();) {
    const qsizetype n = text[i].isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
    const QString character = text.mid(i, n);
    if (character[0].unicode() < 0x80)
      QTest::keyClicks(box, character);
    else
      QTest::sendKeyEvent(QTest::Click, box, Qt::Key_unknown, character, Qt::NoModifier);
    i += n;
  }
}

std::string jsonOf(const exchange::Recipe &recipe) {
  std::string out;
  exchange::JsonWriter::appendRecipe(out, recipe);
  return out;
}

View *WindowTest::view() const {
  return program->loaded<View>();
}

View *WindowTest::findAndShow(const QString &type, const QString &name) {
  View *v = view() ? view() : startReady();
  activate(v);
  v->Text4->setFocus();
  press(v->Text4, QKeySequence(Qt::CTRL | Qt::Key_F));
  FindRecipe *f = program->loaded<FindRecipe>();
  EXPECT_NE(f, nullptr);
  if (!f) return nullptr;
  // The wanted text must come without trailing blanks, because only the list's side is trimmed. A
  // missing row fails the test but yields row 0, so the run goes on with the first row.
  const auto rowOf = [](QListWidget *list, const QString &text) {
    for (int i = 0; i < list->count(); ++i)
      if (platform::withoutTrailingBlanks(list->item(i)->text()) == text) return i;
    ADD_FAILURE() << "no row " << text.toStdString();
    return 0;
  };
  // The name is looked up only after this double-click has settled, because rowOf searches the
  // rows as they stand at that moment.
  doubleClickRow(f->combo1, rowOf(f->combo1, type));
  clickRow(f->namelist, rowOf(f->namelist, name));
  QTest::mouseClick(f->OKButton, Qt::LeftButton);
  settle();
  v = view();
  EXPECT_NE(v, nullptr);
  if (v) activate(v);
  return v;
}

void settle() {
  // Handling one event may post another, such as a queued call that ends in deleteLater(), so one
  // round is not enough. Deferred deletions are sent explicitly because processEvents() leaves
  // them for the event loop.
  for (int i = 0; i < 3; ++i) {
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
}

void activate(QWidget *window) {
  window->activateWindow();
  // A failed ASSERT leaves only this function; the caller carries on with the test already marked
  // as failed.
  ASSERT_TRUE(QTest::qWaitForWindowActive(window));
}

void press(QWidget *focus, const QKeySequence &key) {
  // Sends the first key combination of the sequence, which must not be empty.
  QTest::keyClick(focus, key[0].key(), key[0].keyboardModifiers());
  settle();
}

static QPoint rowCentre(QListWidget *list, int row) {
  // The point is in viewport coordinates, so clicks go to the viewport and not to the list itself.
  // The row must be scrolled into view for a click to land on it.
  return list->visualItemRect(list->item(row)).center();
}

void clickRow(QListWidget *list, int row, Qt::KeyboardModifiers modifiers) {
  QTest::mouseClick(list->viewport(), Qt::LeftButton, modifiers, rowCentre(list, row));
  settle();
}

void doubleClickRow(QListWidget *list, int row) {
  const QPoint p = rowCentre(list, row);
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, p);
  QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, p);
  settle();
}

QStringList rows(const QListWidget *list) {
  QStringList out;
  for (int i = 0; i < list->count(); ++i) out << list->item(i)->text();
  return out;
}

const char *toString(Scroll how) {
  switch (how) {
    case Scroll::ScrollBarArrow:
      return "scroll bar arrow";
    case Scroll::Wheel:
      return "wheel";
    case Scroll::EndKey:
      return "End key";
    case Scroll::SelectionByProgram:
      return "selection by the program";
  }
  return "?";
}

void scrollDown(QListWidget *list, Scroll how) {
  switch (how) {
    case Scroll::ScrollBarArrow: {
      QScrollBar *bar = list->verticalScrollBar();
      // Aims three pixels above the bar's lower end, where the down arrow sits.
      QTest::mouseClick(bar, Qt::LeftButton, {}, QPoint(bar->width() / 2, bar->height() - 3));
      break;
    }
    case Scroll::Wheel: {
      const QPointF at = list->viewport()->rect().center();
      // An angle of -120 is one notch of an ordinary wheel, turned towards the user.
      QWheelEvent wheel(at, list->viewport()->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton,
                        Qt::NoModifier, Qt::NoScrollPhase, false);
      QApplication::sendEvent(list->viewport(), &wheel);
      break;
    }
    case Scroll::EndKey:
      list->setFocus();
      QTest::keyClick(list, Qt::Key_End);
      break;
    case Scroll::SelectionByProgram:
      list->setCurrentRow(list->count() - 1);
      break;
  }
  settle();
}

int firstVisibleRow(const QListWidget *list) {
  // Gives -1 when no row lies at that point, as in an empty list.
  return list->indexAt(QPoint(1, 1)).row();
}

bool rowIsVisible(const QListWidget *list, int row) {
  // A row cut off at an edge counts as not visible.
  return list->viewport()->rect().contains(list->visualItemRect(list->item(row)));
}

void expectScrollingTogether(QListWidget *a, QListWidget *b) {
  for (const int count : {4, 15, 21}) {
    for (const Scroll how :
         {Scroll::ScrollBarArrow, Scroll::Wheel, Scroll::EndKey, Scroll::SelectionByProgram}) {
      for (QListWidget *source : {a, b}) {
        SCOPED_TRACE(testing::Message()
                     << count << " rows, " << toString(how) << " in " << source->objectName().toStdString());
        // Both lists are refilled for every combination, so each run starts from the top and not
        // from where the last one scrolled.
        for (QListWidget *list : {a, b}) {
          list->clear();
          for (int i = 0; i < count; ++i)
            list->addItem(QStringLiteral("%1 %2").arg(list->objectName()).arg(i));
        }
        settle();
        // A list that leaves its scrolling to the other's bar shows no bar to click.
        if (how == Scroll::ScrollBarArrow && source->verticalScrollBarPolicy() == Qt::ScrollBarAlwaysOff)
          continue;
        scrollDown(source, how);
        const int first = firstVisibleRow(source);
        // A maximum of 0 means that the rows fit; then nothing can scroll and the lists need only
        // agree.
        if (source->verticalScrollBar()->maximum() > 0) {
          EXPECT_GT(first, 0) << "the list did not scroll";
        }
        EXPECT_EQ(firstVisibleRow(a == source ? b : a), first);
      }
    }
  }
}

QString tooltipOfRow(QListWidget *list, int row) {
  // A tooltip being hidden stays on the screen for a moment.
  QToolTip::hideText();
  // Without this wait, the check at the end could take the previous row's tooltip for this one's.
  EXPECT_TRUE(QTest::qWaitFor([] { return !QToolTip::isVisible(); }));
  const QPoint at = list->visualItemRect(list->item(row)).center();
  QHelpEvent help(QEvent::ToolTip, at, list->viewport()->mapToGlobal(at));
  QApplication::sendEvent(list->viewport(), &help);
  return QToolTip::isVisible() ? QToolTip::text() : QString();
}

void expectListsDrawWideRowsWhole(QWidget *window) {
  const QList<QListWidget *> lists = window->findChildren<QListWidget *>();
  EXPECT_FALSE(lists.isEmpty());
  // The trailing blanks show that neither the drawing nor the tooltip trims the text; a row
  // shortened with "..." would not match either.
  const QString row = QStringLiteral("a row much wider than any list of the program") + QString(20, u' ');
  for (QListWidget *list : lists) {
    SCOPED_TRACE(list->objectName().toStdString());
    list->addItem(row);
    settle();
    EXPECT_TRUE(paintedTexts(list->viewport()).contains(row));
    EXPECT_FALSE(list->horizontalScrollBar()->isVisible());
    EXPECT_EQ(tooltipOfRow(list, list->count() - 1), row);
    // takeItem() hands the item over to the caller, who must delete it.
    delete list->takeItem(list->count() - 1);
  }
}

storage::RecipeRecord recipe(const std::string &name, const std::string &type,
                             std::initializer_list<std::pair<std::string, std::string>> lines) {
  using Field = storage::RecipeRecord::Field;
  storage::RecipeRecord r;
  r.set(Field::Name, name);
  r.set(Field::Type, type);
  // Pairs fill the record's lines from 0 in the order given, so they must not outnumber them.
  int i = 0;
  for (const auto &[amount, ingredient] : lines) {
    r.setAmount(i, amount);
    r.setIngredient(i, ingredient);
    ++i;
  }
  return r;
}
