/*
 * Keeps a changeable menu for each window that asks for one and turns the commands missing from it
 * into window flags. The copy is found again among the window's child objects; without one, menuOf
 * answers with the standard menu. Deleting items changes only the list, so applyWindowMenu must be
 * called afterwards for the window to follow.
 */
#include "platform/windowmenu.h"

#include <QWidget>
#include <algorithm>

namespace platform {

namespace {

// A window's own copy of its menu, a child of the window so that it dies with it.
class MenuCopy : public QObject {
 public:
  MenuCopy(QWidget *window, const WindowMenu::Items &items) : QObject(window), menu(items) {}
  WindowMenu menu;
};

MenuCopy *copyOf(const QWidget *window) {
  // MenuCopy has no Q_OBJECT, so dynamic_cast is needed to tell it from the other children.
  for (QObject *child : window->children())
    if (auto *copy = dynamic_cast<MenuCopy *>(child)) return copy;
  return nullptr;
}

}  // namespace

WindowMenu::Items WindowMenu::standard() {
  return {
      {SC_RESTORE, QStringLiteral("&Restore")},
      {SC_MOVE, QStringLiteral("&Move")},
      {SC_SIZE, QStringLiteral("&Size")},
      {SC_MINIMIZE, QStringLiteral("Mi&nimize")},
      {SC_MAXIMIZE, QStringLiteral("Ma&ximize")},
      {0, QString()},
      {SC_CLOSE, QStringLiteral("&Close")},
      {0, QString()},
      {SC_TASKLIST, QStringLiteral("S&witch To...")},
  };
}

int WindowMenu::DeleteMenu(unsigned item, unsigned flags) {
  auto it = items_.end();
  if (flags & MF_BYPOSITION) {
    // Separators count as positions: in the standard menu 5 is the first separator and 6 is Close.
    if (item < items_.size()) it = items_.begin() + item;
  } else {
    // Command 0 matches the first separator left, so two calls with 0 remove both.
    it = std::find_if(items_.begin(), items_.end(), [&](const Item &i) { return i.command == item; });
  }
  if (it == items_.end()) return 0;
  items_.erase(it);
  return 1;
}

bool WindowMenu::has(unsigned command) const {
  return std::any_of(items_.begin(), items_.end(), [&](const Item &i) { return i.command == command; });
}

WindowMenu *WindowMenus::GetSystemMenu(QWidget *window, bool revert) {
  MenuCopy *copy = copyOf(window);
  if (revert) {
    // Pointers from earlier calls dangle after this.
    delete copy;
    return nullptr;
  }
  if (!copy) copy = new MenuCopy(window, standard);
  return &copy->menu;
}

WindowMenu::Items WindowMenus::menuOf(const QWidget *window) const {
  const MenuCopy *copy = copyOf(window);
  return copy ? copy->menu.items() : standard;
}

void applyWindowMenu(QWidget *window, const WindowMenu &menu) {
  Qt::WindowFlags flags = window->windowFlags();
  if (!(flags & Qt::CustomizeWindowHint)) {
    // Spell out the decorations the window has by default, so that some can be taken away.
    flags |=
        Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    if (window->windowType() == Qt::Window || window->windowType() == Qt::Widget)
      flags |= Qt::WindowMinMaxButtonsHint;
  }
  if (!menu.has(SC_MINIMIZE)) flags &= ~Qt::WindowMinimizeButtonHint;
  if (!menu.has(SC_MAXIMIZE)) flags &= ~Qt::WindowMaximizeButtonHint;
  if (!menu.has(SC_CLOSE)) flags &= ~Qt::WindowCloseButtonHint;
  // setWindowFlags hides a visible window, so it is called only for a real change.
  if (flags != window->windowFlags()) window->setWindowFlags(flags);
  // Freezes the size of this moment, so the window must have its final size before the call.
  if (!menu.has(SC_SIZE)) window->setFixedSize(window->size());
}

}  // namespace platform
