#pragma once

#include <QAction>
#include <QComboBox>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <optional>

#include "book/recipebook.h"
#include "exchange/recipe.h"
#include "platform/form.h"
#include "platform/maskededit.h"
#include "platform/wholerecipe.h"

// The recipe editor: a new recipe is typed in here, or a stored one changed (edit mode: the caption names
// the recipe, Text6 holds its record number, "Save as new" and "&Save as edited" are offered).
// Line i of the recipe is row i of List1 (amount) with row i of List2 (ingredient). A recipe may have any
// number of lines and a preparation of any length.
class New1 : public platform::Form {
  Q_OBJECT
 public:
  explicit New1(platform::Program &program);

  // What typing puts into each amount, ingredient and cooking box at most (also the amount dialog's
  // answer). The name and the type take any length.
  static constexpr int kBoxWidth = 100;

  QFrame *Panel3D2;
  QGroupBox *Frame3D3, *Frame3D2, *Frame3D4, *COOKING;
  QLabel *Label1, *Label2, *Label10, *Label6, *Label11, *Label8, *Label9, *Label4, *Label5;
  QLineEdit *Text1, *Text17, *Text18, *Text3, *Text5, *Text2, *Text6;
  platform::MaskedEdit *MaskedEdit5, *MaskedEdit2;
  QComboBox *combo2;
  QListWidget *List1, *List2;
  QPlainTextEdit *Text4;
  QPushButton *Command1, *Command2;
  // Below the design's controls: the whole recipe's yield, categories and source, and the whole text of
  // the lists' current row.
  platform::WholeRecipeFrame whole;
  QLineEdit *source;

  QMenu *file;
  QAction *saveing, *saveedited, *dddd, *ex;

  // Appends one line: the amount to List1 and the ingredient to List2.
  void addLine(const QString &amount, const QString &ingredient);
  // Fills the editor from a stored recipe, as book::read gave it, and switches it to edit mode on its
  // record.
  void editRecipe(const book::Loaded &loaded);

  void Command1_Click();
  void Command2_Click();
  void saveing_Click();
  void saveedited_Click();
  void dddd_Click();
  void ex_Click();
  // Enter in Text18 looks the typed ingredient up and adds the line; returns whether the key is used up.
  bool Text18_KeyDown(int key);
  void ClearEditor();

 protected:
  void Form_Load() override;

 private:
  void buildMenu();
  void message(const QString &text);
  bool validate();
  exchange::Recipe buildRecipe();
  bool lookUp(const storage::IngredientRecord &added, const QString &typed);
  QString preparation() const;
  enum class Placed { Saved, Changed, Deleted };
  Placed rewriteWhereItIs(const storage::DataFile &file, std::uint32_t &number, const exchange::Recipe &recipe,
                          book::Entry &entry);

  // The date of the recipe being edited, as stored and as the date box showed it.
  struct StoredDate {
    QString shown;
    std::string stored;
  };
  std::optional<StoredDate> storedDate_;
  // The loaded recipe's total time, which has no box here, written back by both saves.
  exchange::Recipe kept_;
  // The recipe being edited as it was loaded, or as this editor last wrote it over the record: what
  // Save as edited expects to find there.
  book::Loaded loaded_;
};
