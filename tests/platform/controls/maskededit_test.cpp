/*
 * Drives a MaskedEdit through key events, the clipboard and setMaskedText(), and compares what
 * maskedText() then returns. An edit is an Action, a stored function that runs later on whichever
 * box it is handed, so tables of cases can list edits before a box exists. The fixture's box()
 * makes a new shown and focused box for a mask, and the action then runs on it. The tests cover
 * three kinds of mask: one with # positions, one without them, and the empty mask.
 */
#include "platform/maskededit.h"

#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QTest>
#include <functional>

using platform::MaskedEdit;

namespace {

using Action = std::function<void(MaskedEdit &)>;

// The text is captured by value, because the action runs after the argument has gone.
Action type(const QString &keys) {
  return [keys](MaskedEdit &b) { QTest::keyClicks(&b, keys); };
}
Action press(Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
  return [key, mods](MaskedEdit &b) { QTest::keyClick(&b, key, mods); };
}
// The text goes through the system clipboard and Ctrl+V, so it lands at the cursor or replaces the
// selection. Whatever the clipboard held before is lost.
Action paste(const QString &text) {
  return [text](MaskedEdit &b) {
    QGuiApplication::clipboard()->setText(text);
    QTest::keyClick(&b, Qt::Key_V, Qt::ControlModifier);
  };
}
Action setText(const QString &text) {
  return [text](MaskedEdit &b) { b.setMaskedText(text); };
}
// The list is copied into a vector: the array behind an initializer_list ends with the calling
// expression, before the action runs.
Action steps(std::initializer_list<Action> list) {
  return [all = std::vector<Action>(list)](MaskedEdit &b) {
    for (const Action &a : all) a(b);
  };
}

// A box in a shown window, given the focus with Tab as a user would.
class MaskedEditTest : public ::testing::Test {
 protected:
  // Each call destroys the box of the call before, so a reference from an earlier call must not be
  // used again.
  MaskedEdit &box(const QString &mask) {
    box_ = std::make_unique<MaskedEdit>();
    box_->setMask(mask);
    box_->show();
    box_->activateWindow();
    // The focus is set only once the window is active, since a widget in an inactive window does
    // not get it.
    EXPECT_TRUE(QTest::qWaitForWindowActive(box_.get()));
    box_->setFocus(Qt::TabFocusReason);
    return *box_;
  }

 private:
  std::unique_ptr<MaskedEdit> box_;
};

}  // namespace

// Blanks hold their places, so a digit stays where it was typed. Typing 123 gives 12/3_/__; the
// first backspace leaves 12/__/__ and the second passes the slash to give 1_/__/__.
TEST_F(MaskedEditTest, DigitMaskShowsTypedDigitsAmongFixedCharacters) {
  const struct {
    const char *name;
    Action act;
    QString shown;
  } cases[] = {
      {"untouched", [](MaskedEdit &) {}, "__/__/__"},
      {"six digits", type("120393"), "12/03/93"},
      {"slashes typed along", type("12/03/93"), "12/03/93"},
      {"letters refused", type("1a2bc0393"), "12/03/93"},
      {"signs refused", type("+1-2+0-393"), "12/03/93"},
      {"no more than the mask", type("1203934567"), "12/03/93"},
      {"backspace blanks without shifting", steps({type("120393"), press(Qt::Key_Backspace)}), "12/03/9_"},
      {"backspace steps over a slash",
       steps({type("123"), press(Qt::Key_Backspace), press(Qt::Key_Backspace)}), "1_/__/__"},
      {"delete blanks without shifting", steps({type("120393"), press(Qt::Key_Home), press(Qt::Key_Delete)}),
       "_2/03/93"},
      {"paste keeps only digits", paste("9x8"), "98/__/__"},
      {"set with slashes", setText("12/03/93"), "12/03/93"},
      {"set digits only", setText("120393"), "12/03/93"},
      {"set partly typed text back", setText("12/0_/93"), "12/0_/93"},
      {"set with blanks before digits", setText("_2/0_/_3"), "_2/0_/_3"},
      {"set empty", steps({type("1203"), setText("")}), "__/__/__"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    MaskedEdit &b = box("##/##/##");
    c.act(b);
    EXPECT_EQ(b.maskedText(), c.shown);
    EXPECT_EQ(b.maskedText(), b.displayText());
  }
}

// Fixed characters count too: six digits and two slashes make 8, two digits and " min" make 6.
TEST_F(MaskedEditTest, DigitMaskLimitsTheLengthToTheMask) {
  EXPECT_EQ(box("##/##/##").maxLength(), 8);
  EXPECT_EQ(box("## min").maxLength(), 6);
}

TEST_F(MaskedEditTest, NewMaskStartsWithEmptyPositions) {
  const struct {
    QString before;
    QString typed;
  } cases[] = {{"##/##/##", "1103"}, {"", "1103"}, {"12/03/93  ", ""}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.before.toStdString());
    MaskedEdit &b = box(c.before);
    QTest::keyClicks(&b, c.typed);
    b.setMask("##/##/##");
    EXPECT_EQ(b.maskedText(), "__/__/__");
    // The digit lands in the first position, which shows that the new mask also put the cursor
    // back at the start.
    QTest::keyClicks(&b, "7");
    EXPECT_EQ(b.maskedText(), "7_/__/__");
    b.setMask("## min");
    EXPECT_EQ(b.maskedText(), "__ min");
  }
}

// A stored value given as the mask: shown as it is, and nothing the user does changes it.
TEST_F(MaskedEditTest, MaskWithoutDigitPositionsIsFixedText) {
  // Several of these hold characters with a meaning in Qt's input masks, such as ; 9 a N [ ] and
  // >. They must show literally, and trailing blanks must stay.
  const QString masks[] = {"12/03/93  ", "45 min    ", "**/**/**", "1;30", "9aN[x]>"};
  const struct {
    const char *name;
    Action act;
  } attempts[] = {
      {"nothing", [](MaskedEdit &) {}},
      {"typing", type("5a")},
      {"backspace", steps({press(Qt::Key_End), press(Qt::Key_Backspace)})},
      {"delete", steps({press(Qt::Key_Home), press(Qt::Key_Delete)})},
      {"paste", steps({press(Qt::Key_A, Qt::ControlModifier), paste("77")})},
      {"cut", steps({press(Qt::Key_A, Qt::ControlModifier), press(Qt::Key_X, Qt::ControlModifier)})},
      {"set text", setText("11/11/11")},
      {"set empty", setText("")},
  };
  for (const QString &mask : masks) {
    // Each attempt gets a fresh box, so one that did change the text could not affect the next.
    for (const auto &a : attempts) {
      SCOPED_TRACE(mask.toStdString() + " / " + a.name);
      MaskedEdit &b = box(mask);
      a.act(b);
      EXPECT_EQ(b.maskedText(), mask);
      EXPECT_EQ(b.displayText(), mask);
    }
  }
}

TEST_F(MaskedEditTest, FixedTextGivesWayToTheNextMask) {
  MaskedEdit &b = box("12/03/93  ");
  b.setMask("##/##/##");
  QTest::keyClicks(&b, "010194");
  EXPECT_EQ(b.maskedText(), "01/01/94");
  // Fixed text is followed directly by no mask here, so "Pie" alone shows that nothing of it stays
  // behind.
  b.setMask("45 min    ");
  b.setMask("");
  QTest::keyClicks(&b, "Pie");
  EXPECT_EQ(b.maskedText(), "Pie");
}

TEST_F(MaskedEditTest, NoMaskTakesAnyText) {
  MaskedEdit &b = box("");
  QTest::keyClicks(&b, "Apple Pie; 9# +-*/ _ ");
  EXPECT_EQ(b.maskedText(), "Apple Pie; 9# +-*/ _ ");
  b.setMaskedText("2 cups  Flour ");
  EXPECT_EQ(b.maskedText(), "2 cups  Flour ");
  // Setting the empty mask clears the text even when the box had no mask already.
  b.setMask("");
  EXPECT_EQ(b.maskedText(), "");
}

// The maximum length belongs to the box without a mask: it survives masks, and never cuts fixed text.
TEST_F(MaskedEditTest, MaximumLengthOfTheBoxWithoutMask) {
  MaskedEdit &b = box("");
  b.setMaxLength(5);
  QTest::keyClicks(&b, "abcdefg");
  EXPECT_EQ(b.maskedText(), "abcde");
  // The fixed text has ten characters, twice the limit of 5, and must still come out whole.
  b.setMask("12/03/93  ");
  EXPECT_EQ(b.maskedText(), "12/03/93  ");
  b.setMask("##/##/##");
  b.setMask("");
  EXPECT_EQ(b.maxLength(), 5);
  QTest::keyClicks(&b, "vwxyz!");
  EXPECT_EQ(b.maskedText(), "vwxyz");
}
