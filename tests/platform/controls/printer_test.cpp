/*
 * Prints through QtPrinter into PDF files in a temporary folder, reads them back with the pdftext
 * helpers and checks the messages that RecordingDialogs kept. SAFFRONEL_PRINT_TO names the output
 * file, and must be set before the printout is ended. Lines are handed over with printLine() and
 * endDoc() finishes the document, after which the same printer takes the next one. Line wrapping
 * and the choice of a file name are also tested directly, without printing.
 */
#include "platform/printer.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPrinterInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <optional>

#include "recordingdialogs.h"
#include "tests/support/env.h"
#include "tests/support/pdftext.h"

using platform::Dialogs;
using platform::kAppTitle;
using platform::QtPrinter;

namespace {

using testsupport::EnvVar;

// Keeps "no value" apart from an empty string.
std::optional<std::string> str(const std::optional<QString> &s) {
  return s ? std::optional(s->toStdString()) : std::nullopt;
}

void print(QtPrinter &printer, const QStringList &lines) {
  for (const QString &l : lines) printer.printLine(l);
  printer.endDoc();
}

// Folders are listed as well as files, but not what is inside them. A folder that does not exist
// gives an empty list.
QStringList filesIn(const QString &dir) {
  return QDir(dir).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
}

// The dialogs must be declared before the printer, which is constructed with them: members are
// built in this order and destroyed in reverse.
class PrinterTest : public ::testing::Test {
 protected:
  QTemporaryDir tmp;
  RecordingDialogs dialogs;
  QtPrinter printer{dialogs};
  const platform::PrintMetrics metrics = platform::pdfPrintMetrics();
  QString path(const QString &name) const { return tmp.filePath(name); }
};

}  // namespace

// Where a printer is installed, the no-printer path would send its test printout to paper; skip it there.
#define SKIP_IF_A_PRINTER_IS_INSTALLED() \
  if (!QPrinterInfo::defaultPrinter().isNull()) GTEST_SKIP() << "a default printer is installed"

TEST_F(PrinterTest, LinesComeBackAtTheirColumnsAndRows) {
  const QString pdf = path("out.pdf");
  const EnvVar to("SAFFRONEL_PRINT_TO", str(pdf));
  // The lines cover runs of inner blanks, leading blanks, several empty lines in a row and
  // accented letters. None ends in a blank, since that could not be read back.
  const QStringList lines = {"NAME:Apple Pie      DATE:12/03/93      TYPE:Pie",
                             "",
                             "",
                             "",
                             "",
                             "",
                             "AMT      INGREDENT",
                             "2 cups         Flour",
                             "   3      Eggs",
                             "",
                             "Crème brûlée"};
  print(printer, lines);
  EXPECT_TRUE(dialogs.messages.empty());
  EXPECT_EQ(pdfPageCount(pdf), 1);
  EXPECT_EQ(pdfLines(pdf, 1, metrics), lines);
}

// The print queue and a PDF file's properties name the document after the recipe; one without a name goes
// by the program's. The creator is the program.
TEST_F(PrinterTest, DocumentIsNamedAfterTheRecipe) {
  const QString pdf = path("out.pdf");
  const EnvVar to("SAFFRONEL_PRINT_TO", str(pdf));
  const struct {
    QString name, title;
  } cases[] = {
      {"Crème brûlée", "Crème brûlée"},
      {"Apple Pie  ", "Apple Pie"},
      {"   ", "Saffronel"},
      {"", "Saffronel"},
  };
  // Every case prints to the same path, so each one replaces the file of the case before.
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name.toStdString());
    printer.startDoc(c.name);
    print(printer, {"NAME:" + c.name});
    EXPECT_EQ(pdfInfo(pdf, "Title"), c.title);
    EXPECT_EQ(pdfInfo(pdf, "Creator"), "Saffronel");
  }
  // A document is started afresh: lines printed before startDoc() are not part of it.
  printer.printLine("left over");
  printer.startDoc("Soup");
  print(printer, {"NAME:Soup"});
  EXPECT_EQ(pdfLines(pdf, 1, metrics), QStringList({"NAME:Soup"}));
  EXPECT_EQ(pdfInfo(pdf, "Title"), "Soup");
  EXPECT_TRUE(dialogs.messages.empty());
}

// A break uses up the blanks around it, and the rest starts at the continuation column. "the quick
// brown" needs 15 columns, so at 14 the line breaks after "quick". In the ingredient case 16
// columns and "Extra virgin" make 28 of 30; "olive" no longer fits and goes below, indented by 16.
// When the continuation column equals the width, no room would be left, so the rest starts at
// column 0.
TEST(WrapLine, BreaksAtTheLastBlankThatFitsAndGoesOnAtTheContinuationColumn) {
  const struct {
    const char *name;
    QString line;
    int columns, continuation;
    QStringList printed;
  } cases[] = {
      {"fits", "the quick brown", 15, 0, {"the quick brown"}},
      {"trailing blanks do not count",
       "the quick" + QString(30, ' '),
       10,
       0,
       {"the quick" + QString(30, ' ')}},
      {"a blank just past the width", "the quick brown fox", 9, 0, {"the quick", "brown fox"}},
      {"the last blank that fits", "the quick brown fox", 14, 0, {"the quick", "brown fox"}},
      {"blanks at the break are dropped", "the    quick", 7, 0, {"the", "quick"}},
      {"no blank: at the width", "abcdefghijklmn", 5, 0, {"abcde", "fghij", "klmn"}},
      {"a word wider than the line", "ab abcdefghij", 5, 0, {"ab", "abcde", "fghij"}},
      {"under the ingredient",
       "1 g" + QString(13, ' ') + "Extra virgin olive o",
       30,
       16,
       {"1 g" + QString(13, ' ') + "Extra virgin", QString(16, ' ') + "olive o"}},
      {"continuation leaving no room", "aaaa bbbb cccc", 6, 6, {"aaaa", "bbbb", "cccc"}},
      {"empty", "", 10, 0, {""}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(platform::wrapLine(c.line, c.columns, c.continuation), c.printed);
  }
}

// A line too wide for the text area goes on in the next printed lines from its continuation column, and
// nothing reaches past the margins, which are 15 mm in a PDF the program writes.
TEST_F(PrinterTest, LongLineGoesOnInsideTheMargins) {
  const QString pdf = path("out.pdf");
  const EnvVar to("SAFFRONEL_PRINT_TO", str(pdf));
  // This is about 42.5 points, so rounding to whole points stays within the tolerance of 1 used
  // below.
  const double margin = 15 * 72 / 25.4;  // in points; the layout keeps whole points
  EXPECT_NEAR(metrics.left, margin, 1);
  EXPECT_NEAR(metrics.top, margin, 1);
  QString wide;
  // Numbered words show any loss or change of order. The text is at least 10 characters longer
  // than two full lines, so it needs a third.
  for (int i = 0; wide.size() < 2 * metrics.columns + 10; ++i)
    wide += QStringLiteral("w%1 ").arg(i, 3, 10, QChar(u'0'));
  printer.printLine(wide, 8);
  printer.printLine("next");
  printer.endDoc();

  const QSizeF page = pdfPageSize(pdf);
  EXPECT_NEAR(metrics.left + metrics.width, page.width() - margin, 1);
  EXPECT_NEAR(metrics.top + metrics.height, page.height() - margin, 1);
  const QStringList back = pdfLines(pdf, 1, metrics);
  // Three printed lines for the wide one, and "next" on its own.
  ASSERT_EQ(back.size(), 4);
  // Joining and splitting at blanks removes the indents, leaving just the words in their order.
  EXPECT_EQ(back.join(' ').split(' ', Qt::SkipEmptyParts), wide.split(' ', Qt::SkipEmptyParts) << "next");
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_LE(back[i].size(), metrics.columns);
    if (i < 2) {
      // Another word would take a blank and four characters, so a line with five or more columns
      // free was broken too early.
      EXPECT_GT(back[i].size(), metrics.columns - 5);  // filled up to the last word that fits
    }
    EXPECT_EQ(back[i].indexOf(QRegularExpression("[^ ]")), i == 0 ? 0 : 8);
  }
  // The edges are checked in points as well, because pdfLines() rounds to whole columns and would
  // hide a small overrun.
  for (const PdfWord &w : pdfWords(pdf, 1)) {
    SCOPED_TRACE(w.text.toStdString());
    EXPECT_GE(w.xMin, metrics.left - 0.1);
    EXPECT_LE(w.xMax, metrics.left + metrics.width + 0.1);
  }
}

TEST_F(PrinterTest, PrintoutLongerThanAPageGoesOnANewPageOfTheSameFile) {
  const QString pdf = path("out.pdf");
  const EnvVar to("SAFFRONEL_PRINT_TO", str(pdf));
  QStringList lines;
  // One line more than a page holds, so exactly the last one moves to page 2.
  for (int i = 1; i <= metrics.linesPerPage + 1; ++i) lines << QStringLiteral("line %1").arg(i);
  print(printer, lines);
  EXPECT_EQ(filesIn(tmp.path()), QStringList{"out.pdf"});
  ASSERT_EQ(pdfPageCount(pdf), 2);
  EXPECT_EQ(pdfLines(pdf, 1, metrics), lines.mid(0, metrics.linesPerPage));
  EXPECT_EQ(pdfLines(pdf, 2, metrics), lines.mid(metrics.linesPerPage));
}

// The printed lines of a wrapped line count toward the page; what does not fit goes on the next one.
TEST_F(PrinterTest, WrappedLineGoesOnOnTheNextPage) {
  const QString pdf = path("out.pdf");
  const EnvVar to("SAFFRONEL_PRINT_TO", str(pdf));
  // Leaves one row free on the page, for the first part of the wrapped line.
  for (int i = 1; i < metrics.linesPerPage; ++i) printer.printLine(QStringLiteral("line %1").arg(i));
  // With the blank between them the two parts take columns - 4 + 1 + 4, one column too many, so
  // the line breaks at that blank.
  const QString first = QString(metrics.columns - 4, u'a'), second = QStringLiteral("bbbb");
  printer.printLine(first + " " + second, 4);
  printer.endDoc();
  ASSERT_EQ(pdfPageCount(pdf), 2);
  EXPECT_EQ(pdfLines(pdf, 1, metrics).last(), first);
  EXPECT_EQ(pdfLines(pdf, 2, metrics), QStringList{"    " + second});
}

TEST_F(PrinterTest, EachEndDocIsADocumentOfItsOwn) {
  const QString pdf = path("out.pdf");
  const EnvVar to("SAFFRONEL_PRINT_TO", str(pdf));
  print(printer, {"first"});
  print(printer, {"second", "two"});
  EXPECT_EQ(pdfPageCount(pdf), 1);
  EXPECT_EQ(pdfLines(pdf, 1, metrics), (QStringList{"second", "two"}));
  // The file is removed first, so that it would be seen if an endDoc() without lines wrote one.
  QFile::remove(pdf);
  printer.endDoc();  // nothing printed since the last one
  EXPECT_FALSE(QFileInfo::exists(pdf));
  EXPECT_TRUE(dialogs.messages.empty());
}

// With no printer the printout goes into a new file in the documents folder, and the user is told where.
TEST_F(PrinterTest, WithoutPrinterSavesIntoTheDocumentsFolderAndSaysWhere) {
  SKIP_IF_A_PRINTER_IS_INSTALLED();
  const EnvVar to("SAFFRONEL_PRINT_TO", str(std::nullopt));
  // On Linux, Qt looks up the documents folder in the user's configuration folder and otherwise
  // takes Documents under HOME. Both variables point into the temporary folder, so the real one is
  // not touched.
  const EnvVar home("HOME", str(path("home")));
  const EnvVar config("XDG_CONFIG_HOME", str(path("config")));
  const QString documents = path("home/Documents");

  print(printer, {"Apple Pie"});
  print(printer, {"Crème brûlée"});

  const QStringList files = filesIn(documents);
  ASSERT_EQ(files.size(), 2);
  ASSERT_EQ(dialogs.messages.size(), 2u);
  // The number in brackets is optional: two printouts in the same second would want the same name,
  // while a later second gives a new one.
  const QRegularExpression name(R"(^Saffronel printout \d{4}-\d\d-\d\d \d\d-\d\d-\d\d( \(\d+\))?\.pdf$)");
  const QStringList printed[] = {{"Apple Pie"}, {"Crème brûlée"}};
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    const auto &m = dialogs.messages[i];
    EXPECT_EQ(m.title, kAppTitle);
    EXPECT_EQ(m.icon, Dialogs::Icon::None);
    const QString prefix = QStringLiteral("No printer is installed. The printout was saved as ");
    ASSERT_TRUE(m.text.startsWith(prefix)) << m.text.toStdString();
    // Everything after the prefix is taken as the path, so the message must end with it.
    const QFileInfo file(m.text.mid(prefix.size()));
    EXPECT_EQ(file.absolutePath(), QDir(documents).absolutePath());
    EXPECT_TRUE(name.match(file.fileName()).hasMatch()) << file.fileName().toStdString();
    EXPECT_EQ(pdfLines(file.filePath(), 1, metrics), printed[i]);
  }
}

TEST(PrintoutFile, NeverTakesTheNameOfAnExistingFile) {
  QTemporaryDir tmp;
  // Neither of these two folders exists yet; reserving a name has to make them.
  const QString folder = tmp.filePath("new/Documents");
  const QDateTime when(QDate(2026, 12, 22), QTime(10, 15, 30));
  const QString first = platform::reservePrintoutFile(folder, when);
  EXPECT_EQ(first, folder + "/Saffronel printout 2026-12-22 10-15-30.pdf");
  {
    // The inner scope closes the file, so its content is on disk before the next name is reserved.
    QFile f(first);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("kept");
  }
  // A folder counts as taking the name too, so the next free number is 3.
  ASSERT_TRUE(QDir(folder).mkdir("Saffronel printout 2026-12-22 10-15-30 (2).pdf"));
  EXPECT_EQ(platform::reservePrintoutFile(folder, when),
            folder + "/Saffronel printout 2026-12-22 10-15-30 (3).pdf");
  QFile f(first);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_EQ(f.readAll(), "kept");
}

// A destination that cannot be written gets a stop message naming it, never a report of success.
TEST_F(PrinterTest, DestinationThatCannotBeWrittenIsReportedWithStop) {
  // An ordinary file stands where a home folder is expected, so no Documents folder can be made
  // under it. The temporary QFile closes at once and leaves the file empty.
  ASSERT_TRUE(QFile(path("plainfile")).open(QIODevice::WriteOnly));
  const struct {
    const char *name;
    std::optional<QString> printTo;
    QString home;
    QString named;  // in the message
    bool needsNoPrinter;
  } cases[] = {
      {"file in a missing folder", path("missing/out.pdf"), path("home"), path("missing/out.pdf"), false},
      {"a folder as the file", tmp.path(), path("home"), tmp.path(), false},
      {"documents folder cannot be made", std::nullopt, path("plainfile"), path("plainfile/Documents"), true},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    // Just this case is passed over where a printer is installed; the ones that name a file do not
    // depend on it.
    if (c.needsNoPrinter && !QPrinterInfo::defaultPrinter().isNull()) continue;
    const EnvVar to("SAFFRONEL_PRINT_TO", str(c.printTo));
    const EnvVar home("HOME", str(c.home));
    const EnvVar config("XDG_CONFIG_HOME", str(path("config")));
    const QStringList before = filesIn(tmp.path());
    // The cases share the fixture's dialogs, so messages of the case before must go before
    // counting.
    dialogs.messages.clear();

    print(printer, {"Apple Pie"});

    ASSERT_EQ(dialogs.messages.size(), 1u);
    const auto &m = dialogs.messages[0];
    EXPECT_EQ(m.title, kAppTitle);
    EXPECT_EQ(m.icon, Dialogs::Icon::Stop);
    EXPECT_TRUE(m.text.contains(c.named)) << m.text.toStdString();
    EXPECT_FALSE(m.text.contains("saved as")) << m.text.toStdString();
    // A failed printout leaves nothing behind at the top of the folder, and the missing folder is
    // not created.
    EXPECT_EQ(filesIn(tmp.path()), before);
  }
}
