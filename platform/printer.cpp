/*
 * Collects lines of text from startDoc to endDoc and then renders them as pages of fixed-pitch
 * text. endDoc picks one destination: the file named by an environment variable, else the default
 * printer, else a new PDF in the documents folder. The three routes meet in renderLines, which
 * wraps lines to the columns counted by PageGrid and starts a new page when one is full. The
 * rendering helpers return false or an empty path on failure and pass a reason through the error
 * pointer, which QtPrinter shows in a message box.
 */
#include "platform/printer.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontMetrics>
#include <QFontMetricsF>
#include <QPageLayout>
#include <QPainter>
#include <QPrinter>
#include <QPrinterInfo>
#include <QStandardPaths>
#include <utility>

#include "platform/fieldlimit.h"

namespace platform {

namespace {

// The error pointer is optional: with null, the caller learns only that the call failed.
void setError(QString *error, const QString &text) {
  if (error) *error = text;
}

// A PDF the program writes itself has margins that every printer can print within.
void makePdf(QPrinter &printer, const QString &path) {
  printer.setOutputFormat(QPrinter::PdfFormat);
  printer.setOutputFileName(path);
  const double m = kMarginMillimetres;
  printer.setPageMargins(QMarginsF(m, m, m, m), QPageLayout::Millimeter);
}

// A printer's own margins, but never inside the edge of the paper that it cannot print on, and never
// narrower than kMarginMillimetres: a printer that declares none (a PDF queue) would have the text
// start at the very edge.
void usePrinterMargins(QPrinter &printer) {
  QPageLayout layout = printer.pageLayout();
  // Converts this copy's margins, so that both sets compare with a constant in millimetres.
  layout.setUnits(QPageLayout::Millimeter);
  const QMarginsF set = layout.margins(), least = layout.minimumMargins();
  const auto side = [](double a, double b) { return qMax(kMarginMillimetres, qMax(a, b)); };
  printer.setPageMargins(QMarginsF(side(set.left(), least.left()), side(set.top(), least.top()),
                                   side(set.right(), least.right()), side(set.bottom(), least.bottom())),
                         QPageLayout::Millimeter);
}

// The text area in the printer's pixels, and what the font takes in it.
struct PageGrid {
  PageGrid(QPrinter &printer, const QFont &font) : fm(font, &printer) {
    const QRect area = printer.pageLayout().paintRectPixels(printer.resolution());
    // The wider of the two advances, so that a full line never reaches past the margin.
    const double advance =
        qMax<double>(QFontMetricsF(font, &printer).horizontalAdvance(u'M'), fm.horizontalAdvance(u'M'));
    // Part of a column does not count: 4000 pixels at an advance of 83 give 48 columns.
    columns = qMax(1, int(area.width() / advance));
    // With 0 lines, renderLines would never find a page full after its first row, so tiny paper
    // still counts as one line.
    linesPerPage = qMax(1, area.height() / fm.lineSpacing());
  }
  QFontMetrics fm;
  int columns;
  int linesPerPage;
};

}  // namespace

QFont printFont() {
  QFont font(QStringLiteral("DejaVu Sans Mono"));
  // If the named font is not installed, the hint asks for another fixed-pitch one; the column
  // count takes every character to be as wide as "M".
  font.setStyleHint(QFont::TypeWriter);
  font.setPointSize(10);
  return font;
}

PrintMetrics printMetrics(QPrinter &printer) {
  const QFont font = printFont();
  const PageGrid grid(printer, font);
  const QFontMetricsF fmf(font, &printer);
  // Points per printer pixel: at 1200 dots per inch this is 0.06, so 100 pixels are 6 points.
  const double pt = 72.0 / printer.resolution();
  // In pixels, which are finer than the whole points of the layout's own rectangle in points.
  const QRect area = printer.pageLayout().paintRectPixels(printer.resolution());
  PrintMetrics m;
  m.left = area.left() * pt;
  m.top = area.top() * pt;
  m.width = area.width() * pt;
  m.height = area.height() * pt;
  // The fractional advance, which can be narrower than the one the columns were counted with.
  m.advance = fmf.horizontalAdvance(u'M') * pt;
  m.lineSpacing = grid.fm.lineSpacing() * pt;
  m.ascent = grid.fm.ascent() * pt;
  m.columns = grid.columns;
  m.linesPerPage = grid.linesPerPage;
  return m;
}

PrintMetrics pdfPrintMetrics() {
  QPrinter printer(QPrinter::HighResolution);
  // Only the layout is measured: no painter starts on this printer, so no file is written.
  makePdf(printer, QString());
  return printMetrics(printer);
}

// Breaks at the last blank that leaves a row within the columns, and drops the blanks at the
// break. "salt and pepper" in 10 columns with a continuation of 2 gives "salt and" and "  pepper".
// An empty line gives one empty row, so it still takes up a line on the page.
QStringList wrapLine(const QString &line, int columns, int continuation) {
  // An indent that would leave no room for text is dropped.
  const QString indent(continuation < columns ? continuation : 0, u' ');
  QStringList rows;
  QString rest = line;
  QString lead;  // nothing before the first printed line
  while (true) {
    const qsizetype room = qMax<qsizetype>(1, columns - lead.size());
    // Blanks at the end do not force another row, since nothing visible would be on it.
    if (withoutTrailingBlanks(rest).size() <= room) {
      rows << lead + rest;
      return rows;
    }
    // rest[room] is the first character that does not fit: a blank there breaks after a full line.
    const qsizetype blank = rest.lastIndexOf(u' ', room);
    // 0 when there is no blank to break at, or nothing but blanks before it; breaking there would
    // print an empty row.
    const qsizetype end = blank < 0 ? 0 : withoutTrailingBlanks(rest.left(blank)).size();
    if (end > 0) {
      rows << lead + rest.left(end);
      qsizetype next = blank + 1;
      while (next < rest.size() && rest[next] == u' ') ++next;
      rest = rest.mid(next);
    } else {
      // A word longer than the row is cut: "abcdefghij" in 4 columns becomes "abcd", "efgh", "ij".
      // As room is at least 1, the rest shrinks on each pass and the loop ends.
      rows << lead + rest.left(room);
      rest = rest.mid(room);
    }
    lead = indent;
  }
}

bool renderLines(QPrinter &printer, const QList<PrintLine> &lines, QString *error) {
  QPainter painter;
  if (!painter.begin(&printer)) {
    setError(error, QStringLiteral("The printing system did not accept the printout."));
    return false;
  }
  const QFont font = printFont();
  painter.setFont(font);
  const PageGrid grid(printer, font);
  int row = 0;  // on the page
  for (const PrintLine &line : lines) {
    for (const QString &printed : wrapLine(line.text, grid.columns, line.continuation)) {
      // Checked before drawing, not after, so rows that exactly fill a page leave no blank page
      // behind them.
      if (row == grid.linesPerPage) {
        if (!printer.newPage()) {
          painter.end();
          setError(error, QStringLiteral("A new page could not be started."));
          return false;
        }
        row = 0;
      }
      // drawText takes the baseline, hence the ascent: with a spacing of 12 and an ascent of 9,
      // rows 0 and 1 are drawn at 9 and 21.
      painter.drawText(0, row * grid.fm.lineSpacing() + grid.fm.ascent(), printed);
      ++row;
    }
  }
  if (!painter.end()) {
    setError(error, QStringLiteral("The printout could not be finished."));
    return false;
  }
  return true;
}

bool renderOnPrinter(QPrinter &printer, const QList<PrintLine> &lines, QString *error) {
  // Must come before renderLines, whose painter and grid take the page layout as it stands.
  usePrinterMargins(printer);
  return renderLines(printer, lines, error);
}

void nameDocument(QPrinter &printer, const QString &documentName) {
  const QString name = documentName.trimmed();
  printer.setDocName(name.isEmpty() ? QStringLiteral("Saffronel") : name);
  printer.setCreator(QStringLiteral("Saffronel"));
}

bool renderPdf(const QString &path, const QList<PrintLine> &lines, QString *error,
               const QString &documentName) {
  // The PDF writer gives no reason when it cannot open its file; opening it here first finds one.
  {
    // Opening creates the file or empties an existing one; the end of the block closes it before
    // the printer opens it.
    QFile probe(path);
    if (!probe.open(QIODevice::WriteOnly)) {
      setError(error, probe.errorString());
      return false;
    }
  }
  QPrinter printer(QPrinter::HighResolution);
  makePdf(printer, path);
  nameDocument(printer, documentName);
  if (!renderLines(printer, lines, error)) return false;
  // The probe left the file at 0 bytes, so that size now means the writer added nothing although
  // it reported success.
  if (QFileInfo(path).size() == 0) {
    setError(error, QStringLiteral("Nothing was written."));
    return false;
  }
  return true;
}

QString reservePrintoutFile(const QString &folder, const QDateTime &when, QString *error) {
  if (folder.isEmpty()) {
    setError(error, QStringLiteral("No documents folder is known."));
    return {};
  }
  const QDir dir(folder);
  if (!dir.mkpath(QStringLiteral("."))) {
    setError(error, QStringLiteral("The folder could not be created."));
    return {};
  }
  const QString stem = QStringLiteral("Saffronel printout ") + when.toString(u"yyyy-MM-dd HH-mm-ss");
  for (int n = 1; n <= 999; ++n) {
    const QString name =
        n == 1 ? stem + QStringLiteral(".pdf") : QStringLiteral("%1 (%2).pdf").arg(stem).arg(n);
    QFile file(dir.filePath(name));
    // NewOnly checks and creates in one step, so two printouts in the same second cannot get the
    // same name; the second one gets "(2)". The empty file left here holds the name until
    // renderPdf fills it.
    if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) return file.fileName();
    if (!file.exists()) {  // refused for another reason than the name being taken
      setError(error, file.errorString());
      return {};
    }
  }
  setError(error, QStringLiteral("Every file name for this printout is taken."));
  return {};
}

// The parent is a function, asked only when a message is shown, so the box belongs to the window
// it returns at that moment.
QtPrinter::QtPrinter(Dialogs &dialogs, std::function<QWidget *()> parent)
    : dialogs_(dialogs), parent_(std::move(parent)) {}

void QtPrinter::startDoc(const QString &documentName) {
  // Drops lines of an earlier document that never reached endDoc.
  lines_.clear();
  documentName_ = documentName;
}

void QtPrinter::printLine(const QString &line, int continuation) {
  lines_.append({line, continuation});
}

void QtPrinter::endDoc() {
  // Emptied before any output, because a message box below runs an event loop in which a new
  // document could begin.
  const QList<PrintLine> lines = std::exchange(lines_, {});
  const QString name = std::exchange(documentName_, {});
  if (lines.isEmpty()) return;
  // When set, the variable wins even over an installed printer.
  const QString forced = qEnvironmentVariable("SAFFRONEL_PRINT_TO");
  if (!forced.isEmpty()) {
    toFile(forced, lines, name);
  } else if (!QPrinterInfo::defaultPrinter().isNull()) {
    toSystemPrinter(lines, name);
  } else {
    toDocumentsFolder(lines, name);
  }
}

void QtPrinter::toFile(const QString &path, const QList<PrintLine> &lines, const QString &name) {
  QString why;
  if (!renderPdf(path, lines, &why, name))
    fail(QStringLiteral("The printout could not be written to %1.").arg(QDir::toNativeSeparators(path)), why);
}

void QtPrinter::toSystemPrinter(const QList<PrintLine> &lines, const QString &name) {
  const QPrinterInfo info = QPrinterInfo::defaultPrinter();
  QPrinter printer(info, QPrinter::HighResolution);
  nameDocument(printer, name);
  QString why;
  if (!renderOnPrinter(printer, lines, &why))
    fail(QStringLiteral("The printout could not be sent to the printer %1.").arg(info.printerName()), why);
}

void QtPrinter::toDocumentsFolder(const QList<PrintLine> &lines, const QString &name) {
  const QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
  QString why;
  const QString path = reservePrintoutFile(folder, QDateTime::currentDateTime(), &why);
  if (path.isEmpty()) {
    fail(QStringLiteral("No printer is installed, and the printout could not be saved in %1.")
             .arg(QDir::toNativeSeparators(folder)),
         why);
    return;
  }
  const QString shown = QDir::toNativeSeparators(path);
  if (!renderPdf(path, lines, &why, name)) {
    // Removes the reserved file, so a failed printout leaves no empty or partial PDF among the
    // documents.
    QFile::remove(path);
    fail(QStringLiteral("The printout could not be written to %1.").arg(shown), why);
    return;
  }
  // The user chose neither the folder nor the name, so success is reported too.
  dialogs_.message(parent_ ? parent_() : nullptr, kAppTitle,
                   QStringLiteral("No printer is installed. The printout was saved as %1").arg(shown));
}

void QtPrinter::fail(const QString &what, const QString &reason) {
  const QString text = reason.isEmpty() ? what : what + u'\n' + reason;
  dialogs_.message(parent_ ? parent_() : nullptr, kAppTitle, text, Dialogs::Icon::Stop);
}

}  // namespace platform
