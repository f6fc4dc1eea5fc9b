#include "platform/dialogs.h"

#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>

#include "platform/fieldlimit.h"

namespace platform {

void QtDialogs::message(QWidget *parent, const QString &title, const QString &text, Icon icon) {
  QMessageBox box(icon == Icon::Stop ? QMessageBox::Critical : QMessageBox::NoIcon, title, text,
                  QMessageBox::Ok, parent);
  box.exec();
}

QString QtDialogs::input(QWidget *parent, const QString &prompt, const QString &title,
                         const QString &defaultAnswer, int width) {
  QInputDialog dialog(parent);
  dialog.setInputMode(QInputDialog::TextInput);
  dialog.setWindowTitle(title);
  dialog.setLabelText(prompt);
  dialog.setTextValue(defaultAnswer);
  if (width > 0) limitToField(dialog.findChild<QLineEdit *>(), width);
  return dialog.exec() == QDialog::Accepted ? dialog.textValue() : QString();
}

}  // namespace platform
