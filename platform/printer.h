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

// Where the lines of a printout land on a page, in points from the page's top-left corner.
struct PrintMetrics {
  double left = 0;  // the printable area
  double top = 0;
  double width = 0;
  double height = 0;
  double advance = 0;      // one character
  double lineSpacing = 0;  // one line
  double ascent = 0;       // top of a line to its baseline
  int linesPerPage = 0;
};

PrintMetrics printMetrics(QPrinter &printer);
PrintMetrics pdfPrintMetrics();  // of a PDF file written by renderPdf()

// Draws the lines onto the printer as one document, a line per row at the left margin, going on to a new
// page when one is full. Long lines are neither wrapped nor cut. False, with the reason, when the printer
// would not start or take a page.
bool renderLines(QPrinter &printer, const QStringList &lines, QString *error = nullptr);
// The same into a PDF file (replaced if it exists); true only when the file was written.
bool renderPdf(const QString &path, const QStringList &lines, QString *error = nullptr);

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

  void printLine(const QString &line) override;
  // Renders the lines printed since the last endDoc() as one document. Without any, it prints nothing.
  void endDoc() override;

 private:
  void toFile(const QString &path, const QStringList &lines);
  void toSystemPrinter(const QStringList &lines);
  void toDocumentsFolder(const QStringList &lines);
  void fail(const QString &what, const QString &reason);

  Dialogs &dialogs_;
  std::function<QWidget *()> parent_;
  QStringList lines_;
};

}  // namespace platform
