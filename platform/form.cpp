#include "platform/form.h"

#include <QCloseEvent>

#include "platform/program.h"

namespace platform {

Form::Form(Program &program, const QString &name) : program_(program) {
  setObjectName(name);
  setAttribute(Qt::WA_DeleteOnClose, false);  // the Program decides when a window goes
}

void Form::closeEvent(QCloseEvent *event) {
  if (!isEnabled()) {
    event->ignore();
    return;
  }
  event->accept();
  program_.unload(this);
}

}  // namespace platform
