#pragma once

#include <QFrame>
#include <QGroupBox>
#include <QListWidget>
#include <QPushButton>
#include <string>
#include <vector>

#include "platform/form.h"

// The recipe finder: lists the recipe types of the recipe file and the recipes of a type, and shows the
// chosen recipe in the main window. A type is listed by the whole category of its recipes when they all
// have the same one, a recipe by its whole title.
class FindRecipe : public platform::Form {
  Q_OBJECT
 public:
  explicit FindRecipe(platform::Program &program);

  QFrame *Panel3D1;
  QPushButton *OKButton, *CancelButton;
  QGroupBox *Frame3D2, *Frame3D4;
  QListWidget *namelist, *combo1;

  void combo1_DblClick();
  void OKButton_Click();
  void namelist_DblClick();
  void CancelButton_Click();

 protected:
  void Form_Load() override;

 private:
  void listAgain();
  std::vector<std::string> types_;  // the records' type of each row of combo1
};
