#pragma once

#include <QList>
#include <QSizeF>
#include <QString>
#include <QStringList>

#include "platform/printer.h"

// Reads a printout back from its PDF file with poppler's tools.

// A word drawn on a page, with its box in points from the page's top-left corner.
struct PdfWord {
  QString text;
  double xMin, yMin, xMax, yMax;
};
QList<PdfWord> pdfWords(const QString &pdf, int page);  // page counts from 1

// The lines of one page, rebuilt from the word boxes: with a fixed-pitch font the position of each word
// gives its column and row, so inner blanks and empty lines come back exactly. Trailing blanks draw
// nothing and cannot come back.
QStringList pdfLines(const QString &pdf, int page, const platform::PrintMetrics &m);
int pdfPageCount(const QString &pdf);    // -1 when the file cannot be read
QSizeF pdfPageSize(const QString &pdf);  // of the first page, in points; empty when unknown
// A field of the document's properties as pdfinfo shows it ("Title", "Creator"); empty when absent.
QString pdfInfo(const QString &pdf, const QString &field);
