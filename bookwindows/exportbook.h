#pragma once

#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>

#include "platform/form.h"

// The Book menu's exports, as saffronel-cli export writes them: a save dialog names the file (or the
// site's folder), and the window then shows what was written and every note of the export.
class ExportBook : public platform::Form {
  Q_OBJECT
 public:
  enum class Kind { Backup, Export };
  ExportBook(platform::Program &program, Kind kind);

  QFrame *panel;
  QLabel *explain, *formatLabel, *encodingLabel, *notesLabel;
  QComboBox *format, *encoding;  // Export only
  QPushButton *saveButton, *helpButton, *closeButton;
  QPlainTextEdit *notes;

  void saveButton_Click();
  void format_Change();
  void helpButton_Click();
  void closeButton_Click();

 private:
  Kind kind_;
};

// Book > Back up...: every recipe whole, as a JSON backup that an import gives back.
class BackUpBook final : public ExportBook {
  Q_OBJECT
 public:
  explicit BackUpBook(platform::Program &program) : ExportBook(program, Kind::Backup) {}
};

// Book > Export...: MealMaster text in an encoding, a cookbook site or schema.org JSON.
class ExportRecipes final : public ExportBook {
  Q_OBJECT
 public:
  explicit ExportRecipes(platform::Program &program) : ExportBook(program, Kind::Export) {}
};
