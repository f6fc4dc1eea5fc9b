/*
 * Lets a function see a widget's key presses first, by way of an event filter that belongs to the
 * widget and is deleted with it.
 */
#include "platform/keydown.h"

#include <QEvent>
#include <QKeyEvent>
#include <QWidget>

namespace platform {

namespace {

class KeyDownFilter : public QObject {
 public:
  KeyDownFilter(QWidget *box, std::function<bool(int)> handler)
      : QObject(box), handler_(std::move(handler)) {}

 protected:
  bool eventFilter(QObject *, QEvent *event) override {
    if (event->type() != QEvent::KeyPress) return false;
    const int key = static_cast<QKeyEvent *>(event)->key();
    // The handler's answer is the filter's: true ends the event here, false passes it on.
    return handler_(key == Qt::Key_Return || key == Qt::Key_Enter ? 13 : key);
  }

 private:
  std::function<bool(int)> handler_;
};

}  // namespace

void onKeyDown(QWidget *box, std::function<bool(int key)> handler) {
  box->installEventFilter(new KeyDownFilter(box, std::move(handler)));
}

}  // namespace platform
