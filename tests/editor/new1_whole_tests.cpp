// Whole recipes through the windows: what the record cannot hold is typed, saved, found, shown, printed
// and edited without losing a word, and what the editor does not show changed survives an edit.

#include <QAccessible>
#include <QApplication>
#include <QDesktopServices>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include "editor/new1.h"
#include "mainwin/view.h"
#include "platform/printer.h"
#include "storage/recipefile.h"
#include "tests/support/env.h"
#include "tests/support/pdftext.h"
#include "tests/support/tempdir.h"
#include "tests/support/windowtest.h"

using Field = storage::RecipeRecord::Field;

namespace {

const QString kTitle = QStringLiteral("Quillmere Software");

QStringList words(const QStringList &lines) {
  static const QRegularExpression blanks(QStringLiteral("\\s+"));
  return lines.join(' ').split(blanks, Qt::SkipEmptyParts);
}

exchange::Recipe imported() {
  exchange::Recipe r;
  r.name = "Grandmother's Sunday roast";
  r.title = "Grandmother's Sunday roast with all the trimmings and a gravy";
  r.date = "12/03/93";
  r.type = "Main";
  r.yield = "6 servings";
  r.categories = {"Meat", "Holiday"};
  r.source = "roasts.mmf:120";
  r.lines = {{"1", "Beef joint"}, {"2 tbs", "Dripping"}};
  r.preparation = "Roast slowly.";
  return r;
}

// Takes the addresses the program asks the desktop to open, in place of the browser.
class Browser : public QObject {
  Q_OBJECT
 public:
  Browser() {
    for (const char *scheme : {"http", "https"}) QDesktopServices::setUrlHandler(scheme, this, "open");
  }
  ~Browser() override {
    for (const char *scheme : {"http", "https"}) QDesktopServices::unsetUrlHandler(scheme);
  }
  QStringList opened;
 public slots:
  void open(const QUrl &url) { opened << url.toString(); }
};

}  // namespace

class WholeRecipe : public WindowTest {
 protected:
  // From the main window (started when it is not there), with the focus in a text box.
  New1 *command(QKeyCombination key) {
    View *v = view() ? view() : startReady();
    activate(v);
    v->Text4->setFocus();
    press(v->Text4, QKeySequence(key));
    New1 *e = program->loaded<New1>();
    EXPECT_NE(e, nullptr);
    if (e) activate(e);
    return e;
  }
  static void type(QWidget *box, const QString &text) {
    box->setFocus();
    ::typeText(box, text);
  }
  static void pressIn(QWidget *box, QKeyCombination key) {
    box->setFocus();
    press(box, QKeySequence(key));
  }
  void startBook(const exchange::Recipe &r) {
    std::filesystem::remove(recipeFile().host);
    std::filesystem::remove(dataDir() / "recipe.db");
    appendWhole(r);
  }
};

// A Greek title and category typed: saved whole, the record named and typed in Latin letters; found again
// in the finder by the whole category and title, shown in the caption, printed; a second recipe of the
// same whole title, in other letter case, is refused with the program's message.
TEST_F(WholeRecipe, AGreekTitleAndCategoryGoTheWholeWay) {
  const QString title = QStringLiteral("Φασολάδα της γιαγιάς με σέλινο και καρότα"),
                category = QStringLiteral("Σούπες");
  New1 *e = command(Qt::CTRL | Qt::Key_N);
  ASSERT_NE(e, nullptr);
  e->Text1->clear();
  type(e->Text1, title);
  type(e->combo2->lineEdit(), category);
  type(e->Text4, "Simmer.");
  pressIn(e->Text1, Qt::CTRL | Qt::Key_S);
  EXPECT_TRUE(dialogs.shown.isEmpty());
  EXPECT_EQ(e->Text1->text(), "");
  ASSERT_EQ(storage::recipeCount(recipeFile()), 1u);
  storage::RecipeRecord record;
  storage::scanRecipes(recipeFile(), [&](std::uint32_t, const storage::RecipeRecord &r) {
    record = r;
    return true;
  });
  EXPECT_EQ(record.text(storage::RecipeRecord::Field::Name), "Phasoláda tes giagiás me sélino kai");
  EXPECT_EQ(record.text(storage::RecipeRecord::Field::Type), "Soúpes");

  type(e->Text1, title.toUpper() + "  ");
  type(e->combo2->lineEdit(), "Main");
  dialogs.expectMessage(kTitle, "This recipe has allready been entered into your database");
  pressIn(e->Text1, Qt::CTRL | Qt::Key_S);
  EXPECT_TRUE(dialogs.allAsked());
  EXPECT_EQ(storage::recipeCount(recipeFile()), 1u);
  pressIn(e->Text1, Qt::CTRL | Qt::Key_C);
  pressIn(e->Text1, Qt::CTRL | Qt::Key_X);

  View *v = findAndShow(category, title);
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v->windowTitle(), title);
  EXPECT_EQ(v->combo2->text(), category);
  pressIn(v->Text4, Qt::CTRL | Qt::Key_P);
  ASSERT_EQ(printer.documents.size(), 1u);
  EXPECT_TRUE(printer.documents[0][0].startsWith("NAME:" + title + QString(6, ' ')));
  EXPECT_TRUE(printer.documents[0][0].contains("TYPE:" + category));

  // The editor opens on the whole title and category, and its caption names it.
  e = command(Qt::CTRL | Qt::Key_E);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->windowTitle(), "Editing Recipe:" + title);
  EXPECT_EQ(e->Text1->text(), title);
  EXPECT_EQ(e->combo2->currentText(), category);

  // A new recipe's type list offers the category whole, as the finder lists it.
  pressIn(e->Text1, Qt::CTRL | Qt::Key_X);
  e = command(Qt::CTRL | Qt::Key_N);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->combo2->currentText(), category);
}

// A preparation of 2,000 characters in 20 paragraphs and 40 lines, typed: saved, found, shown whole,
// printed with every word on paper, edited at its end and saved again.
TEST_F(WholeRecipe, LongPreparationAndFortyLinesGoTheWholeWay) {
  New1 *e = command(Qt::CTRL | Qt::Key_N);
  ASSERT_NE(e, nullptr);
  e->Text1->clear();
  type(e->Text1, "Harvest stew");
  type(e->combo2->lineEdit(), "Main");
  QStringList paragraphs;
  for (int p = 0; p < 20; ++p) {
    QString text;
    for (int w = 0; text.size() < 99; ++w) text += QStringLiteral("p%1word%2 ").arg(p).arg(w);
    paragraphs << text.left(99);
  }
  e->Text4->setFocus();
  for (int p = 0; p < paragraphs.size(); ++p) {
    if (p > 0) QTest::keyClick(e->Text4, Qt::Key_Return);
    QTest::keyClicks(e->Text4, paragraphs[p]);
  }
  const QString preparation = paragraphs.join('\n');
  ASSERT_EQ(preparation.size(), 1999);
  dialogs.answerAlways("new ingredent", "no");
  QStringList amounts, ingredients;
  for (int i = 1; i <= 40; ++i) {
    amounts << QStringLiteral("%1 grams").arg(i * 10);
    ingredients << QStringLiteral("Vegetable number %1, finely chopped").arg(i);
    type(e->Text17, amounts.last());
    type(e->Text18, ingredients.last());
    QTest::keyClick(e->Text18, Qt::Key_Return);
    settle();
  }
  ASSERT_EQ(e->List2->count(), 40);
  const qsizetype shown = dialogs.shown.size();
  pressIn(e->Text1, Qt::CTRL | Qt::Key_S);
  EXPECT_EQ(dialogs.shown.size(), shown);  // neither the length nor the lines are refused
  EXPECT_EQ(e->Text4->toPlainText(), "");
  pressIn(e->Text1, Qt::CTRL | Qt::Key_X);

  View *v = findAndShow("Main", "Harvest stew");
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v->windowTitle(), "Harvest stew");
  EXPECT_EQ(v->Text4->toPlainText(), preparation);
  ASSERT_EQ(v->List2->count(), 40);
  for (int i = 0; i < 40; ++i) {
    EXPECT_EQ(v->List1->item(i)->text().trimmed(), amounts[i]);
    EXPECT_EQ(v->List2->item(i)->text(), ingredients[i]);
  }

  pressIn(v->Text4, Qt::CTRL | Qt::Key_P);
  ASSERT_EQ(printer.documents.size(), 1u);
  const QStringList lines = printer.documents[0];
  const QStringList printed = words(lines);
  for (const QString &w : words(QStringList(preparation)) + words(ingredients) + words(amounts))
    EXPECT_TRUE(printed.contains(w)) << w.toStdString();
  // On paper: the program's printer lays the lines out in a PDF, over as many pages as they take.
  QTemporaryDir tmp;
  const QString pdf = tmp.filePath("printout.pdf");
  {
    const testsupport::EnvVar to("SAFFRONEL_PRINT_TO", pdf.toStdString());
    platform::QtPrinter paper(dialogs);
    paper.startDoc(printer.names[0]);
    for (int i = 0; i < lines.size(); ++i) paper.printLine(lines[i], printer.continuations[0][i]);
    paper.endDoc();
  }
  const platform::PrintMetrics m = platform::pdfPrintMetrics();
  QStringList paper;
  for (int page = 1; page <= pdfPageCount(pdf); ++page) paper += pdfLines(pdf, page, m);
  EXPECT_EQ(words(paper), printed);

  // Edited at the end of its preparation and saved again: the whole recipe is written back.
  e = command(Qt::CTRL | Qt::Key_E);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->Text4->toPlainText(), preparation);
  ASSERT_EQ(e->List2->count(), 40);
  e->Text4->setFocus();
  e->Text4->moveCursor(QTextCursor::End);
  QTest::keyClicks(e->Text4, " Serve hot.");
  pressIn(e->Text4, Qt::CTRL | Qt::Key_E);
  EXPECT_EQ(dialogs.shown.size(), shown);
  const exchange::Recipe back = readWhole(1);
  EXPECT_EQ(back.preparation, (preparation + " Serve hot.").toStdString());
  ASSERT_EQ(back.lines.size(), 40u);
  EXPECT_EQ(back.lines[39], (exchange::Line{amounts[39].toStdString(), ingredients[39].toStdString()}));
  EXPECT_EQ(storage::recipeCount(recipeFile()), 1u);
}

// An imported recipe edited in its date only keeps its title, yield, categories and source, its record
// named from the title by the record rule; a new title typed over the old one names the record.
TEST_F(WholeRecipe, TheWholeRecipeSurvivesAnEditOfOtherBoxes) {
  const struct {
    const char *what;
    QString name;  // typed over the title; empty to leave it
    std::string title, recordName;
  } cases[] = {
      {"the date only", "", imported().title, "Grandmother's Sunday roast with all"},
      {"a new name", "Sunday roast", "", "Sunday roast"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    startBook(imported());
    ASSERT_NE(findAndShow("Main", QString::fromStdString(imported().title)), nullptr);
    New1 *e = command(Qt::CTRL | Qt::Key_E);
    ASSERT_NE(e, nullptr);
    e->MaskedEdit5->setFocus();
    e->MaskedEdit5->selectAll();
    QTest::keyClicks(e->MaskedEdit5, "010194");
    ASSERT_EQ(e->MaskedEdit5->displayText(), "01/01/94");
    if (!c.name.isEmpty()) {
      e->Text1->selectAll();
      type(e->Text1, c.name);
    }
    pressIn(e->MaskedEdit5, Qt::CTRL | Qt::Key_E);
    EXPECT_TRUE(dialogs.shown.isEmpty());
    exchange::Recipe expected = imported();
    expected.date = "01/01/94";
    expected.title = c.title;
    expected.name = c.recordName;
    EXPECT_EQ(jsonOf(readWhole(1)), jsonOf(expected));
    pressIn(e->Text1, Qt::CTRL | Qt::Key_X);
  }

  // Don't save and clear forgets it all: a recipe typed next has none of it.
  startBook(imported());
  ASSERT_NE(findAndShow("Main", QString::fromStdString(imported().title)), nullptr);
  New1 *e = command(Qt::CTRL | Qt::Key_E);
  ASSERT_NE(e, nullptr);
  pressIn(e->Text1, Qt::CTRL | Qt::Key_C);
  type(e->Text1, "Cold cuts");
  type(e->combo2->lineEdit(), "Main");
  pressIn(e->Text1, Qt::CTRL | Qt::Key_S);
  EXPECT_TRUE(dialogs.shown.isEmpty());
  const exchange::Recipe added = readWhole(2);
  EXPECT_EQ(added.name, "Cold cuts");
  EXPECT_TRUE(added.title.empty() && added.yield.empty() && added.categories.empty() && added.source.empty());
}

// A box loaded with a text longer than typing puts there shows it whole and keeps it whole: typing never
// makes it longer than it was loaded. A cleared editor takes 100 characters again.
TEST_F(WholeRecipe, ABoxLoadedLongerThanItsWidthKeepsItsTextAndTakesNoMore) {
  exchange::Recipe r;
  r.name = "Long boxes";
  r.type = "Test";
  r.ovenTemp = std::string(120, 'o');
  r.cookingType = std::string(130, 'c');
  r.prepTime = std::string(110, 'p');
  r.cookTime = std::string(105, 't');
  startBook(r);
  ASSERT_NE(findAndShow("Test", "Long boxes"), nullptr);
  New1 *e = command(Qt::CTRL | Qt::Key_E);
  ASSERT_NE(e, nullptr);
  const std::pair<QLineEdit *, std::string> boxes[] = {{e->Text3, r.ovenTemp},
                                                       {e->Text5, r.cookingType},
                                                       {e->MaskedEdit2, r.prepTime},
                                                       {e->Text2, r.cookTime}};
  for (const auto &[box, loaded] : boxes) {
    SCOPED_TRACE(box->objectName().toStdString());
    const QString whole = QString::fromStdString(loaded);
    EXPECT_EQ(box->text(), whole);
    box->setFocus();
    box->end(false);
    QTest::keyClicks(box, "xyz");
    box->home(false);
    QTest::keyClicks(box, "a");
    EXPECT_EQ(box->text(), whole);
    box->end(false);
    QTest::keyClick(box, Qt::Key_Backspace);
    QTest::keyClicks(box, "zz");
    EXPECT_EQ(box->text(), whole.left(whole.size() - 1) + "z");
  }
  pressIn(e->Text3, Qt::CTRL | Qt::Key_C);
  for (const auto &[box, loaded] : boxes) {
    SCOPED_TRACE(box->objectName().toStdString());
    type(box, QString(120, u'n'));
    EXPECT_EQ(box->text(), QString(100, u'n'));
  }
}

// Save as edited compares the whole recipe with what was loaded: another program that changed only the
// text beyond the record (its record's bytes stay) is not written over.
TEST_F(WholeRecipe, AnotherProgramsChangeOfTheWholeRecipeAloneIsNotWrittenOver) {
  exchange::Recipe r = imported();
  r.preparation = std::string(900, 'r');
  startBook(r);
  ASSERT_NE(findAndShow("Main", QString::fromStdString(imported().title)), nullptr);
  New1 *e = command(Qt::CTRL | Qt::Key_E);
  ASSERT_NE(e, nullptr);

  const std::string record = testsupport::readBytes(recipeFile().host);
  exchange::Recipe theirs = r;
  theirs.preparation += " And rest it.";
  std::vector<std::string> notes;
  ASSERT_EQ(book::rewrite(recipeFile(), 1, book::prepare(theirs, notes)), book::Rewritten::Done);
  ASSERT_EQ(testsupport::readBytes(recipeFile().host), record);

  e->Text3->clear();
  type(e->Text3, "200 C");
  dialogs.expectMessage(kTitle,
                        "This recipe was changed by another program after you opened it. "
                        "Open it again to see the change.");
  pressIn(e->Text3, Qt::CTRL | Qt::Key_E);
  EXPECT_TRUE(dialogs.allAsked());
  EXPECT_EQ(e->Text3->text(), "200 C");
  EXPECT_EQ(readWhole(1), theirs);
  EXPECT_EQ(testsupport::readBytes(recipeFile().host), record);
}

// The yield, the categories and the source are typed into their boxes, saved, shown below the main window's
// boxes (the source an address the keyboard opens in the browser) and printed; an edit changes them.
TEST_F(WholeRecipe, YieldCategoriesAndSourceAreTypedSavedShownPrintedAndEdited) {
  New1 *e = command(Qt::CTRL | Qt::Key_N);
  ASSERT_NE(e, nullptr);
  e->Text1->selectAll();
  type(e->Text1, "Leek soup");
  type(e->combo2->lineEdit(), "Soup");
  type(e->whole.yield, "4 servings");
  type(e->whole.categories, "Winter,  Quick ,,Vegetarian");
  type(e->source, "https://example.org/leek-soup?from=a&b");
  pressIn(e->Text1, Qt::CTRL | Qt::Key_S);
  EXPECT_TRUE(dialogs.shown.isEmpty()) << dialogs.shown.join('\n').toStdString();
  EXPECT_EQ(e->whole.yield->text(), "");  // cleared with the rest
  exchange::Recipe r = readWhole(1);
  EXPECT_EQ(r.yield, "4 servings");
  EXPECT_EQ(r.categories, (std::vector<std::string>{"Winter", "Quick", "Vegetarian"}));
  EXPECT_EQ(r.source, "https://example.org/leek-soup?from=a&b");
  pressIn(e->Text1, Qt::CTRL | Qt::Key_X);

  View *v = findAndShow("Soup", "Leek soup");
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v->whole.yield->text(), "4 servings");
  EXPECT_EQ(v->whole.categories->text(), "Winter, Quick, Vegetarian");
  EXPECT_EQ(v->source->textFormat(), Qt::RichText);
  EXPECT_EQ(v->source->accessibleDescription(),
            "https://example.org/leek-soup?from=a&b; Enter opens it in the browser");
  // Below the design's controls, inside the window.
  EXPECT_GE(v->whole.frame->y(), v->COOKING->geometry().bottom());
  EXPECT_TRUE(v->centralWidget()->rect().contains(v->whole.frame->geometry()));
  Browser browser;
  v->Text4->setFocus();
  QTest::keyClick(v->Text4, Qt::Key_Tab);                     // to List1
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);  // to List2
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  ASSERT_EQ(QApplication::focusWidget(), v->source);
  QTest::keyClick(v->source, Qt::Key_Return);
  settle();
  EXPECT_EQ(browser.opened, QStringList({"https://example.org/leek-soup?from=a&b"}));

  pressIn(v->Text4, Qt::CTRL | Qt::Key_P);
  ASSERT_EQ(printer.documents.size(), 1u);
  const QStringList printed = printer.documents[0];
  EXPECT_TRUE(printed.contains("YIELD:4 servings")) << printed.join('\n').toStdString();
  EXPECT_TRUE(printed.contains("CATEGORIES:Winter, Quick, Vegetarian")) << printed.join('\n').toStdString();
  EXPECT_TRUE(printed.contains("SOURCE:https://example.org/leek-soup?from=a&b"));

  e = command(Qt::CTRL | Qt::Key_E);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->whole.yield->text(), "4 servings");
  EXPECT_EQ(e->whole.categories->text(), "Winter, Quick, Vegetarian");
  e->whole.categories->selectAll();
  type(e->whole.categories, "Starter");
  e->source->selectAll();
  type(e->source, "Aunt May's notebook");
  pressIn(e->Text1, Qt::CTRL | Qt::Key_E);
  EXPECT_TRUE(dialogs.shown.isEmpty()) << dialogs.shown.join('\n').toStdString();
  r = readWhole(1);
  EXPECT_EQ(r.yield, "4 servings");
  EXPECT_EQ(r.categories, std::vector<std::string>{"Starter"});
  EXPECT_EQ(r.source, "Aunt May's notebook");
  pressIn(e->Text1, Qt::CTRL | Qt::Key_X);

  v = findAndShow("Soup", "Leek soup");
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v->source->textFormat(), Qt::PlainText);  // not an address: text, no link
  EXPECT_EQ(v->source->text(), "Aunt May's notebook");
  EXPECT_EQ(v->source->focusPolicy(), Qt::NoFocus);
}

// The main window's caption is the whole title; the record's name still finds the recipe for the editor.
TEST_F(WholeRecipe, TheCaptionIsTheWholeTitle) {
  startBook(imported());
  View *v = findAndShow("Main", QString::fromStdString(imported().title));
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v->windowTitle().toStdString(), imported().title);
  EXPECT_EQ(v->whole.categories->text(), "Meat, Holiday");
  EXPECT_EQ(v->source->text(), "roasts.mmf:120");
  New1 *e = command(Qt::CTRL | Qt::Key_E);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->Text1->text().trimmed(), QString::fromStdString(imported().title));
}

// A line wider than the lists is read whole by the keyboard: moving through the rows shows the current
// row's amount and ingredient whole in the line below, which a screen reader reads as its text.
TEST_F(WholeRecipe, TheCurrentRowIsShownWholeInTheLineBelowTheLists) {
  exchange::Recipe r = imported();
  r.lines = {{"1 1/2 heaped tablespoons", "Freshly ground black pepper, or white pepper if you prefer"},
             {"", "Salt"}};
  startBook(r);
  View *v = findAndShow("Main", QString::fromStdString(imported().title));
  ASSERT_NE(v, nullptr);
  v->Text4->setFocus();
  QTest::keyClick(v->Text4, Qt::Key_Tab);
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  ASSERT_EQ(QApplication::focusWidget(), v->List2);
  QTest::keyClick(v->List2, Qt::Key_Home);
  const QString first = "1 1/2 heaped tablespoons Freshly ground black pepper, or white pepper if you prefer";
  EXPECT_EQ(v->whole.currentLine->text(), first);
  EXPECT_EQ(QAccessible::queryAccessibleInterface(v->whole.currentLine)->text(QAccessible::Value), first);
  QTest::keyClick(v->List2, Qt::Key_Down);
  EXPECT_EQ(v->whole.currentLine->text(), "Salt");

  New1 *e = command(Qt::CTRL | Qt::Key_E);
  ASSERT_NE(e, nullptr);
  e->List2->setFocus();
  QTest::keyClick(e->List2, Qt::Key_Down);
  QTest::keyClick(e->List2, Qt::Key_Up);
  EXPECT_EQ(e->whole.currentLine->text(), first);
}

// The editor's "AMT." is drawn whole: no box over it, its caption inside it.
TEST_F(WholeRecipe, TheEditorsAmountCaptionIsNotClipped) {
  New1 *e = command(Qt::CTRL | Qt::Key_N);
  ASSERT_NE(e, nullptr);
  QLabel *label = e->Label6;
  const QFontMetrics m(label->font());
  EXPECT_LE(m.horizontalAdvance(label->text()), label->width());
  EXPECT_LE(m.height(), label->height() + 1);
  for (QWidget *box :
       std::initializer_list<QWidget *>{e->Text17, e->Text18, e->Command1, e->Command2, e->List1})
    EXPECT_FALSE(box->geometry().intersects(label->geometry())) << box->objectName().toStdString();
}

#include "new1_whole_tests.moc"
