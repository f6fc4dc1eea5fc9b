#pragma once

#include <QFrame>
#include <QListWidget>
#include <QPushButton>

#include "platform/form.h"

// The amount dialog: lists the ingredients on offer; each selected one, given an amount, becomes a line of
// the recipe in the editor.
class AddIngredent : public platform::Form {
  Q_OBJECT
 public:
  explicit AddIngredent(platform::Program &program);

  QFrame *Panel3D1;
  QListWidget *List1;
  QPushButton *Command1, *Command2;

  void Command1_Click();
  void Command2_Click();

 protected:
  void Form_Load() override;

 private:
  void message(const QString &text);
};
