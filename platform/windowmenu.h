#pragma once

#include <QString>
#include <utility>
#include <vector>

class QWidget;

namespace platform {

constexpr unsigned MF_BYCOMMAND = 0x0000;
constexpr unsigned MF_BYPOSITION = 0x0400;

constexpr unsigned SC_SIZE = 0xF000;
constexpr unsigned SC_MOVE = 0xF010;
constexpr unsigned SC_MINIMIZE = 0xF020;
constexpr unsigned SC_MAXIMIZE = 0xF030;
constexpr unsigned SC_CLOSE = 0xF060;
constexpr unsigned SC_RESTORE = 0xF120;
constexpr unsigned SC_TASKLIST = 0xF130;

// A window menu (system menu): its items in order. A separator line carries the command number 0.
class WindowMenu {
 public:
  struct Item {
    unsigned command;
    QString caption;
    bool operator==(const Item &) const = default;
  };
  using Items = std::vector<Item>;

  // Restore, Move, Size, Minimize, Maximize, a separator, Close, a separator, Switch To...
  static Items standard();

  explicit WindowMenu(Items items = standard()) : items_(std::move(items)) {}

  // Removes one item: with MF_BYCOMMAND the first that carries the command number `item`, with
  // MF_BYPOSITION the one at position `item` (from 0). Returns 0, and changes nothing, when there is none.
  int DeleteMenu(unsigned item, unsigned flags);

  bool has(unsigned command) const;
  const Items &items() const { return items_; }

 private:
  Items items_;
};

// The window menus of the program's windows. Each window shows the standard menu until it asks for a copy
// of its own, which it may change; the copy goes with the window, so a window made anew starts again from
// the standard menu.
class WindowMenus {
 public:
  // The menu every window starts with.
  WindowMenu::Items standard = WindowMenu::standard();

  // revert false: the window's own modifiable copy, made from the standard menu by the first call.
  // revert true: the copy is dropped, the window shows the standard menu again, and the answer is nullptr.
  WindowMenu *GetSystemMenu(QWidget *window, bool revert);
  // What the window's menu holds now.
  WindowMenu::Items menuOf(const QWidget *window) const;
};

// Makes the window offer no more than its menu does: no minimize, maximize or close button without the
// command, and a fixed size without Size. Nothing is added that the window's frame does not have.
void applyWindowMenu(QWidget *window, const WindowMenu &menu);

}  // namespace platform
