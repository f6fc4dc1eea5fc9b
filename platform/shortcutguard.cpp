#include "platform/shortcutguard.h"

#include <QAction>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMainWindow>
#include <QWidget>

namespace platform {

bool ShortcutGuard::eventFilter(QObject *watched, QEvent *event) {
  if (event->type() != QEvent::ShortcutOverride && event->type() != QEvent::KeyPress) return false;
  auto *widget = qobject_cast<QWidget *>(watched);
  auto *window = widget ? qobject_cast<QMainWindow *>(widget->window()) : nullptr;
  if (!window || !window->menuWidget()) return false;
  const QKeySequence key(static_cast<QKeyEvent *>(event)->keyCombination());
  for (const QAction *action : window->menuWidget()->findChildren<QAction *>()) {
    // ShortcutOverride left unaccepted: the shortcut map goes on and the action fires.
    // KeyPress: only arrives when the action did not fire (disabled or hidden), so the key does nothing.
    if (action->shortcut() == key) return true;
  }
  return false;
}

}  // namespace platform
