/*
 * Takes windows out of use and ends the program after the last one. Unloading clears the window's
 * slot in windows_ at once but destroys the object later, and a check queued behind it decides
 * whether to end. The other methods join the data path to file names and turn storage errors into
 * message text.
 */
#include "platform/program.h"

#include <QApplication>
#include <QTimer>

#include "storage/ansi.h"

namespace platform {

Program::Program(Services services)
    : services_(std::move(services)), endAction_([] { QCoreApplication::exit(0); }) {
  qApp->installEventFilter(&shortcutGuard_);
}

Program::~Program() {
  // Form_Unload does not run here; deleting the null of a cleared slot does nothing.
  for (auto &[type, window] : windows_) delete window.data();
}

bool Program::anyLoaded() const {
  for (const auto &[type, window] : windows_)
    if (window) return true;
  return false;
}

void Program::show(Form *window) {
  window->show();
  window->raise();
  window->activateWindow();
}

void Program::unload(Form *window) {
  // A second call, even from inside Form_Unload, stops here, so the handler runs once.
  if (window->unloading_) return;
  window->unloading_ = true;
  window->Form_Unload();
  // The QPointer clears itself only on destruction, which comes later; cleared now, the next
  // window<W>() builds a new window.
  for (auto &[type, slot] : windows_)
    if (slot == window) slot = nullptr;
  window->hide();
  window->deleteLater();  // it may be running one of its own handlers
  // After the handler that unloaded it, which may show another window.
  QTimer::singleShot(0, this, &Program::endIfNoWindowLeft);
}

void Program::endIfNoWindowLeft() {
  // Several unloads queue several checks; ended_ keeps the end action from running again.
  if (!ended_ && !anyLoaded()) end();
}

void Program::end() {
  ended_ = true;
  endAction_();
}

QString Program::dataFileName(std::string_view fileName) const {
  // Only spaces are cut and no separator is added, so the path must bring its own.
  qsizetype n = dataPath.size();
  while (n > 0 && dataPath[n - 1] == u' ') --n;
  return dataPath.left(n) + QString::fromUtf8(fileName.data(), static_cast<qsizetype>(fileName.size()));
}

storage::DataFile Program::dataFile(std::string_view fileName) const {
  return services_.hosts.dataFile(dataPath.toStdString(), fileName);
}

void Program::reportFailure(QWidget *parent, const storage::StorageError &error) {
  dialogs().message(parent, kAppTitle,
                    QStringLiteral("%1\n%2").arg(QString::fromStdString(error.path()),
                                                 QString::fromStdString(error.reason())),
                    Dialogs::Icon::Stop);
}

QString Program::cannotStore(const storage::UnmappableText &error, const QString &where) {
  const char32_t c = error.character();
  return QStringLiteral("The character \"%1\" (%2) cannot be stored in the %3.")
      .arg(QString::fromUcs4(&c, 1), QString::fromStdString(storage::codePointName(c)), where);
}

}  // namespace platform
