#include "platform/dialogs.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QInputDialog>
#include <QLineEdit>
#include <QTest>
#include <QTimer>

namespace {

// Types into the input dialog that is about to open, as a user does, and presses OK.
void typeIntoNextInputDialog(const QString &typed) {
  QTimer::singleShot(0, [typed] {
    for (QWidget *w : QApplication::topLevelWidgets()) {
      auto *dialog = qobject_cast<QInputDialog *>(w);
      if (!dialog || !dialog->isVisible()) continue;
      auto *box = dialog->findChild<QLineEdit *>();
      box->selectAll();
      QTest::keyClicks(box, typed);
      QTest::keyClick(box, Qt::Key_Return);
      return;
    }
    ADD_FAILURE() << "no input dialog";
  });
}

}  // namespace

// An answer that is a record field stops at the field's width, as the window's boxes do.
TEST(InputDialog, TypingStopsAtTheFieldsWidth) {
  const struct {
    int width;
    QString answer;
  } cases[] = {{10, "ten minute"}, {0, "ten minutes please"}};
  platform::QtDialogs dialogs;
  for (const auto &c : cases) {
    SCOPED_TRACE(c.width);
    typeIntoNextInputDialog("ten minutes please");
    EXPECT_EQ(dialogs.input(nullptr, "Please enter an amount", "entering amounts", "1 cup", c.width),
              c.answer);
  }
}
