#pragma once

#include <QAction>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>

#include "book/recipebook.h"
#include "exchange/recipe.h"
#include "platform/form.h"
#include "platform/maskededit.h"
#include "platform/wholerecipe.h"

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
  // Below the design's controls: the whole recipe's yield, categories, source (a link when it is an
  // address) and total time, and the whole text of the lists' current row.
  platform::WholeRecipeFrame whole;
  QLabel *source;

  QMenu *file, *help;
  QAction *new_, *find, *line3, *editing, *LINE6, *ingredentnow, *lind22, *print, *line1, *exyty;
  QAction *contents, *line2332, *about;
  // After the design's menus: what is done to the book as a whole.
  QMenu *bookMenu;
  QAction *searchbook, *bookline1, *importbook, *backupbook, *exportbook, *bookline2, *deleterecipe;

  // Shows a stored recipe whole: the caption is its whole title (the record's name when it has none),
  // each box its text, every line, its yield, categories, source and total time.
  void showRecipe(const exchange::Recipe &recipe);
  // As above, and remembers where the recipe was read, for Delete recipe.
  void showRecipe(const book::Loaded &loaded);
  // The record's name of the recipe shown, by which Edit current recipe finds it again; empty when none.
  const QString &shownName() const { return shownName_; }

  void new_Click();
  void find_Click();
  void editing_Click();
  void ingredentnow_Click();
  void print_Click();
  void exyty_Click();
  void contents_Click();
  void about_Click();
  void searchbook_Click();
  void importbook_Click();
  void backupbook_Click();
  void exportbook_Click();
  // Deletes the shown recipe after asking, as saffronel-cli delete does; the main window is then empty.
  void deleterecipe_Click();

 protected:
  void Form_Load() override;

 private:
  void buildMenu();
  void sourceLinkActivated(const QString &link);
  bool recipeShown_ = false;
  exchange::Recipe kept_;  // the shown recipe's title, yield, categories, source and total time
  QString shownName_;
  QString sourceUrl_;  // the source's address; empty when it is none
  std::optional<book::Loaded> shownLoaded_;
};
