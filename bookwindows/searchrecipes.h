#pragma once

#include <QAbstractTableModel>
#include <QCheckBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeView>
#include <vector>

#include "book/search.h"
#include "platform/form.h"

// The recipes found, a row each: type and title (the record's name when there is no title). A list of a
// hundred thousand rows costs no more than its vector.
class FoundRecipes : public QAbstractTableModel {
  Q_OBJECT
 public:
  using QAbstractTableModel::QAbstractTableModel;
  void reset(std::vector<book::Match> matches);
  const book::Match &match(int row) const { return matches_[std::size_t(row)]; }
  int rowCount(const QModelIndex &parent = {}) const override;
  int columnCount(const QModelIndex &parent = {}) const override;
  QVariant data(const QModelIndex &index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

 private:
  std::vector<book::Match> matches_;
};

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
  QTreeView *results;
  FoundRecipes *found;
  QPushButton *searchButton, *showButton, *helpButton, *closeButton;

  void searchButton_Click();
  void showButton_Click();
  void helpButton_Click();
  void closeButton_Click();
};
