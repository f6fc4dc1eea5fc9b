#include "startup/form5.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#include "mainwin/view.h"
#include "platform/design.h"
#include "platform/profile.h"
#include "platform/program.h"

using namespace platform;

namespace {
constexpr int kWidth = 5895, kHeight = 4080;
}

Form5::Form5(Program &program) : Form(program, QStringLiteral("form5")) {
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  setWindowTitle(QStringLiteral("About Quillmere Software Saffronel"));
  setFixedSize(px(kWidth), px(kHeight));
  auto *client = new QWidget(this);
  setBackground(client, Qt::white);
  setCentralWidget(client);

  Picture1 = control<QLabel>(client, QStringLiteral("Picture1"), 225, 90, 480, 480);
  Picture1->setPixmap(appIcon());
  Label1 = label(client, QStringLiteral("Label1"), QStringLiteral("Quillmere Software Saffronel V1.01"), 930, 90,
                 3795, 225);
  Command1 = button(client, QStringLiteral("Command1"), QStringLiteral("OK"), 5025, 195, 795, 345);
  Command1->setAutoDefault(true);   // Enter presses OK, which has the focus
  setFocusProxy(Command1);
  // A line two units thick.
  Line1 = control<QFrame>(client, QStringLiteral("Line1"), 945, 1830, 5745 - 945, 30);
  Line1->setFrameStyle(QFrame::NoFrame);
  setBackground(Line1, Qt::black);

  struct Row {
    QLabel *&label;
    const char *name;
    const char *caption;
    int left, top, width, height;
  };
  const Row rows[] = {
      {Label13, "Label13", "", 915, 1860, 1815, 195},
      {Label10, "Label10", "Windows Version:", 915, 2130, 1785, 195},
      {Label11, "Label11", "", 2775, 2175, 3015, 195},
      {Label8, "Label8", "Windows Directory:", 915, 2400, 1815, 195},
      {Label9, "Label9", "", 2775, 2445, 3015, 195},
      {Label21, "Label21", "Application Path:", 915, 2670, 1815, 195},
      {Label22, "Label22", "", 2775, 2715, 3015, 195},
      {Label12, "Label12", "Free Memory:", 915, 2925, 1815, 225},
      {Label14, "Label14", "", 2775, 2970, 3015, 225},
      {Label17, "Label17", "CPU Type:", 915, 3195, 1785, 195},
      {Label18, "Label18", "", 2775, 3240, 3015, 195},
      {Label19, "Label19", "Math Co-Processor:", 915, 3465, 1815, 195},
      {Label20, "Label20", "", 2775, 3510, 3015, 195},
      {Label15, "Label15", "Keyboard Type:", 915, 3735, 1815, 195},
      {Label16, "Label16", "", 2775, 3780, 3015, 195},
  };
  for (const Row &r : rows)
    r.label = label(client, QString::fromLatin1(r.name), QString::fromLatin1(r.caption), r.left, r.top, r.width,
                    r.height);

  Timer1 = new QTimer(this);
  Timer1->setObjectName(QStringLiteral("Timer1"));
  Timer1->setInterval(10000);
  Timer1->setSingleShot(true);

  fitLabels(this);
  connect(Command1, &QPushButton::clicked, this, &Form5::Command1_Click);
  connect(Timer1, &QTimer::timeout, this, &Form5::Timer1_Timer);
}

void Form5::Form_Load() {
  Timer1->start();
  View *view = program().window<View>();
  program().show(view);
  view->setEnabled(false);

  const QRect screen = QGuiApplication::primaryScreen()->geometry();
  move((screen.width() - px(kWidth)) / 2, (screen.height() - px(kHeight)) / 2);
  // Keep this window in front of the main window.
  winId();
  if (windowHandle() && view->windowHandle()) windowHandle()->setTransientParent(view->windowHandle());

  program().dataPath = QString::fromStdString(readDataPath(program().services().hosts.winIni()));
  Label22->setText(program().dataPath);
}

void Form5::Form_Unload() { program().window<View>()->setEnabled(true); }

void Form5::Command1_Click() { program().unload(this); }

void Form5::Timer1_Timer() {
  Timer1->stop();
  Command1_Click();
}
