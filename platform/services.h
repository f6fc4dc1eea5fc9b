#pragma once

#include <QString>

class QWidget;

// The platform services the windows use. The program gets the real ones (dialogs.h, printer.h, help.h);
// tests get scripted doubles.
namespace platform {

inline const QString kAppTitle = QStringLiteral("Saffronel 1.0");

class Dialogs {
 public:
  enum class Icon { None, Stop };
  virtual ~Dialogs() = default;
  // A message box with one OK button; returns when it is closed.
  virtual void message(QWidget *parent, const QString &title, const QString &text, Icon icon = Icon::None) = 0;
  // A text input dialog; the text on OK, an empty text on Cancel.
  virtual QString input(QWidget *parent, const QString &prompt, const QString &title,
                        const QString &defaultAnswer) = 0;
};

// Plain lines of text at the left margin; endDoc() finishes the document and hands it to the printer.
class Printer {
 public:
  virtual ~Printer() = default;
  virtual void printLine(const QString &line) = 0;
  virtual void endDoc() = 0;
};

class HelpEngine {
 public:
  static constexpr unsigned kHelpKey = 0x0101;   // show the topic that carries the keyword
  virtual ~HelpEngine() = default;
  virtual void request(QWidget *owner, const QString &helpFile, unsigned command, const QString &keyword) = 0;
};

}  // namespace platform
