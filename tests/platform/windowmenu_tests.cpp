/*
 * Tests a window menu kept as a plain list of commands and captions, and what it does to a real
 * window. WindowMenu deletes items by command or position, WindowMenus hands a window its own copy
 * of the standard menu, and applyWindowMenu() turns what is left into title bar buttons and a
 * fixed or free size.
 */
#include <gtest/gtest.h>

#include <QStringList>
#include <QWidget>
#include <memory>

#include "platform/windowmenu.h"

namespace {

using namespace platform;

// Separators are the items with command 0 and come out as "-", which makes the expected lists
// readable.
QStringList captions(const WindowMenu::Items &items) {
  QStringList out;
  for (const auto &i : items) out << (i.command == 0 ? QStringLiteral("-") : i.caption);
  return out;
}

TEST(platform_window_menu, DeleteByCommandNumber) {
  WindowMenu menu;
  EXPECT_EQ(captions(menu.items()), QStringList({"&Restore", "&Move", "&Size", "Mi&nimize", "Ma&ximize", "-",
                                                 "&Close", "-", "S&witch To..."}));
  // DeleteMenu() returns nonzero when it removed an item and 0 when it found none.
  EXPECT_NE(menu.DeleteMenu(SC_MINIMIZE, MF_BYCOMMAND), 0);
  EXPECT_NE(menu.DeleteMenu(0, MF_BYCOMMAND), 0);  // a separator: the first one
  EXPECT_EQ(captions(menu.items()),
            QStringList({"&Restore", "&Move", "&Size", "Ma&ximize", "&Close", "-", "S&witch To..."}));
  // A command that is not there: nothing changes.
  EXPECT_EQ(menu.DeleteMenu(SC_MINIMIZE, MF_BYCOMMAND), 0);
  EXPECT_EQ(menu.DeleteMenu(0x1234, MF_BYCOMMAND), 0);
  EXPECT_EQ(menu.items().size(), 7u);
  // By position.
  EXPECT_NE(menu.DeleteMenu(0, MF_BYPOSITION), 0);
  // Six items are left at positions 0 to 5, so 6 is just past the end and must be refused.
  EXPECT_EQ(menu.DeleteMenu(6, MF_BYPOSITION), 0);
  EXPECT_EQ(captions(menu.items()),
            QStringList({"&Move", "&Size", "Ma&ximize", "&Close", "-", "S&witch To..."}));
}

// The first GetSystemMenu() with false makes the copy for that window. Deleting from it must
// change neither the other window's menu nor the standard one.
TEST(platform_window_menu, EachWindowChangesACopyOfItsOwn) {
  WindowMenus menus;
  QWidget a, b;
  WindowMenu *m = menus.GetSystemMenu(&a, false);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(menus.GetSystemMenu(&a, false), m);  // the same copy again
  m->DeleteMenu(SC_SIZE, MF_BYCOMMAND);
  EXPECT_FALSE(menus.menuOf(&a) == WindowMenu::standard());
  EXPECT_TRUE(menus.menuOf(&b) == WindowMenu::standard());
  EXPECT_TRUE(menus.standard == WindowMenu::standard());
  // Reverting drops the copy.
  EXPECT_EQ(menus.GetSystemMenu(&a, true), nullptr);
  EXPECT_TRUE(menus.menuOf(&a) == WindowMenu::standard());
}

// The second window may be given the address of the first. A copy left over from the first would
// then lack Move, and both the captions and the second deletion would fail.
TEST(platform_window_menu, AWindowMadeAnewStartsFromTheStandardMenu) {
  WindowMenus menus;
  menus.standard = {{SC_MOVE, "&Move"}, {SC_CLOSE, "&Close"}};
  for (int i = 0; i < 2; ++i) {
    auto w = std::make_unique<QWidget>();
    WindowMenu *m = menus.GetSystemMenu(w.get(), false);
    EXPECT_EQ(captions(m->items()), QStringList({"&Move", "&Close"}));
    EXPECT_NE(m->DeleteMenu(SC_MOVE, MF_BYCOMMAND), 0);
  }
}

// Minimize, Maximize and Close govern their own buttons, while the row that deletes Size expects a
// window that cannot be resized.
TEST(platform_window_menu, WindowOffersOnlyWhatItsMenuHas) {
  const struct {
    const char *name;
    std::initializer_list<unsigned> deleted;
    bool minimize, maximize, close, fixed;
  } cases[] = {
      {"full menu", {}, true, true, true, false},
      {"Move and Close",
       {SC_SIZE, SC_MAXIMIZE, SC_MINIMIZE, SC_RESTORE, SC_TASKLIST},
       false,
       false,
       true,
       true},
      {"no Close", {SC_CLOSE}, true, true, false, false},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    QWidget w(nullptr, Qt::Window);
    // Set before the menu is applied, because a window without Size is fixed at the size it has
    // then: 200 by 100.
    w.resize(200, 100);
    WindowMenu menu;
    for (unsigned command : c.deleted) menu.DeleteMenu(command, MF_BYCOMMAND);
    applyWindowMenu(&w, menu);
    const Qt::WindowFlags f = w.windowFlags();
    EXPECT_TRUE(f & Qt::WindowTitleHint);
    EXPECT_EQ(bool(f & Qt::WindowMinimizeButtonHint), c.minimize);
    EXPECT_EQ(bool(f & Qt::WindowMaximizeButtonHint), c.maximize);
    EXPECT_EQ(bool(f & Qt::WindowCloseButtonHint), c.close);
    EXPECT_EQ(w.minimumSize() == w.maximumSize(), c.fixed);
    if (c.fixed) {
      EXPECT_EQ(w.minimumSize(), QSize(200, 100));
    }
  }
}

// A frame without buttons gets none from its menu.
TEST(platform_window_menu, NothingIsAddedToTheFrame) {
  // CustomizeWindowHint switches off the default title bar buttons. Even a full menu must leave
  // these flags alone: a menu can take buttons away but not add them.
  QWidget w(nullptr, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
  applyWindowMenu(&w, WindowMenu());
  EXPECT_EQ(w.windowFlags(), Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
}

}  // namespace
