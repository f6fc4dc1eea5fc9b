#pragma once

#include <QListWidget>

// How the program's list boxes show their rows.
namespace platform {

// Rows are shown as they are, never shortened with "...", and clipped at the list's right edge; the list
// gets no horizontal scroll bar. A row whose text (trailing blanks not counted) does not fit shows its
// whole text as its tooltip.
void clipRows(QListWidget *list);

// Scrolling either list, by any means, scrolls the other to the same first row, so that row i of one
// stays beside row i of the other.
void pairScrolling(QListWidget *a, QListWidget *b);

// Scrolls the list to its last row (the one just added).
void showLastRow(QListWidget *list);

}  // namespace platform
