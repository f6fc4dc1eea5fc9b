#pragma once

#include <QCheckBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>

#include "platform/form.h"

// The Book menu's search: the recipes holding every typed word in their name, title, ingredients or
// preparation (or in their ingredients only), listed by type and title; Enter or a double-click on one
// shows it in the main window.
class SearchRecipes : public platform::Form {
  Q_OBJECT
 public:
  explicit SearchRecipes(platform::Program &program);

  QFrame *panel;
  QLabel *wordsLabel, *resultsLabel, *status;
  QLineEdit *words;
  QCheckBox *ingredientsOnly;
  QTreeWidget *results;
  QPushButton *searchButton, *showButton, *helpButton, *closeButton;

  void searchButton_Click();
  void showButton_Click();
  void helpButton_Click();
  void closeButton_Click();
};
