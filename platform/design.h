#pragma once

#include <QColor>
#include <QFrame>
#include <QGroupBox>
#include <QIcon>
#include <QLabel>
#include <QListWidget>
#include <QPixmap>
#include <QPushButton>
#include <QWidget>

// Helpers for laying out windows as designed: positions and sizes in twips (15 twips to the pixel).
namespace platform {

constexpr int px(int twips) {
  return twips / 15;
}

inline const QColor kLightGrey(192, 192, 192);

// Places a control at left, top, width, height given in twips, relative to its parent.
void place(QWidget *w, int left, int top, int width, int height);

// Sets the background colour of a control (panels, list boxes, grey text boxes).
void setBackground(QWidget *w, const QColor &colour);

// A 3-D panel: a grey area holding other controls.
QFrame *panel3D(QWidget *parent, const QString &name);
// A 3-D frame: a captioned group of controls.
QGroupBox *frame3D(QWidget *parent, const QString &name, const QString &caption, int left, int top, int width,
                   int height);
// Labels laid out narrower than their caption at the window's font get a smaller font (down to 8 pixels)
// instead of losing the end of the caption.
void fitLabels(QWidget *window);
// A disabled frame: its controls are drawn as usual but take neither focus nor mouse; its text boxes are
// read-only.
void disableFrame(QGroupBox *frame);

template <class W, class Parent>
W *control(Parent *parent, const QString &name) {
  auto *w = new W(parent);
  w->setObjectName(name);
  return w;
}
// A control placed at left, top, width, height in twips.
template <class W, class Parent>
W *control(Parent *parent, const QString &name, int left, int top, int width, int height) {
  W *w = control<W>(parent, name);
  place(w, left, top, width, height);
  return w;
}
QLabel *label(QWidget *parent, const QString &name, const QString &caption, int left, int top, int width,
              int height);
// A push button; Enter presses it while it has the focus.
QPushButton *button(QWidget *parent, const QString &name, const QString &caption, int left, int top,
                    int width, int height);

// The selected row of a single-selection list, -1 when none (the current row may be unselected).
int selectedRow(const QListWidget *list);
QString selectedText(const QListWidget *list);

// Selecting row i in one list, by the user or by the program, selects row i in the other; deselecting it
// (Ctrl+click) deselects the other's. When the other list has no row i, its selection is cleared, and
// that clearing leaves row i selected.
void pairRows(QListWidget *a, QListWidget *b);

}  // namespace platform

class QApplication;

namespace platform {
// The program's icon, a recipe card with a saffron flower, at every size the build renders from its SVG.
QIcon appIcon();
// What every start of the windows sets on the application: its names, its icon and the font the windows
// are laid out in.
void setUpApplication(QApplication &app);
}  // namespace platform
