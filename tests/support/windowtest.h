#pragma once

#include <gtest/gtest.h>

#include <QKeySequence>
#include <QListWidget>
#include <QTemporaryDir>
#include <filesystem>
#include <initializer_list>
#include <memory>

#include "book/recipebook.h"
#include "exchange/recipe.h"
#include "platform/program.h"
#include "storage/records.h"
#include "tests/support/fakeservices.h"

class View;

// The editor's question on Enter with an ingredient the file lacks; the typed name follows it.
inline const QString kUnknownIngredientPrompt = QStringLiteral(
    "You have entered an ingredent that is not in your ingredent database! would you like to enter it now??"
    "    ingredent:");

// A program with scripted services over a temporary SAFFRONEL_HOME, started the way the real one starts.
class WindowTest : public ::testing::Test {
 protected:
  WindowTest();
  ~WindowTest() override;

  // Starts as the program does: the start-up window in front of the disabled main window.
  void start();
  // Starts and closes the start-up window with its OK button: the main window accepts commands.
  View *startReady();

  std::filesystem::path drive(char letter = 'c') const;
  std::filesystem::path dataDir() const { return drive() / "SAFFREL"; }
  void writeWinIni(const std::string &contents);
  void writeRecipes(std::initializer_list<storage::RecipeRecord> records);
  // The data directory's recipe file as the book takes it (recipe.db beside it), whatever its spelling.
  storage::DataFile recipeFile() const;
  // Stores a recipe whole, as an import does; returns its number.
  std::uint32_t appendWhole(const exchange::Recipe &recipe);
  // Recipe n as the windows read it back.
  exchange::Recipe readWhole(std::uint32_t n) const;

  View *view() const;
  // Shows a recipe as a user does from the main window (started when it is not there): Ctrl+F, a
  // double-click on its type, a click on its name and OK. Returns the main window.
  View *findAndShow(const QString &type, const QString &name);

  QTemporaryDir home;
  ScriptedDialogs dialogs;
  CapturingPrinter printer;
  RecordingHelp help;
  FixedFacts facts;
  std::unique_ptr<platform::Program> program;
};

// Delivers posted events: queued calls, deferred deletions, zero timers.
void settle();
// Makes the window the active one, as a user's click on it would; shortcuts act only in the active window.
void activate(QWidget *window);
// Types the key sequence into the widget that has the focus in its window.
void press(QWidget *focus, const QKeySequence &key);
// A click on the row, with Ctrl held for a Ctrl+click.
void clickRow(QListWidget *list, int row, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
void doubleClickRow(QListWidget *list, int row);
QStringList rows(const QListWidget *list);

// The ways a user scrolls a list down.
enum class Scroll { ScrollBarArrow, Wheel, EndKey, SelectionByProgram };
const char *toString(Scroll how);
void scrollDown(QListWidget *list, Scroll how);
int firstVisibleRow(const QListWidget *list);
bool rowIsVisible(const QListWidget *list, int row);  // wholly
// For several row counts, scrolls each of the two lists in each way and expects the other to show the same
// first row. The lists' rows are replaced.
void expectScrollingTogether(QListWidget *a, QListWidget *b);
// The tooltip shown when the mouse rests on the row; empty when none shows.
QString tooltipOfRow(QListWidget *list, int row);
// Gives each list of the window a row wider than the list and expects it drawn whole, clipped at the
// list's edge without a horizontal scroll bar, with its text as its tooltip. The row is taken out again.
void expectListsDrawWideRowsWhole(QWidget *window);

// Types the text into the widget one key at a time, as a keyboard does: ASCII by its key, any other
// character (Greek, Cyrillic, an emoji) as a key that carries it as its text.
void typeText(QWidget *box, const QString &text);

// The recipe as JSON, for comparisons that show what differs.
std::string jsonOf(const exchange::Recipe &recipe);

// A recipe record; the lines are {amount, ingredient} pairs.
storage::RecipeRecord recipe(const std::string &name, const std::string &type,
                             std::initializer_list<std::pair<std::string, std::string>> lines = {});
