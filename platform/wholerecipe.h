#pragma once

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <string>
#include <vector>

// What a whole recipe carries beyond the record's boxes, shown below them in the main window and the
// editor: a line with the whole text of the lists' current row (a row wider than its list is cut at the
// list's edge), the yield, the categories after the type, the source and, in a row of its own below, the
// total time.
namespace platform {

struct WholeRecipeFrame {
  QGroupBox *frame;
  QLabel *lineLabel, *yieldLabel, *categoriesLabel, *sourceLabel, *totalTimeLabel;
  QLineEdit *currentLine, *yield, *categories, *totalTime;
};

// The frame at `top` twips of the panel, below the COOKING frame, as wide as it; the window places its
// own source control in the frame at sourceLeft, sourceTop, sourceWidth and sourceHeight. The boxes are
// named for assistive technology; the line never takes the focus.
WholeRecipeFrame wholeRecipeFrame(QWidget *panel, int top);
constexpr int kWholeFrameHeight = 1440;
constexpr int kSourceLeft = 900, kSourceTop = 750, kSourceWidth = 5880, kSourceHeight = 285;

// The line shows the current row of the paired lists, amount and ingredient without their padding; an
// empty line when no row is current.
void followCurrentLine(QListWidget *amounts, QListWidget *ingredients, QLineEdit *line);

// The categories as one line, ", " between them, and back: a typed line is split at its commas, blank
// entries dropped.
QString categoriesLine(const std::vector<std::string> &categories);
std::vector<std::string> categoriesOf(const QString &line);

}  // namespace platform
