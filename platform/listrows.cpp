#include "platform/listrows.h"

#include <QHelpEvent>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QToolTip>
#include <memory>

#include "platform/fieldlimit.h"

namespace platform {

namespace {

class ClippedRowDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;

  bool helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
                 const QModelIndex &index) override {
    if (event->type() != QEvent::ToolTip || !index.isValid())
      return QStyledItemDelegate::helpEvent(event, view, option, index);
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    const QWidget *widget = opt.widget ? opt.widget : view;
    // The part of the text area that the viewport shows.
    const QRect textArea =
        widget->style()->subElementRect(QStyle::SE_ItemViewItemText, &opt, widget) & view->viewport()->rect();
    const QString visible = withoutTrailingBlanks(opt.text);
    if (opt.fontMetrics.horizontalAdvance(visible) <= textArea.width())
      return QStyledItemDelegate::helpEvent(event, view, option, index);
    QToolTip::showText(event->globalPos(), opt.text, view, view->visualRect(index));
    return true;
  }
};

}  // namespace

void clipRows(QListWidget *list) {
  list->setTextElideMode(Qt::ElideNone);
  list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  list->setItemDelegate(new ClippedRowDelegate(list));
}

void pairScrolling(QListWidget *a, QListWidget *b) {
  // The lists scroll by whole rows, so a scroll bar's value is the list's first visible row.
  for (QListWidget *list : {a, b}) list->setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
  // A list that cannot scroll as far as the other (it has fewer rows) stops at its end without holding the
  // other back.
  auto following = std::make_shared<bool>(false);
  auto follow = [following](QListWidget *from, QListWidget *to) {
    QObject::connect(from->verticalScrollBar(), &QScrollBar::valueChanged, to, [following, to](int row) {
      if (*following) return;
      *following = true;
      QScrollBar *bar = to->verticalScrollBar();
      if (row > bar->maximum()) to->doItemsLayout();  // rows added but not laid out yet
      bar->setValue(row);
      *following = false;
    });
  };
  follow(a, b);
  follow(b, a);
}

void showLastRow(QListWidget *list) {
  if (list->count() > 0) list->scrollToItem(list->item(list->count() - 1));
}

}  // namespace platform
