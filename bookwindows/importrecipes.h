#pragma once

#include <QCheckBox>
#include <QDialog>
#include <QFrame>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "platform/form.h"

class ImportRun;

// Shown while an import runs: what is being read and how many recipes of it so far, and a Cancel that
// stops the reading and leaves the book as it was. Once the recipes are being added, Cancel is disabled.
class ImportProgress : public QDialog {
  Q_OBJECT
 public:
  ImportProgress(QWidget *parent, ImportRun &run);

  QLabel *status;
  QProgressBar *bar;
  QPushButton *cancelButton;

  // Shows where the import is; called at least every half second while it runs.
  void update();
  void cancelButton_Click();

 protected:
  // Esc and the title bar's Close are Cancel, while Cancel may be pressed.
  void reject() override;

 private:
  ImportRun &run_;
};

// Book > Import recipes...: MealMaster archives, JSON backups, saved recipe pages and schema.org files,
// several files at once or a folder, imported as saffronel-cli import imports them, on a thread of its own
// while a progress dialog shows. The window then shows what was imported and the log, and can take the
// import out again.
class ImportRecipes : public platform::Form {
  Q_OBJECT
 public:
  explicit ImportRecipes(platform::Program &program);
  ~ImportRecipes() override;

  QFrame *panel;
  QLabel *explain, *logLabel;
  QPushButton *filesButton, *folderButton, *takeOutButton, *helpButton, *closeButton;
  QCheckBox *addIngredients, *skipTaken;
  QPlainTextEdit *log;

  void filesButton_Click();
  void folderButton_Click();
  // Deletes the records the last import appended, after asking, as saffronel-cli delete --record A-B.
  void takeOutButton_Click();
  void helpButton_Click();
  void closeButton_Click();

  // For tests: runs on the import's thread just before the append begins, after Cancel was disabled.
  std::function<void()> beforeAppend;

 private:
  void importPaths(const QStringList &paths);
  // The records the last import appended: the first one's number, and a hash of each as it was written.
  std::uint32_t first_ = 0;
  std::vector<std::size_t> appended_;
};
