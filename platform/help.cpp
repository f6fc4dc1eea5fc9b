#include "platform/help.h"

namespace platform {

void MessageHelp::request(QWidget *owner, const QString &helpFile, unsigned, const QString &) {
  dialogs_.message(owner, kAppTitle, QStringLiteral("Help is not available yet (%1).").arg(helpFile));
}

}  // namespace platform
