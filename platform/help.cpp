/*
 * Shows a help file topic by topic in a window of its own. HelpViewer::request turns the file's
 * name into a host path, reads and parses the file and picks the topic, and only when all of that
 * has worked does it touch the window, so a failed request leaves an open one as it was.
 * HelpWindow then moves between topics by index: links and Contents go through showTopic, which
 * records the topic being left, while open and Back call display directly. The topic shown, the
 * history and the file belong together, because the indexes mean something only within that file.
 */
#include "platform/help.h"

#include <QFont>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QShortcut>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>

#include "host/readfile.h"
#include "storage/error.h"

#include "host/shippedhelp.h"

namespace platform {

namespace {

QString keywordMissing(const QString &fileName, const QString &keyword) {
  return QStringLiteral("The help file %1 has no topic for the keyword \"%2\".").arg(fileName, keyword);
}

// Far more than any help file holds; a larger one is not read.
constexpr std::size_t kMaxHelpBytes = 4 * 1024 * 1024;

}  // namespace

HelpWindow::HelpWindow(Dialogs &dialogs) : dialogs_(dialogs) {
  setObjectName(QStringLiteral("helpWindow"));
  // Closing the window destroys it, which resets the viewer's QPointer to null; the next request
  // sees that and makes a new window.
  setAttribute(Qt::WA_DeleteOnClose);
  resize(520, 560);

  contentsButton = new QPushButton(QStringLiteral("&Contents"), this);
  contentsButton->setObjectName(QStringLiteral("contentsButton"));
  backButton = new QPushButton(QStringLiteral("&Back"), this);
  backButton->setObjectName(QStringLiteral("backButton"));
  notice = new QLabel(this);
  notice->setObjectName(QStringLiteral("notice"));
  notice->setWordWrap(true);
  notice->hide();
  text = new QTextBrowser(this);
  text->setObjectName(QStringLiteral("text"));
  text->setOpenLinks(false);  // links name topics of this file, not documents
  QFont font = text->font();
  font.setPixelSize(13);  // for reading at length, larger than the windows' labels
  text->setFont(font);

  auto *buttons = new QHBoxLayout;
  buttons->addWidget(contentsButton);
  buttons->addWidget(backButton);
  buttons->addStretch();
  auto *layout = new QVBoxLayout(this);
  layout->addLayout(buttons);
  layout->addWidget(notice);
  layout->addWidget(text);

  // Esc closes the window, wherever the focus is in it.
  new QShortcut(QKeySequence(Qt::Key_Escape), this, this, &QWidget::close);

  connect(contentsButton, &QPushButton::clicked, this, &HelpWindow::contents);
  connect(backButton, &QPushButton::clicked, this, &HelpWindow::back);
  connect(text, &QTextBrowser::anchorClicked, this, &HelpWindow::linkClicked);
}

// The history goes first, because its indexes belong to the file being replaced. Calling display
// rather than showTopic keeps the old file's current topic out of the new history.
void HelpWindow::open(const QString &fileName, host::HelpFile file, int topic) {
  fileName_ = fileName;
  file_ = std::move(file);
  history_.clear();
  display(topic);
}

void HelpWindow::setNotice(const QString &text) {
  notice->setText(text);
  notice->setVisible(!text.isEmpty());
}

// Opening at topic 0 and then asking for 3, 3 and 5 leaves 0 and 3 in the history: asking for the
// topic already shown adds nothing, so Back always changes the topic.
void HelpWindow::showTopic(int index) {
  if (current_ >= 0 && index != current_) history_.push_back(current_);
  display(index);
}

// The index must be a valid one in file_.topics; it is not checked here. The history has to be up
// to date before the call, since the Back button is enabled from it.
void HelpWindow::display(int index) {
  current_ = index;
  const host::HelpTopic &topic = file_.topics[static_cast<std::size_t>(index)];
  text->setMarkdown(QString::fromStdString(topic.text));
  text->setAccessibleName(
      QString::fromStdString(topic.title));  // a screen reader names the text by its topic
  setWindowTitle(QString::fromStdString(topic.title) + QStringLiteral(" - Help"));
  backButton->setEnabled(!history_.empty());
}

void HelpWindow::linkClicked(const QUrl &url) {
  // Only a bare fragment counts: "#PRINT%20OUT" looks up the keyword "PRINT OUT", while
  // "other#PRINT" has a path and does nothing.
  if (!url.hasFragment() || !url.path().isEmpty() || !url.scheme().isEmpty()) return;  // not a topic link
  const QString keyword = url.fragment(QUrl::FullyDecoded);
  const int index = file_.find(keyword.toStdString());
  if (index < 0)
    dialogs_.message(this, kAppTitle, keywordMissing(fileName_, keyword), Dialogs::Icon::Stop);
  else
    showTopic(index);
}

// The topic that carries the keyword CONTENTS, else the first one.
void HelpWindow::contents() {
  showTopic(std::max(file_.find("CONTENTS"), 0));
}

// The entry is removed before display so that the button goes grey on the last step back. Going
// through showTopic would record the topic being left, and Back would swing between two topics.
void HelpWindow::back() {
  if (history_.empty()) return;
  const int previous = history_.back();
  history_.pop_back();
  display(previous);
}

HelpViewer::HelpViewer(Dialogs &dialogs, host::HostMap hosts) : dialogs_(dialogs), hosts_(std::move(hosts)) {}

// The window has no parent to delete it. If the user has closed it already, the pointer is null
// and the delete does nothing.
HelpViewer::~HelpViewer() {
  delete window_.data();
}

void HelpViewer::request(QWidget *owner, const QString &helpFile, unsigned command, const QString &keyword) {
  const auto fail = [&](const QString &text) {
    dialogs_.message(owner, kAppTitle, text, Dialogs::Icon::Stop);
  };
  const auto cannotRead = [&](const QString &reason) {
    fail(QStringLiteral("Cannot read the help file %1.\n%2").arg(helpFile, reason));
  };
  std::filesystem::path host;
  try {
    host = hosts_.toHost(helpFile.toStdString());
  } catch (const storage::StorageError &e) {
    cannotRead(QString::fromLocal8Bit(e.reason()));
    return;
  }

  std::error_code ec;
  // With the error code passed in, exists does not throw; a path that cannot be examined counts as
  // missing.
  if (!std::filesystem::exists(host, ec)) {
    fail(QStringLiteral("Cannot find the help file %1.").arg(helpFile));
    return;
  }
  std::string bytes;
  try {
    bytes = host::readRegularFile(host, kMaxHelpBytes);
  } catch (const host::ReadError &e) {
    cannotRead(QString::fromLocal8Bit(e.what()));
    return;
  }
  // The old program's help file cannot be read here: the program's own help stands in for it.
  const bool ownHelp = host::isWindowsHelpFile(bytes);
  // From here on the shipped text is parsed and searched in place of the file's, so the keyword
  // must be found in the program's own help.
  if (ownHelp) bytes = host::shippedHelpFile();
  host::HelpFile file;
  try {
    file = host::parseHelpFile(bytes);
  } catch (const host::HelpFileError &e) {
    cannotRead(QString::fromUtf8(e.what()));
    return;
  }

  // HELP_KEY opens the topic of the keyword; any other command the first topic.
  const int topic = command == kHelpKey ? file.find(keyword.toStdString()) : 0;
  // Checked before the window is made or changed, so an unknown keyword neither opens an empty
  // window nor replaces the topic being read.
  if (topic < 0) {
    fail(keywordMissing(helpFile, keyword));
    return;
  }
  if (!window_) window_ = new HelpWindow(dialogs_);
  window_->open(helpFile, std::move(file), topic);
  // A readable file clears a notice left by an earlier one. When the own help is shown again, the
  // notice stays as it is.
  if (!ownHelp) {
    window_->setNotice({});
  } else if (!toldWindowsHelp_) {
    window_->setNotice(QStringLiteral("The help file %1 is in a format this program does not read; this is "
                                      "the program's own help.")
                           .arg(helpFile));
    toldWindowsHelp_ = true;
  }
  window_->show();
  window_->raise();
  window_->activateWindow();
}

}  // namespace platform
