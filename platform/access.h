#pragma once

#include <QString>
#include <functional>

class QLabel;
class QListWidget;
class QPushButton;
class QWidget;

// What makes a window usable from the keyboard alone and by a screen reader, added to a window after its
// design has made the controls: names that say what each control is for, Enter on lists, Esc on a button.
namespace platform {

// A caption as a control's name: without the "&" of an access key and without a trailing colon.
QString spokenCaption(const QString &caption);

// Names the control after a caption of the design (a label's or a frame's). The description says what it
// holds where two controls share one caption, or how the keyboard works it. An editable combo box's text
// box carries the name too, since it is what takes the typing.
void nameAfter(QWidget *control, const QString &caption, const QString &description = {});
// Names the box after the label placed with it, which also becomes its buddy: the two are related for
// assistive technology. The label gives the box an access key only when its caption has one already.
void nameAfter(QWidget *box, QLabel *label, const QString &description = {});

// Enter, on the main keys or the keypad, selects the list's current row, as a click would, and then does
// what a double-click on the row does. A list with no current row lets the key go on.
void onEnter(QListWidget *list, std::function<void()> doubleClick);

// Every list of the window is framed while it has the focus, and shows its current row when the keyboard
// brings the focus to it; a list with no current row makes its selected row current, or its first row,
// without selecting it.
void showListFocus(QWidget *window);

// Esc anywhere in the button's window presses the button.
void pressOnEscape(QPushButton *button);

}  // namespace platform
