#include <QMenuBar>
#include <QPageLayout>
#include <QPrinter>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <filesystem>
#include <functional>

#include "editor/new1.h"
#include "finder/findrecipe.h"
#include "ingredients/newingredent.h"
#include "mainwin/view.h"
#include "platform/design.h"
#include "platform/printer.h"
#include "tests/support/env.h"
#include "tests/support/paintedtext.h"
#include "tests/support/pdftext.h"
#include "tests/support/tempdir.h"
#include "tests/support/windowtest.h"

using platform::kAppTitle;

class MainWindow : public WindowTest {
 protected:
  // Stores the recipe and shows it with the finder, as a user does.
  View *showRecipe(const storage::RecipeRecord &r) {
    using Field = storage::RecipeRecord::Field;
    writeRecipes({r});
    return findAndShow(QString::fromStdString(r.text(Field::Type)),
                       QString::fromStdString(r.text(Field::Name)));
  }
};

TEST_F(MainWindow, StartsEmptyWithEditCurrentRecipeGreyed) {
  View *v = startReady();
  EXPECT_EQ(v->windowTitle(), "");
  EXPECT_FALSE(v->editing->isEnabled());
  EXPECT_EQ(v->MaskedEdit5->maskedText(), "__/__/__");
  for (QLineEdit *box : {v->combo2, v->Text3, v->combo1, v->Text2})
    EXPECT_EQ(box->text(), "") << qPrintable(box->objectName());
  EXPECT_EQ(v->MaskedEdit2->maskedText(), "");
  EXPECT_EQ(v->Text4->toPlainText(), "");
  EXPECT_EQ(v->List1->count(), 0);
  EXPECT_EQ(v->List2->count(), 0);
  EXPECT_FALSE(v->Text17->isEnabled());
  EXPECT_FALSE(v->Text18->isEnabled());
  // Only the preparation text and the lists take the focus; the boxes in the two plain frames do not.
  EXPECT_EQ(v->combo2->focusPolicy(), Qt::NoFocus);
  EXPECT_EQ(v->Text2->focusPolicy(), Qt::NoFocus);
  EXPECT_NE(v->Text4->focusPolicy(), Qt::NoFocus);
}

TEST_F(MainWindow, MenuAsDesigned) {
  View *v = startReady();
  const auto entries = [](QMenu *menu) {
    QStringList out;
    for (QAction *a : menu->actions())
      out << (a->isSeparator() ? a->objectName() + " -"
                               : a->objectName() + " " + a->text() + " " + a->shortcut().toString());
    return out;
  };
  EXPECT_EQ(entries(v->file),
            QStringList({"new &New Recipe Ctrl+N", "find &Find Recipe Ctrl+F", "line3 -",
                         "editing Edit current recipe Ctrl+E", "LINE6 -", "ingredentnow New Ingredent Ctrl+I",
                         "lind22 -", "print &Print Recipe Ctrl+P", "line1 -", "exyty e&xit Ctrl+X"}));
  EXPECT_EQ(entries(v->help), QStringList({"contents &Contents F1", "line2332 -", "about &about Ctrl+A"}));
  QStringList bar;
  for (QAction *a : v->menuBar()->actions()) bar << a->text();
  // What is done to the book as a whole comes after the design's menus.
  EXPECT_EQ(entries(v->bookMenu),
            QStringList({"searchbook &Search... ", "bookline1 -", "importbook &Import recipes... ",
                         "backupbook &Back up... ",
                         "exportbook &Export... ", "bookline2 -", "deleterecipe &Delete recipe "}));
  EXPECT_EQ(bar, QStringList({"&File", "&Help", "&Book"}));
}

// The text box would take Ctrl+X (cut) and Ctrl+A (select all) for itself; the menu comes first.
TEST_F(MainWindow, ExitEndsTheProgramFromThePreparationText) {
  View *v = startReady();
  v->Text4->setPlainText("some text");
  v->Text4->setFocus();
  v->Text4->selectAll();
  press(v->Text4, QKeySequence(Qt::CTRL | Qt::Key_X));
  EXPECT_TRUE(program->hasEnded());
  EXPECT_EQ(v->Text4->toPlainText(), "some text");
}

TEST_F(MainWindow, HelpContentsAsksForTheKeywordInTheDataDirectory) {
  writeWinIni("[SAFFREL]\nPath=D:\\RECIPES\\  \n");
  View *v = startReady();
  v->Text4->setFocus();
  press(v->Text4, QKeySequence(Qt::Key_F1));
  ASSERT_EQ(help.requests.size(), 1u);
  EXPECT_EQ(help.requests[0].helpFile, "D:\\RECIPES\\RECIPE.HLP");
  EXPECT_EQ(help.requests[0].command, 0x0101u);
  EXPECT_EQ(help.requests[0].keyword, "CONTENTS");
}

TEST_F(MainWindow, ListsKeepTheSameRowSelected) {
  View *v = startReady();
  v->List1->addItems({"1 cup", "2 tbs", "3", "4 lb"});
  v->List2->addItems({"Flour", "Sugar", "Eggs", "Butter"});
  clickRow(v->List1, 2);
  EXPECT_EQ(platform::selectedRow(v->List2), 2);
  clickRow(v->List2, 0);
  EXPECT_EQ(platform::selectedRow(v->List1), 0);
  v->List1->setCurrentRow(3);  // by the program
  EXPECT_EQ(platform::selectedRow(v->List2), 3);
  QTest::keyClick(v->List2, Qt::Key_Up);
  EXPECT_EQ(platform::selectedRow(v->List1), 2);
}

// A row the other list does not have leaves nothing selected there, not a stale row.
TEST_F(MainWindow, ShorterOtherListHasNothingSelected) {
  View *v = startReady();
  v->List1->addItems({"1", "2", "3"});
  v->List2->addItems({"a", "b"});
  clickRow(v->List1, 1);
  EXPECT_EQ(platform::selectedRow(v->List2), 1);
  clickRow(v->List1, 2);
  EXPECT_EQ(platform::selectedRow(v->List2), -1);
  EXPECT_EQ(platform::selectedRow(v->List1), 2);
}

TEST_F(MainWindow, NewRecipeReplacesTheMainWindowWithAFreshEditor) {
  View *v = startReady();
  v->Text4->setFocus();
  press(v->Text4, QKeySequence(Qt::CTRL | Qt::Key_N));
  settle();
  EXPECT_EQ(view(), nullptr);
  New1 *editor = program->loaded<New1>();
  ASSERT_NE(editor, nullptr);
  EXPECT_TRUE(editor->isVisible());
  EXPECT_EQ(editor->windowTitle(), "New Recipe");
  EXPECT_FALSE(program->hasEnded());
}

TEST_F(MainWindow, FindRecipeReplacesTheMainWindowWithTheFinder) {
  View *v = startReady();
  v->Text4->setFocus();
  press(v->Text4, QKeySequence(Qt::CTRL | Qt::Key_F));
  EXPECT_EQ(view(), nullptr);
  ASSERT_NE(program->loaded<FindRecipe>(), nullptr);
  EXPECT_TRUE(program->loaded<FindRecipe>()->isVisible());
  EXPECT_FALSE(program->hasEnded());
}

TEST_F(MainWindow, ClosingTheLastWindowEndsTheProgram) {
  View *v = startReady();
  v->close();
  settle();
  EXPECT_EQ(view(), nullptr);
  EXPECT_TRUE(program->hasEnded());
}

TEST_F(MainWindow, PrintoutOfAnEmptyMainWindow) {
  View *v = startReady();
  v->Text4->setFocus();
  press(v->Text4, QKeySequence(Qt::CTRL | Qt::Key_P));
  ASSERT_EQ(printer.documents.size(), 1u);
  EXPECT_EQ(printer.names[0], "");
  const QString six(6, ' ');
  const QStringList expected = {"NAME:" + six + "DATE:__/__/__" + six + "TYPE:",
                                "",
                                "",
                                "",
                                "",
                                "",
                                "AMT" + six + "INGREDENT",
                                "",
                                "",
                                "",
                                "PREPERATION",
                                "",
                                "",
                                "",
                                "",
                                "OVEN TEMP:" + six + "COOKING:",
                                "",
                                "PREPERATION TIME:" + QString(4, ' ') + "TIME:"};
  EXPECT_EQ(printer.documents[0], expected);
}

// A data directory without a drive lies below the current folder; when that folder has been deleted, each
// window that reads a data file says so with the file's name, opens empty, and the program goes on.
TEST_F(MainWindow, DataDirectoryBelowACurrentFolderThatIsGoneIsReported) {
  writeWinIni("[SAFFREL]\nPath=RECIPES\\\n");
  testsupport::TempDir gone;
  testsupport::CurrentDir cd(gone.path());
  std::filesystem::remove(gone.path());
  const auto reported = [&](const char *file, const std::function<void()> &act) {
    SCOPED_TRACE(file);
    dialogs.expectMessage(kAppTitle, QString("RECIPES\\") + file + "\nNo such file or directory",
                          platform::Dialogs::Icon::Stop);
    act();
    EXPECT_TRUE(dialogs.allAsked());
  };
  const auto typeAndEnter = [](QLineEdit *box) {
    activate(box->window());
    box->setFocus();
    QTest::keyClicks(box, "Mace");
    QTest::keyClick(box, Qt::Key_Return);
  };
  View *v = startReady();

  reported("ingreds.sfn", [&] { press(v->Text4, QKeySequence(Qt::CTRL | Qt::Key_I)); });
  NewIngredent *list = program->loaded<NewIngredent>();
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->List1->count(), 0);
  reported("ingreds.sfn", [&] { typeAndEnter(list->T1); });
  EXPECT_EQ(list->T1->text(), "Mace");

  activate(v);
  reported("recipe.sfn", [&] { press(v->Text4, QKeySequence(Qt::CTRL | Qt::Key_F)); });
  FindRecipe *f = program->loaded<FindRecipe>();
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->combo1->count(), 0);
  QTest::mouseClick(f->CancelButton, Qt::LeftButton);
  settle();

  v = view();
  ASSERT_NE(v, nullptr);
  activate(v);
  reported("recipe.sfn", [&] { press(v->Text4, QKeySequence(Qt::CTRL | Qt::Key_N)); });
  New1 *e = program->loaded<New1>();
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->combo2->count(), 0);
  reported("ingreds.sfn", [&] { typeAndEnter(e->Text18); });
  EXPECT_EQ(e->List2->count(), 0);
  EXPECT_FALSE(program->hasEnded());
}

// Two recipe files whose names differ only in letter case (a backup copied back): every window refuses to
// pick one, names both, and writes neither.
TEST_F(MainWindow, RecipeFilesDifferingOnlyInLetterCaseAreNeverPickedFrom) {
  testsupport::writeRecipes(dataDir() / "RECIPE.SFN", {recipe("Stew", "Main")});
  testsupport::writeRecipes(dataDir() / "recipe.sfn", {recipe("Soup", "Starter")});
  const std::string upper = testsupport::readBytes(dataDir() / "RECIPE.SFN"),
                    lower = testsupport::readBytes(dataDir() / "recipe.sfn");
  const auto refused = [&](const std::function<void()> &act) {
    dialogs.expectMessage(
        kAppTitle,
        "C:\\SAFFREL\\recipe.sfn\nRECIPE.SFN and recipe.sfn differ only in letter case; keep "
        "one of them",
        platform::Dialogs::Icon::Stop);
    act();
    EXPECT_TRUE(dialogs.allAsked());
  };
  View *v = startReady();
  exchange::Recipe stew;
  stew.name = "Stew";
  v->showRecipe(stew);
  v->editing->setEnabled(true);
  refused([&] { press(v->Text4, QKeySequence(Qt::CTRL | Qt::Key_E)); });
  ASSERT_EQ(view(), v);

  refused([&] { press(v->Text4, QKeySequence(Qt::CTRL | Qt::Key_F)); });
  FindRecipe *f = program->loaded<FindRecipe>();
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->combo1->count(), 0);
  QTest::mouseClick(f->CancelButton, Qt::LeftButton);
  settle();

  v = view();
  ASSERT_NE(v, nullptr);
  activate(v);
  refused([&] { press(v->Text4, QKeySequence(Qt::CTRL | Qt::Key_N)); });
  New1 *e = program->loaded<New1>();
  ASSERT_NE(e, nullptr);
  activate(e);
  e->Text1->setText("Stew");
  e->combo2->setEditText("Main");
  refused([&] { press(e->Text1, QKeySequence(Qt::CTRL | Qt::Key_S)); });
  EXPECT_EQ(e->Text1->text(), "Stew");
  EXPECT_EQ(testsupport::readBytes(dataDir() / "RECIPE.SFN"), upper);
  EXPECT_EQ(testsupport::readBytes(dataDir() / "recipe.sfn"), lower);
}

// An amount row carries the record's blanks up to the field's width; it is shown whole and clipped at the
// list's edge, never shortened with "...". Only a row whose text itself does not fit has a tooltip.
TEST_F(MainWindow, RowsAreShownWholeWithATooltipWhereTheTextDoesNotFit) {
  auto r = recipe("Stew", "Main",
                  {{"1 g", "Salt"},
                   {"2 cups", "Stock"},
                   {"10", "Carrots"},
                   {"a pinch", "Pepper"},
                   {"1 heaped T", "Flour"}});
  for (int i = 5; i < storage::RecipeRecord::kLines; ++i) {  // enough lines for the scroll bar to show
    r.setAmount(i, std::to_string(i));
    r.setIngredient(i, "Water");
  }
  View *v = showRecipe(r);
  ASSERT_NE(v, nullptr);
  // One scroll bar for the pair, the ingredients': the amounts keep the whole width of their list.
  ASSERT_TRUE(v->List2->verticalScrollBar()->isVisible());
  EXPECT_FALSE(v->List1->verticalScrollBar()->isVisible());
  EXPECT_EQ(v->List1->viewport()->width(), v->List1->width() - 2 * v->List1->frameWidth());
  for (QListWidget *list : {v->List1, v->List2}) {
    SCOPED_TRACE(list->objectName().toStdString());
    const QStringList painted = paintedTexts(list->viewport());
    ASSERT_GE(painted.size(), 5);
    EXPECT_EQ(painted, rows(list).mid(0, painted.size()));
    EXPECT_FALSE(list->horizontalScrollBar()->isVisible());
  }
  EXPECT_EQ(v->List1->item(0)->text(), "1 g       ");
  const struct {
    int row;
    QString tooltip;
  } cases[] = {{0, ""}, {2, ""}, {4, "1 heaped T"}};
  for (const auto &c : cases) EXPECT_EQ(tooltipOfRow(v->List1, c.row), c.tooltip) << c.row;
}

TEST_F(MainWindow, ListsDrawWideRowsWhole) {
  expectListsDrawWideRowsWhole(startReady());
}

// Each box shows a found recipe's field from its first character, also one wider than the box, and
// without the padding.
TEST_F(MainWindow, ShownValuesStartAtTheirFirstCharacter) {
  using Field = storage::RecipeRecord::Field;
  auto r = recipe("Stew", "Twenty character typ");
  r.set(Field::Date, "12/03/1993");
  r.set(Field::OvenTemp, "180 degree");
  r.set(Field::CookingType, "Bake in a slow oven ");
  r.set(Field::PrepTime, "20 minutes");
  r.set(Field::CookTime, "1 hour 10 minutes");
  View *v = showRecipe(r);
  ASSERT_NE(v, nullptr);
  const struct {
    QLineEdit *box;
    const char *text;
  } cases[] = {
      {v->MaskedEdit5, "12/03/1993"}, {v->combo2, "Twenty character typ"},
      {v->Text3, "180 degree"},       {v->combo1, "Bake in a slow oven"},
      {v->MaskedEdit2, "20 minutes"}, {v->Text2, "1 hour 10 minutes"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(c.box->text(), c.text);
    EXPECT_EQ(c.box->cursorPosition(), 0);
  }
}

// What the user types into the shown preparation is printed as typed, also a character the recipe file
// cannot hold and text past the field's width.
TEST_F(MainWindow, TypedPreparationIsPrintedWhole) {
  auto r = recipe("Stew", "Main");
  r.set(storage::RecipeRecord::Field::Preparation, "Stir.");
  View *v = showRecipe(r);
  ASSERT_NE(v, nullptr);
  v->Text4->setFocus();
  v->Text4->moveCursor(QTextCursor::End);
  const QString typed = QStringLiteral(" Add chili 🌶") + QString(400, u'x');
  v->Text4->insertPlainText(typed);
  press(v->Text4, QKeySequence(Qt::CTRL | Qt::Key_P));
  ASSERT_EQ(printer.documents.size(), 1u);
  const QStringList lines = printer.documents[0];
  EXPECT_TRUE(lines.contains("Stir." + typed));
}

TEST_F(MainWindow, TheTwoListsScrollAsOne) {
  View *v = startReady();
  expectScrollingTogether(v->List1, v->List2);
}

// A recipe whose fields are full and whose preparation has a paragraph of 300 characters typed without
// Enter: every word is on the paper, inside the margins, and the ingredients stand in their own column.
TEST_F(MainWindow, PrintoutPutsEveryWordOfTheRecipeInsideTheMargins) {
  using Field = storage::RecipeRecord::Field;
  QString paragraph;
  for (int i = 0; paragraph.size() < 300; ++i) paragraph += QStringLiteral("stir%1 gently, ").arg(i);
  paragraph = paragraph.left(300);
  auto r = recipe("Grandmother's famous apple crumble", "Traditional desserts",
                  {{"1 heaped T", "Extra virgin olive o"}, {"2 cups", "Flour"}});
  r.set(Field::Date, "12/03/93");
  r.set(Field::OvenTemp, "180 C, fan");
  r.set(Field::CookingType, "Bake on the top shelf");
  r.set(Field::PrepTime, "45 minutes");
  r.set(Field::CookTime, "about an hour or more");
  r.set(Field::Preparation, "Heat the oven.\n" + paragraph.toStdString() + "\nServe warm.");
  View *v = showRecipe(r);
  ASSERT_NE(v, nullptr);
  v->Text4->setFocus();
  press(v->Text4, QKeySequence(Qt::CTRL | Qt::Key_P));
  ASSERT_EQ(printer.documents.size(), 1u);
  const QStringList lines = printer.documents[0];
  const QList<int> continuations = printer.continuations[0];
  EXPECT_EQ(printer.names[0], "Grandmother's famous apple crumble");
  ASSERT_EQ(lines.size(), continuations.size());
  ASSERT_EQ(lines[6], "AMT      INGREDENT");
  for (int i = 0; i < lines.size(); ++i)
    EXPECT_EQ(continuations[i], i == 7 || i == 8 ? 16 : 0) << qPrintable(lines[i]);  // under the ingredient

  // The program's printer lays the same lines out in a PDF.
  QTemporaryDir tmp;
  const QString pdf = tmp.filePath("printout.pdf");
  const testsupport::EnvVar to("SAFFRONEL_PRINT_TO", pdf.toStdString());
  platform::QtPrinter paper(dialogs);
  paper.startDoc(printer.names[0]);
  for (int i = 0; i < lines.size(); ++i) paper.printLine(lines[i], continuations[i]);
  paper.endDoc();

  const platform::PrintMetrics m = platform::pdfPrintMetrics();
  ASSERT_EQ(pdfPageCount(pdf), 1);
  EXPECT_EQ(pdfInfo(pdf, "Title"), "Grandmother's famous apple crumble");
  for (const PdfWord &w : pdfWords(pdf, 1)) {
    SCOPED_TRACE(w.text.toStdString());
    EXPECT_GE(w.xMin, m.left - 0.1);
    EXPECT_LE(w.xMax, m.left + m.width + 0.1);
    EXPECT_GE(w.yMin, m.top - 0.1);
    EXPECT_LE(w.yMax, m.top + m.height + 0.1);
  }
  const QStringList back = pdfLines(pdf, 1, m);
  const QRegularExpression blanks(QStringLiteral(" +"));
  EXPECT_EQ(back.join(' ').split(blanks, Qt::SkipEmptyParts),
            lines.join(' ').split(blanks, Qt::SkipEmptyParts));
  EXPECT_GT(back.size(), lines.size());  // the name line and the paragraph go on in further lines
  EXPECT_TRUE(back.contains("AMT      INGREDENT"));
  EXPECT_TRUE(back.contains("1 heaped T      Extra virgin olive o"));
  EXPECT_TRUE(back.contains("2 cups          Flour"));
}

// On the printer, the printout keeps at least 15 mm from every edge of the paper, also on one that declares
// no margins at all (a PDF queue: printable area 0 0 595 842 points); wider margins a printer declares
// stay. The lines are the ones the main window prints, long ones wrapped up to the right margin.
TEST_F(MainWindow, PrintoutKeepsItsMarginsOnAPrinterThatDeclaresNone) {
  QString paragraph;
  for (int i = 0; paragraph.size() < 390; ++i) paragraph += QStringLiteral("stir%1 gently, ").arg(i);
  auto r = recipe("Grandmother's famous apple crumble", "Traditional desserts", {{"2 cups", "Flour"}});
  r.set(storage::RecipeRecord::Field::Preparation, paragraph.left(390).toStdString());
  View *v = showRecipe(r);
  ASSERT_NE(v, nullptr);
  v->Text4->setFocus();
  press(v->Text4, QKeySequence(Qt::CTRL | Qt::Key_P));
  ASSERT_EQ(printer.documents.size(), 1u);
  QList<platform::PrintLine> lines;
  for (int i = 0; i < printer.documents[0].size(); ++i)
    lines.append({printer.documents[0][i], printer.continuations[0][i]});

  constexpr double mm = 72 / 25.4;  // points
  const struct {
    const char *name;
    QMarginsF
        declared;  // left, top, right, bottom in millimetres, the least the printer can print within too
    QMarginsF kept;
  } cases[] = {
      {"no margins", {0, 0, 0, 0}, {15, 15, 15, 15}},
      {"narrow margins", {3.5, 3.5, 6.3, 4}, {15, 15, 15, 15}},
      {"wider margins on some sides", {25, 10, 20, 30}, {25, 15, 20, 30}},
  };
  QTemporaryDir tmp;
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    const QString pdf = tmp.filePath(QStringLiteral("%1.pdf").arg(c.name));
    QPrinter paper(QPrinter::HighResolution);
    paper.setOutputFormat(QPrinter::PdfFormat);
    paper.setOutputFileName(pdf);
    paper.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, c.declared,
                                    QPageLayout::Millimeter, c.declared));
    ASSERT_EQ(paper.pageLayout().minimumMargins(), c.declared);
    ASSERT_TRUE(platform::renderOnPrinter(paper, lines));

    const QSizeF page = pdfPageSize(pdf);
    ASSERT_FALSE(page.isEmpty());
    const QList<PdfWord> words = pdfWords(pdf, 1);
    ASSERT_FALSE(words.isEmpty());
    double left = page.width(), top = page.height(), right = 0, bottom = 0;
    for (const PdfWord &w : words) {
      left = qMin(left, w.xMin);
      top = qMin(top, w.yMin);
      right = qMax(right, w.xMax);
      bottom = qMax(bottom, w.yMax);
    }
    EXPECT_NEAR(left, c.kept.left() * mm, 1);
    EXPECT_NEAR(top, c.kept.top() * mm, 1);
    EXPECT_LE(right, page.width() - c.kept.right() * mm + 0.1);
    EXPECT_LE(bottom, page.height() - c.kept.bottom() * mm + 0.1);
    // Long lines go on up to the right margin: the widest one ends less than a word ("stir12 gently,") from
    // it.
    EXPECT_GT(right, page.width() - c.kept.right() * mm - 15 * platform::pdfPrintMetrics().advance);
    EXPECT_EQ(pdfLines(pdf, 1, platform::printMetrics(paper)).join(' ').split(' ', Qt::SkipEmptyParts),
              printer.documents[0].join(' ').split(' ', Qt::SkipEmptyParts));
  }
}
