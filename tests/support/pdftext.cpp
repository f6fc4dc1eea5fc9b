/*
 * Runs the poppler command line tools and parses what they print. No output is kept, so every call
 * starts its tool again. When a tool fails, run returns no bytes, and each reader turns that into
 * its own empty value or -1. pdfLines builds on pdfWords and turns its boxes into rows of text.
 */
#include "tests/support/pdftext.h"

#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QXmlStreamReader>

namespace {

QByteArray run(const QString &program, const QStringList &args) {
  QProcess proc;
  proc.start(program, args);
  // waitForFinished is also false when the program cannot be started or runs past Qt's default 30
  // seconds.
  if (!proc.waitForFinished() || proc.exitStatus() != QProcess::NormalExit || proc.exitCode() != 0) return {};
  return proc.readAllStandardOutput();
}

}  // namespace

QList<PdfWord> pdfWords(const QString &pdf, int page) {
  const QString p = QString::number(page);
  QXmlStreamReader xml(run(QStringLiteral("pdftotext"), {"-bbox", "-f", p, "-l", p, pdf, "-"}));
  QList<PdfWord> words;
  while (!xml.atEnd()) {
    if (xml.readNext() != QXmlStreamReader::StartElement || xml.name() != QLatin1String("word")) continue;
    const auto at = xml.attributes();
    PdfWord w{{},
              at.value("xMin").toDouble(),
              at.value("yMin").toDouble(),
              at.value("xMax").toDouble(),
              at.value("yMax").toDouble()};
    // This moves the reader to the closing tag, so the attributes are taken first.
    w.text = xml.readElementText();
    words << w;
  }
  return words;
}

QStringList pdfLines(const QString &pdf, int page, const platform::PrintMetrics &m) {
  QMap<int, QString> rows;
  for (const PdfWord &w : pdfWords(pdf, page)) {
    // Rounding absorbs small offsets: with left 72 and advance 6, an xMin of 102.4 gives 5.07, so
    // column 5.
    const int col = qRound((w.xMin - m.left) / m.advance);
    const int row = qRound((w.yMin - m.top) / m.lineSpacing);
    QString &r = rows[row];
    // replace does nothing when its position lies past the end, so the row is first padded up to
    // col.
    if (r.size() < col) r += QString(col - r.size(), u' ');
    r.replace(col, w.text.size(), w.text);
  }
  QStringList out;
  // lastKey must not be called on an empty map; rows without words come out as empty strings.
  const int last = rows.isEmpty() ? -1 : rows.lastKey();
  for (int i = 0; i <= last; ++i) out << rows.value(i);
  return out;
}

int pdfPageCount(const QString &pdf) {
  const auto match =
      QRegularExpression(QStringLiteral("^Pages:\\s+(\\d+)"), QRegularExpression::MultilineOption)
          .match(QString::fromUtf8(run(QStringLiteral("pdfinfo"), {pdf})));
  return match.hasMatch() ? match.captured(1).toInt() : -1;
}

QSizeF pdfPageSize(const QString &pdf) {
  const auto match = QRegularExpression(QStringLiteral("^Page size:\\s+([\\d.]+) x ([\\d.]+) pts"),
                                        QRegularExpression::MultilineOption)
                         .match(QString::fromUtf8(run(QStringLiteral("pdfinfo"), {pdf})));
  return match.hasMatch() ? QSizeF(match.captured(1).toDouble(), match.captured(2).toDouble()) : QSizeF();
}

QString pdfInfo(const QString &pdf, const QString &field) {
  // Only blanks and tabs may follow the colon; \s would run past the line end and capture the next
  // line for an empty field.
  const auto match =
      QRegularExpression(QStringLiteral("^%1:[ \\t]+(.*)$").arg(QRegularExpression::escape(field)),
                         QRegularExpression::MultilineOption)
          .match(QString::fromUtf8(run(QStringLiteral("pdfinfo"), {pdf})));
  return match.hasMatch() ? match.captured(1) : QString();
}
