#pragma once

#include <QAction>
#include <QFrame>
#include <QGroupBox>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>

#include "platform/form.h"
#include "storage/recordfile.h"

// The ingredient list: every record of the ingredient file, one row each in file order (row k is record
// k + 1). A typed name is appended, the selected one deleted by rebuilding the file without it.
class NewIngredent : public platform::Form {
  Q_OBJECT
 public:
  explicit NewIngredent(platform::Program &program);

  QFrame *Panel3D1;
  QGroupBox *Frame3D2, *Frame3D3;
  QLineEdit *T1;
  QListWidget *List1;

  QMenu *file;
  QAction *save, *s, *e;

  void save_Click();
  void s_Click();
  void e_Click();
  // Enter in T1 appends the typed name; returns whether the key is used up.
  bool T1_KeyDown(int key);

 protected:
  void Form_Load() override;

 private:
  void buildMenu();
  void message(const QString &text);
  void fillList();
  bool listMatches(const storage::DataFile &ingreds) const;
};
