#pragma once

#include <QMainWindow>

namespace platform {

class Program;

// A window of the program: built from its design in the constructor, loaded and unloaded by the Program.
class Form : public QMainWindow {
  Q_OBJECT
 public:
  Form(Program &program, const QString &name);

  Program &program() const { return program_; }

 protected:
  virtual void Form_Load() {}
  virtual void Form_Unload() {}
  // The title bar's and the window menu's Close unload the window; a disabled window cannot be closed.
  void closeEvent(QCloseEvent *event) override;

 private:
  friend class Program;
  Program &program_;
  bool unloading_ = false;
};

}  // namespace platform
