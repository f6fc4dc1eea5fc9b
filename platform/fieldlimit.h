#pragma once

#include <QString>
#include <initializer_list>

class QLineEdit;

namespace platform {

// The text without the blanks at its end, as a field stores it and as the user sees it.
QString withoutTrailingBlanks(const QString &text);

// What a box for a field of `width` characters keeps of a text: its first `width` characters. What goes
// is either text the field could not store or blanks at its end, which the field does not store either.
QString fitToField(const QString &text, int width);

// The text filled with blanks to a field of `width` characters, as the record stores it; a longer text
// stays whole.
QString paddedToField(const QString &text, int width);

// Typing and pasting into the box keep its text to a field of `width` characters: what would make the
// text longer is cut at the width, where the user sees it. Unlike a maximum length, a box that holds a
// stored field with its padding still takes keys: the padding gives way. Text set by the program is
// taken as it is.
void limitToField(QLineEdit *box, int width);

// Sets a text the program loads into a box limited with limitToField. A text longer than the width is
// kept whole: typing then never makes it longer than it was loaded, and an edit that would is refused
// (cutting it would lose the end of what was loaded). Loading a text no longer than the width (an empty
// one clears the box) brings the width back.
void loadField(QLineEdit *box, const QString &text);

// Puts each box's cursor before its first character, so that text set by the program shows from its start
// (setText leaves a box scrolled to the end of a text wider than it).
void showFromStart(std::initializer_list<QLineEdit *> boxes);

}  // namespace platform
