#pragma once

#include <QPointer>
#include <QWidget>
#include <vector>

#include "host/helpfile.h"
#include "host/hostpaths.h"
#include "platform/services.h"

class QLabel;
class QPushButton;
class QTextBrowser;
class QUrl;

namespace platform {

// The window in which help is read: one topic at a time, with its links to other topics, a Contents
// button and a Back button. It is not one of the program's windows; it stays until the user closes it
// or the program ends.
class HelpWindow : public QWidget {
  Q_OBJECT
 public:
  explicit HelpWindow(Dialogs &dialogs);

  // Shows the file, named as the program named it, at the topic with that index; Back starts afresh.
  void open(const QString &fileName, host::HelpFile file, int topic);
  // A line above the text about the file shown; an empty text hides it.
  void setNotice(const QString &text);
  // Shows the topic with that index; the one shown before is remembered for Back.
  void showTopic(int index);
  int currentTopic() const { return current_; }
  const host::HelpFile &file() const { return file_; }

  QPushButton *contentsButton;
  QPushButton *backButton;
  QLabel *notice;
  QTextBrowser *text;

 private:
  void display(int index);
  void linkClicked(const QUrl &url);
  void contents();
  void back();

  Dialogs &dialogs_;
  QString fileName_;  // as the program named it, for messages
  host::HelpFile file_;
  int current_ = -1;
  std::vector<int> history_;
};

// Opens help files of the format in helpfile.h. A request reads the file afresh and shows it in the help
// window, which is made the first time and reused after that. A missing file, a file that cannot be read
// and a keyword that no topic carries are each reported in a message box of their own. For a help file of
// the old Windows program, which it cannot read, it shows the program's own help, and the first time it
// does, the window says why.
class HelpViewer : public HelpEngine {
 public:
  HelpViewer(Dialogs &dialogs, host::HostMap hosts);
  ~HelpViewer() override;
  void request(QWidget *owner, const QString &helpFile, unsigned command, const QString &keyword) override;

  // The help window, nullptr while none is open.
  HelpWindow *window() const { return window_; }

 private:
  Dialogs &dialogs_;
  host::HostMap hosts_;
  QPointer<HelpWindow> window_;
  bool toldWindowsHelp_ = false;
};

}  // namespace platform
