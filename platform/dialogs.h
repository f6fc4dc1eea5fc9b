/*
 * Declares the Qt implementation of the Dialogs interface, through which code such as QtPrinter
 * shows its messages without naming a concrete dialog class.
 */
#pragma once

#include "platform/services.h"

namespace platform {

// Message boxes and the input dialog as Qt draws them.
class QtDialogs : public Dialogs {
 public:
  void message(QWidget *parent, const QString &title, const QString &text, Icon icon) override;
  // A width above 0 limits typed answers to that many characters.
  QString input(QWidget *parent, const QString &prompt, const QString &title, const QString &defaultAnswer,
                int width = 0) override;
  bool question(QWidget *parent, const QString &title, const QString &text) override;
  QString saveFile(QWidget *parent, const QString &title, const QString &suggested,
                   const QString &filter) override;
  QStringList openFiles(QWidget *parent, const QString &title, const QString &filter, Open what) override;
};

}  // namespace platform
