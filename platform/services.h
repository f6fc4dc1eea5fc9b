#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>

class QWidget;

// The platform services the windows use. The program gets the real ones (dialogs.h, printer.h, help.h,
// sysfacts.h); tests get scripted doubles.
namespace platform {

inline const QString kAppTitle = QStringLiteral("Saffronel 1.0");

class Dialogs {
 public:
  enum class Icon { None, Stop };
  virtual ~Dialogs() = default;
  // A message box with one OK button; returns when it is closed.
  virtual void message(QWidget *parent, const QString &title, const QString &text,
                       Icon icon = Icon::None) = 0;
  // A text input dialog; the text on OK, an empty text on Cancel. With a width, the answer is a record
  // field of that many characters, and the box keeps it to the field as the editor's boxes do.
  virtual QString input(QWidget *parent, const QString &prompt, const QString &title,
                        const QString &defaultAnswer, int width = 0) = 0;
  // A question with a Yes and a No button, No the default (Enter and Esc answer No); returns whether
  // the answer is Yes.
  virtual bool question(QWidget *parent, const QString &title, const QString &text) = 0;
  // A save dialog: the file (or folder) the user names, starting at `suggested`, with the dialog's file
  // filter ("JSON backups (*.json)"); an empty text on Cancel. An existing file is not asked about: what
  // is written there decides.
  virtual QString saveFile(QWidget *parent, const QString &title, const QString &suggested,
                           const QString &filter) = 0;
  enum class Open { Files, Folder };
  // An open dialog: the existing files the user picks, several at once, with the dialog's file filter; or
  // (Folder) the one folder the user picks. An empty list on Cancel.
  virtual QStringList openFiles(QWidget *parent, const QString &title, const QString &filter, Open what) = 0;
};

// Plain lines of text at the left margin; startDoc() begins a document under the name that the print
// queue shows, endDoc() finishes it and hands it to the printer.
// A line too wide for the paper goes on in the next printed lines, starting at its continuation column.
class Printer {
 public:
  virtual ~Printer() = default;
  virtual void startDoc(const QString &documentName) = 0;
  virtual void printLine(const QString &line, int continuation = 0) = 0;
  virtual void endDoc() = 0;
};

class HelpEngine {
 public:
  static constexpr unsigned kHelpKey = 0x0101;  // show the topic that carries the keyword
  virtual ~HelpEngine() = default;
  virtual void request(QWidget *owner, const QString &helpFile, unsigned command, const QString &keyword) = 0;
};

// What Windows tells a program about the computer, as the raw values of its calls. The About window turns
// them into texts itself.
class SystemFacts {
 public:
  static constexpr std::uint32_t WF_PMODE = 0x0001;
  static constexpr std::uint32_t WF_CPU386 = 0x0004;
  static constexpr std::uint32_t WF_CPU486 = 0x0008;
  static constexpr std::uint32_t WF_STANDARD = 0x0010;
  static constexpr std::uint32_t WF_ENHANCED = 0x0020;
  static constexpr std::uint32_t WF_80x87 = 0x0400;

  virtual ~SystemFacts() = default;
  // Writes the Windows directory and a NUL into buffer (at most size - 1 characters) and returns how many
  // characters of the path it wrote.
  virtual unsigned GetWindowsDirectory(char *buffer, unsigned size) = 0;
  // Low byte the major version, high byte the minor version: 3.10 is 0x0A03.
  virtual std::uint16_t GetVersion() = 0;
  virtual std::uint32_t GetWinFlags() = 0;
  // Free bytes of the global heap (flags 0).
  virtual std::uint32_t GetFreeSpace(unsigned flags) = 0;
  // With 0, the keyboard type number (1 to 6 for known types).
  virtual int GetKeyboardType(int which) = 0;
};

}  // namespace platform
