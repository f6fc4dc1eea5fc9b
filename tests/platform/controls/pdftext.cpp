/*
 * Runs poppler's pdftotext and pdfinfo and turns their output into lines on a character grid and a
 * page count. Both go through run(), whose empty result on failure ends as an empty list or as -1.
 */
#include "pdftext.h"

#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QXmlStreamReader>

namespace {

QByteArray run(const QString &program, const QStringList &args) {
  QProcess proc;
  proc.start(program, args);
  // A program that cannot be started or outlasts the default wait also makes waitForFinished()
  // false.
  if (!proc.waitForFinished() || proc.exitStatus() != QProcess::NormalExit || proc.exitCode() != 0) return {};
  return proc.readAllStandardOutput();
}

}  // namespace

QStringList pdfLines(const QString &pdf, int page, const platform::PrintMetrics &m) {
  const QString p = QString::number(page);
  QXmlStreamReader xml(run(QStringLiteral("pdftotext"), {"-bbox", "-f", p, "-l", p, pdf, "-"}));
  QMap<int, QString> rows;
  while (!xml.atEnd()) {
    if (xml.readNext() != QXmlStreamReader::StartElement || xml.name() != QLatin1String("word")) continue;
    const auto at = xml.attributes();
    const int col = qRound((at.value("xMin").toDouble() - m.left) / m.advance);
    const int row = qRound((at.value("yMin").toDouble() - m.top) / m.lineSpacing);
    const QString word = xml.readElementText();
    QString &r = rows[row];
    // With "2 cups" in the row and a word at column 15, nine blanks are added first.
    if (r.size() < col) r += QString(col - r.size(), u' ');
    r.replace(col, word.size(), word);
  }
  QStringList out;
  const int last = rows.isEmpty() ? -1 : rows.lastKey();
  // A row without words has no entry and comes out as an empty line.
  for (int i = 0; i <= last; ++i) out << rows.value(i);
  return out;
}

int pdfPageCount(const QString &pdf) {
  const auto match =
      QRegularExpression(QStringLiteral("^Pages:\\s+(\\d+)"), QRegularExpression::MultilineOption)
          .match(QString::fromUtf8(run(QStringLiteral("pdfinfo"), {pdf})));
  return match.hasMatch() ? match.captured(1).toInt() : -1;
}
