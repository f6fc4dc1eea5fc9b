/*
 * Builds a Qt dialog on the stack for each request, runs it modally with exec() and reduces the
 * outcome to a plain return value, so no dialog outlives its call. Backing out is not an error: it
 * comes back as an empty string, an empty list or false. Texts in message, question and input
 * boxes are forced to plain format, because Qt would otherwise guess from the content whether to
 * read them as markup.
 */
#include "platform/dialogs.h"

#include <QFileDialog>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>

#include "platform/fieldlimit.h"

namespace platform {

void QtDialogs::message(QWidget *parent, const QString &title, const QString &text, Icon icon) {
  QMessageBox box(icon == Icon::Stop ? QMessageBox::Critical : QMessageBox::NoIcon, title, text,
                  QMessageBox::Ok, parent);
  box.setTextFormat(Qt::PlainText);  // a recipe name like "<b>Pie" is shown and read as typed
  box.exec();
}

QString QtDialogs::input(QWidget *parent, const QString &prompt, const QString &title,
                         const QString &defaultAnswer, int width) {
  QInputDialog dialog(parent);
  dialog.setInputMode(QInputDialog::TextInput);
  dialog.setWindowTitle(title);
  // The prompt's label is the buddy of the answer box, so a lone "&" would become an access key, be
  // underlined and dropped from what is shown and read: "Salt & Pepper" must stay as typed.
  dialog.setLabelText(QString(prompt).replace(u'&', QStringLiteral("&&")));
  if (auto *label = dialog.findChild<QLabel *>()) label->setTextFormat(Qt::PlainText);
  dialog.setTextValue(defaultAnswer);
  if (width > 0) limitToField(dialog.findChild<QLineEdit *>(), width);
  // Cancel gives a null string; isEmpty() does not tell it from OK on an empty box.
  return dialog.exec() == QDialog::Accepted ? dialog.textValue() : QString();
}

bool QtDialogs::question(QWidget *parent, const QString &title, const QString &text) {
  QMessageBox box(QMessageBox::Question, title, text, QMessageBox::Yes | QMessageBox::No, parent);
  box.setTextFormat(Qt::PlainText);
  // Enter, Escape and closing the box all come out as No, so only a deliberate Yes returns true.
  box.setDefaultButton(QMessageBox::No);
  box.setEscapeButton(QMessageBox::No);
  return box.exec() == QMessageBox::Yes;
}

QString QtDialogs::saveFile(QWidget *parent, const QString &title, const QString &suggested,
                            const QString &filter) {
  QFileDialog dialog(parent, title, suggested, filter);
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setFileMode(QFileDialog::AnyFile);
  // Qt asks nothing about an existing file, so its path can come back and replacing it is the
  // caller's decision.
  dialog.setOption(QFileDialog::DontConfirmOverwrite);
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
  return dialog.selectedFiles().first();
}

QStringList QtDialogs::openFiles(QWidget *parent, const QString &title, const QString &filter, Open what) {
  QFileDialog dialog(parent, title, QString(), filter);
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  if (what == Open::Folder) {
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly);
  } else {
    dialog.setFileMode(QFileDialog::ExistingFiles);
  }
  if (dialog.exec() != QDialog::Accepted) return {};
  return dialog.selectedFiles();
}

}  // namespace platform
