#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <map>
#include <string_view>
#include <typeindex>

#include "host/hostpaths.h"
#include "platform/form.h"
#include "platform/services.h"
#include "platform/shortcutguard.h"
#include "platform/windowmenu.h"
#include "storage/error.h"
#include "storage/recordfile.h"

namespace platform {

struct Services {
  Dialogs &dialogs;
  Printer &printer;
  HelpEngine &help;
  host::HostMap hosts;
  SystemFacts &facts;
};

// The running program: owns the windows and the data directory setting. Asking for a window that is not
// loaded loads it: it is built from its design and its load handler runs before it is handed out.
class Program : public QObject {
  Q_OBJECT
 public:
  explicit Program(Services services);
  ~Program() override;

  template <class W>
  W *window() {
    QPointer<Form> &slot = windows_[typeid(W)];
    if (!slot) {
      W *w = new W(*this);
      slot = w;  // before loading, so a load handler that names its own window gets this one
      static_cast<Form *>(w)->Form_Load();
      return w;
    }
    return static_cast<W *>(slot.data());
  }
  template <class W>
  W *loaded() const {
    const auto it = windows_.find(typeid(W));
    return it == windows_.end() ? nullptr : static_cast<W *>(it->second.data());
  }
  bool anyLoaded() const;

  // Makes the window visible and brings it to the front.
  void show(Form *window);
  // Runs the unload handler and destroys the window; the program ends when no window is left.
  void unload(Form *window);
  // Ends the program at once; no unload handler runs.
  void end();
  bool hasEnded() const { return ended_; }
  // What ending does; the real program leaves its event loop.
  void setEndAction(std::function<void()> action) { endAction_ = std::move(action); }

  Services &services() { return services_; }
  Dialogs &dialogs() { return services_.dialogs; }
  // The window menus of the windows (GetSystemMenu); tests may change the standard menu.
  WindowMenus windowMenus;

  // The data directory, read from WIN.INI when the About window loads.
  QString dataPath;
  // DataPath with its trailing blanks removed, followed directly by the file name (host::kRecipeFile ...).
  QString dataFileName(std::string_view fileName) const;
  // Throws storage::StorageError when the data directory cannot be found on this host (HostMap::toHost).
  storage::DataFile dataFile(std::string_view fileName) const;

  // A failure of the file system, shown with the file's name and the system's reason.
  void reportFailure(QWidget *parent, const storage::StorageError &error);
  // Why a typed text cannot be stored: the character, and where it was to go ("name of the recipe").
  static QString cannotStore(const storage::UnmappableText &error, const QString &where);

 private:
  void endIfNoWindowLeft();

  Services services_;
  std::map<std::type_index, QPointer<Form>> windows_;
  ShortcutGuard shortcutGuard_;
  std::function<void()> endAction_;
  bool ended_ = false;
};

}  // namespace platform
