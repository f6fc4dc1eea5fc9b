/*
 * Plays the user in tests by answering dialogs from a script. The expect functions append to one
 * queue, and each dialog shown is compared with the front entry, which it removes when the kind
 * fits. Order therefore matters across all kinds of dialog. A dialog of the wrong kind fails the
 * test, leaves the queue as it was and gets an empty or No answer, so the code under test carries
 * on. Prompts with a standing answer bypass the queue.
 */
#include "tests/support/fakeservices.h"

#include <gtest/gtest.h>

#include "platform/fieldlimit.h"

namespace {
std::string str(const QString &s) {
  return s.toStdString();
}
}  // namespace

// The check for dialogs left over is made here, so the object has to be destroyed before its test
// ends for the failure to count there.
ScriptedDialogs::~ScriptedDialogs() {
  for (const Expected &e : expected_)
    ADD_FAILURE() << "expected dialog never shown: " << str(e.title) << " / " << str(e.text);
}

void ScriptedDialogs::expectMessage(const QString &title, const QString &text, Icon icon) {
  expected_.push_back({false, title, text, {}, {}, icon, false});
}

void ScriptedDialogs::expectMessageStartingWith(const QString &title, const QString &textStart, Icon icon) {
  expected_.push_back({false, title, textStart, {}, {}, icon, true});
}

void ScriptedDialogs::expectInput(const QString &title, const QString &prompt, const QString &defaultAnswer,
                                  const QString &answer) {
  expected_.push_back({true, title, prompt, defaultAnswer, answer, Icon::None, false});
}

void ScriptedDialogs::expectInput(const QString &title, const QString &prompt, const QString &defaultAnswer,
                                  const QString &answer, std::function<void()> whileOpen) {
  expected_.push_back({true, title, prompt, defaultAnswer, answer, Icon::None, false, std::move(whileOpen)});
}

// The answer is kept as the text Yes or No, which question() turns back into a bool. isInput is
// set as well, so that message() does not accept this entry.
void ScriptedDialogs::expectQuestion(const QString &title, const QString &text, bool yes) {
  Expected e{true, title, text, {}, yes ? QStringLiteral("Yes") : QStringLiteral("No"), Icon::None, false};
  e.isQuestion = true;
  expected_.push_back(std::move(e));
}

void ScriptedDialogs::expectSaveFile(const QString &title, const QString &path) {
  Expected e{true, title, {}, {}, path, Icon::None, false};
  e.isSave = true;
  expected_.push_back(std::move(e));
}

void ScriptedDialogs::expectOpenFiles(const QString &title, Open what, const QStringList &paths) {
  Expected e{true, title, {}, {}, {}, Icon::None, false};
  e.isOpen = true;
  e.open = what;
  e.paths = paths;
  expected_.push_back(std::move(e));
}

QStringList ScriptedDialogs::openFiles(QWidget *, const QString &title, const QString &filter, Open what) {
  // Noted before the check, so the filter of an unexpected dialog is kept too.
  filters << filter;
  if (expected_.empty() || !expected_.front().isOpen) {
    ADD_FAILURE() << "unexpected open dialog: " << str(title);
    return {};
  }
  // A copy, because pop_front() destroys the entry while its fields are still needed.
  const Expected e = expected_.front();
  expected_.pop_front();
  EXPECT_EQ(str(e.title), str(title));
  // Only folder or not is compared, so any two values other than Folder agree.
  EXPECT_EQ(e.open == Open::Folder, what == Open::Folder) << "a dialog for files or for a folder";
  return e.paths;
}

QString ScriptedDialogs::saveFile(QWidget *, const QString &title, const QString &suggestion,
                                  const QString &) {
  suggested << suggestion;
  if (expected_.empty() || !expected_.front().isSave) {
    ADD_FAILURE() << "unexpected save dialog: " << str(title);
    return {};
  }
  const Expected e = expected_.front();
  expected_.pop_front();
  EXPECT_EQ(str(e.title), str(title));
  return e.answer;
}

bool ScriptedDialogs::question(QWidget *, const QString &title, const QString &text) {
  shown << text;
  if (expected_.empty() || !expected_.front().isQuestion) {  // a message, a prompt or a save dialog
    ADD_FAILURE() << "unexpected question: " << str(title) << " / " << str(text);
    return false;
  }
  const Expected e = expected_.front();
  expected_.pop_front();
  EXPECT_EQ(str(e.title), str(title));
  EXPECT_EQ(str(e.text), str(text));
  return e.answer == QStringLiteral("Yes");
}

void ScriptedDialogs::message(QWidget *, const QString &title, const QString &text, Icon icon) {
  shown << text;
  // One flag is enough here: questions, save dialogs and open dialogs are all queued with isInput
  // set.
  if (expected_.empty() || expected_.front().isInput) {
    ADD_FAILURE() << "unexpected message box: " << str(title) << " / " << str(text);
    return;
  }
  const Expected e = expected_.front();
  expected_.pop_front();
  EXPECT_EQ(str(e.title), str(title));
  if (e.prefix)
    EXPECT_TRUE(text.startsWith(e.text)) << str(text) << " does not start with " << str(e.text);
  else
    EXPECT_EQ(str(e.text), str(text));
  EXPECT_EQ(e.icon, icon) << str(text);
}

// The prompt comes before the title here, the reverse of expectInput() and of the other dialogs;
// swapping them would make both comparisons fail.
QString ScriptedDialogs::input(QWidget *, const QString &prompt, const QString &title,
                               const QString &defaultAnswer, int width) {
  // Applied to standing and scripted answers alike; a width of 0 leaves the answer whole.
  const auto typed = [width](const QString &answer) {
    return width > 0 ? platform::fitToField(answer, width) : answer;
  };
  // A standing answer is looked up by title alone, with no check of prompt or default. It takes
  // nothing from the queue, so an expectInput() with the same title would stay there and be
  // reported at the end.
  if (const auto standing = standing_.find(title); standing != standing_.end())
    return typed(standing->second);
  if (expected_.empty() || !expected_.front().isInput || expected_.front().isQuestion ||
      expected_.front().isSave || expected_.front().isOpen) {
    ADD_FAILURE() << "unexpected prompt: " << str(title) << " / " << str(prompt);
    return {};
  }
  const Expected e = expected_.front();
  expected_.pop_front();
  EXPECT_EQ(str(e.title), str(title));
  EXPECT_EQ(str(e.text), str(prompt));
  EXPECT_EQ(str(e.defaultAnswer), str(defaultAnswer));
  // The entry is already off the queue, so a dialog opened by the callback is matched against the
  // next one.
  if (e.whileOpen) e.whileOpen();
  return typed(e.answer);
}
