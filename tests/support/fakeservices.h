#pragma once

#include <QString>
#include <QStringList>
#include <cstring>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "platform/services.h"

// Message boxes and prompts as a test expects them: each expected dialog states its title and text and,
// for a prompt, the answer to give. An unexpected dialog fails the test, as does one left unasked.
class ScriptedDialogs : public platform::Dialogs {
 public:
  ~ScriptedDialogs() override;

  void expectMessage(const QString &title, const QString &text, Icon icon = Icon::None);
  // A message whose text starts with textStart (for texts that carry a system's reason).
  void expectMessageStartingWith(const QString &title, const QString &textStart, Icon icon);
  void expectInput(const QString &title, const QString &prompt, const QString &defaultAnswer,
                   const QString &answer);
  // As expectInput; `whileOpen` runs while the prompt is open, before it is answered (what another program
  // does meanwhile).
  void expectInput(const QString &title, const QString &prompt, const QString &defaultAnswer,
                   const QString &answer, std::function<void()> whileOpen);
  // A Yes/No question and the answer to give (true for Yes).
  void expectQuestion(const QString &title, const QString &text, bool yes);
  // A save dialog with this title, answered with the path (empty for Cancel); the dialog's suggestion is
  // kept in `suggested`.
  void expectSaveFile(const QString &title, const QString &path);
  // An open dialog with this title, for files or a folder, answered with these paths (none for Cancel);
  // its filter is kept in `filters`.
  void expectOpenFiles(const QString &title, Open what, const QStringList &paths);
  bool allAsked() const { return expected_.empty(); }
  // Drops what is expected and not shown yet (after a step that may or may not show it).
  void forgetUnasked() { expected_.clear(); }
  // Prompts with this title get this answer as often as they come, without being expected one by one
  // (for runs where a failure may come before the prompt).
  void answerAlways(const QString &title, const QString &answer) { standing_[title] = answer; }

  void message(QWidget *parent, const QString &title, const QString &text, Icon icon) override;
  // An answer is what the user typed, so a width cuts it as the dialog's box would.
  QString input(QWidget *parent, const QString &prompt, const QString &title, const QString &defaultAnswer,
                int width = 0) override;
  bool question(QWidget *parent, const QString &title, const QString &text) override;
  QString saveFile(QWidget *parent, const QString &title, const QString &suggested,
                   const QString &filter) override;
  QStringList openFiles(QWidget *parent, const QString &title, const QString &filter, Open what) override;
  QStringList suggested;
  QStringList filters;

  // Texts of every message box shown, in order.
  QStringList shown;

 private:
  struct Expected {
    bool isInput;  // a prompt or a question
    QString title, text, defaultAnswer, answer;
    Icon icon;
    bool prefix;
    std::function<void()> whileOpen = {};
    bool isQuestion = false;
    bool isSave = false;
    bool isOpen = false;
    Open open = Open::Files;
    QStringList paths = {};
  };
  std::deque<Expected> expected_;
  std::map<QString, QString> standing_;
};

class CapturingPrinter : public platform::Printer {
 public:
  void startDoc(const QString &documentName) override {
    current_.clear();
    currentContinuations_.clear();
    currentName_ = documentName;
  }
  void printLine(const QString &line, int continuation = 0) override {
    current_ << line;
    currentContinuations_ << continuation;
  }
  void endDoc() override {
    documents.push_back(std::exchange(current_, {}));
    continuations.push_back(std::exchange(currentContinuations_, {}));
    names.push_back(std::exchange(currentName_, {}));
  }
  std::vector<QStringList> documents;     // every ended document, its lines in order
  std::vector<QList<int>> continuations;  // the continuation column of each of those lines
  std::vector<QString> names;             // the name each of them was started under
  QStringList pending() const { return current_; }

 private:
  QStringList current_;
  QList<int> currentContinuations_;
  QString currentName_;
};

class RecordingHelp : public platform::HelpEngine {
 public:
  struct Request {
    QString helpFile;
    unsigned command;
    QString keyword;
  };
  void request(QWidget *, const QString &helpFile, unsigned command, const QString &keyword) override {
    requests.push_back({helpFile, command, keyword});
  }
  std::vector<Request> requests;
};

// Answers with the raw values a test sets, as Windows would give them; by default Windows 3.10 in 386
// enhanced mode on an 80486 with a co-processor. Every call is logged by name, in order.
class FixedFacts : public platform::SystemFacts {
 public:
  std::string windowsDirectory = "C:\\WINDOWS";
  std::uint16_t version = 0x0A03;
  std::uint32_t flags = WF_PMODE | WF_ENHANCED | WF_CPU486 | WF_80x87;
  std::uint32_t freeSpace = 3145728;
  int keyboardType = 4;
  QStringList calls;

  unsigned GetWindowsDirectory(char *buffer, unsigned size) override {
    calls << "GetWindowsDirectory";
    if (size <= windowsDirectory.size()) return static_cast<unsigned>(windowsDirectory.size() + 1);
    std::memcpy(buffer, windowsDirectory.c_str(), windowsDirectory.size() + 1);
    return static_cast<unsigned>(windowsDirectory.size());
  }
  std::uint16_t GetVersion() override {
    calls << "GetVersion";
    return version;
  }
  std::uint32_t GetWinFlags() override {
    calls << "GetWinFlags";
    return flags;
  }
  std::uint32_t GetFreeSpace(unsigned f) override {
    calls << QStringLiteral("GetFreeSpace(%1)").arg(f);
    return freeSpace;
  }
  int GetKeyboardType(int which) override {
    calls << QStringLiteral("GetKeyboardType(%1)").arg(which);
    return keyboardType;
  }
};
