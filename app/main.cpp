#include <QApplication>
#include <QFont>
#include <QIcon>
#include <optional>

#include "host/hostpaths.h"
#include "platform/design.h"
#include "platform/dialogs.h"
#include "platform/help.h"
#include "platform/printer.h"
#include "platform/program.h"
#include "platform/sysfacts.h"
#include "startup/form5.h"

int main(int argc, char **argv) {
  QApplication app(argc, argv);
  app.setApplicationName(QStringLiteral("saffronel"));
  app.setWindowIcon(QIcon(platform::appIcon()));
  // The windows are laid out in fixed pixels; a font in pixels fits them at every screen resolution.
  QFont font(QStringLiteral("DejaVu Sans"));
  font.setPixelSize(11);
  app.setFont(font);
  // The program ends when its last window is unloaded, not when the last one is hidden.
  app.setQuitOnLastWindowClosed(false);

  platform::QtDialogs dialogs;
  const auto report = [&](const storage::StorageError &e) {
    dialogs.message(
        nullptr, platform::kAppTitle,
        QStringLiteral("%1\n%2").arg(QString::fromStdString(e.path()), QString::fromStdString(e.reason())),
        platform::Dialogs::Icon::Stop);
  };
  std::optional<host::HostMap> found;
  try {
    found = host::HostMap::fromEnvironment();
  } catch (const storage::StorageError &e) {
    report(e);  // without a home there are no drives to work on
    return 1;
  }
  const host::HostMap hosts = *found;
  platform::QtPrinter printer(dialogs);
  platform::HelpViewer help(dialogs, hosts);
  platform::HostFacts facts;
  try {
    hosts.createDefaultFolders();
  } catch (const storage::StorageError &e) {
    report(e);
  }

  platform::Program program({dialogs, printer, help, hosts, facts});
  program.show(program.window<Form5>());
  return app.exec();
}
