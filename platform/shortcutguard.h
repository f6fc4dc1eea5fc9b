#pragma once

#include <QObject>

namespace platform {

// Menu shortcuts act in the whole window, also while a text box has the focus: a text box would otherwise
// take Ctrl+C, Ctrl+X, Ctrl+A (and, on X11, Ctrl+E) for itself. The key of a disabled or hidden menu item
// does nothing at all instead of reaching the text box.
class ShortcutGuard : public QObject {
 public:
  using QObject::QObject;
  bool eventFilter(QObject *watched, QEvent *event) override;
};

}  // namespace platform
