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

namespace platform {

namespace {

void setError(QString *error, const QString &text) {
  if (error) *error = text;
}

void makePdf(QPrinter &printer, const QString &path) {
  printer.setOutputFormat(QPrinter::PdfFormat);
  printer.setOutputFileName(path);
}

int pageHeightPixels(const QPrinter &printer) {
  return printer.pageLayout().paintRectPixels(printer.resolution()).height();
}

}  // namespace

QFont printFont() {
  QFont font(QStringLiteral("DejaVu Sans Mono"));
  font.setStyleHint(QFont::TypeWriter);
  font.setPointSize(10);
  return font;
}

PrintMetrics printMetrics(QPrinter &printer) {
  const QFont font = printFont();
  const QFontMetrics fm(font, &printer);
  const QFontMetricsF fmf(font, &printer);
  const double pt = 72.0 / printer.resolution();
  const QRectF area = printer.pageLayout().paintRect(QPageLayout::Point);
  PrintMetrics m;
  m.left = area.left();
  m.top = area.top();
  m.width = area.width();
  m.height = area.height();
  m.advance = fmf.horizontalAdvance(u'M') * pt;
  m.lineSpacing = fm.lineSpacing() * pt;
  m.ascent = fm.ascent() * pt;
  m.linesPerPage = qMax(1, pageHeightPixels(printer) / fm.lineSpacing());
  return m;
}

PrintMetrics pdfPrintMetrics() {
  QPrinter printer(QPrinter::HighResolution);
  makePdf(printer, QString());
  return printMetrics(printer);
}

bool renderLines(QPrinter &printer, const QStringList &lines, QString *error) {
  QPainter painter;
  if (!painter.begin(&printer)) {
    setError(error, QStringLiteral("The printing system did not accept the printout."));
    return false;
  }
  const QFont font = printFont();
  painter.setFont(font);
  const QFontMetrics fm(font, &printer);
  const int pageHeight = pageHeightPixels(printer);
  int y = 0;
  for (const QString &line : lines) {
    if (y > 0 && y + fm.lineSpacing() > pageHeight) {
      if (!printer.newPage()) {
        painter.end();
        setError(error, QStringLiteral("A new page could not be started."));
        return false;
      }
      y = 0;
    }
    painter.drawText(0, y + fm.ascent(), line);
    y += fm.lineSpacing();
  }
  if (!painter.end()) {
    setError(error, QStringLiteral("The printout could not be finished."));
    return false;
  }
  return true;
}

bool renderPdf(const QString &path, const QStringList &lines, QString *error) {
  // The PDF writer gives no reason when it cannot open its file; opening it here first finds one.
  {
    QFile probe(path);
    if (!probe.open(QIODevice::WriteOnly)) {
      setError(error, probe.errorString());
      return false;
    }
  }
  QPrinter printer(QPrinter::HighResolution);
  makePdf(printer, path);
  if (!renderLines(printer, lines, error)) return false;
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
    if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) return file.fileName();
    if (!file.exists()) {  // refused for another reason than the name being taken
      setError(error, file.errorString());
      return {};
    }
  }
  setError(error, QStringLiteral("Every file name for this printout is taken."));
  return {};
}

QtPrinter::QtPrinter(Dialogs &dialogs, std::function<QWidget *()> parent)
    : dialogs_(dialogs), parent_(std::move(parent)) {}

void QtPrinter::printLine(const QString &line) {
  lines_ << line;
}

void QtPrinter::endDoc() {
  const QStringList lines = std::exchange(lines_, {});
  if (lines.isEmpty()) return;
  const QString forced = qEnvironmentVariable("SAFFRONEL_PRINT_TO");
  if (!forced.isEmpty()) {
    toFile(forced, lines);
  } else if (!QPrinterInfo::defaultPrinter().isNull()) {
    toSystemPrinter(lines);
  } else {
    toDocumentsFolder(lines);
  }
}

void QtPrinter::toFile(const QString &path, const QStringList &lines) {
  QString why;
  if (!renderPdf(path, lines, &why))
    fail(QStringLiteral("The printout could not be written to %1.").arg(QDir::toNativeSeparators(path)), why);
}

void QtPrinter::toSystemPrinter(const QStringList &lines) {
  const QPrinterInfo info = QPrinterInfo::defaultPrinter();
  QPrinter printer(info, QPrinter::HighResolution);
  QString why;
  if (!renderLines(printer, lines, &why))
    fail(QStringLiteral("The printout could not be sent to the printer %1.").arg(info.printerName()), why);
}

void QtPrinter::toDocumentsFolder(const QStringList &lines) {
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
  if (!renderPdf(path, lines, &why)) {
    QFile::remove(path);
    fail(QStringLiteral("The printout could not be written to %1.").arg(shown), why);
    return;
  }
  dialogs_.message(parent_ ? parent_() : nullptr, kAppTitle,
                   QStringLiteral("No printer is installed. The printout was saved as %1").arg(shown));
}

void QtPrinter::fail(const QString &what, const QString &reason) {
  const QString text = reason.isEmpty() ? what : what + u'\n' + reason;
  dialogs_.message(parent_ ? parent_() : nullptr, kAppTitle, text, Dialogs::Icon::Stop);
}

}  // namespace platform
