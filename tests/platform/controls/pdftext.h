#pragma once

#include <QString>
#include <QStringList>

#include "platform/printer.h"

// Reads a printout back from its PDF file with poppler's tools.

// The lines of one page (1-based), rebuilt from the word boxes: with a fixed-pitch font the position of
// each word gives its column and row, so inner blanks and empty lines come back exactly. Trailing blanks
// draw nothing and cannot come back.
QStringList pdfLines(const QString &pdf, int page, const platform::PrintMetrics &m);
int pdfPageCount(const QString &pdf);  // -1 when the file cannot be read
