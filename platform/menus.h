#pragma once

#include <QAction>
#include <QKeySequence>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>

// Menus built as designed: every menu and item carries its design name as its object name.
namespace platform {

inline QMenu *addMenu(QMainWindow *window, const char *name, const QString &title) {
  QMenu *menu = window->menuBar()->addMenu(title);
  menu->setObjectName(QString::fromLatin1(name));
  return menu;
}

// An item whose choice, or its shortcut, runs the window's handler.
template <class W>
QAction *addItem(QMenu *menu, const char *name, const QString &caption, const QKeySequence &shortcut,
                 W *window, void (W::*handler)()) {
  QAction *action = menu->addAction(caption);
  action->setObjectName(QString::fromLatin1(name));
  action->setShortcut(shortcut);
  QObject::connect(action, &QAction::triggered, window, handler);
  return action;
}

inline QAction *addSeparator(QMenu *menu, const char *name) {
  QAction *line = menu->addSeparator();
  line->setObjectName(QString::fromLatin1(name));
  return line;
}

}  // namespace platform
