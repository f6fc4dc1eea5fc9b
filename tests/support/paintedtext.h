#pragma once

#include <QStringList>

class QWidget;

// Every text the widget draws when it paints itself (children included), in drawing order: what the user
// reads on the screen, after any shortening with "...".
QStringList paintedTexts(QWidget *widget);
