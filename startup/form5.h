#pragma once

#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <cstdint>

#include "platform/form.h"

// The window shown at start and as the About window. While it is on the screen the main window is disabled.
class Form5 : public platform::Form {
  Q_OBJECT
 public:
  explicit Form5(platform::Program &program);

  QLabel *Picture1;
  QLabel *Label1;
  QPushButton *Command1;
  QTimer *Timer1;
  QFrame *Line1;
  QLabel *Label13, *Label10, *Label11, *Label8, *Label9, *Label21, *Label22;
  QLabel *Label12, *Label14, *Label17, *Label18, *Label19, *Label20, *Label15, *Label16;

  void Command1_Click();
  void Timer1_Timer();

 protected:
  void Form_Load() override;
  void Form_Unload() override;

 private:
  void TrimWindowMenu();
  void FillSystemInfo();
  void NameFacts();
  // The facts, asked of Windows afresh at every call.
  QString WindowsDirectory();
  std::int16_t WindowsVersion();  // major x 100 + minor
  std::int16_t WindowsMode();     // WF_ENHANCED or WF_STANDARD
  std::int16_t CpuType();         // 486, 386 or 286
  bool HasCoprocessor();
  std::uint32_t FreeMemory();  // bytes
  std::int16_t KeyboardType();
};
