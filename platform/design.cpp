#include "platform/design.h"

#include <QFontInfo>
#include <QFontMetrics>
#include <QLabel>
#include <QPalette>

namespace platform {

void place(QWidget *w, int left, int top, int width, int height) {
  w->setGeometry(px(left), px(top), px(width), px(height));
}

void setBackground(QWidget *w, const QColor &colour) {
  QPalette p = w->palette();
  p.setColor(QPalette::Window, colour);
  p.setColor(QPalette::Base, colour);
  w->setPalette(p);
  w->setAutoFillBackground(true);
}

QFrame *panel3D(QWidget *parent, const QString &name) {
  auto *panel = control<QFrame>(parent, name);
  panel->setFrameStyle(QFrame::Panel | QFrame::Raised);
  // Only the panel's own background: text boxes on it stay white.
  QPalette p = panel->palette();
  p.setColor(QPalette::Window, kLightGrey);
  panel->setAutoFillBackground(true);
  // Greyed text stays readable on the grey panel while its window is disabled.
  for (const auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
    p.setColor(QPalette::Disabled, role, QColor(128, 128, 128));
  panel->setPalette(p);
  return panel;
}

QGroupBox *frame3D(QWidget *parent, const QString &name, const QString &caption, int left, int top, int width,
                   int height) {
  auto *frame = control<QGroupBox>(parent, name, left, top, width, height);
  frame->setTitle(caption);
  return frame;
}

QLabel *label(QWidget *parent, const QString &name, const QString &caption, int left, int top, int width,
              int height) {
  auto *l = control<QLabel>(parent, name, left, top, width, height);
  l->setText(caption);
  return l;
}

QPushButton *button(QWidget *parent, const QString &name, const QString &caption, int left, int top,
                    int width, int height) {
  auto *b = control<QPushButton>(parent, name, left, top, width, height);
  b->setText(caption);
  return b;
}

void fitLabels(QWidget *window) {
  for (QLabel *label : window->findChildren<QLabel *>()) {
    if (label->text().isEmpty()) continue;
    QFont font = label->font();
    if (font.pixelSize() <= 0) font.setPixelSize(QFontInfo(font).pixelSize());
    const int smallest = 8;
    while (font.pixelSize() > smallest &&
           QFontMetrics(font).horizontalAdvance(label->text()) > label->width())
      font.setPixelSize(font.pixelSize() - 1);
    if (font != label->font()) label->setFont(font);
  }
}

void disableFrame(QGroupBox *frame) {
  for (QWidget *child : frame->findChildren<QWidget *>()) {
    child->setFocusPolicy(Qt::NoFocus);
    child->setAttribute(Qt::WA_TransparentForMouseEvents);
  }
}

int selectedRow(const QListWidget *list) {
  const auto rows = list->selectionModel()->selectedRows();
  return rows.isEmpty() ? -1 : rows.first().row();
}

QString selectedText(const QListWidget *list) {
  const int r = selectedRow(list);
  return r < 0 ? QString() : list->item(r)->text();
}

void pairRows(QListWidget *a, QListWidget *b) {
  auto follow = [](QListWidget *from, QListWidget *to) {
    QObject::connect(from, &QListWidget::itemSelectionChanged, to, [from, to] {
      const int r = selectedRow(from), paired = selectedRow(to);
      if (paired == r) return;
      if (r >= 0 && r < to->count())
        to->setCurrentRow(r);
      else if (r >= 0 || paired < from->count())  // a row without a pair keeps its selection
        to->clearSelection();
    });
  };
  follow(a, b);
  follow(b, a);
}

}  // namespace platform

#include <QPainter>
#include <QPolygon>

namespace platform {

QPixmap appIcon() {
  QPixmap pm(32, 32);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  // The card.
  p.setPen(Qt::black);
  p.setBrush(Qt::white);
  p.drawRect(3, 5, 25, 22);
  p.setPen(QColor(0, 0, 128));
  for (int y = 12; y <= 24; y += 4) p.drawLine(6, y, 16, y);
  // The flower: three purple petals, red stigmas, a green stem.
  p.setPen(QColor(0, 128, 0));
  p.drawLine(23, 26, 23, 17);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(128, 0, 128));
  p.drawEllipse(QPoint(20, 12), 3, 5);
  p.drawEllipse(QPoint(26, 12), 3, 5);
  p.drawEllipse(QPoint(23, 10), 3, 5);
  p.setPen(QColor(255, 0, 0));
  p.drawLine(23, 14, 21, 6);
  p.drawLine(23, 14, 25, 6);
  p.setPen(QColor(255, 255, 0));
  p.drawPoint(21, 5);
  p.drawPoint(25, 5);
  return pm;
}

}  // namespace platform
