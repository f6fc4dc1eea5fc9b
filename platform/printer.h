#pragma once

#include <QFont>
#include <QString>
#include <QStringList>
#include <functional>

#include "platform/services.h"

class QDateTime;
class QPrinter;
class QWidget;

namespace platform {

// The printout's font: pinned, so that the layout is the same on every machine.
QFont printFont();  // DejaVu Sans Mono 10 pt

// One line of a printout and the column at which it goes on when it is too wide for the paper.
struct PrintLine {
  QString text;
  int continuation = 0;
};

// Where the lines of a printout land on a page, in points from the page's top-left corner.
struct PrintMetrics {
  double left = 0;  // the text area, inside the margins
  double top = 0;
  double width = 0;
  double height = 0;
  double advance = 0;      // one character
  double lineSpacing = 0;  // one line
  double ascent = 0;       // top of a line to its baseline
  int columns = 0;         // characters that fit in a printed line
  int linesPerPage = 0;
};

PrintMetrics printMetrics(QPrinter &printer);
PrintMetrics pdfPrintMetrics();  // of a PDF file written by renderPdf()

// The least margin of a printout on every side, on any printer; the margins of a PDF file the program
// writes.
constexpr double kMarginMillimetres = 15;

// The printed lines of one line in `columns` characters. A line whose text, trailing blanks not counted,
// is wider goes on in the next printed lines, each starting with blanks up to `continuation` (0 when that
// leaves no room): it is broken at the last blank that fits, the blanks at the break dropped, or at the
// width where no blank fits.
QStringList wrapLine(const QString &line, int columns, int continuation);

// Draws the lines onto the printer as one document inside its margins, wrapped as wrapLine() does, going
// on to a new page when one is full. False, with the reason, when the printer would not start or take a
// page.
bool renderLines(QPrinter &printer, const QList<PrintLine> &lines, QString *error = nullptr);
// The same onto a printer of the system, inside its own margins but at least kMarginMillimetres from
// every edge of the paper, also where the printer declares no margins.
bool renderOnPrinter(QPrinter &printer, const QList<PrintLine> &lines, QString *error = nullptr);
// The same into a PDF file (replaced if it exists) with margins of kMarginMillimetres; true only when
// the file was written.
bool renderPdf(const QString &path, const QList<PrintLine> &lines, QString *error = nullptr,
               const QString &documentName = {});

// The name a printout goes by in the print queue and in a PDF file's properties: the document's, or the
// program's for a document without one. The creator is always the program.
void nameDocument(QPrinter &printer, const QString &documentName);

// Creates an empty, new file "Saffronel printout <date> <time>.pdf" in the folder (made if missing),
// numbered " (2)", " (3)"... when that name is taken, so that no printout is ever overwritten.
// Returns its path, or an empty string with the reason.
QString reservePrintoutFile(const QString &folder, const QDateTime &when, QString *error = nullptr);

// The program's printer. The destination of each document, in this order:
// - the PDF file named by SAFFRONEL_PRINT_TO, replaced by each document, without a message;
// - the system's default printer;
// - with no printer installed, a new PDF file in the user's documents folder, and a message saying where.
// Any failure is reported with a stop message; nothing is reported as printed that was not.
class QtPrinter : public Printer {
 public:
  // parent gives the window that owns the messages; none when empty.
  explicit QtPrinter(Dialogs &dialogs, std::function<QWidget *()> parent = {});

  // Begins a document: the lines printed until then are dropped.
  void startDoc(const QString &documentName) override;
  void printLine(const QString &line, int continuation = 0) override;
  // Renders the lines printed since the last endDoc() as one document. Without any, it prints nothing.
  void endDoc() override;

 private:
  void toFile(const QString &path, const QList<PrintLine> &lines, const QString &name);
  void toSystemPrinter(const QList<PrintLine> &lines, const QString &name);
  void toDocumentsFolder(const QList<PrintLine> &lines, const QString &name);
  void fail(const QString &what, const QString &reason);

  Dialogs &dialogs_;
  std::function<QWidget *()> parent_;
  QList<PrintLine> lines_;
  QString documentName_;
};

}  // namespace platform
