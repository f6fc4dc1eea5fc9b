#pragma once

#include <QAction>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>

#include "exchange/recipe.h"
#include "platform/form.h"
#include "platform/maskededit.h"

// The main window: shows the current recipe (its name is the caption) and carries the menu that reaches
// every other window. The finder fills its controls; they are for reading. It keeps what a recipe has
// beyond them (its title, yield, source and total time) for the printout.
class View : public platform::Form {
  Q_OBJECT
 public:
  explicit View(platform::Program &program);

  QFrame *Panel3D2;
  QGroupBox *Frame3D3, *Frame3D2, *Frame3D4, *COOKING;
  QLabel *Label2, *Label10, *Label6, *Label11, *Label8, *Label9, *Label4, *Label5;
  platform::MaskedEdit *MaskedEdit5, *MaskedEdit2;
  QLineEdit *combo2, *Text17, *Text18, *Text3, *combo1, *Text2;
  QListWidget *List1, *List2;
  QPlainTextEdit *Text4;

  QMenu *file, *help;
  QAction *new_, *find, *line3, *editing, *LINE6, *ingredentnow, *lind22, *print, *line1, *exyty;
  QAction *contents, *line2332, *about;

  // Shows a stored recipe whole: the caption is the record's name, each box its text, every line.
  void showRecipe(const exchange::Recipe &recipe);

  void new_Click();
  void find_Click();
  void editing_Click();
  void ingredentnow_Click();
  void print_Click();
  void exyty_Click();
  void contents_Click();
  void about_Click();

 protected:
  void Form_Load() override;

 private:
  void buildMenu();
  bool recipeShown_ = false;
  exchange::Recipe kept_;  // the shown recipe's title, yield, source and total time
};
