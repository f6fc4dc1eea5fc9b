#include "platform/access.h"

#include <QComboBox>
#include <QEvent>
#include <QFocusEvent>
#include <QFocusFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPalette>
#include <QPushButton>
#include <QShortcut>
#include <algorithm>

#include "platform/design.h"

namespace platform {

QString spokenCaption(const QString &caption) {
  QString spoken;
  for (qsizetype i = 0; i < caption.size(); ++i) {
    if (caption[i] == u'&' && ++i == caption.size()) break;  // "&&" stands for one "&"
    spoken += caption[i];
  }
  spoken = spoken.trimmed();
  if (spoken.endsWith(u':')) spoken.chop(1);
  return spoken.trimmed();
}

void nameAfter(QWidget *control, const QString &caption, const QString &description) {
  const QString name = spokenCaption(caption);
  control->setAccessibleName(name);
  control->setAccessibleDescription(description);
  if (auto *combo = qobject_cast<QComboBox *>(control); combo && combo->lineEdit()) {
    combo->lineEdit()->setAccessibleName(name);
    combo->lineEdit()->setAccessibleDescription(description);
  }
}

void nameAfter(QWidget *box, QLabel *label, const QString &description) {
  nameAfter(box, label->text(), description);
  label->setBuddy(box);
}

namespace {

class EnterFilter : public QObject {
 public:
  EnterFilter(QListWidget *list, std::function<void()> doubleClick)
      : QObject(list), list_(list), doubleClick_(std::move(doubleClick)) {}

 protected:
  bool eventFilter(QObject *, QEvent *event) override {
    if (event->type() != QEvent::KeyPress) return false;
    const auto *key = static_cast<QKeyEvent *>(event);
    if (key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter) return false;
    if ((key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier) return false;
    const int row = list_->currentRow();
    if (row < 0) return false;
    list_->setCurrentRow(row, QItemSelectionModel::ClearAndSelect);
    doubleClick_();
    return true;
  }

 private:
  QListWidget *list_;
  std::function<void()> doubleClick_;
};

// An empty list shows no row to carry the focus, and the style draws no focus frame around a list, so a
// focus frame in the highlight colour marks the list while it has the focus, as a text box is marked.
class ListFocus : public QObject {
 public:
  explicit ListFocus(QListWidget *list) : QObject(list), list_(list), frame_(new QFocusFrame(list)) {
    QPalette p = frame_->palette();
    p.setColor(QPalette::WindowText, p.color(QPalette::Highlight));
    frame_->setPalette(p);
    frame_->hide();  // until the list has the focus
  }

 protected:
  bool eventFilter(QObject *, QEvent *event) override {
    if (event->type() == QEvent::FocusOut) frame_->setWidget(nullptr);
    if (event->type() != QEvent::FocusIn) return false;
    frame_->setWidget(list_);
    // A click brings its own row; scrolling before it lands would move the row from under the pointer.
    if (static_cast<QFocusEvent *>(event)->reason() == Qt::MouseFocusReason) return false;
    if (!list_->currentItem() && list_->count() > 0)
      list_->setCurrentRow(std::max(selectedRow(list_), 0), QItemSelectionModel::NoUpdate);
    if (list_->currentItem()) list_->scrollToItem(list_->currentItem());
    return false;
  }

 private:
  QListWidget *list_;
  QFocusFrame *frame_;
};

}  // namespace

void onEnter(QListWidget *list, std::function<void()> doubleClick) {
  list->installEventFilter(new EnterFilter(list, std::move(doubleClick)));
}

void showListFocus(QWidget *window) {
  for (QListWidget *list : window->findChildren<QListWidget *>())
    list->installEventFilter(new ListFocus(list));
}

void pressOnEscape(QPushButton *button) {
  auto *escape = new QShortcut(QKeySequence(Qt::Key_Escape), button->window());
  QObject::connect(escape, &QShortcut::activated, button, &QPushButton::click);
}

}  // namespace platform
