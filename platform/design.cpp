#include "platform/design.h"

#include <QFontInfo>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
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
  b->setAutoDefault(true);  // Enter presses a button that has the focus, as Space does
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
    // Read, never typed into: assistive technology says so.
    if (auto *box = qobject_cast<QLineEdit *>(child)) box->setReadOnly(true);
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

#include <QApplication>
#include <QFont>
#include <QIcon>

#include "host/version.h"

namespace platform {

// The sizes that title bars, menus and window switchers draw. Every window hands its icon to the display
// in each size it has, at its first show; the larger sizes, which a desktop takes from the installed icon
// theme, would only slow the start.
QIcon appIcon() {
  QIcon icon;
  for (int size : {16, 32, 48, 64}) icon.addFile(QStringLiteral(":/icon/%1.png").arg(size));
  return icon;
}

void setUpApplication(QApplication &app) {
  app.setApplicationName(QStringLiteral("saffronel"));
  app.setApplicationVersion(QString::fromUtf8(host::kVersion.data(), host::kVersion.size()));
  // Ties the windows to the desktop entry on Wayland, where there is no WM_CLASS.
  QGuiApplication::setDesktopFileName(QString::fromUtf8(host::kAppId.data(), host::kAppId.size()));
  app.setWindowIcon(appIcon());
  // The windows are laid out in fixed pixels; a font in pixels fits them at every screen resolution.
  QFont font(QStringLiteral("DejaVu Sans"));
  font.setPixelSize(11);
  app.setFont(font);
}

}  // namespace platform
