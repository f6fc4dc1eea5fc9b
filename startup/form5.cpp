/*
 * Shows facts about the computer in a window over the main window, which stays disabled until this
 * one unloads. The constructor places the controls and leaves the value labels empty; Form_Load
 * then fills them, reads the data path into the Program and starts the timer. The raw values come
 * from services().facts, and small methods turn them into the numbers and answers that
 * FillSystemInfo formats. The OK button and the timer both end in Program::unload, which calls
 * Form_Unload to enable the main window again.
 */
#include "startup/form5.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <QWindow>
#include <utility>

#include "host/profile.h"
#include "mainwin/view.h"
#include "platform/access.h"
#include "platform/design.h"
#include "platform/program.h"
#include "platform/windowmenu.h"
#include "storage/ansi.h"

using namespace platform;

namespace {
// Design units; px() turns them into pixels before they reach Qt.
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
  Picture1->setPixmap(appIcon().pixmap(px(480)));
  Label1 = label(client, QStringLiteral("Label1"), QStringLiteral("Quillmere Software Saffronel V1.01"), 930,
                 90, 3795, 225);
  Command1 = button(client, QStringLiteral("Command1"), QStringLiteral("OK"), 5025, 195, 795, 345);
  // Focus given to the window goes to OK, so the keyboard can close it.
  setFocusProxy(Command1);
  // A line two units thick.
  Line1 = control<QFrame>(client, QStringLiteral("Line1"), 945, 1830, 5745 - 945, 30);
  Line1->setFrameStyle(QFrame::NoFrame);
  setBackground(Line1, Qt::black);

  // label refers to the member pointer itself, so the loop below sets the members. Rows with an
  // empty caption get their text during Form_Load.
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
    r.label = label(client, QString::fromLatin1(r.name), QString::fromLatin1(r.caption), r.left, r.top,
                    r.width, r.height);

  Timer1 = new QTimer(this);
  Timer1->setObjectName(QStringLiteral("Timer1"));
  // After ten seconds the window closes by itself.
  Timer1->setInterval(10000);
  Timer1->setSingleShot(true);

  fitLabels(this);
  connect(Command1, &QPushButton::clicked, this, &Form5::Command1_Click);
  connect(Timer1, &QTimer::timeout, this, &Form5::Timer1_Timer);
}

void Form5::Form_Load() {
  // window<View>() loads the main window if it is not there yet. In that case its load handler
  // runs before dataPath is read below.
  View *view = program().window<View>();
  program().show(view);
  view->setEnabled(false);

  const QRect screen = QGuiApplication::primaryScreen()->geometry();
  // Half of the space left over goes on each side: a 1024 pixel screen and a 393 pixel window give
  // 315.
  move((screen.width() - px(kWidth)) / 2, (screen.height() - px(kHeight)) / 2);
  TrimWindowMenu();
  FillSystemInfo();

  program().dataPath = QString::fromStdString(host::readDataPath(program().services().hosts.winIni()));
  Label22->setText(program().dataPath);
  // Copies the label texts, so it has to follow FillSystemInfo and the setting of Label22.
  NameFacts();

  // Keep this window in front of the main window (after the menu has settled the window's flags).
  winId();
  // winId() makes Qt create the native window; without it windowHandle() could still be null and
  // the link would be skipped silently.
  if (windowHandle() && view->windowHandle()) windowHandle()->setTransientParent(view->windowHandle());
  // Started last, so that it cannot fire while a message of this handler is on the screen.
  Timer1->start();
}

// Leaves Move and Close: the window cannot be sized, minimized or maximized.
void Form5::TrimWindowMenu() {
  WindowMenu *menu = program().windowMenus.GetSystemMenu(this, false);
  // The two zeros remove the two separators, so seven of the nine standard items go. A failed
  // removal shows a message and the loop goes on.
  for (const unsigned command : {SC_SIZE, SC_MAXIMIZE, SC_MINIMIZE, SC_RESTORE, SC_TASKLIST, 0u, 0u})
    if (menu->DeleteMenu(command, MF_BYCOMMAND) == 0)
      program().dialogs().message(this, kAppTitle, QStringLiteral("Unable to delete system menu item!"),
                                  Dialogs::Icon::Stop);
  applyWindowMenu(this, *menu);
}

// Each fact is read with its caption: "Windows Version: 3.10".
void Form5::NameFacts() {
  // Label13 is left out because it has no caption beside it.
  const std::pair<QLabel *, QLabel *> facts[] = {{Label10, Label11}, {Label8, Label9},   {Label21, Label22},
                                                 {Label12, Label14}, {Label17, Label18}, {Label19, Label20},
                                                 {Label15, Label16}};
  for (const auto &[caption, value] : facts)
    value->setAccessibleName(spokenCaption(caption->text()) + QStringLiteral(": ") + value->text());
}

void Form5::FillSystemInfo() {
  Label9->setText(WindowsDirectory());

  const int version = WindowsVersion();  // shown as "##.00": no leading zero, two decimals
  // 310 gives "3" and "10", so "3.10"; 305 keeps its zero as "3.05", and a value below 100 starts
  // with the point.
  Label11->setText((version >= 100 ? QString::number(version / 100) : QString()) + u'.' +
                   QStringLiteral("%1").arg(version % 100, 2, 10, QLatin1Char('0')));

  if (WindowsMode() == SystemFacts::WF_ENHANCED)
    Label13->setText(QStringLiteral("386 Enhanced Mode"));
  else
    Label13->setText(QStringLiteral("Standard Mode"));

  // CpuType returns only the last three digits, since 80486 does not fit its 16-bit result: 80000
  // + 486 = 80486.
  Label18->setText(QString::number(80000 + CpuType()));
  Label20->setText(HasCoprocessor() ? QStringLiteral("Yes") : QStringLiteral("No"));
  // Whole kilobytes, the rest dropped: the largest 32-bit value, 4294967295, shows as 4194303KB.
  Label14->setText(QString::number(FreeMemory() / 1024) + QStringLiteral("KB"));

  static const char *const keyboards[] = {
      "IBM PC/XT, or compatible (83-key)", "Olivetti M24 'ICO' (102-key)", "IBM AT or similar (84-key)",
      "IBM Enhanced (101- or 102-keys)",   "Nokia 1050 or similar",        "Nokia 9140 or similar",
  };
  const int keyboard = KeyboardType();
  // Types count from 1 and the array from 0, so type 4 reads keyboards[3]. A type outside 1 to 6
  // leaves the label empty.
  Label16->setText(keyboard >= 1 && keyboard <= 6 ? QString::fromLatin1(keyboards[keyboard - 1]) : QString());
}

QString Form5::WindowsDirectory() {
  QByteArray buffer(255, ' ');
  const unsigned length = program().services().facts.GetWindowsDirectory(buffer.data(), 255);
  // The returned length cuts off the NUL and the unused blanks: for C:\WINDOWS it is 10. The bytes
  // are still ANSI and are converted below.
  const QByteArray path = buffer.left(static_cast<qsizetype>(length));
  return QString::fromStdString(storage::fromAnsi(std::string_view(path.constData(), path.size())));
}

std::int16_t Form5::WindowsVersion() {
  const std::uint16_t v = program().services().facts.GetVersion();
  // The major version is in the low byte: 0x0A03 gives 3 * 100 + 10 = 310.
  return static_cast<std::int16_t>((v % 256) * 100 + v / 256);
}

std::int16_t Form5::WindowsMode() {
  const std::uint32_t flags = program().services().facts.GetWinFlags();
  // Without the enhanced flag the answer is standard mode, whether or not WF_STANDARD is set.
  return (flags & SystemFacts::WF_ENHANCED) != 0 ? SystemFacts::WF_ENHANCED : SystemFacts::WF_STANDARD;
}

std::int16_t Form5::CpuType() {
  const std::uint32_t flags = program().services().facts.GetWinFlags();
  // The newer processor is tested first, so it wins if both flags are set; with neither the answer
  // is 286.
  if (flags & SystemFacts::WF_CPU486) return 486;
  if (flags & SystemFacts::WF_CPU386) return 386;
  return 286;
}

bool Form5::HasCoprocessor() {
  return (program().services().facts.GetWinFlags() & SystemFacts::WF_80x87) != 0;
}

std::uint32_t Form5::FreeMemory() {
  return program().services().facts.GetFreeSpace(0);
}

std::int16_t Form5::KeyboardType() {
  return static_cast<std::int16_t>(program().services().facts.GetKeyboardType(0));
}

void Form5::Form_Unload() {
  // Program::unload calls this before it hides the window, so the main window is already enabled
  // when this one disappears.
  program().window<View>()->setEnabled(true);
}

void Form5::Command1_Click() {
  program().unload(this);
}

void Form5::Timer1_Timer() {
  Timer1->stop();
  // If OK has already started the unload, the unloading_ check in Program::unload makes this call
  // do nothing.
  Command1_Click();
}
