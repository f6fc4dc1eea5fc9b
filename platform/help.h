#pragma once

#include "platform/services.h"

namespace platform {

// Until the help viewer exists, a help request only says so.
class MessageHelp : public HelpEngine {
 public:
  explicit MessageHelp(Dialogs &dialogs) : dialogs_(dialogs) {}
  void request(QWidget *owner, const QString &helpFile, unsigned command, const QString &keyword) override;

 private:
  Dialogs &dialogs_;
};

}  // namespace platform
