#include <QApplication>
#include <cstdio>
#include <cstring>
#include <optional>

#include "book/recipebook.h"
#include "host/hostpaths.h"
#include "host/version.h"
#include "platform/design.h"
#include "platform/dialogs.h"
#include "platform/help.h"
#include "platform/printer.h"
#include "platform/program.h"
#include "platform/sysfacts.h"
#include "startup/form5.h"

namespace {

const char kUsage[] =
    "Usage: saffronel [--help] [--version]\n"
    "A small recipe book: find, enter, change and print recipes, and keep a list of ingredients.\n"
    "\n"
    "Options:\n"
    "  --help     show this help and exit\n"
    "  --version  show the version and exit\n"
    "Qt's own options, such as -platform NAME, are accepted too.\n"
    "\n"
    "Environment:\n"
    "  SAFFRONEL_HOME      the folder that stands for the computer's drives (drive_c/ is C:);\n"
    "                      by default ${XDG_DATA_HOME:-$HOME/.local/share}/saffronel\n"
    "  SAFFRONEL_PRINT_TO  a PDF file that receives every printout instead of the printer\n"
    "  QT_QPA_PLATFORM     the display platform; offscreen runs without a display\n"
    "\n"
    "The data directory is set in drive_c/WINDOWS/WIN.INI, [SAFFREL] Path; see saffronel(1).\n";

}  // namespace

int main(int argc, char **argv) {
  // Answered before Qt starts, so that they need no display.
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--version") == 0) {
      std::printf("saffronel %.*s\n", static_cast<int>(host::kVersion.size()), host::kVersion.data());
      return 0;
    }
    if (std::strcmp(argv[i], "--help") == 0) {
      std::fputs(kUsage, stdout);
      return 0;
    }
  }

  QApplication app(argc, argv);
  platform::setUpApplication(app);
  // The one long step of the book, the conversion of a store of the earlier form by the first save: a wait
  // cursor meanwhile, and what it did to the book on standard error.
  bool waiting = false;
  book::setReporter({[&](const std::string &, std::uint64_t, std::uint64_t) {
                       if (waiting) return;
                       waiting = true;
                       QApplication::setOverrideCursor(Qt::WaitCursor);
                     },
                     [&] {
                       if (waiting) QApplication::restoreOverrideCursor();
                       waiting = false;
                     },
                     [](const std::string &file, const std::string &text) {
                       std::fprintf(stderr, "saffronel: %s: %s\n", file.c_str(), text.c_str());
                     }});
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
