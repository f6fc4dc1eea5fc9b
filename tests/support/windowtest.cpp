#include "tests/support/windowtest.h"

#include <QApplication>
#include <QTest>
#include <fstream>

#include "mainwin/view.h"
#include "startup/form5.h"
#include "storage/recipefile.h"

WindowTest::WindowTest() {
  const host::HostMap hosts(home.path().toStdString());
  hosts.createDefaultFolders();
  program = std::make_unique<platform::Program>(platform::Services{dialogs, printer, help, hosts, facts});
  program->setEndAction([] {});
}

WindowTest::~WindowTest() {
  program.reset();
  settle();
}

std::filesystem::path WindowTest::drive(char letter) const {
  return std::filesystem::path(home.path().toStdString()) / (std::string("drive_") + letter);
}

void WindowTest::start() {
  program->show(program->window<Form5>());
  settle();
}

View *WindowTest::startReady() {
  start();
  program->loaded<Form5>()->Command1->click();
  settle();
  View *v = view();
  activate(v);
  return v;
}

void WindowTest::writeWinIni(const std::string &contents) {
  std::ofstream(drive() / "WINDOWS" / "WIN.INI", std::ios::binary) << contents;
}

void WindowTest::writeRecipes(std::initializer_list<storage::RecipeRecord> records) {
  const storage::DataFile file{"recipe.sfn", dataDir() / "recipe.sfn"};
  for (const auto &r : records) storage::appendRecipe(file, r);
}

View *WindowTest::view() const {
  return program->loaded<View>();
}

void settle() {
  for (int i = 0; i < 3; ++i) {
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
}

void activate(QWidget *window) {
  window->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(window));
}

void press(QWidget *focus, const QKeySequence &key) {
  QTest::keyClick(focus, key[0].key(), key[0].keyboardModifiers());
  settle();
}

static QPoint rowCentre(QListWidget *list, int row) {
  return list->visualItemRect(list->item(row)).center();
}

void clickRow(QListWidget *list, int row, Qt::KeyboardModifiers modifiers) {
  QTest::mouseClick(list->viewport(), Qt::LeftButton, modifiers, rowCentre(list, row));
  settle();
}

void doubleClickRow(QListWidget *list, int row) {
  const QPoint p = rowCentre(list, row);
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, p);
  QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, p);
  settle();
}

QStringList rows(const QListWidget *list) {
  QStringList out;
  for (int i = 0; i < list->count(); ++i) out << list->item(i)->text();
  return out;
}

storage::RecipeRecord recipe(const std::string &name, const std::string &type,
                             std::initializer_list<std::pair<std::string, std::string>> lines) {
  using Field = storage::RecipeRecord::Field;
  storage::RecipeRecord r;
  r.set(Field::Name, name);
  r.set(Field::Type, type);
  int i = 0;
  for (const auto &[amount, ingredient] : lines) {
    r.setAmount(i, amount);
    r.setIngredient(i, ingredient);
    ++i;
  }
  return r;
}
